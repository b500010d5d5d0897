/*
 * Reads a bitmap's colour table from raw bytes, checking the length before each access.
 */
#include "app/dib_palette.h"

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;
constexpr size_t kBitCountOffset = 14;  // within the info header

}  // namespace

std::optional<std::vector<PaletteEntry>> CreateDibPalette(std::span<const uint8_t> header, int& colourCount)
{
    colourCount = 0;
    if (header.size() < kInfoHeaderBytes)
        return std::nullopt;
    // The field is little-endian; joining the bytes by hand works at any alignment and on any
    // host.
    const int bitCount = header[kBitCountOffset] | (header[kBitCountOffset + 1] << 8);
    if (bitCount < 1 || bitCount > 8)
        return std::nullopt;
    const size_t count = size_t{1} << bitCount;
    // At 4 bits per pixel there are 16 entries, so 40 + 64 = 104 bytes are needed; at 8 bits,
    // 1064.
    if (header.size() < kInfoHeaderBytes + 4 * count)
        return std::nullopt;
    std::vector<PaletteEntry> palette(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* quad = &header[kInfoHeaderBytes + 4 * i];
        // The file stores blue first, so bytes 2 and 0 change places.
        palette[i] = {quad[2], quad[1], quad[0], 0};
    }
    colourCount = static_cast<int>(count);
    return palette;
}

std::span<const uint8_t> DibOfBmpFile(std::span<const uint8_t> file)
{
    if (file.size() < kFileHeaderBytes + kInfoHeaderBytes || file[0] != 'B' || file[1] != 'M')
        return {};
    return file.subspan(kFileHeaderBytes);
}
