/*
 * Builds shapes and paints as closures and renders them into a grid of premultiplied
 * floating-point pixels. A shape returns a signed distance, so combining or moving shapes means
 * wrapping one closure in another. Canvas::Fill evaluates that distance at the pixel centre,
 * refines it with sub-samples near an edge and blends the paint over what the pixel already holds,
 * so the order of fills matters. Flatten and Rgba round to bytes only at the end, which keeps
 * rounding errors from adding up across fills.
 */
#include "tools/bitmaps/canvas.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace bitmaps {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Sub-samples per pixel edge where a shape's edge crosses a pixel.
constexpr int kSubSamples = 4;
// Beyond this distance from the pixel centre no sub-sample can be covered.
constexpr double kEdgeBand = 0.75;

double Clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

uint8_t ToByte(double v)
{
    // Halves round up, so 127.5 becomes 128. The clamp has to come before the cast, because
    // converting an out-of-range double to uint8_t is undefined.
    return static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
}

}  // namespace

Rgb Hex(uint32_t rrggbb)
{
    return {static_cast<double>((rrggbb >> 16) & 0xFF), static_cast<double>((rrggbb >> 8) & 0xFF),
            static_cast<double>(rrggbb & 0xFF)};
}

Rgb Mix(Rgb from, Rgb to, double t)
{
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t};
}

Rgb8 ToRgb8(Rgb c)
{
    return {ToByte(c.r), ToByte(c.g), ToByte(c.b)};
}

double SegmentDistance(Point a, Point b, double x, double y)
{
    const double ex = b.first - a.first, ey = b.second - a.second;
    const double wx = x - a.first, wy = y - a.second;
    const double len2 = ex * ex + ey * ey;
    // t places the nearest point along the segment, 0 at a and 1 at b. For a = (0, 0), b = (10, 0)
    // and the point (13, 4) it is 1.3, clamped to 1, and the distance is hypot(3, 4) = 5. When a
    // equals b, t stays 0 and nothing is divided by zero.
    const double t = len2 > 0 ? Clamp01((wx * ex + wy * ey) / len2) : 0.0;
    return std::hypot(wx - ex * t, wy - ey * t);
}

Shape Circle(double cx, double cy, double radius)
{
    return [=](double x, double y) { return std::hypot(x - cx, y - cy) - radius; };
}

Shape Box(double x0, double y0, double x1, double y1, double radius)
{
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // Half extents of the core left once the corner radius is taken off. A box from 0 to 10 with
    // radius 2 has hx = hy = 3; at (5, 0) qy is 2, and 2 - radius = 0 puts the point on the edge.
    const double hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
    return [=](double x, double y) {
        const double qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
        return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
    };
}

Shape Segment(Point a, Point b, double halfWidth)
{
    return [=](double x, double y) { return SegmentDistance(a, b, x, y) - halfWidth; };
}

Shape Polygon(std::vector<Point> points)
{
    // Copying a std::function copies its closure, so copies of the shape share one constant list.
    // At least one point is required, since v[0] is read.
    auto shared = std::make_shared<const std::vector<Point>>(std::move(points));
    return [shared](double x, double y) {
        const std::vector<Point>& v = *shared;
        const size_t n = v.size();
        double best = std::hypot(x - v[0].first, y - v[0].second);
        bool inside = false;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            best = std::min(best, SegmentDistance(v[i], v[j], x, y));
            // Crossing test of a ray towards +x.
            if ((v[i].second > y) != (v[j].second > y) &&
                x < v[i].first + (y - v[i].second) * (v[j].first - v[i].first) / (v[j].second - v[i].second))
                inside = !inside;
        }
        return inside ? -best : best;
    };
}

Shape Ring(double cx, double cy, double radius, double width)
{
    return [=](double x, double y) { return std::abs(std::hypot(x - cx, y - cy) - radius) - width / 2; };
}

Shape ArcStroke(double cx, double cy, double radius, double width, double fromDegrees, double toDegrees)
{
    const double span = toDegrees - fromDegrees;
    const double a0 = fromDegrees * kPi / 180, a1 = toDegrees * kPi / 180;
    const Point p0{cx + radius * std::cos(a0), cy + radius * std::sin(a0)};
    const Point p1{cx + radius * std::cos(a1), cy + radius * std::sin(a1)};
    return [=](double x, double y) {
        const double angle = std::atan2(y - cy, x - cx) * 180 / kPi;
        // Degrees past the start of the arc, wrapped into 0 to 360; adding 720 keeps fmod's
        // argument positive for the usual start angles. An arc from 300 to 420 has span 120, and a
        // point at angle 10 gives 430 mod 360 = 70, so it lies on the arc.
        const double along = std::fmod(angle - fromDegrees + 720.0, 360.0);
        if (along <= span)
            return std::abs(std::hypot(x - cx, y - cy) - radius) - width / 2;
        // Past the ends of the arc the nearer end point decides, which makes the round caps.
        return std::min(std::hypot(x - p0.first, y - p0.second), std::hypot(x - p1.first, y - p1.second)) -
               width / 2;
    };
}

Shape Union(std::vector<Shape> shapes)
{
    auto shared = std::make_shared<const std::vector<Shape>>(std::move(shapes));
    return [shared](double x, double y) {
        // An empty list leaves this large distance, so its union covers nothing.
        double d = 1e9;
        for (const Shape& s : *shared)
            d = std::min(d, s(x, y));
        return d;
    };
}

Shape Intersect(Shape a, Shape b)
{
    return [=](double x, double y) { return std::max(a(x, y), b(x, y)); };
}

Shape Subtract(Shape from, Shape cut)
{
    return [=](double x, double y) { return std::max(from(x, y), -cut(x, y)); };
}

Shape Grown(Shape s, double by)
{
    return [=](double x, double y) { return s(x, y) - by; };
}

Shape Rotated(Shape s, double cx, double cy, double degrees)
{
    // The sample point is turned backwards, which turns the shape forwards. At 90 degrees the
    // point just below the centre reads the shape just right of it: clockwise, as y grows
    // downwards.
    const double c = std::cos(-degrees * kPi / 180), sn = std::sin(-degrees * kPi / 180);
    return [=](double x, double y) {
        const double dx = x - cx, dy = y - cy;
        return s(cx + dx * c - dy * sn, cy + dx * sn + dy * c);
    };
}

Paint Solid(Rgb c)
{
    return [=](double, double) { return c; };
}

Paint VerticalGradient(double y0, Rgb top, double y1, Rgb bottom)
{
    // y0 and y1 must differ, because their difference is the divisor.
    return [=](double, double y) { return Mix(top, bottom, Clamp01((y - y0) / (y1 - y0))); };
}

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, Pixel{0, 0, 0, 0})
{
}

Canvas::Canvas(int width, int height, Rgb background)
    : width_(width), height_(height),
      pixels_(static_cast<size_t>(width) * height, Pixel{background.r, background.g, background.b, 1})
{
}

void Canvas::Fill(const Shape& shape, const Paint& paint, double opacity)
{
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            const double d = shape(cx, cy);
            double coverage;
            // Sub-sample centres lie at most 0.53 from the pixel centre and their ramp ends 0.125
            // outside the edge, so from 0.75 outwards all of them would give 0. This relies on
            // shapes not overstating distances.
            if (d >= kEdgeBand) {
                continue;
            } else if (d <= -kEdgeBand) {
                coverage = 1;
            } else {
                // Box filter: each sub-sample weighs its own small area.
                coverage = 0;
                for (int sy = 0; sy < kSubSamples; ++sy) {
                    for (int sx = 0; sx < kSubSamples; ++sx) {
                        const double px = x + (sx + 0.5) / kSubSamples, py = y + (sy + 0.5) / kSubSamples;
                        // A ramp one sub-sample wide. With a vertical edge at 0.6 of the pixel the
                        // four columns give 1, 1, 0.4 and 0, an average of exactly 0.6.
                        coverage += Clamp01(0.5 - shape(px, py) * kSubSamples);
                    }
                }
                coverage /= kSubSamples * kSubSamples;
            }
            const double a = coverage * opacity;
            if (a <= 0)
                continue;
            const Rgb c = paint(cx, cy);
            Pixel& p = pixels_[Index(x, y)];
            // Source-over blending: the paint's colour is straight and gets multiplied by a here,
            // while the stored pixel is premultiplied already.
            p.r = c.r * a + p.r * (1 - a);
            p.g = c.g * a + p.g * (1 - a);
            p.b = c.b * a + p.b * (1 - a);
            p.a = a + p.a * (1 - a);
        }
    }
}

void Canvas::Set(int x, int y, Rgb colour)
{
    pixels_[Index(x, y)] = {colour.r, colour.g, colour.b, 1};
}

std::vector<Rgb8> Canvas::Flatten(Rgb matte) const
{
    std::vector<Rgb8> out;
    out.reserve(pixels_.size());
    for (const Pixel& p : pixels_) {
        const double rest = 1 - p.a;
        out.push_back(ToRgb8({p.r + matte.r * rest, p.g + matte.g * rest, p.b + matte.b * rest}));
    }
    return out;
}

std::vector<uint8_t> Canvas::Rgba() const
{
    std::vector<uint8_t> out;
    out.reserve(pixels_.size() * 4);
    for (const Pixel& p : pixels_) {
        // Undoes the premultiplication; an untouched pixel has alpha 0 and becomes all zeros
        // instead of dividing by zero.
        const double k = p.a > 0 ? 1 / p.a : 0;
        out.push_back(ToByte(p.r * k));
        out.push_back(ToByte(p.g * k));
        out.push_back(ToByte(p.b * k));
        out.push_back(ToByte(p.a * 255));
    }
    return out;
}

}  // namespace bitmaps
