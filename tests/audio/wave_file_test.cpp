/*
 * Checks the audio file reader from opening to sample delivery. Images built in memory go to a
 * temporary folder, a CWaveFile opens them, and its fields, frame counts and samples are compared
 * with tables of expected values. Sources have to be mono and destinations stereo, so interleaved
 * reads are driven through destinations. The later tests keep one reader across several calls,
 * where mute and solo state, the stream position and leftovers of an earlier file carry over. The
 * last ones open outputs that do not exist yet and look at the folder question, links and file
 * permissions.
 */
#include "audio/wave_file.h"

#include "tests/audio/wave_images.h"
#include "tests/fakes/ordinary_user_file_access.h"
#include "tests/fakes/recording_message_box.h"
#include "platform/paths.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>

using namespace wave_images;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A reader over an image written to a temporary file.
class WaveFileTest : public ::testing::Test {
protected:
    // Returns the path, ready for Open. A loop that leaves the name at its default writes to the
    // same path on each pass, so a test that needs its images side by side has to pass distinct
    // names, as the table tests do with a running index.
    std::string Write(const Bytes& image, const std::string& name = "in.wav")
    {
        std::string path = dir.file(name);
        WriteFileBytes(path, image);
        return path;
    }

    TempDir dir;
    // Stands in for the user: a test queues replies in boxes.answers and afterwards reads what was
    // shown from boxes.boxes. An empty list after an Open proves that no question was asked.
    RecordingMessageBox boxes;
};

// ---- Parsing ---------------------------------------------------------------

struct ParseCase {
    const char* name;
    Bytes image;
    // Goes to Open as its second argument and decides which channel count is accepted: false
    // expects a mono source, true a stereo destination. The same stereo image therefore opens or
    // gives SourceNotMono depending on this flag.
    bool bOutput;
    WaveOpenResult result;
    // Expected on success:
    WaveDataFormat format = WaveDataFormat::PcmLittleEndian;
    uint32_t channels = 0;
    uint32_t rate = 0;
    uint32_t bits = 0;
    // Counted from the start of the file to the first sample byte, past the chunk header and, in
    // AIFF, past the SSND fields and their alignment bytes.
    uint32_t dataOffset = 0;
    // The bytes that are really present, not the size the chunk declares. The row with a declared
    // size of 0xFFFFFFFF over 6 bytes expects 6 here.
    uint32_t dataBytes = 0;
};

Bytes Silence(size_t bytes) { return Bytes(bytes, 0); }

// An image with a chunk whose declared size is larger than the bytes after it.
Bytes CutShort(Bytes image, size_t keep)
{
    // A keep below the image's size cuts the tail off while the sizes written in the headers stay
    // as they were, which is what a broken-off copy looks like. A larger keep would append zeros
    // instead.
    image.resize(keep);
    return image;
}

std::vector<ParseCase> ParseCases()
{
    // With its 8-byte header this chunk takes 24 bytes. After the 12-byte RIFF header and before
    // the 8-byte header of "data" that gives the 44 seen as data offset in the plain rows.
    const Bytes fmt16 = Chunk("fmt ", FmtBody(1, 1, 48000, 16));
    const Bytes rate44 = Extended80(44100);
    // COMM takes 26 bytes, 8 of header and 18 of body. It can stand before or after SSND, so the
    // rows use the same two chunks in both orders.
    const Bytes comm = Chunk("COMM", CommBody(1, 4, 16, rate44), true);
    // The samples begin 16 bytes into this chunk: 8 for the header and 8 for the offset and block
    // size fields. With COMM in front the data offset is 12 + 26 + 16 = 54, without it 12 + 16 =
    // 28.
    const Bytes ssnd = Chunk("SSND", SsndBody(Silence(8)), true);
    // Offsets are written as sums of the parts in file order, so that a wrong one can be traced to
    // a chunk. For the odd chunks, "LIST" takes 8 + 3 + 1 pad = 12 and "junk" 8 + 1 + 1 = 10,
    // which gives 12 + 12 + 24 + 10 + 8 = 66. Forgetting a pad byte would put the walk one byte
    // off, and the next chunk id would not be recognised. Rows that are refused leave the
    // remaining fields at their defaults, since these are not looked at.
    std::vector<ParseCase> cases = {
        {"pcm16 mono", Wav(1, 1, 48000, 16, Silence(20)), false, WaveOpenResult::Opened,
         WaveDataFormat::PcmLittleEndian, 1, 48000, 16, 44, 20},
        {"float mono", Wav(3, 1, 44100, 32, Silence(16)), false, WaveOpenResult::Opened,
         WaveDataFormat::IeeeFloat, 1, 44100, 32, 44, 16},
        {"pcm24 stereo destination", Wav(1, 2, 48000, 24, Silence(12)), true, WaveOpenResult::Opened,
         WaveDataFormat::PcmLittleEndian, 2, 48000, 24, 44, 12},
        {"extensible tag", Wav(0xFFFE, 1, 48000, 16, Silence(8)), false, WaveOpenResult::NotOpened},
        {"tag 2", Wav(2, 1, 48000, 16, Silence(8)), false, WaveOpenResult::NotOpened},
        {"data before fmt", Riff({Chunk("data", Silence(8)), fmt16}), false, WaveOpenResult::NotOpened},
        {"no data", Riff({fmt16}), false, WaveOpenResult::NotOpened},
        {"no fmt", Riff({Chunk("data", Silence(8))}), false, WaveOpenResult::NotOpened},
        {"RIFF but not WAVE", Riff({fmt16, Chunk("data", Silence(8))}, "AVI "), false, WaveOpenResult::NotOpened},
        // "LIST" (3 bytes + pad) before fmt, "junk" (1 + pad) between fmt and data.
        {"odd chunks with pad bytes",
         Riff({Chunk("LIST", {1, 2, 3}), fmt16, Chunk("junk", {9}), Chunk("data", Silence(6))}), false,
         WaveOpenResult::Opened, WaveDataFormat::PcmLittleEndian, 1, 48000, 16, 12 + 12 + 24 + 10 + 8, 6},
        // An 18-byte fmt (with cbSize) is left at its end, not after 16 bytes.
        {"fmt with extra bytes",
         Riff({Chunk("fmt ", [] { Bytes b = FmtBody(1, 1, 48000, 16); AppendLe16(b, 0); return b; }()),
               Chunk("data", Silence(4))}),
         false, WaveOpenResult::Opened, WaveDataFormat::PcmLittleEndian, 1, 48000, 16, 12 + 26 + 8, 4},
        // 14 bytes: the width would come from the next chunk's id.
        {"fmt shorter than its fields",
         Riff({Chunk("fmt ", [] { Bytes b = FmtBody(1, 1, 48000, 16); b.resize(14); return b; }()),
               Chunk("data", Silence(40))}),
         false, WaveOpenResult::NotOpened},
        {"float 64-bit", Wav(3, 1, 48000, 64, Silence(16)), false, WaveOpenResult::NotOpened},
        {"float 24-bit", Wav(3, 1, 48000, 24, Silence(12)), false, WaveOpenResult::NotOpened},
        {"8-bit", Wav(1, 1, 48000, 8, Silence(5)), false, WaveOpenResult::NotOpened},
        // Format 1 cannot say where a sample lies in a wider block.
        {"24-bit samples in 4-byte blocks", Riff({Chunk("fmt ", FmtBody(1, 1, 48000, 24, 4)), Chunk("data", Silence(16))}),
         false, WaveOpenResult::NotOpened},
        {"16-bit stereo in 8-byte blocks", Riff({Chunk("fmt ", FmtBody(1, 2, 48000, 16, 8)), Chunk("data", Silence(16))}),
         true, WaveOpenResult::NotOpened},
        {"stereo source", Wav(1, 2, 48000, 16, Silence(8)), false, WaveOpenResult::SourceNotMono},
        {"mono destination", Wav(1, 1, 48000, 16, Silence(8)), true, WaveOpenResult::OutputNotStereo},
        {"empty file", {}, false, WaveOpenResult::NotOpened},
        {"text file", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, false, WaveOpenResult::NotOpened},
        {"truncated RIFF header", CutShort(Wav(1, 1, 48000, 16, Silence(8)), 10), false, WaveOpenResult::NotOpened},
        {"truncated inside fmt", CutShort(Wav(1, 1, 48000, 16, Silence(8)), 30), false, WaveOpenResult::NotOpened},
        {"truncated inside data header", CutShort(Wav(1, 1, 48000, 16, Silence(8)), 40), false,
         WaveOpenResult::NotOpened},
        // A truncated file plays what it holds.
        {"data cut short", CutShort(Wav(1, 1, 48000, 16, Silence(1000)), 44 + 10), false, WaveOpenResult::Opened,
         WaveDataFormat::PcmLittleEndian, 1, 48000, 16, 44, 10},
        {"huge data size", Riff({fmt16, Chunk("data", Silence(6), false, 0xFFFFFFFFu)}), false,
         WaveOpenResult::Opened, WaveDataFormat::PcmLittleEndian, 1, 48000, 16, 44, 6},
        // 0xFFFFFFF8 + header wraps to the same offset in 32 bits: a walk
        // with 32-bit offsets would never end.
        {"huge chunk before fmt", Riff({Chunk("junk", {}, false, 0xFFFFFFF8u), fmt16, Chunk("data", Silence(4))}),
         false, WaveOpenResult::NotOpened},
        {"huge odd chunk before data",
         Riff({fmt16, Chunk("junk", {}, false, 0xFFFFFFF7u), Chunk("data", Silence(4))}), false,
         WaveOpenResult::NotOpened},

        {"aiff COMM then SSND", Aiff(1, 16, 44100, Silence(8)), false, WaveOpenResult::Opened,
         WaveDataFormat::PcmBigEndian, 1, 44100, 16, 12 + 26 + 16, 8},
        {"aiff SSND before COMM", Form({ssnd, comm}), false, WaveOpenResult::Opened, WaveDataFormat::PcmBigEndian, 1,
         44100, 16, 12 + 16, 8},
        {"aiff odd text chunk first", Form({Chunk("NAME", {'a', 'b', 'c'}, true), comm, ssnd}), false,
         WaveOpenResult::Opened, WaveDataFormat::PcmBigEndian, 1, 44100, 16, 12 + 12 + 26 + 16, 8},
        {"aiff 24-bit stereo destination", Aiff(2, 24, 48000, Silence(12)), true, WaveOpenResult::Opened,
         WaveDataFormat::PcmBigEndian, 2, 48000, 24, 12 + 26 + 16, 12},
        {"aiff-c", Form({comm, ssnd}, "AIFC"), false, WaveOpenResult::NotOpened},
        {"aiff no SSND", Form({comm}), false, WaveOpenResult::NotOpened},
        {"aiff no COMM", Form({ssnd}), false, WaveOpenResult::NotOpened},
        {"aiff COMM short", Form({Chunk("COMM", Bytes(16, 0), true), ssnd}), false, WaveOpenResult::NotOpened},
        {"aiff SSND shorter than its header", Form({comm, Chunk("SSND", Bytes(6, 0), true)}), false,
         WaveOpenResult::NotOpened},
        // The offset's alignment bytes are not samples.
        {"aiff SSND with offset", Form({Chunk("SSND", SsndBody(Silence(8), 4), true), comm}), false,
         WaveOpenResult::Opened, WaveDataFormat::PcmBigEndian, 1, 44100, 16, 12 + 16 + 4, 8},
        {"aiff SSND offset past its end",
         Form({comm, Chunk("SSND", [] { Bytes b; AppendBe32(b, 100); AppendBe32(b, 0); b.resize(16); return b; }(),
                           true)}),
         false, WaveOpenResult::NotOpened},
        {"aiff huge SSND", Form({comm, Chunk("SSND", SsndBody(Silence(10)), true, 0xFFFFFFFFu)}), false,
         WaveOpenResult::Opened, WaveDataFormat::PcmBigEndian, 1, 44100, 16, 12 + 26 + 16, 10},
        {"aiff huge chunk first", Form({Chunk("junk", {}, true, 0xFFFFFFF8u), comm, ssnd}), false,
         WaveOpenResult::NotOpened},
        {"aiff truncated COMM", CutShort(Aiff(1, 16, 44100, Silence(8)), 12 + 8 + 10), false,
         WaveOpenResult::NotOpened},
        {"aiff truncated SSND header", CutShort(Aiff(1, 16, 44100, Silence(8)), 12 + 26 + 8 + 4), false,
         WaveOpenResult::NotOpened},
        {"aiff stereo source", Aiff(2, 16, 44100, Silence(8)), false, WaveOpenResult::SourceNotMono},
        {"aiff largest rate", Aiff(1, 16, 4294967295.0, Silence(4)), false, WaveOpenResult::Opened,
         WaveDataFormat::PcmBigEndian, 1, 4294967295u, 16, 12 + 26 + 16, 4},
        {"aiff fractional rate truncates", Aiff(1, 16, 22050.75, Silence(4)), false, WaveOpenResult::Opened,
         WaveDataFormat::PcmBigEndian, 1, 22050, 16, 12 + 26 + 16, 4},
    };
    // Rates that have no sound conversion to a whole number of hertz.
    std::vector<Bytes> badRates;
    // These sit on the edges of an unsigned 32-bit rate. 0.5 would truncate to 0 hertz, and
    // 4294967296 is one more than the largest value, which a row above accepts. Converting an
    // out-of-range double to an integer is undefined in C++, so the range has to be checked before
    // the cast.
    for (double bad : {0.0, 0.5, -48000.0, 4294967296.0, 1e300})
        badRates.push_back(Extended80(bad));
    badRates.push_back({0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0});  // infinity
    badRates.push_back({0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0});  // minus infinity
    badRates.push_back({0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0});  // NaN
    badRates.push_back({0x7F, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0});  // finite, beyond a double
    // Each rate is put into a form that has both COMM and SSND, so the refusal can be put down to
    // the rate and not to a chunk that is absent.
    for (const Bytes& rate : badRates)
        cases.push_back({"aiff refused rate", Form({Chunk("COMM", CommBody(1, 2, 16, rate), true), ssnd}), false,
                         WaveOpenResult::NotOpened});
    return cases;
}

TEST_F(WaveFileTest, ParsesAndRefusesAsTheChunksSay)
{
    int index = 0;
    for (const ParseCase& c : ParseCases()) {
        SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(index));
        // The index is raised here, after the trace has used it, so the number in a failure
        // message is also the number in the file's name.
        const std::string path = Write(c.image, "case" + std::to_string(index++));
        CWaveFile wave;
        // An ASSERT leaves the whole test function, so the first row with a wrong result ends the
        // run over the table. The fields checked below would mean nothing after a wrong result.
        ASSERT_EQ(wave.Open(path, c.bOutput, true), c.result);
        if (c.result != WaveOpenResult::Opened) {
            // Nothing of the file stays behind, and nothing can be read.
            EXPECT_EQ(wave.loaded, 0);
            EXPECT_EQ(wave.Frames(), 0u);
            EXPECT_EQ(wave.DataBytes(), 0u);
            EXPECT_EQ(wave.Channels(), 0u);
            int16_t sample;
            // -1 says that there is no file to read from. It differs from 0, which an open reader
            // returns at or past its last frame.
            EXPECT_EQ(wave.Read16(&sample, 0, 1), -1);
            continue;
        }
        EXPECT_EQ(wave.loaded, 1);
        EXPECT_EQ(wave.GetPath(), path);
        EXPECT_EQ(wave.format, c.format);
        EXPECT_EQ(wave.Channels(), c.channels);
        EXPECT_EQ(wave.SampleRate(), c.rate);
        EXPECT_EQ(wave.bitsPerSample, c.bits);
        // Rounds the width up to whole bytes: 16 bits give 23 / 8 = 2 and 24 bits give 31 / 8 = 3.
        EXPECT_EQ(wave.BytesPerSample(), (c.bits + 7) / 8);
        EXPECT_EQ(wave.dataOffset, c.dataOffset);
        EXPECT_EQ(wave.DataBytes(), c.dataBytes);
        // One frame holds a sample of each channel. The 24-bit stereo row has 12 bytes and frames
        // of 2 x 3 bytes, hence 2 frames; the row cut to 10 bytes of 16-bit mono has 5.
        EXPECT_EQ(wave.Frames(), c.dataBytes / (c.channels * ((c.bits + 7) / 8)));
        // filePos is an offset in the file, not in the samples: a later test finds it at 44 +
        // 100000 after a read. Open leaves it at 0 and not at dataOffset, so the first read cannot
        // assume that the stream already stands at the samples.
        EXPECT_EQ(wave.filePos, 0u);
    }
}

// Samples are read packed: a block of channels times the sample's bytes
// opens (sources mono, the destination stereo) and reads right; any other
// block is refused, so is the extensible format and 64-bit float.
TEST_F(WaveFileTest, OpensOnlyBlocksOfPackedSamples)
{
    for (const BlockAlignmentCase& c : BlockAlignmentCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.image);
        CWaveFile wave;
        // Taken from the channel count so that the mono and stereo rule cannot be the reason for a
        // refusal. What is left to decide is the layout of the block.
        const bool destination = c.channels == 2;
        if (!c.packed || !c.plain) {
            EXPECT_EQ(wave.Open(path, destination, true), WaveOpenResult::NotOpened);
            continue;
        }
        ASSERT_EQ(wave.Open(path, destination, true), WaveOpenResult::Opened);
        EXPECT_EQ(wave.Frames(), 4u);
        std::vector<float> samples(4);
        ASSERT_EQ(wave.ReadFloat(samples.data(), 0, 4), 4);
        // 0.25 is a power of two, so it comes out of integer and float samples without rounding
        // and can be compared exactly.
        EXPECT_EQ(samples, std::vector<float>(4, 0.25f));
    }
}

// The widths table of the reader: a file opens only when its samples are
// of a width the reads deliver, and then a read gives its values, never the
// silence of a width it cannot convert.
TEST_F(WaveFileTest, OpensOnlyTheWidthsItsReadsDeliver)
{
    // The values index the array of names used for the trace below, so the two have to keep the
    // same order.
    enum Kind { WavInteger, WavFloat, AiffInteger };
    struct Case {
        Kind kind;
        int16_t bits;
        bool opens;
    };
    // Integer samples open from 9 to 32 bits in both containers, and the rows stand on either side
    // of both limits. 9, 12 and 17 are widths that do not fill their bytes. Float opens at 32 bits
    // and not at 64.
    const Case cases[] = {
        {WavInteger, 0, false},  {WavInteger, 1, false},   {WavInteger, 8, false},   {WavInteger, 9, true},
        {WavInteger, 12, true},  {WavInteger, 16, true},   {WavInteger, 17, true},   {WavInteger, 24, true},
        {WavInteger, 32, true},  {WavInteger, 33, false},  {WavInteger, 64, false},
        {WavFloat, 32, true},    {WavFloat, 64, false},
        {AiffInteger, 0, false}, {AiffInteger, 1, false},  {AiffInteger, 8, false},  {AiffInteger, 9, true},
        {AiffInteger, 12, true}, {AiffInteger, 16, true},  {AiffInteger, 17, true},  {AiffInteger, 24, true},
        {AiffInteger, 32, true}, {AiffInteger, 33, false}, {AiffInteger, 64, false},
        // AIFF's sample size is signed.
        {AiffInteger, -16, false}, {AiffInteger, -32768, false},
    };
    // Two samples, 0.5 and -0.25 of full scale, left-justified in the
    // container as the formats store narrower samples; a width without a
    // container of its own gets filler bytes.
    const int32_t values[2] = {0x40000000, -0x20000000};
    int index = 0;
    for (const Case& c : cases) {
        const char* kinds[] = {"WAV", "WAV float", "AIFF"};
        SCOPED_TRACE(std::string(kinds[c.kind]) + " " + std::to_string(c.bits) + " bits");
        // 12 bits take 2 bytes, 17 take 3 and 33 take 5. A width of zero or less would give no
        // bytes, so such a row gets one byte per sample and its data chunk is not empty; otherwise
        // an absence of samples could explain the refusal.
        const int containerBytes = c.bits > 0 ? (c.bits + 7) / 8 : 1;
        Bytes samples;
        for (int32_t value : values) {
            // The scale 2^-31 turns 0x40000000 into 0.5 and -0x20000000 into -0.25. The 64-bit
            // float row goes on to the integer bytes below, which is enough because its content is
            // never read.
            if (c.kind == WavFloat && c.bits == 32) {
                Append(samples, FloatSamples({static_cast<float>(value * 0x1p-31)}));
                continue;
            }
            for (int i = 0; i < containerBytes; ++i) {
                // Byte i of the container, least significant first.
                const int shift = 32 - 8 * (containerBytes - i);
                // In a 2-byte container the shifts are 16 and 24, so 0x40000000 is stored as 00
                // 40, the 16-bit value 16384. In a 5-byte container the first shift is -8;
                // shifting by a negative count is undefined, so that byte gets the filler 0x40.
                // The cast to unsigned comes first so that the negative value is shifted as plain
                // bits.
                samples.push_back(shift >= 0 ? static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift) : 0x40);
            }
            // AIFF stores the most significant byte first. Only the container just appended is
            // turned round; reversing the whole vector would also swap the order of the samples.
            if (c.kind == AiffInteger)
                std::reverse(samples.end() - containerBytes, samples.end());
        }
        const Bytes image = c.kind == AiffInteger ? Aiff(1, c.bits, 48000, samples)
                                                  : Wav(c.kind == WavFloat ? 3 : 1, 1, 48000,
                                                        static_cast<uint16_t>(c.bits), samples);
        CWaveFile wave;
        const WaveOpenResult result = wave.Open(Write(image, "w" + std::to_string(index++)), false, true);
        EXPECT_EQ(result, c.opens ? WaveOpenResult::Opened : WaveOpenResult::NotOpened);
        // The second condition matters when a file that should open did not: the mismatch is
        // already recorded, and reading on would only add failures that follow from it.
        if (!c.opens || result != WaveOpenResult::Opened)
            continue;
        ASSERT_EQ(wave.Frames(), 2u);
        int16_t s16[2] = {};
        float f[2] = {};
        ASSERT_EQ(wave.Read16(s16, 0, 2), 2);
        ASSERT_EQ(wave.ReadFloat(f, 0, 2), 2);
        // Half of 32768 is 16384 and minus a quarter is -8192. The same numbers hold for the 9-bit
        // and the 32-bit file because the samples are left-justified, so the declared width does
        // not change their scale.
        EXPECT_EQ(s16[0], 16384);
        EXPECT_EQ(s16[1], -8192);
        EXPECT_EQ(f[0], 0.5f);
        EXPECT_EQ(f[1], -0.25f);
    }
}

TEST(WaveFileFrames, ZeroWithoutChannelsOrFormat)
{
    // No file is involved: the fields are set by hand to reach combinations that an opened file
    // would not have. With either factor at 0 the frame size is 0, and Frames has to answer 0
    // without dividing by it.
    CWaveFile wave;
    wave.dataBytes = 100;
    EXPECT_EQ(wave.Frames(), 0u);
    wave.channels = 2;
    EXPECT_EQ(wave.Frames(), 0u);
    wave.bytesPerSample = 2;
    // 100 bytes in frames of 2 x 2 bytes.
    EXPECT_EQ(wave.Frames(), 25u);
    // A frame size beyond 32 bits does not wrap to a small one.
    wave.channels = 8;
    // 8 x 0x20000000 is exactly 2^32, which is 0 in 32-bit arithmetic and would lead to a division
    // by zero. Calculated in 64 bits the frame is larger than the 100 bytes of data, so no whole
    // frame fits.
    wave.bytesPerSample = 0x20000000;
    EXPECT_EQ(wave.Frames(), 0u);
}

TEST(Extended80, ConvertsTheStandardForm)
{
    struct Case {
        Bytes bytes;
        double value;
    } cases[] = {
        {{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 44100.0},
        {{0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}, 48000.0},
        {{0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, 1.0},
        {{0xBF, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, -1.0},
        {{0x3F, 0xFE, 0xC0, 0, 0, 0, 0, 0, 0, 0}, 0.75},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0},
        {{0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, kInf},
        {{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}, -kInf},
        // The low mantissa word counts.
        {{0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0x08, 0}, 1.0 + 0x1p-52},
    };
    // The comparison is exact, without a tolerance. In the last row 2^-52 is the smallest step a
    // double can make above 1.0, so a conversion that dropped the low half of the mantissa would
    // return plain 1.0 and fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Extended80ToDouble(c.bytes.data()), c.value);
        // The way back through the test helper Extended80 is tried for finite values only. It
        // confirms that the helper, which builds the COMM rates for the AIFF images, agrees with
        // the reader's conversion.
        if (std::isfinite(c.value)) {
            EXPECT_EQ(Extended80ToDouble(Extended80(c.value).data()), c.value);
        }
    }
}

// ---- Conversions -----------------------------------------------------------

struct ConversionCase {
    const char* name;
    // Selects the container, and with it the byte order in which the sample has to be written
    // down: least significant byte first for WAV, most significant first for AIFF.
    bool aiff;
    // 1 marks integer samples and 3 IEEE float. The AIFF rows put 0 here, as their image is built
    // without it.
    uint16_t tag;   // WAV only
    uint16_t bits;
    Bytes sample;   // one sample as it is stored in the file
    // The upper 16 bits of an integer sample, the rest cut off and not rounded: the 24-bit value
    // 0x030201 gives 0x0302. Float samples are scaled by 32768, truncated toward zero and held
    // within -32768 to 32767.
    int16_t as16;
    // Integer samples are moved up to fill 32 bits, so 0x030201 becomes 0x03020100 and full scale
    // is the same for all widths.
    int32_t as32;
    // For integers the 32-bit value divided by 2^31. Float samples keep their value even beyond
    // 1.0 or at infinity, where the integer targets saturate; NaN is the exception and becomes 0.
    float asFloat;
};

Bytes FloatBytes(float f) { return FloatSamples({f}); }

// The float rows show the order of steps for integer targets: scale, then truncate. -0.75 / 32768
// scales to -0.75 at 16 bits and truncates to 0, whereas at 32 bits it scales to -0.75 x 65536 =
// -49152 and survives. Flooring would give -1 in the first case.
std::vector<ConversionCase> ConversionCases()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    return {
        {"16 max", false, 1, 16, {0xFF, 0x7F}, 32767, 0x7FFF0000, 32767.0f / 32768.0f},
        {"16 min", false, 1, 16, {0x00, 0x80}, -32768, INT32_MIN, -1.0f},
        {"16 -1", false, 1, 16, {0xFF, 0xFF}, -1, -65536, -1.0f / 32768.0f},
        {"24 bytes 01 02 03", false, 1, 24, {0x01, 0x02, 0x03}, 0x0302, 0x03020100, 0x03020100 * 0x1p-31f},
        {"24 min", false, 1, 24, {0x00, 0x00, 0x80}, -32768, INT32_MIN, -1.0f},
        {"24 -1", false, 1, 24, {0xFF, 0xFF, 0xFF}, -1, -256, -256 * 0x1p-31f},
        {"32 positive", false, 1, 32, {0x78, 0x56, 0x34, 0x12}, 0x1234, 0x12345678, 0x12345678 * 0x1p-31f},
        {"32 -1 shifts arithmetically", false, 1, 32, {0xFF, 0xFF, 0xFF, 0xFF}, -1, -1, -0x1p-31f},
        {"32 min", false, 1, 32, {0x00, 0x00, 0x00, 0x80}, -32768, INT32_MIN, -1.0f},
        {"float 1.0", false, 3, 32, FloatBytes(1.0f), 32767, INT32_MAX, 1.0f},
        {"float -1.0", false, 3, 32, FloatBytes(-1.0f), -32768, INT32_MIN, -1.0f},
        {"float 1.5 saturates", false, 3, 32, FloatBytes(1.5f), 32767, INT32_MAX, 1.5f},
        {"float -1.5 saturates", false, 3, 32, FloatBytes(-1.5f), -32768, INT32_MIN, -1.5f},
        {"float 0.5", false, 3, 32, FloatBytes(0.5f), 16384, 0x40000000, 0.5f},
        {"float truncates toward zero", false, 3, 32, FloatBytes(-0.75f / 32768.0f), 0, -49152, -0.75f / 32768.0f},
        {"float truncates toward zero at 32 bits", false, 3, 32, FloatBytes(-1.5f * 0x1p-31f), 0, -1, -1.5f * 0x1p-31f},
        {"float +inf saturates", false, 3, 32, FloatBytes(inf), 32767, INT32_MAX, inf},
        {"float -inf saturates", false, 3, 32, FloatBytes(-inf), -32768, INT32_MIN, -inf},
        {"float NaN is silence", false, 3, 32, FloatBytes(nan), 0, 0, 0.0f},
        {"float -NaN is silence", false, 3, 32, FloatBytes(-nan), 0, 0, 0.0f},
        {"float huge", false, 3, 32, FloatBytes(3e38f), 32767, INT32_MAX, 3e38f},
        // AIFF stores big-endian; after the swap the same values come out.
        {"aiff 16", true, 0, 16, {0x12, 0x34}, 0x1234, 0x12340000, 0x1234 * 0x1p-15f},
        {"aiff 16 negative", true, 0, 16, {0x80, 0x00}, -32768, INT32_MIN, -1.0f},
        {"aiff 24", true, 0, 24, {0x03, 0x02, 0x01}, 0x0302, 0x03020100, 0x03020100 * 0x1p-31f},
        {"aiff 32", true, 0, 32, {0x12, 0x34, 0x56, 0x78}, 0x1234, 0x12345678, 0x12345678 * 0x1p-31f},
    };
}

// The file with the case's sample on channel `at` of `channels`, the other
// channels holding the stored bytes reversed (a different value).
Bytes ConversionImage(const ConversionCase& c, uint16_t channels, uint16_t at)
{
    Bytes other(c.sample.rbegin(), c.sample.rend());
    Bytes samples;
    // Writes one interleaved frame. With a single channel and at = 0 the other value is not used,
    // so the same builder serves the mono and the stereo test.
    for (uint16_t ch = 0; ch < channels; ++ch)
        Append(samples, ch == at ? c.sample : other);
    if (c.aiff)
        return Aiff(static_cast<int16_t>(channels), static_cast<int16_t>(c.bits), 48000, samples);
    return Wav(c.tag, channels, 48000, c.bits, samples);
}

TEST_F(WaveFileTest, ConvertsEveryWidthToEveryTarget)
{
    // Mono files take the direct copy where the widths match, the
    // conversion buffers otherwise.
    int index = 0;
    for (const ConversionCase& c : ConversionCases()) {
        // A mono file has to give the same samples whether the caller names channel 0 or passes
        // -1.
        for (int32_t channel : {0, -1}) {
            SCOPED_TRACE(std::string(c.name) + ", channel " + std::to_string(channel));
            CWaveFile wave;
            ASSERT_EQ(wave.Open(Write(ConversionImage(c, 1, 0), "c" + std::to_string(index++)), false, true),
                      WaveOpenResult::Opened);
            // Two frames are asked of a file that holds one. The 111 in the second place is no
            // expected value of the table, so it has to survive; that shows the read limits its
            // writes to the count it returns.
            int16_t s16[2] = {111, 111};
            int32_t s32[2] = {111, 111};
            float f[2] = {111, 111};
            ASSERT_EQ(wave.Read16(s16, 0, 2, channel), 1);
            // Starts at frame 0 again although the read before it has moved the stream to the end
            // of the file, so each of the three reads has to find its own position.
            ASSERT_EQ(wave.Read32(s32, 0, 2, channel), 1);
            ASSERT_EQ(wave.ReadFloat(f, 0, 2, channel), 1);
            EXPECT_EQ(s16[0], c.as16);
            EXPECT_EQ(s32[0], c.as32);
            EXPECT_EQ(f[0], c.asFloat);
            EXPECT_EQ(s16[1], 111) << "wrote past the samples delivered";
            EXPECT_EQ(s32[1], 111);
            EXPECT_EQ(f[1], 111);
        }
    }
}

// Only a destination may be stereo, so the interleaved path is driven
// through stereo destinations.
TEST_F(WaveFileTest, ConvertsInterleavedSamplesOfEitherChannel)
{
    int index = 0;
    for (const ConversionCase& c : ConversionCases()) {
        // The number decides both where the sample is stored and which channel is read. A reader
        // that ignored its channel argument would pick up the reversed bytes in one of the two
        // passes.
        for (uint16_t at : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + ", channel " + std::to_string(at));
            CWaveFile wave;
            ASSERT_EQ(wave.Open(Write(ConversionImage(c, 2, at), "s" + std::to_string(index++)), true, true),
                      WaveOpenResult::Opened);
            int16_t s16[2] = {111, 111};
            int32_t s32[2] = {111, 111};
            float f[2] = {111, 111};
            ASSERT_EQ(wave.Read16(s16, 0, 2, at), 1);
            ASSERT_EQ(wave.Read32(s32, 0, 2, at), 1);
            ASSERT_EQ(wave.ReadFloat(f, 0, 2, at), 1);
            EXPECT_EQ(s16[0], c.as16);
            EXPECT_EQ(s32[0], c.as32);
            EXPECT_EQ(f[0], c.asFloat);
            EXPECT_EQ(s16[1], 111) << "wrote past the samples delivered";
        }
    }
}

TEST(WaveFileSwap, ReversesOneValueInPlace)
{
    // The swaps build on each other, so each expected list starts from the one before: 1 2 3 4
    // becomes 2 1 3 4, then 3 1 2 4, then 4 2 1 3. The 9 lies behind the widest value and shows
    // that no swap reaches further than its own bytes.
    uint8_t v[5] = {1, 2, 3, 4, 9};
    CWaveFile::Swap16(v);
    EXPECT_EQ((Bytes(v, v + 5)), (Bytes{2, 1, 3, 4, 9}));
    CWaveFile::Swap24(v);
    EXPECT_EQ((Bytes(v, v + 5)), (Bytes{3, 1, 2, 4, 9}));
    CWaveFile::Swap32(v);
    EXPECT_EQ((Bytes(v, v + 5)), (Bytes{4, 2, 1, 3, 9}));
}

// ---- Reads -----------------------------------------------------------------

// Sample value of (frame, channel) in the long test files: distinct for
// every position, so a sample from the wrong place shows.
int32_t Pattern24(uint32_t frame, uint32_t ch) { return static_cast<int32_t>((frame * 7919u + ch * 104729u) & 0xFFFFFFu) - 0x800000; }

Bytes Interleaved24(uint32_t frames, uint32_t channels)
{
    Bytes out;
    for (uint32_t fr = 0; fr < frames; ++fr)
        for (uint32_t ch = 0; ch < channels; ++ch) {
            // The cast keeps the two's complement bits, of which the low three bytes are stored,
            // least significant first. Frame 0 of channel 0 is -0x800000 and goes out as 00 00 80.
            const auto v = static_cast<uint32_t>(Pattern24(fr, ch));
            out.push_back(static_cast<uint8_t>(v));
            out.push_back(static_cast<uint8_t>(v >> 8));
            out.push_back(static_cast<uint8_t>(v >> 16));
        }
    return out;
}

TEST_F(WaveFileTest, StereoChannelOneReadCrossesBufferRefills)
{
    // 24-bit stereo: one refill holds 16384 samples, 8192 frames.
    const uint32_t frames = 30001;
    CWaveFile wave;
    ASSERT_EQ(wave.Open(Write(Wav(1, 2, 48000, 24, Interleaved24(frames, 2))), true, true), WaveOpenResult::Opened);
    ASSERT_EQ(wave.Frames(), frames);
    for (uint32_t ch : {0u, 1u}) {
        // 8191 is one frame short of a full refill, and 3 shifts where the refills fall compared
        // with a start at 0. As 30001 is 3 x 8192 + 5425, a read from 0 also ends in a partly
        // filled buffer.
        for (uint32_t start : {0u, 3u, 8191u}) {
            SCOPED_TRACE("channel " + std::to_string(ch) + " from " + std::to_string(start));
            // The spare ten places take any overrun. Delivered values are 24-bit samples moved up
            // by 8 bits, hence multiples of 256; 12345 is not one, so it cannot be mistaken for a
            // sample.
            std::vector<int32_t> got(frames + 10, 12345);
            // Asking for more than is left gives every frame up to the last.
            ASSERT_EQ(wave.Read32(got.data(), start, frames + 10, static_cast<int32_t>(ch)),
                      static_cast<int32_t>(frames - start));
            // Mismatches are counted instead of checked one by one, so a misplaced buffer gives a
            // single failure and not thousands of lines.
            int wrong = 0;
            for (uint32_t i = 0; i < frames - start; ++i)
                wrong += got[i] != static_cast<int32_t>(static_cast<uint32_t>(Pattern24(start + i, ch)) << 8);
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(got[frames - start], 12345);
        }
    }
    // The last frame of each channel alone, then past the end.
    int16_t last;
    ASSERT_EQ(wave.Read16(&last, frames - 1, 1, 1), 1);
    EXPECT_EQ(last, static_cast<int16_t>(Pattern24(frames - 1, 1) >> 8));
    EXPECT_EQ(wave.Read16(&last, frames, 1, 1), 0);
    // The largest frame number plus a count of 1 wraps to 0 in 32 bits, and so a range check on
    // that sum would let the read through. The position has to be compared with the frame count
    // before such arithmetic.
    EXPECT_EQ(wave.Read16(&last, 0xFFFFFFFFu, 1, 0), 0);
    // A channel the file does not have delivers nothing.
    EXPECT_EQ(wave.Read16(&last, 0, 1, 2), 0);
}

TEST_F(WaveFileTest, PiecewiseReadsMatchOneLongRead)
{
    // Reads in pieces and in turn on both channels must track the stream
    // position whether or not they need a seek.
    const uint32_t frames = 20000;
    CWaveFile wave;
    ASSERT_EQ(wave.Open(Write(Wav(1, 2, 48000, 24, Interleaved24(frames, 2))), true, true), WaveOpenResult::Opened);
    std::vector<float> left(frames), right(frames);
    // 20000 frames make 20 pieces of 997 and a last one of 60. The piece size does not divide the
    // buffer, so the pieces drift across the refill boundaries.
    for (uint32_t pos = 0; pos < frames; pos += 997) {
        const uint32_t n = std::min(997u, frames - pos);
        ASSERT_EQ(wave.ReadFloat(left.data() + pos, pos, n, 0), static_cast<int32_t>(n));
        // The left read has just moved the stream to the end of this piece, so this one has to go
        // back to its start. The next left read then begins where this one stopped. A position
        // tracked wrongly in either case shows up as samples from another frame.
        ASSERT_EQ(wave.ReadFloat(right.data() + pos, pos, n, 1), static_cast<int32_t>(n));
    }
    for (uint32_t i = 0; i < frames; i += 1) {
        // Exact equality holds because a 24-bit sample fits the mantissa of a float, so neither
        // the shift nor the scale by 2^-31 loses a bit.
        ASSERT_EQ(left[i], static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(Pattern24(i, 0)) << 8) * 0x1p-31))
            << i;
        ASSERT_EQ(right[i], static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(Pattern24(i, 1)) << 8) * 0x1p-31))
            << i;
    }
}

TEST_F(WaveFileTest, MonoSixteenBitReadsDirectlyAndAsFloat)
{
    std::vector<int16_t> values(50000);
    // The product leaves the 16-bit range and wraps, for instance 886 x 37 = 32782 becomes -32754,
    // so the data has both signs.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int16_t>(i * 37);
    CWaveFile wave;
    ASSERT_EQ(wave.Open(Write(Wav(1, 1, 48000, 16, Le16Samples(values))), false, true), WaveOpenResult::Opened);
    std::vector<int16_t> s16(values.size());
    ASSERT_EQ(wave.Read16(s16.data(), 0, 50000), 50000);
    EXPECT_EQ(s16, values);
    // 50000 samples of 2 bytes behind a 44-byte header. The tracked position has to match the
    // stream after a direct copy too, or the next read would wrongly skip or make its seek.
    EXPECT_EQ(wave.filePos, 44u + 100000u);
    // 50000 float samples take two refills of the 16-bit buffer.
    std::vector<float> f(values.size() - 5);
    // The request is longer than both the rest of the file and the vector, which has room for
    // exactly 49995 samples. The read has to stop at the last frame, or it would write past the
    // vector's end.
    ASSERT_EQ(wave.ReadFloat(f.data(), 5, 60000), 49995);
    int wrong = 0;
    for (size_t i = 0; i < f.size(); ++i)
        wrong += f[i] != static_cast<float>(values[i + 5]) * 0x1p-15f;
    EXPECT_EQ(wrong, 0);
}

TEST_F(WaveFileTest, TruncatedFilePlaysWhatItHolds)
{
    // A "data" chunk that claims 2000 bytes, 7 of which are in the file.
    Bytes image = Riff({Chunk("fmt ", FmtBody(1, 1, 48000, 16)), Chunk("data", Le16Samples({1, 2, 3, 4}), false, 2000)});
    // Removes the high byte of the fourth sample. The 7 bytes left make 7 / 2 = 3 whole frames,
    // and the odd byte must not turn up as a sample.
    image.resize(image.size() - 1);
    CWaveFile wave;
    ASSERT_EQ(wave.Open(Write(image), false, true), WaveOpenResult::Opened);
    EXPECT_EQ(wave.Frames(), 3u);
    int16_t got[8] = {};
    EXPECT_EQ(wave.Read16(got, 0, 8), 3);
    // The fourth place still holds the 0 from the initialisation, which shows that the half sample
    // was not written.
    EXPECT_EQ((std::vector<int16_t>(got, got + 4)), (std::vector<int16_t>{1, 2, 3, 0}));
    float f[8] = {};
    // From frame 1 two frames are left, the values 2 and 3, so f[1] below is the file's third
    // sample.
    EXPECT_EQ(wave.ReadFloat(f, 1, 8), 2);
    EXPECT_EQ(f[1], 3 * 0x1p-15f);
}

TEST_F(WaveFileTest, FloatNaNReadsAsSilenceInTheDirectCopy)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CWaveFile wave;
    ASSERT_EQ(wave.Open(Write(Wav(3, 1, 48000, 32, FloatSamples({0.25f, nan, -nan, -0.5f}))), false, true),
              WaveOpenResult::Opened);
    float f[4];
    ASSERT_EQ(wave.ReadFloat(f, 0, 4), 4);
    // NaN compares unequal to everything, itself included, so one that slipped through the copy
    // would make this comparison fail. The neighbours must keep their values and places.
    EXPECT_EQ((std::vector<float>(f, f + 4)), (std::vector<float>{0.25f, 0.0f, 0.0f, -0.5f}));
}

// ---- Mute, solo and closed readers -------------------------------------------

TEST_F(WaveFileTest, SilentReaderGivesZerosPastTheEnd)
{
    // The steps run in order on one reader, and each starts from the state the previous one left.
    // Mute and the silence caused by another reader's solo are separate conditions, and the reader
    // is audible when neither holds. Therefore the end of the solo in the third step does not
    // bring the sound back, as the mute is still set.
    struct Step {
        const char* name;
        void (*apply)(CWaveFile&);
        int32_t audible;
    } steps[] = {
        {"mute", [](CWaveFile& w) { w.SetMute(1); }, 0},
        {"solo elsewhere while muted", [](CWaveFile& w) { w.SetSoloSilenced(1); }, 0},
        {"solo ends, still muted", [](CWaveFile& w) { w.SetSoloSilenced(0); }, 0},
        {"unmute", [](CWaveFile& w) { w.SetMute(0); }, 1},
        {"solo elsewhere", [](CWaveFile& w) { w.SetSoloSilenced(1); }, 0},
        {"solo ends", [](CWaveFile& w) { w.SetSoloSilenced(0); }, 1},
    };
    CWaveFile wave;
    ASSERT_EQ(wave.Open(Write(Wav(1, 1, 48000, 16, Le16Samples({5, 6}))), false, true), WaveOpenResult::Opened);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int32_t before = wave.audible;
        step.apply(wave);
        EXPECT_EQ(wave.audible, step.audible);
        // Each setter first saves the audible state it found, also when its call changes nothing,
        // as in the second step, where both are 0.
        EXPECT_EQ(wave.savedAudible, before);
        int16_t s16[4] = {9, 9, 9, 9};
        float f[4] = {9, 9, 9, 9};
        // The file has frames 0 and 1. The last two positions lie at and far beyond its end, where
        // an audible reader gives 0 samples.
        for (uint32_t frame : {0u, 1u, 2u, 1000000u}) {
            const int32_t n16 = wave.Read16(s16, frame, 4);
            const int32_t nf = wave.ReadFloat(f, frame, 4);
            if (!step.audible) {
                // A silenced reader reports the full count whatever the position is. It delivers
                // zeros, so the 9s placed in the buffers have to be gone.
                EXPECT_EQ(n16, 4);
                EXPECT_EQ(nf, 4);
                EXPECT_EQ((std::vector<int16_t>(s16, s16 + 4)), (std::vector<int16_t>(4, 0)));
                EXPECT_EQ((std::vector<float>(f, f + 4)), (std::vector<float>(4, 0.0f)));
            } else {
                EXPECT_EQ(n16, frame < 2 ? static_cast<int32_t>(2 - frame) : 0);
                if (frame == 0) {
                    EXPECT_EQ(s16[1], 6);
                }
            }
        }
    }
    EXPECT_EQ(wave.IsMuted(), 0);
}

TEST_F(WaveFileTest, PreviewStateOutlivesTheFile)
{
    CWaveFile wave;
    // Mute and enabled are set before the file is opened, so they have to survive Open as well as
    // Close. Both belong to the reader, while the path and the loaded flag belong to the file and
    // are cleared.
    wave.SetMute(1);
    wave.enabled = 1;
    ASSERT_EQ(wave.Open(Write(Wav(1, 1, 48000, 16, Le16Samples({5}))), false, true), WaveOpenResult::Opened);
    wave.Close();
    EXPECT_EQ(wave.IsMuted(), 1);
    EXPECT_EQ(wave.audible, 0);
    EXPECT_EQ(wave.enabled, 1);
    EXPECT_EQ(wave.GetPath(), "");
    EXPECT_EQ(wave.loaded, 0);
}

TEST_F(WaveFileTest, UnopenablePathLeavesNothingToRead)
{
    const std::string missing = dir.file("missing.wav");
    // The muted pass matters because a muted reader with a file returns zeros and the full count.
    // Without a file it has to return -1 like an audible one, so the check for a file comes before
    // the one for mute.
    for (bool muted : {false, true}) {
        SCOPED_TRACE(muted ? "muted" : "audible");
        // A good file first, so that stale state would show.
        CWaveFile wave;
        wave.SetMute(muted);
        ASSERT_EQ(wave.Open(Write(Wav(1, 2, 48000, 16, Silence(400))), true, true), WaveOpenResult::Opened);
        EXPECT_EQ(wave.Open(missing, false, true), WaveOpenResult::NotOpened);
        // A failed Open keeps the path that was asked for, in contrast to Close, which empties it.
        // The fields that describe the file are reset all the same.
        EXPECT_EQ(wave.GetPath(), missing);
        EXPECT_EQ(wave.loaded, 0);
        EXPECT_EQ(wave.Frames(), 0u);
        EXPECT_EQ(wave.SampleRate(), 0u);
        int16_t s16[4];
        int32_t s32[4];
        float f[4];
        EXPECT_EQ(wave.Read16(s16, 0, 4), -1);
        EXPECT_EQ(wave.Read32(s32, 0, 4), -1);
        EXPECT_EQ(wave.ReadFloat(f, 0, 4), -1);
        // Also once a file of that name appears: the reader holds none.
        Write(Wav(1, 1, 48000, 16, Silence(8)), "missing.wav");
        EXPECT_EQ(wave.Read16(s16, 0, 4), -1);
        // Removes the file again so that the second pass finds the path missing once more.
        std::filesystem::remove(missing);
    }
    // Folders and other things that are not regular files do not open.
    CWaveFile wave;
    EXPECT_EQ(wave.Open(dir.path(), false, true), WaveOpenResult::NotOpened);
    EXPECT_EQ(wave.Open("/dev/null", false, true), WaveOpenResult::NotOpened);
    EXPECT_EQ(wave.Open("", false, true), WaveOpenResult::NotOpened);
}

TEST_F(WaveFileTest, PreparedOutputWithoutFileReadsMinusOne)
{
    CWaveFile wave;
    // A real file is opened first, with a rate and a width that differ from those of a prepared
    // output. Any of its values left behind would show in the checks below.
    ASSERT_EQ(wave.Open(Write(Wav(1, 2, 44100, 24, Silence(600))), true, true), WaveOpenResult::Opened);
    // With false as third argument Open prepares an output instead of parsing a file. It succeeds
    // for a path that does not exist, sets up 16-bit stereo with no data, and creates no file.
    ASSERT_EQ(wave.Open(dir.file("new.dts"), true, false), WaveOpenResult::Opened);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(wave.loaded, 1);
    EXPECT_EQ(wave.format, WaveDataFormat::PcmLittleEndian);
    EXPECT_EQ(wave.Channels(), 2u);
    EXPECT_EQ(wave.BytesPerSample(), 2u);
    EXPECT_EQ(wave.bitsPerSample, 16u);
    EXPECT_EQ(wave.DataBytes(), 0u);
    EXPECT_EQ(wave.dataOffset, 0u);   // nothing of the earlier file
    EXPECT_EQ(wave.SampleRate(), 0u);
    EXPECT_EQ(wave.Frames(), 0u);
    EXPECT_FALSE(FileExists(dir.file("new.dts")));
    int16_t s[2];
    EXPECT_EQ(wave.Read16(s, 0, 2), -1);
    // A source cannot be prepared, since it has to exist to be read. The refusal also clears the
    // loaded flag that the prepared output had set.
    EXPECT_EQ(wave.Open(dir.file("x.wav"), false, false), WaveOpenResult::NotOpened);
    EXPECT_EQ(wave.loaded, 0);
}

// ---- The output's folder ---------------------------------------------------

TEST_F(WaveFileTest, AsksBeforeCreatingAMissingOutputFolder)
{
    // A plain file standing where a folder is needed. Creating "plain/sub" fails on it even after
    // the user has said yes, which leads to the second message.
    WriteFileText(dir.file("plain"), "not a folder");
    struct Case {
        const char* name;
        std::string folder;  // relative to the temporary folder
        // The replies handed out in order. Empty where no question may come up.
        std::vector<MessageAnswer> answers;
        WaveOpenResult result;
        bool asked;
        bool failureShown;
        // Left out in the rows that open the file's path directly.
        std::string link = {};  // the destination is a link of this name to the file in the folder
    } cases[] = {
        {"folder exists", "", {}, WaveOpenResult::Opened, false, false},
        {"one level, yes", "a", {MessageAnswer::Yes}, WaveOpenResult::Opened, true, false},
        {"one level, no", "b", {MessageAnswer::No}, WaveOpenResult::NotOpened, true, false},
        {"three levels, yes", "c/d/e", {MessageAnswer::Yes}, WaveOpenResult::Opened, true, false},
        {"three levels, no", "f/g/h", {MessageAnswer::No}, WaveOpenResult::NotOpened, true, false},
        {"creation fails", "plain/sub", {MessageAnswer::Yes}, WaveOpenResult::NotOpened, true, true},
        // The engine's open follows the link: the folder it leads to is the
        // one to have.
        {"a link into a missing folder, yes", "i/j", {MessageAnswer::Yes}, WaveOpenResult::Opened, true, false,
         "link1.dts"},
        {"a link into a missing folder, no", "k", {MessageAnswer::No}, WaveOpenResult::NotOpened, true, false,
         "link2.dts"},
        {"a link into a folder that cannot be made", "plain/sub2", {MessageAnswer::Yes}, WaveOpenResult::NotOpened,
         true, true, "link3.dts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.boxes.clear();
        boxes.answers.assign(c.answers.begin(), c.answers.end());
        const std::string folder = c.folder.empty() ? dir.path() : dir.file(c.folder);
        std::string out = folder + "/out.dts";
        if (!c.link.empty()) {
            // The link is made while its target does not exist, which the system allows. Open then
            // gets the link's path and has to find the folder that is absent through it.
            std::filesystem::create_symlink(out, dir.file(c.link));
            out = dir.file(c.link);
        }
        CWaveFile wave;
        EXPECT_EQ(wave.Open(out, true, false), c.result);
        // The reader keeps the link's own path, not the path it leads to, and keeps it after a
        // refusal too.
        EXPECT_EQ(wave.GetPath(), out);
        EXPECT_EQ(wave.loaded, c.result == WaveOpenResult::Opened ? 1 : 0);
        // Ties the folder to the result: a no or a failed creation leaves no folder behind, and a
        // yes creates all levels, as for "c/d/e".
        EXPECT_EQ(DirectoryExists(folder), c.result == WaveOpenResult::Opened);
        ASSERT_EQ(boxes.boxes.size(), (c.asked ? 1u : 0u) + (c.failureShown ? 1u : 0u));
        if (c.asked) {
            EXPECT_EQ(boxes.boxes[0].text, "The directory " + folder + " does not exist, would you like to create it?");
            EXPECT_EQ(boxes.boxes[0].caption, "Ormalin");
            EXPECT_EQ(boxes.boxes[0].buttons, MessageButtons::YesNo);
        }
        if (c.failureShown) {
            EXPECT_EQ(boxes.boxes[1].text, "Unable to create the directory.");
            EXPECT_EQ(boxes.boxes[1].caption, kApplicationName);
            EXPECT_EQ(boxes.boxes[1].buttons, MessageButtons::Ok);
        }
        // Preparing an output makes at most the folder. The file itself is not created at this
        // point, even when Open succeeds.
        EXPECT_FALSE(FileExists(out));
    }
}

// The destination is judged as the engine opens it: through its links, for
// reading and writing. A link whose target cannot be made, a chain of links
// that one lookup cannot follow and a file that may be written but not read
// are refused, without a question about a folder; nothing is created or
// changed.
TEST_F(WaveFileTest, AnOutputIsJudgedAsTheEngineOpensIt)
{
    namespace fs = std::filesystem;
    using fs::perms;
    // Everyone may reach the files, create none in "locked" and write, but
    // not read, "writeOnly.dts".
    fs::permissions(dir.path(), perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                                    perms::others_exec);
    fs::create_directory(dir.file("locked"));
    // Read and execute without write: the folder can be entered, but no new file can be made in
    // it.
    fs::permissions(dir.file("locked"), perms::owner_read | perms::owner_exec | perms::group_read |
                                            perms::group_exec | perms::others_read | perms::others_exec);
    WriteFileText(dir.file("writeOnly.dts"), "an earlier stream");
    // Comes after the text has been written.
    fs::permissions(dir.file("writeOnly.dts"), perms::owner_write | perms::group_write | perms::others_write);
    WriteFileText(dir.file("plain.dts"), "an earlier stream");
    fs::permissions(dir.file("plain.dts"), perms::all);
    fs::create_symlink(dir.file("locked/out.dts"), dir.file("toLocked.dts"));
    fs::create_symlink("/proc/version", dir.file("toReadOnly.dts"));
    // A relative target is resolved from the folder that holds the link, not from the current one.
    // "toLink.dts" below leads here, so that row passes two links to reach the file.
    fs::create_symlink("plain.dts", dir.file("toPlain.dts"));
    fs::create_symlink("toPlain.dts", dir.file("toLink.dts"));
    // Creating a link does not look at its target, so the first half of the loop can be made
    // before the second exists.
    fs::create_symlink("loop2.dts", dir.file("loop1.dts"));
    fs::create_symlink("loop1.dts", dir.file("loop2.dts"));
    // One lookup follows 40 links, a folder's among them: chains of links
    // "chains/<name>0" .. to a new file in "open". Both folders take new
    // files, so that only the length of a chain can refuse it.
    for (const char* folder : {"chains", "open"}) {
        fs::create_directory(dir.file(folder));
        fs::permissions(dir.file(folder), perms::all);
    }
    fs::create_directory_symlink("open", dir.file("folderLink"));
    // Builds a chain in which link i points to link i + 1 and the last one to the target. With 3
    // links named "x" that is x0 to x1 to x2 to "../" and the target, where ".." leads out of
    // "chains". The first link is returned, so opening it passes through the given number of
    // links.
    auto chain = [&](const std::string& name, int links, const std::string& target) {
        for (int i = 0; i < links; ++i)
            fs::create_symlink(i + 1 < links ? name + std::to_string(i + 1) : "../" + target,
                               dir.file("chains/" + name + std::to_string(i)));
        return dir.file("chains/" + name + "0");
    };
    struct Case {
        const char* name;
        std::string path;
        bool opens;
    };
    // The limit is tried from both sides. 40 file links pass and 41 do not; a link in the folder
    // part counts as well, so 39 + 1 passes and 40 + 1 does not. The chains are created while this
    // table is being filled.
    const Case cases[] = {
        {"a link into a folder that takes no new file", dir.file("toLocked.dts"), false},
        {"a link to a file it may not write", dir.file("toReadOnly.dts"), false},
        {"a file that may be written, not read", dir.file("writeOnly.dts"), false},
        {"a loop of links", dir.file("loop1.dts"), false},
        {"40 links to a new file", chain("forty", 40, "open/new40.dts"), true},
        {"41 links to a new file", chain("fortyOne", 41, "open/new41.dts"), false},
        {"41 links into a missing folder", chain("intoMissing", 41, "missing/new.dts"), false},
        {"39 links and a folder's link", chain("viaFolder", 39, "folderLink/new39.dts"), true},
        {"40 links and a folder's link", chain("tooManyViaFolder", 40, "folderLink/new40.dts"), false},
        // Refused before the folder's question, which would show all of it.
        {"a name no file can have", dir.file("missing/" + std::string(PATH_MAX, 'x') + ".dts"), false},
        {"a relative link to a link to a file", dir.file("toLink.dts"), true},
        {"a file", dir.file("plain.dts"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWaveFile wave;
        WaveOpenResult result;
        {
            // Limited to the Open by its own block, so the checks afterwards run without it. The
            // permission rows need a user to whom file modes apply, which is not the case for
            // root.
            OrdinaryUserFileAccess ordinary;
            result = wave.Open(c.path, true, false);
        }
        EXPECT_EQ(result, c.opens ? WaveOpenResult::Opened : WaveOpenResult::NotOpened);
        EXPECT_TRUE(boxes.boxes.empty());
    }
    EXPECT_FALSE(fs::exists(dir.file("locked/out.dts")));
    EXPECT_FALSE(fs::exists(dir.file("missing")));
    // Two of the chains into this folder open, yet it stays empty: judging whether an output can
    // be written must not leave a file behind.
    EXPECT_TRUE(fs::is_empty(dir.file("open")));
    // Opening an existing file as an output must not truncate it, so its earlier content is still
    // complete.
    EXPECT_EQ(ReadFileText(dir.file("plain.dts")), "an earlier stream");
    EXPECT_EQ(ReadFileText(dir.file("writeOnly.dts")), "an earlier stream");
    fs::permissions(dir.file("locked"), perms::owner_all);
}

}  // namespace
