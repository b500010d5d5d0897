/*
 * Encodes pixel arrays as BMP and PNG files in memory, without an image or compression library.
 * The BMP encoders check their input, write the shared headers and then append padded rows from
 * the bottom up. The PNG encoder picks a filter for each row, passes the filtered bytes through
 * ZlibCompress and wraps the result in chunks with checksums. Compression finds repeats through
 * hash chains and sends literals and matches to a bit writer, which appends directly to the output
 * vector. Input that fails a check raises std::invalid_argument before any output is built.
 */
#include "tools/bitmaps/image_files.h"

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace bitmaps {

namespace {

void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutBe(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

size_t RowBytes(int width, int bitsPerPixel)
{
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which round up to 4
    // words or 16 bytes.
    return (static_cast<size_t>(width) * bitsPerPixel + 31) / 32 * 4;
}

// BITMAPFILEHEADER and BITMAPINFOHEADER of an uncompressed bitmap.
std::vector<uint8_t> BmpHeaders(int width, int height, int bitsPerPixel, uint32_t tableEntries)
{
    const uint32_t pixelBytes = static_cast<uint32_t>(RowBytes(width, bitsPerPixel) * height);
    // Pixels start after both headers and the colour table of 4 bytes per entry: 54 with no table,
    // 118 with 16 entries, 1078 with 256.
    const uint32_t offset = 14 + 40 + 4 * tableEntries;
    std::vector<uint8_t> out = {'B', 'M'};
    PutLe(out, offset + pixelBytes, 4);
    PutLe(out, 0, 4);  // reserved
    PutLe(out, offset, 4);
    PutLe(out, 40, 4);
    PutLe(out, static_cast<uint32_t>(width), 4);
    PutLe(out, static_cast<uint32_t>(height), 4);  // positive: rows bottom-up
    PutLe(out, 1, 2);                               // planes
    PutLe(out, static_cast<uint32_t>(bitsPerPixel), 2);
    PutLe(out, 0, 4);  // BI_RGB, no compression
    PutLe(out, pixelBytes, 4);
    PutLe(out, 0, 4);  // no resolution given
    PutLe(out, 0, 4);
    PutLe(out, tableEntries, 4);  // colours used: the whole table
    PutLe(out, 0, 4);             // all colours important
    return out;
}

void CheckSize(int width, int height, size_t pixels)
{
    // The sign tests come first, so the casts below see only positive sizes, and the product is
    // taken in size_t rather than int.
    if (width <= 0 || height <= 0 || pixels != static_cast<size_t>(width) * height)
        throw std::invalid_argument("picture size does not match its pixels");
}

const std::array<uint32_t, 256>& CrcTable()
{
    // Built on the first call and reused afterwards; each entry is the effect of shifting one byte
    // through the reflected CRC polynomial.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

uint32_t Crc32(const uint8_t* data, size_t size)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        c = CrcTable()[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t Adler32(const std::vector<uint8_t>& data)
{
    uint32_t a = 1, b = 0;
    for (uint8_t v : data) {
        // Reducing at each step keeps both sums below 65521, so they can't overflow and each fits
        // its 16-bit half of the result. Empty data gives 1.
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// Deflate writes bits from the least significant end of each byte.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void Bits(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i) {
            // used_ counts the bits taken in the last byte, and 0 means a new byte is due. Nothing
            // else may append to out_ while a byte is partly filled, or the remaining bits would
            // land in the wrong byte.
            if (used_ == 0)
                out_.push_back(0);
            out_.back() |= static_cast<uint8_t>(((value >> i) & 1) << used_);
            used_ = (used_ + 1) % 8;
        }
    }
    // Huffman codes go most significant bit first.
    void Code(uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            Bits((code >> i) & 1, 1);
    }

private:
    std::vector<uint8_t>& out_;
    int used_ = 0;
};

// The fixed literal/length code of deflate.
void PutSymbol(BitWriter& w, int symbol)
{
    // The ranges have codes of 8, 9, 7 and 8 bits that don't collide as prefixes. The literal 65
    // becomes 0x71 in 8 bits, and the end marker 256 becomes seven zero bits.
    if (symbol < 144)
        w.Code(0x30 + symbol, 8);
    else if (symbol < 256)
        w.Code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        w.Code(symbol - 256, 7);
    else
        w.Code(0xC0 + symbol - 280, 8);
}

// Smallest match length for each length symbol from 257 on; the table below gives the number of
// extra bits that select a length above it. The distance tables work the same way.
constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistanceBase = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                               33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void PutMatch(BitWriter& w, int length, int distance)
{
    // Finds the last base not above the length, which must be 3 to 258. Length 20 at distance 100
    // gives base 19, so symbol 269 with 1 in two extra bits, then base 97, so distance code 13
    // with 3 in five extra bits.
    int i = static_cast<int>(kLengthBase.size()) - 1;
    while (kLengthBase[i] > length)
        --i;
    PutSymbol(w, 257 + i);
    w.Bits(static_cast<uint32_t>(length - kLengthBase[i]), kLengthExtra[i]);
    int j = static_cast<int>(kDistanceBase.size()) - 1;
    while (kDistanceBase[j] > distance)
        --j;
    // The distance code goes out as a Huffman code, highest bit first, but its extra bits are
    // plain data, lowest bit first.
    w.Code(static_cast<uint32_t>(j), 5);
    w.Bits(static_cast<uint32_t>(distance - kDistanceBase[j]), kDistanceExtra[j]);
}

constexpr size_t kWindow = 32768;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
// Limits the candidates tried per position, trading some compression for bounded time on
// repetitive data.
constexpr int kMaxChain = 128;

uint32_t Hash3(const uint8_t* p)
{
    // Reads three bytes and yields an index below kWindow. Different triples may share an index;
    // that costs only time, because candidates are compared byte by byte.
    return ((uint32_t{p[0]} << 10) ^ (uint32_t{p[1]} << 5) ^ p[2]) & (kWindow - 1);
}

void PutChunk(std::vector<uint8_t>& png, std::string_view type, const std::vector<uint8_t>& data)
{
    PutBe(png, static_cast<uint32_t>(data.size()));
    // Kept as an index because the inserts may reallocate the vector. The checksum covers the type
    // and the data but not the length before them.
    const size_t start = png.size();
    png.insert(png.end(), type.begin(), type.end());
    png.insert(png.end(), data.begin(), data.end());
    PutBe(png, Crc32(png.data() + start, png.size() - start));
}

int Paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Picks the neighbour closest to a + b - c. Ties go to a, then b, and this order must match
    // what PNG decoders do, or they would rebuild different bytes.
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

std::vector<uint8_t> EncodePaletteBmp(int width, int height, int bitsPerPixel, const std::vector<Rgb8>& palette,
                                      const std::vector<uint8_t>& indices)
{
    CheckSize(width, height, indices.size());
    if (bitsPerPixel != 4 && bitsPerPixel != 8)
        throw std::invalid_argument("palette bitmaps have 4 or 8 bits per pixel");
    const uint32_t entries = 1u << bitsPerPixel;
    if (palette.size() > entries)
        throw std::invalid_argument("more colours than the colour table holds");
    // Besides catching missing colours, this keeps 4-bit indices below 16, so packing can't spill
    // into the neighbouring pixel.
    for (uint8_t i : indices)
        if (i >= palette.size())
            throw std::invalid_argument("a pixel refers to no palette colour");

    std::vector<uint8_t> out = BmpHeaders(width, height, bitsPerPixel, entries);
    for (uint32_t i = 0; i < entries; ++i) {
        // Unused table entries are filled with black, as the headers declare the full table.
        const Rgb8 c = i < palette.size() ? palette[i] : Rgb8{};
        out.insert(out.end(), {c.b, c.g, c.r, 0});  // RGBQUAD
    }
    const size_t rowBytes = RowBytes(width, bitsPerPixel);
    for (int y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(rowBytes, 0);
        for (int x = 0; x < width; ++x) {
            const uint8_t v = indices[static_cast<size_t>(y) * width + x];
            if (bitsPerPixel == 8)
                row[x] = v;
            else
                row[x / 2] |= x % 2 == 0 ? static_cast<uint8_t>(v << 4) : v;  // first pixel in the high nibble
        }
        // The row was created zeroed at its padded size: 4-bit pixels 1, 2, 3 become 0x12, 0x30
        // and two padding bytes.
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<uint8_t> EncodeRgbBmp(int width, int height, const std::vector<Rgb8>& pixels)
{
    CheckSize(width, height, pixels.size());
    std::vector<uint8_t> out = BmpHeaders(width, height, 24, 0);
    const size_t rowBytes = RowBytes(width, 24);
    for (int y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(rowBytes, 0);
        for (int x = 0; x < width; ++x) {
            const Rgb8 c = pixels[static_cast<size_t>(y) * width + x];
            row[3 * x] = c.b;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.r;
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<uint8_t> ZlibCompress(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out = {0x78, 0x01};  // deflate, 32 KiB window, header check
    BitWriter w(out);
    w.Bits(1, 1);  // final block
    w.Bits(1, 2);  // fixed Huffman codes
    // Greedy LZ77 over hash chains of three-byte prefixes.
    std::vector<int64_t> head(kWindow, -1), previous(kWindow, -1);
    const size_t n = data.size();
    auto insert = [&](size_t pos) {
        if (pos + kMinMatch > n)
            return;
        const uint32_t h = Hash3(&data[pos]);
        // Links this position to the previous one with the same hash. The table is a ring, so a
        // slot is overwritten once a position kWindow later is inserted.
        previous[pos % kWindow] = head[h];
        head[h] = static_cast<int64_t>(pos);
    };
    size_t pos = 0;
    while (pos < n) {
        int bestLength = 0, bestDistance = 0;
        if (pos + kMinMatch <= n) {
            int64_t candidate = head[Hash3(&data[pos])];
            const size_t limit = std::min<size_t>(kMaxMatch, n - pos);
            for (int chain = 0; candidate >= 0 && chain < kMaxChain; ++chain) {
                const size_t distance = pos - static_cast<size_t>(candidate);
                // Within this distance the candidate's slot in previous hasn't been reused yet, so
                // the link followed below is still its own. Chains run from near to far, so the
                // search can stop here.
                if (distance > kWindow - 1)
                    break;
                size_t length = 0;
                // The compared bytes may run past pos, so a match can overlap itself: in five
                // equal bytes the first is a literal and the other four a match of length 4 at
                // distance 1.
                while (length < limit && data[candidate + length] == data[pos + length])
                    ++length;
                // Only a longer match replaces the best, so among equal lengths the nearest one
                // wins, which needs no more extra bits.
                if (static_cast<int>(length) > bestLength) {
                    bestLength = static_cast<int>(length);
                    bestDistance = static_cast<int>(distance);
                    if (length == limit)
                        break;
                }
                candidate = previous[candidate % kWindow];
            }
        }
        if (bestLength >= kMinMatch) {
            PutMatch(w, bestLength, bestDistance);
            // Positions inside the match are entered too, in rising order, so later matches can
            // start at them.
            for (int i = 0; i < bestLength; ++i)
                insert(pos + i);
            pos += bestLength;
        } else {
            PutSymbol(w, data[pos]);
            insert(pos);
            ++pos;
        }
    }
    PutSymbol(w, 256);  // end of block
    // Unused bits of the last byte are already zero, so the checksum of the uncompressed data
    // starts on a byte boundary.
    PutBe(out, Adler32(data));
    return out;
}

std::vector<uint8_t> EncodeRgbaPng(int width, int height, const std::vector<uint8_t>& rgba)
{
    CheckSize(width, height, rgba.size() / 4);
    const size_t stride = static_cast<size_t>(width) * 4;
    // Each row takes the filter whose output has the smallest sum of
    // magnitudes, the usual guess at what compresses best.
    std::vector<uint8_t> filtered;
    std::vector<uint8_t> above(stride, 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = &rgba[y * stride];
        std::vector<uint8_t> best;
        long bestCost = -1;
        for (int type = 0; type < 5; ++type) {
            std::vector<uint8_t> candidate = {static_cast<uint8_t>(type)};
            long cost = 0;
            for (size_t i = 0; i < stride; ++i) {
                // Left, upper and upper-left neighbours are the same channel of adjacent pixels,
                // four bytes apart; those outside the picture count as 0.
                const int a = i >= 4 ? row[i - 4] : 0, b = above[i], c = i >= 4 ? above[i - 4] : 0;
                const int predictor = type == 0 ? 0 : type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : Paeth(a, b, c);
                // The difference wraps modulo 256, which a decoder undoes by adding the predictor.
                // A byte 10 predicted as 12 is stored as 254 and costs 2 in the sum below.
                const auto v = static_cast<uint8_t>(row[i] - predictor);
                candidate.push_back(v);
                cost += v < 128 ? v : 256 - v;
            }
            if (bestCost < 0 || cost < bestCost) {
                best = std::move(candidate);
                bestCost = cost;
            }
        }
        filtered.insert(filtered.end(), best.begin(), best.end());
        // Predictions use unfiltered bytes, so the original row is kept here, not its filtered
        // form.
        above.assign(row, row + stride);
    }

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBe(header, static_cast<uint32_t>(width));
    PutBe(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", ZlibCompress(filtered));
    PutChunk(png, "IEND", {});
    return png;
}

}  // namespace bitmaps
