#include "tools/bitmaps/stroke_font.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

namespace bitmaps {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Height of the lower-case letters without ascenders, in cap heights.
constexpr double kXHeight = 0.70;

// Glyph space: the baseline at y = 0, the cap line at y = 1, y upwards,
// the glyph's centre lines starting at x = 0.
using Stroke = std::vector<Point>;

struct Glyph {
    char code;
    double width;  // from the leftmost to the rightmost centre line
    std::vector<Stroke> strokes;
};

// Points along an elliptic arc, angles in degrees counter-clockwise from
// the +x axis; from > to runs clockwise.
Stroke Arc(double cx, double cy, double rx, double ry, double from, double to)
{
    const int steps = std::max(2, static_cast<int>(std::ceil(std::abs(to - from) / 6.0)));
    Stroke s;
    for (int i = 0; i <= steps; ++i) {
        const double a = (from + (to - from) * i / steps) * kPi / 180;
        s.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return s;
}

Stroke Then(Stroke a, const Stroke& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Glyph>& Glyphs()
{
    const double x = kXHeight;
    // An arch of n, m and r: from the stem over the top, radius r.
    auto arch = [x](double left, double r) { return Arc(left + r, x - r, r, r, 180, 0); };
    static const std::vector<Glyph> glyphs = {
        {' ', 0.26, {}},
        {'-', 0.34, {{{0, 0.42}, {0.34, 0.42}}}},
        {'.', 0, {{{0, 0}, {0, 0}}}},
        {'1', 0.30, {{{0, 0.78}, {0.30, 1}, {0.30, 0}}}},
        {'5', 0.60, {Then({{0.58, 1}, {0.08, 1}, {0.053, 0.51}}, Arc(0.29, 0.31, 0.31, 0.31, 140, -150))}},
        {'C', 0.84, {Arc(0.5, 0.5, 0.5, 0.5, 48, 312)}},
        {'D', 0.72, {Then({{0.22, 0}, {0, 0}, {0, 1}, {0.22, 1}}, Arc(0.22, 0.5, 0.5, 0.5, 90, -90))}},
        {'E', 0.56, {{{0.56, 1}, {0, 1}, {0, 0}, {0.56, 0}}, {{0, 0.52}, {0.48, 0.52}}}},
        {'N', 0.70, {{{0, 0}, {0, 1}, {0.70, 0}, {0.70, 1}}}},
        {'O', 0.92, {Arc(0.46, 0.5, 0.46, 0.5, 0, 360)}},
        {'R', 0.60,
         {Then(Then({{0, 0}, {0, 1}, {0.30, 1}}, Arc(0.30, 0.74, 0.26, 0.26, 90, -90)), {{0, 0.48}}),
          {{0.28, 0.48}, {0.60, 0}}}},
        {'S', 0.62, {Then(Arc(0.31, 0.76, 0.30, 0.24, 15, 270), Arc(0.31, 0.26, 0.31, 0.26, 90, -165))}},
        {'T', 0.72, {{{0, 1}, {0.72, 1}}, {{0.36, 1}, {0.36, 0}}}},
        {'U', 0.70, {Then(Then({{0, 1}}, Arc(0.35, 0.35, 0.35, 0.35, 180, 360)), {{0.70, 1}})}},
        {'V', 0.74, {{{0, 1}, {0.37, 0}, {0.74, 1}}}},
        {'a', 0.64, {Arc(0.32, x / 2, 0.32, x / 2, 0, 360), {{0.64, 0}, {0.64, x}}}},
        {'i', 0, {{{0, 0}, {0, x}}, {{0, x + 0.24}, {0, x + 0.24}}}},
        {'l', 0, {{{0, 0}, {0, 1.02}}}},
        {'m', 0.96,
         {{{0, 0}, {0, x}}, Then(arch(0, 0.24), {{0.48, 0}}), Then(arch(0.48, 0.24), {{0.96, 0}})}},
        {'n', 0.56, {{{0, 0}, {0, x}}, Then(arch(0, 0.28), {{0.56, 0}})}},
        {'r', 0.38, {{{0, 0}, {0, x}}, Arc(0.30, x - 0.30, 0.30, 0.30, 180, 75)}},
    };
    return glyphs;
}

const Glyph& GlyphOf(char c)
{
    for (const Glyph& g : Glyphs())
        if (g.code == c)
            return g;
    throw std::invalid_argument(std::string("the stroke font has no glyph for '") + c + "'");
}

// Pixels per glyph unit: the stroke's outer edges reach the baseline and
// the cap line.
double Scale(const TextStyle& style)
{
    return style.capHeight - style.stroke;
}

double Advance(const Glyph& g, const TextStyle& style)
{
    return g.width * Scale(style) * style.widthScale + style.stroke + style.tracking;
}

struct Line {
    Point a, b;
};

}  // namespace

double TextWidth(std::string_view text, const TextStyle& style)
{
    double w = 0;
    for (char c : text)
        w += Advance(GlyphOf(c), style);
    return text.empty() ? 0 : w - style.tracking;
}

Shape TextShape(std::string_view text, double x, double baseline, const TextStyle& style)
{
    const double scale = Scale(style);
    const double half = style.stroke / 2;
    auto lines = std::make_shared<std::vector<Line>>();
    double left = x;
    for (char c : text) {
        const Glyph& g = GlyphOf(c);
        for (const Stroke& s : g.strokes) {
            auto toPixels = [&](const Point& p) {
                return Point{left + half + p.first * scale * style.widthScale, baseline - half - p.second * scale};
            };
            if (s.size() == 1)
                lines->push_back({toPixels(s[0]), toPixels(s[0])});
            for (size_t i = 1; i < s.size(); ++i)
                lines->push_back({toPixels(s[i - 1]), toPixels(s[i])});
        }
        left += Advance(g, style);
    }
    // A box around all lines lets far points skip the per-line search.
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const Line& l : *lines) {
        x0 = std::min({x0, l.a.first, l.b.first});
        x1 = std::max({x1, l.a.first, l.b.first});
        y0 = std::min({y0, l.a.second, l.b.second});
        y1 = std::max({y1, l.a.second, l.b.second});
    }
    return [lines, half, x0, y0, x1, y1](double px, double py) {
        // Far outside the box the distance to the box is close enough.
        const double outside = std::hypot(std::max({x0 - px, px - x1, 0.0}), std::max({y0 - py, py - y1, 0.0}));
        if (outside - half > 2)
            return outside - half;
        double best = 1e9;
        for (const Line& l : *lines)
            best = std::min(best, SegmentDistance(l.a, l.b, px, py));
        return best - half;
    };
}

}  // namespace bitmaps
