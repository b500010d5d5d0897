// The committed bitmaps of the application: their sizes, colour depths and
// colour tables as the form's layout and drawing need them, the key colours
// of the transparent images, the icon files, and that the generator makes
// exactly the committed bytes.
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string kBitmapDir = std::string(ORMALIN_SOURCE_DIR) + "/res/bitmaps";

// Assembles a little-endian number from the highest byte down, so the bytes 0x36 0x04 read as
// 0x0436. The result holds at most four bytes. b.at() throws past the end, so a truncated file
// fails the test instead of being read beyond its buffer.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b.at(at + i);
    return v;
}

// PNG stores its numbers highest byte first, the reverse of BMP. Each byte is widened to uint32_t
// before the shift, because a plain uint8_t would be promoted to signed int and could overflow
// when shifted by 24.
uint32_t Be(const std::vector<uint8_t>& b, size_t at)
{
    return (uint32_t{b.at(at)} << 24) | (uint32_t{b.at(at + 1)} << 16) | (uint32_t{b.at(at + 2)} << 8) | b.at(at + 3);
}

struct Colour {
    uint8_t r, g, b;
    friend bool operator==(const Colour&, const Colour&) = default;
};

// A bitmap as the tests read it; the header checks are in the first test.
struct Bitmap {
    int width = 0, height = 0, bitsPerPixel = 0;
    std::vector<Colour> table;
    std::vector<Colour> pixels;  // top-down
    // Only the whole index is checked: an x equal to width gives the first pixel of the next row,
    // and the throw comes only past the last pixel.
    Colour At(int x, int y) const { return pixels.at(static_cast<size_t>(y) * width + x); }
};

// Resolves palette indices to colours, so callers compare what is seen and not how it is stored.
// It relies on an uncompressed, bottom-up file with a 40-byte header, and treats every depth other
// than 24 and 8 as 4 bits per pixel.
Bitmap ReadBitmap(const std::string& name)
{
    const std::vector<uint8_t> b = ReadFileBytes(kBitmapDir + "/" + name + ".bmp");
    Bitmap bmp;
    bmp.width = static_cast<int>(Le(b, 18, 4));
    bmp.height = static_cast<int>(Le(b, 22, 4));
    bmp.bitsPerPixel = static_cast<int>(Le(b, 28, 2));
    // 4 bits give 16 entries and 8 bits give 256; a 24-bit image has no table and its pixels carry
    // the colour themselves.
    const size_t entries = bmp.bitsPerPixel <= 8 ? size_t{1} << bmp.bitsPerPixel : 0;
    // Entries start at byte 54, after the two headers, and take four bytes each in the order blue,
    // green, red, unused; hence the offsets 2, 1, 0.
    for (size_t i = 0; i < entries; ++i)
        bmp.table.push_back({b.at(54 + 4 * i + 2), b.at(54 + 4 * i + 1), b.at(54 + 4 * i)});
    const size_t offset = Le(b, 10, 4);
    // Rows are padded to a multiple of four bytes: 103 pixels of 8 bits are 824 bits, (824 + 31) /
    // 32 = 26 words, so 104 bytes.
    const size_t stride = (static_cast<size_t>(bmp.width) * bmp.bitsPerPixel + 31) / 32 * 4;
    for (int y = 0; y < bmp.height; ++y) {
        const size_t row = offset + stride * (bmp.height - 1 - y);  // stored bottom-up
        for (int x = 0; x < bmp.width; ++x) {
            if (bmp.bitsPerPixel == 24) {
                const size_t p = row + 3 * x;
                bmp.pixels.push_back({b.at(p + 2), b.at(p + 1), b.at(p)});
            } else {
                // At 4 bits two pixels share a byte with the left one in the high half: x = 5
                // reads byte 2 of the row and, being odd, takes the low four bits.
                const uint8_t v = b.at(row + x * bmp.bitsPerPixel / 8);
                const int index = bmp.bitsPerPixel == 8 ? v : x % 2 == 0 ? v >> 4 : v & 15;
                bmp.pixels.push_back(bmp.table.at(index));
            }
        }
    }
    return bmp;
}

struct BitmapSpec {
    std::string name;
    int width, height, bitsPerPixel;
};

// The list the header test walks: five buttons in four states make 20 images, and the ten others
// bring it to 30. A bitmap missing here has its header unchecked, though the generator test still
// compares its bytes.
std::vector<BitmapSpec> AllBitmaps()
{
    std::vector<BitmapSpec> specs;
    for (const char* button : {"HOME", "REWIND", "FF", "STOP", "PLAY"})
        for (const char* state : {"U", "D", "F", "X"})
            specs.push_back({std::string(button) + state, 40, 20, 4});
    for (const char* name : {"168", "167", "206", "171", "172"})
        specs.push_back({name, 24, 22, 8});
    specs.push_back({"180", 24, 22, 4});
    specs.push_back({"204", 162, 85, 8});
    specs.push_back({"221", 208, 52, 24});
    specs.push_back({"211", 78, 58, 8});
    specs.push_back({"222", 103, 25, 8});
    return specs;
}

TEST(BitmapFilesTest, EveryBitmapHasItsSizeDepthAndFullColourTable)
{
    for (const BitmapSpec& spec : AllBitmaps()) {
        SCOPED_TRACE(spec.name);
        const std::vector<uint8_t> b = ReadFileBytes(kBitmapDir + "/" + spec.name + ".bmp");
        // Stops here on a short file, since the signature bytes below are read without a bounds
        // check.
        ASSERT_GE(b.size(), 54u);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(Le(b, 2, 4), b.size());
        const uint32_t entries = spec.bitsPerPixel <= 8 ? 1u << spec.bitsPerPixel : 0;
        // The colour table follows the 40-byte header, whole, whatever the
        // used-colours field says; the pixels follow the table.
        EXPECT_EQ(Le(b, 14, 4), 40u);
        // The pixels start at 118 for 4 bits, 1078 for 8 bits and 54 for 24 bits.
        EXPECT_EQ(Le(b, 10, 4), 14 + 40 + 4 * entries);
        EXPECT_EQ(static_cast<int32_t>(Le(b, 18, 4)), spec.width);
        // The cast to a signed type makes a top-down bitmap show up as a negative height, which
        // then fails the comparison.
        EXPECT_EQ(static_cast<int32_t>(Le(b, 22, 4)), spec.height);  // positive: bottom-up
        EXPECT_EQ(Le(b, 26, 2), 1u);
        EXPECT_EQ(static_cast<int>(Le(b, 28, 2)), spec.bitsPerPixel);
        EXPECT_EQ(Le(b, 30, 4), 0u);  // uncompressed
        const uint32_t clrUsed = Le(b, 46, 4);
        // Zero stands for the full table of that depth. At 24 bits entries is 0 too, so only zero
        // passes there.
        EXPECT_TRUE(clrUsed == 0 || clrUsed == entries) << clrUsed;
        const size_t stride = (static_cast<size_t>(spec.width) * spec.bitsPerPixel + 31) / 32 * 4;
        // An exact size leaves no room for missing rows or trailing bytes: a 40 x 20 button at 4
        // bits has rows of 20 bytes, so 118 + 400 = 518 bytes.
        EXPECT_EQ(b.size(), 14 + 40 + 4 * entries + stride * spec.height);
        const uint32_t sizeImage = Le(b, 34, 4);
        EXPECT_TRUE(sizeImage == 0 || sizeImage == stride * spec.height) << sizeImage;
    }
}

TEST(BitmapFilesTest, KeyColoursMarkTheTransparentParts)
{
    struct Case {
        std::string name;
        Colour key;
    };
    for (const Case& c : {Case{"211", {155, 155, 155}}, Case{"222", {255, 255, 255}}}) {
        SCOPED_TRACE(c.name);
        const Bitmap bmp = ReadBitmap(c.name);
        // One table entry is the key, so no painted pixel can be taken for it.
        EXPECT_EQ(std::count(bmp.table.begin(), bmp.table.end(), c.key), 1);
        // All four corners have to be key-coloured, so the picture's outline does not fill its
        // rectangle.
        for (const auto& [x, y] : {std::pair{0, 0}, {bmp.width - 1, 0}, {0, bmp.height - 1}, {bmp.width - 1, bmp.height - 1}})
            EXPECT_EQ(bmp.At(x, y), c.key) << x << "," << y;
        // The key must cover a real part of the image without swallowing it: 211 has 78 * 58 =
        // 4524 pixels, so between 453 and 4070 of them may be keyed.
        const auto keyed = std::count(bmp.pixels.begin(), bmp.pixels.end(), c.key);
        EXPECT_GT(keyed, static_cast<long>(bmp.pixels.size()) / 10);
        EXPECT_LT(keyed, static_cast<long>(bmp.pixels.size()) * 9 / 10);
    }
}

// Compares each pair within a group by resolved colours, so two files that differ only in the
// order of their tables would still count as the same picture. The last group sets the buttons
// against each other in their U state.
TEST(BitmapFilesTest, EachStateAndImageOfAButtonIsItsOwn)
{
    const std::vector<std::vector<std::string>> groups = {
        {"HOMEU", "HOMED", "HOMEF", "HOMEX"}, {"REWINDU", "REWINDD", "REWINDF", "REWINDX"},
        {"FFU", "FFD", "FFF", "FFX"},         {"STOPU", "STOPD", "STOPF", "STOPX"},
        {"PLAYU", "PLAYD", "PLAYF", "PLAYX"}, {"168", "167", "206"},
        {"171", "172"},                       {"HOMEU", "REWINDU", "FFU", "STOPU", "PLAYU"},
    };
    for (const auto& group : groups) {
        for (size_t i = 0; i < group.size(); ++i)
            for (size_t j = i + 1; j < group.size(); ++j)
                EXPECT_NE(ReadBitmap(group[i]).pixels, ReadBitmap(group[j]).pixels) << group[i] << " " << group[j];
    }
}

// The form copies the tile every (width - 1, height - 1) pixels, each tile
// covering its neighbour's last column and row: the tiling is seamless when
// those equal the first ones. Black labels are drawn on it.
TEST(BitmapFilesTest, BackgroundTileRepeatsSeamlesslyAndStaysLight)
{
    // The tile is 162 x 85, so the copies lie 161 and 84 pixels apart.
    const Bitmap tile = ReadBitmap("204");
    for (int y = 0; y < tile.height; ++y)
        EXPECT_EQ(tile.At(tile.width - 1, y), tile.At(0, y)) << y;
    for (int x = 0; x < tile.width; ++x)
        EXPECT_EQ(tile.At(x, tile.height - 1), tile.At(x, 0)) << x;
    // Both start at the opposite end of the range, so the first pixel already replaces them or
    // equals them.
    double darkest = 255, lightest = 0;
    for (const Colour& c : tile.pixels) {
        // The weights add up to 1, so a grey of value v has luma v and the limits below can be
        // read as grey levels.
        const double luma = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
        darkest = std::min(darkest, luma);
        lightest = std::max(lightest, luma);
    }
    EXPECT_GE(darkest, 190);
    EXPECT_LE(lightest - darkest, 24);
}

TEST(BitmapFilesTest, ApplicationIconsArePngImagesOfTheirSize)
{
    for (const auto& [name, size] : std::vector<std::pair<std::string, int>>{
             {"128-16", 16}, {"128-24", 24}, {"128-32", 32}, {"128-48", 48}, {"128-64", 64}, {"128-128", 128}, {"128", 256}}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> b = ReadFileBytes(kBitmapDir + "/" + name + ".png");
        const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        ASSERT_GT(b.size(), 8u);
        EXPECT_TRUE(std::equal(signature.begin(), signature.end(), b.begin()));
        std::vector<uint8_t> compressed;
        std::vector<std::string> types;
        // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so 12 bytes
        // plus its data. The walk begins after the 8-byte signature and ends when less than an
        // empty chunk is left.
        for (size_t at = 8; at + 12 <= b.size();) {
            const uint32_t length = Be(b, at);
            // Must come before the chunk is read: the checksum and the data below are taken at
            // offsets that depend on this length.
            ASSERT_LE(at + 12 + length, b.size());
            const std::string type(b.begin() + at + 4, b.begin() + at + 8);
            types.push_back(type);
            // The checksum covers the type and the data but not the length field, hence the start
            // at + 4 and the count length + 4.
            EXPECT_EQ(crc32(0, &b[at + 4], length + 4), Be(b, at + 8 + length)) << type;
            if (type == "IHDR") {
                EXPECT_EQ(static_cast<int>(Be(b, at + 8)), size);
                EXPECT_EQ(static_cast<int>(Be(b, at + 12)), size);
                EXPECT_EQ(b[at + 16], 8);  // bits per channel
                EXPECT_EQ(b[at + 17], 6);  // RGBA
            }
            // The image data is one zlib stream that may be split over several chunks, so the
            // pieces are joined in file order before unpacking.
            if (type == "IDAT")
                compressed.insert(compressed.end(), b.begin() + at + 8, b.begin() + at + 8 + length);
            at += 12 + length;
        }
        EXPECT_EQ(types.front(), "IHDR");
        EXPECT_EQ(types.back(), "IEND");
        // Each row is one filter byte and four bytes per pixel: an icon of 16 has rows of 65 bytes
        // and 1040 in all.
        const size_t stride = 1 + 4 * static_cast<size_t>(size);
        // The spare byte lets a stream that is one byte too long unpack and then fail the size
        // comparison; a longer one makes uncompress itself fail.
        std::vector<uint8_t> raw(stride * size + 1);
        uLongf rawSize = raw.size();
        ASSERT_EQ(uncompress(raw.data(), &rawSize, compressed.data(), compressed.size()), Z_OK);
        ASSERT_EQ(rawSize, stride * size);
        // PNG defines the row filters 0 to 4; any other value could not be decoded.
        for (int y = 0; y < size; ++y)
            EXPECT_LE(raw[y * stride], 4) << "filter of row " << y;
        // Rounded corners: the first pixel is transparent (its alpha is
        // unfiltered whatever the row's filter, as nothing lies left of or
        // above it).
        EXPECT_EQ(raw[4], 0);
    }
}

// A set makes the unspecified order of the directory listing irrelevant. Subfolders are listed by
// name but not entered.
std::set<std::string> FileNames(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(BitmapGeneratorTest, MakesExactlyTheCommittedFiles)
{
    TempDir dir;
    ASSERT_EQ(RunProgram({MAKE_BITMAPS_PATH, dir.path()}), 0);
    const std::set<std::string> committed = FileNames(kBitmapDir);
    // Comparing the name sets catches a file that only one side has; the loop after it, which
    // walks the committed names, catches differing contents.
    EXPECT_EQ(FileNames(dir.path()), committed);
    for (const std::string& name : committed)
        EXPECT_EQ(ReadFileBytes(dir.file(name)), ReadFileBytes(kBitmapDir + "/" + name)) << name;

    // The check mode finds a changed file.
    EXPECT_EQ(RunProgram({MAKE_BITMAPS_PATH, "--check", dir.path()}), 0);
    std::vector<uint8_t> changed = ReadFileBytes(dir.file("204.bmp"));
    // Flipping one bit keeps the size. Rows of this 162-pixel image are padded to 164 bytes, so
    // the last byte is padding: the check has to compare bytes, not visible pixels.
    changed.back() ^= 1;
    WriteFileBytes(dir.file("204.bmp"), changed);
    std::string err;
    // A difference is reported through exit status 1 with the file's name on the error output;
    // standard output is not asked for.
    EXPECT_EQ(RunProgram({MAKE_BITMAPS_PATH, "--check", dir.path()}, nullptr, &err), 1);
    EXPECT_NE(err.find("204.bmp"), std::string::npos) << err;
}

}  // namespace
