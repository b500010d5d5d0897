// Colour tables for palette images: the colours a set of pictures uses,
// reduced to the table size when there are more (median cut refined by a
// few rounds of k-means), and the pictures' pixels as indices into it.
#pragma once

#include "tools/bitmaps/canvas.h"

#include <optional>
#include <vector>

namespace bitmaps {

// At most maxColours colours for all of the pictures together, sorted by
// brightness. A key colour, when given, is kept exactly and is the colour
// of no other entry.
std::vector<Rgb8> ChoosePalette(const std::vector<std::vector<Rgb8>>& pictures, int maxColours,
                                std::optional<Rgb8> key = std::nullopt);

// Index of the nearest palette colour for every pixel (the first of equal
// ones). Only pixels of exactly the key colour map to the key's entry.
std::vector<uint8_t> MapToPalette(const std::vector<Rgb8>& pixels, const std::vector<Rgb8>& palette,
                                  std::optional<Rgb8> key = std::nullopt);

}  // namespace bitmaps
