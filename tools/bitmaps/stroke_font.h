// A small monoline font of our own for the wordmarks of the pictures: each
// glyph is a set of centre lines (straight parts and elliptic arcs) that is
// stroked with round ends, which gives a clean geometric sans at any size.
#pragma once

#include "tools/bitmaps/canvas.h"

#include <string_view>

namespace bitmaps {

struct TextStyle {
    double capHeight = 10;  // pixels from the baseline to the top of a capital, stroke included
    double stroke = 1.5;    // stroke width in pixels
    double tracking = 1;    // extra pixels between letters
    double widthScale = 1;  // below 1 condenses the letters
};

// The shape of a line of text whose left edge is at x and baseline at y.
// Throws std::invalid_argument for a character the font lacks.
Shape TextShape(std::string_view text, double x, double baseline, const TextStyle& style);
// The width in pixels from the left edge of the first letter to the right
// edge of the last.
double TextWidth(std::string_view text, const TextStyle& style);

}  // namespace bitmaps
