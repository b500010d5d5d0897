// Encoders of the two file formats the generated pictures are stored in:
// uncompressed Windows bitmaps and PNG images.
#pragma once

#include "tools/bitmaps/canvas.h"

#include <cstdint>
#include <vector>

namespace bitmaps {

// A Windows bitmap of 4 or 8 bits per pixel: file header, 40-byte info
// header, the full colour table of 2^bitsPerPixel entries (entries past
// the palette are black), then the rows bottom-up, each padded to 4 bytes.
// indices are top-down, one per pixel.
std::vector<uint8_t> EncodePaletteBmp(int width, int height, int bitsPerPixel, const std::vector<Rgb8>& palette,
                                      const std::vector<uint8_t>& indices);
// A 24-bit Windows bitmap (no colour table); pixels top-down.
std::vector<uint8_t> EncodeRgbBmp(int width, int height, const std::vector<Rgb8>& pixels);

// A PNG image of 8-bit RGBA pixels (straight alpha, top-down).
std::vector<uint8_t> EncodeRgbaPng(int width, int height, const std::vector<uint8_t>& rgba);

// zlib data of one deflate block with the fixed Huffman codes.
std::vector<uint8_t> ZlibCompress(const std::vector<uint8_t>& data);

}  // namespace bitmaps
