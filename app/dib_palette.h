// The colour table of a device-independent bitmap (the BMP file format's
// 40-byte info header followed by its colour table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// One palette entry.
struct PaletteEntry {
    uint8_t red, green, blue, flags;
    bool operator==(const PaletteEntry&) const = default;
};

// The logical palette of a bitmap of at most 8 bits per pixel: 2 to the
// power of its bits per pixel entries, whatever its used-colours field says,
// taken from the colour table that follows the 40-byte header (blue, green,
// red, reserved), with flags 0. Deeper bitmaps have no palette and a colour
// count of 0. Nothing, with a count of 0, when the header or the table is
// cut short.
std::optional<std::vector<PaletteEntry>> CreateDibPalette(std::span<const uint8_t> header, int& colourCount);

// The info header and what follows it in a BMP file image (the file header
// is 14 bytes); empty when the image is too short or not a BMP file.
std::span<const uint8_t> DibOfBmpFile(std::span<const uint8_t> file);
