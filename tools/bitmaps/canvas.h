// Anti-aliased vector drawing into an RGBA raster, for the generated
// pictures of the application. Shapes are signed distance functions in
// pixels, so that unions, cut-outs and strokes compose without a path
// rasteriser and every edge gets the same smooth coverage.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace bitmaps {

// A colour with channels from 0 to 255 (fractions allowed while drawing).
struct Rgb {
    double r = 0, g = 0, b = 0;
};

// A colour as stored in a file, 8 bits per channel.
struct Rgb8 {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

Rgb Hex(uint32_t rrggbb);
Rgb Mix(Rgb from, Rgb to, double t);
Rgb8 ToRgb8(Rgb c);

// Signed distance to a shape's edge in pixels: negative inside, positive
// outside. Combinations may underestimate a distance but never overstate it.
using Shape = std::function<double(double x, double y)>;
// The colour a fill takes at a point.
using Paint = std::function<Rgb(double x, double y)>;

using Point = std::pair<double, double>;

// Distance from (x, y) to the line from a to b.
double SegmentDistance(Point a, Point b, double x, double y);

Shape Circle(double cx, double cy, double radius);
// The rectangle [x0, x1] x [y0, y1] with rounded corners.
Shape Box(double x0, double y0, double x1, double y1, double radius = 0);
// A line from a to b with round ends, halfWidth to either side.
Shape Segment(Point a, Point b, double halfWidth);
// A closed polygon; its points in either winding order.
Shape Polygon(std::vector<Point> points);
// A ring of the given width centred on the circle.
Shape Ring(double cx, double cy, double radius, double width);
// Part of a ring between two angles in degrees (0 = right, 90 = down,
// clockwise on the screen), with round ends.
Shape ArcStroke(double cx, double cy, double radius, double width, double fromDegrees, double toDegrees);

Shape Union(std::vector<Shape> shapes);
Shape Intersect(Shape a, Shape b);
Shape Subtract(Shape from, Shape cut);
// The shape grown (positive) or shrunk (negative) by a distance.
Shape Grown(Shape s, double by);
// The shape turned by an angle in degrees about a point.
Shape Rotated(Shape s, double cx, double cy, double degrees);

Paint Solid(Rgb c);
// Top colour at y0 and bottom colour at y1, clamped outside.
Paint VerticalGradient(double y0, Rgb top, double y1, Rgb bottom);

class Canvas {
public:
    // A transparent canvas.
    Canvas(int width, int height);
    // An opaque canvas of one colour.
    Canvas(int width, int height, Rgb background);

    int width() const { return width_; }
    int height() const { return height_; }

    // Paints the shape; edge pixels get the part of the pixel it covers.
    void Fill(const Shape& shape, const Paint& paint, double opacity = 1.0);
    void Fill(const Shape& shape, Rgb colour, double opacity = 1.0) { Fill(shape, Solid(colour), opacity); }
    // Sets one pixel opaque.
    void Set(int x, int y, Rgb colour);

    // Coverage of a pixel by everything painted, 0 to 1.
    double Alpha(int x, int y) const { return pixels_[Index(x, y)].a; }
    // The pixels top-down, with what is not covered composed over matte.
    std::vector<Rgb8> Flatten(Rgb matte) const;
    // The pixels top-down as straight (not premultiplied) RGBA bytes.
    std::vector<uint8_t> Rgba() const;

private:
    struct Pixel {
        double r, g, b, a;  // premultiplied by a
    };
    size_t Index(int x, int y) const { return static_cast<size_t>(y) * width_ + x; }

    int width_;
    int height_;
    std::vector<Pixel> pixels_;
};

}  // namespace bitmaps
