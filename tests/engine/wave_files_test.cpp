// The engine's wave files: the writers in both byte orders with the WAV
// sizes patched after every frame, compact writes, and the base WAV input.
#include "engine/engine_globals.h"
#include "engine/wave_files.h"
#include "tests/audio/wave_images.h"
#include "tests/fakes/throwing_message_sink.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A writer as the engine sets it up: 2 channels of 16 bits in the
// container's terms, then one buffer of stream words.
struct Writer {
    Writer(const std::string& path, bool wave, int rate = 48000)
    {
        if (wave)
            out.CreateWave(path.c_str(), rate, 2, 16);
        else
            out.CreateRaw(path.c_str(), rate, 2, 16);
        out.channels = 1;
        out.AddChannel(words.data());
    }
    std::vector<int32_t> words = std::vector<int32_t>(1024);
    CStereo out;
};

TEST(EngineWaveFilesTest, WaveHeaderIsCompleteAfterEveryFrame)
{
    TempDir dir;
    const std::string path = dir.file("out.wav");
    Writer w(path, true);
    for (int i = 0; i < 1024; ++i)
        w.words[static_cast<size_t>(i)] = (i & 1) ? static_cast<int32_t>(0xFFFF8001) : 0x7FFE;
    for (int k = 1; k <= 3; ++k) {
        w.out.WriteIntel(1024);  // one padded frame of 512 samples: 2 x 512 words
        std::fflush(w.out.file);
        const auto bytes = ReadFileBytes(path);
        ASSERT_EQ(bytes.size(), 44u + 2048u * static_cast<size_t>(k));
        EXPECT_EQ(Le32(bytes, 40), 4u * 512u * static_cast<uint32_t>(k));  // dataSize = 4 x inputFrameSize x k
        EXPECT_EQ(Le32(bytes, 4), Le32(bytes, 40) + 36);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
        EXPECT_EQ(Le32(bytes, 24), 48000u);
        EXPECT_EQ(Le32(bytes, 28), 4u * 48000u);
        // Little-endian words: FE 7F 01 80.
        EXPECT_EQ(bytes[44], 0xFE);
        EXPECT_EQ(bytes[45], 0x7F);
        EXPECT_EQ(bytes[46], 0x01);
        EXPECT_EQ(bytes[47], 0x80);
    }
}

TEST(EngineWaveFilesTest, MotorolaWritesAndCompactFrames)
{
    TempDir dir;
    struct Case {
        int compact;
        int byteCount;
        size_t expected;
    };
    const Case cases[] = {{0, 5, 8}, {1, 5, 5}, {1, 8, 8}, {1, 100, 8}};
    for (const Case& c : cases) {
        const std::string path = dir.file("out.dts");
        {
            Writer w(path, false);
            w.words[0] = 0x7FFE;
            w.words[1] = static_cast<int32_t>(0xFFFF8001);
            w.words[2] = 0x1234;
            w.words[3] = 0x5678;
            w.out.WriteMotorola(4, c.byteCount, c.compact);
        }
        const auto bytes = ReadFileBytes(path);
        ASSERT_EQ(bytes.size(), c.expected);
        const uint8_t expected[8] = {0x7F, 0xFE, 0x80, 0x01, 0x12, 0x34, 0x56, 0x78};
        for (size_t i = 0; i < bytes.size(); ++i)
            EXPECT_EQ(bytes[i], expected[i]) << i;  // an odd count keeps the high byte of the last word
    }
}

// Reads everything an input delivers in reads of `count`, until the run
// ends: the samples of each attached channel, and the number of reads.
struct Delivered {
    std::vector<std::vector<int32_t>> channels;
    int reads = 0;
};

Delivered ReadToEnd(CStereo& in, int buffers, int count)
{
    Delivered d;
    d.channels.resize(static_cast<size_t>(buffers));
    std::vector<std::vector<int32_t>> b(static_cast<size_t>(buffers), std::vector<int32_t>(static_cast<size_t>(count)));
    for (auto& buffer : b)
        EXPECT_EQ(in.AddChannel(buffer.data()), 1);
    for (;;) {
        try {
            in.Read(count);
        } catch (const char* text) {
            EXPECT_STREQ(text, "End of input audio file reached.");
            return d;
        }
        ++d.reads;
        for (size_t c = 0; c < b.size(); ++c)
            d.channels[c].insert(d.channels[c].end(), b[c].begin(), b[c].end());
        if (d.reads > 1000) {
            ADD_FAILURE() << "the input never ends";
            return d;
        }
    }
}

TEST(EngineWaveFilesTest, BaseInputScalesToTwentyFourBitsAndFlushesWithSilence)
{
    TempDir dir;
    struct Case {
        int bits;
        int channels;
        std::vector<int32_t> samples;
        int buffers;
        std::vector<int32_t> channel0, channel1;
    };
    const Case cases[] = {
        {16, 1, {1, -2, 32767}, 1, {256, -512, 32767 * 256}, {}},
        {24, 1, {1, -2, 8388607}, 1, {1, -2, 8388607}, {}},
        {16, 2, {1, 2, 3, 4}, 2, {256, 768}, {512, 1024}},
        {16, 2, {1, 2, 3, 4}, 1, {256, 768}, {}},  // the second channel without a buffer is skipped
        {32, 1, {65536, -65536}, 1, {256, -256}, {}},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("in.wav");
        WritePcmWav(path, 44100, c.bits, c.channels, c.samples);
        chmod(path.c_str(), 0444);  // sources are opened read-only
        CStereo in;
        ThrowingMessageSink sink;
        EXPECT_EQ(in.Open(path.c_str()), 44100);
        EXPECT_EQ(in.channels, c.channels);
        EXPECT_EQ(in.BitsPerSample(), c.bits);
        // Reads of 100: the samples, then silence until 480 samples after
        // the last one, then the end of the run.
        const Delivered d = ReadToEnd(in, c.buffers, 100);
        const size_t frames = c.samples.size() / static_cast<size_t>(c.channels);
        EXPECT_EQ(d.reads, static_cast<int>((frames + 480 + 99) / 100)) << c.bits;
        for (int b = 0; b < c.buffers; ++b) {
            const std::vector<int32_t>& expected = b == 0 ? c.channel0 : c.channel1;
            const std::vector<int32_t>& got = d.channels[static_cast<size_t>(b)];
            EXPECT_EQ(std::vector<int32_t>(got.begin(), got.begin() + static_cast<long>(frames)), expected);
            EXPECT_TRUE(std::all_of(got.begin() + static_cast<long>(frames), got.end(), [](int32_t v) { return v == 0; }));
        }
        chmod(path.c_str(), 0644);
    }
}

// The run ends once the longest source is through: a shorter one delivers
// silence meanwhile, and an input that is never read holds nothing open.
TEST(EngineWaveFilesTest, TheRunEndsAfterTheLongestSource)
{
    TempDir dir;
    ThrowingMessageSink sink;
    WritePcmWav(dir.file("short.wav"), 48000, 16, 1, std::vector<int32_t>(10, 100));
    WritePcmWav(dir.file("long.wav"), 48000, 16, 1, std::vector<int32_t>(1000, 200));
    CStereo shorter, longer, unread;
    shorter.Open(dir.file("short.wav").c_str());
    longer.Open(dir.file("long.wav").c_str());
    unread.Open(dir.file("short.wav").c_str());
    std::vector<int32_t> a(512), b(512), c(512);
    shorter.AddChannel(a.data());
    longer.AddChannel(b.data());
    unread.AddChannel(c.data());
    int frames = 0;
    try {
        for (; frames < 10; ++frames) {
            shorter.Read(512);
            longer.Read(512);
            if (frames == 0) {
                EXPECT_EQ(a[9], 100 * 256);
                EXPECT_EQ(a[10], 0);
            }
        }
    } catch (const char*) {
    }
    // 1000 samples and 480 of silence take three frames of 512.
    EXPECT_EQ(frames, 3);
}

// WAV files as real programs write them: metadata chunks that contain the
// bytes "data", chunks before "fmt " and after "data", float and extensible
// formats. The input reads exactly the samples of the data chunk.
TEST(EngineWaveFilesTest, ReadsTheDataChunkOfRealWorldLayouts)
{
    using namespace wave_images;
    using namespace std::string_literals;
    const Bytes fmt16 = Chunk("fmt ", FmtBody(1, 1, 48000, 16));
    const Bytes pcm = Le16Samples({1000, -1000, 32767, -32768});
    const std::vector<int32_t> pcm24 = {256000, -256000, 32767 * 256, -32768 * 256};
    auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    auto join = [](Bytes a, const Bytes& b) {
        Append(a, b);
        return a;
    };
    Bytes doubles;
    for (double v : {0.5, -0.25}) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        AppendLe32(doubles, static_cast<uint32_t>(u));
        AppendLe32(doubles, static_cast<uint32_t>(u >> 32));
    }
    struct Case {
        const char* name;
        Bytes image;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        // "data" of "metadata" at file offset 45 and 58.
        {"metadata with data at an odd offset",
         Riff({Chunk("LIST", text("INFOICMT\x11\0\0\0Exported metadata"s)), fmt16, Chunk("data", pcm)}), pcm24},
        {"metadata with data at an even offset",
         Riff({fmt16, Chunk("bext", text("Exported  metadata")), Chunk("data", pcm)}), pcm24},
        {"JUNK before fmt", Riff({Chunk("JUNK", Bytes(28, 0)), fmt16, Chunk("data", pcm)}), pcm24},
        {"bext before fmt", Riff({Chunk("bext", text("data data data")), fmt16, Chunk("data", pcm)}), pcm24},
        {"chunks after data",
         Riff({fmt16, Chunk("data", pcm), Chunk("LIST", text("INFOISFT\x04\0\0\0data"s)), Chunk("id3 ", Bytes(33, 0x7F))}),
         pcm24},
        {"odd chunk and pad byte before data", Riff({fmt16, Chunk("cue ", Bytes(3, 1)), Chunk("data", pcm)}), pcm24},
        {"data before fmt", Riff({Chunk("data", pcm), fmt16}), pcm24},
        {"partial last frame", Riff({fmt16, Chunk("data", join(Le16Samples({7, 8, 9}), Bytes{0x55}))}), {7 * 256, 8 * 256, 9 * 256}},
        {"data chunk cut short by the file's end", Bytes(), {1000 * 256, -1000 * 256}},
        {"float, clipped, NaN as silence",
         Wav(3, 1, 48000, 32, FloatSamples({0.5f, -1.0f, 2.0f, -3.0f, std::nanf(""), -INFINITY, 0.25f})),
         {4194304, -8388608, 8388607, -8388608, 0, -8388608, 2097152}},
        {"64-bit float", Riff({Chunk("fmt ", FmtBody(3, 1, 48000, 64)), Chunk("data", doubles)}), {4194304, -2097152}},
        {"extensible 24-bit PCM",
         Riff({ExtensibleFmt(1, 1, 24, 24), Chunk("data", Bytes{0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF})}), {1, -1}},
        {"extensible float", Riff({ExtensibleFmt(3, 1, 32, 32), Chunk("data", FloatSamples({0.125f}))}), {1048576}},
    };
    TempDir dir;
    ThrowingMessageSink sink;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = c.image;
        if (image.empty()) {
            // The header says 4 samples, the file holds 2 and a half.
            image = Riff({fmt16, Chunk("data", pcm)});
            image.resize(image.size() - 3);
        }
        const std::string path = dir.file("in.wav");
        WriteFileBytes(path, image);
        CStereo in;
        ASSERT_EQ(in.Open(path.c_str()), 48000);
        const Delivered d = ReadToEnd(in, 1, 64);
        ASSERT_GE(d.channels[0].size(), c.expected.size() + 480);
        EXPECT_EQ(std::vector<int32_t>(d.channels[0].begin(), d.channels[0].begin() + static_cast<long>(c.expected.size())),
                  c.expected);
        EXPECT_TRUE(std::all_of(d.channels[0].begin() + static_cast<long>(c.expected.size()), d.channels[0].end(),
                                [](int32_t v) { return v == 0; }))
            << "only the data chunk is audio";
        EXPECT_EQ(d.reads, static_cast<int>((c.expected.size() + 480 + 63) / 64));
    }
}

// What the input cannot read is refused with a message that names the file.
TEST(EngineWaveFilesTest, RefusesWhatItCannotRead)
{
    using namespace wave_images;
    const Bytes data = Chunk("data", Le16Samples({1, 2}));
    // Format 1 whose blocks are wider than its samples: where a sample sits
    // in its block is nowhere said.
    const Bytes wide24 = Riff({Chunk("fmt ", FmtBody(1, 1, 48000, 24, 4)), Chunk("data", Bytes(16, 0x40))});
    const Bytes wideStereo = Riff({Chunk("fmt ", FmtBody(1, 2, 48000, 24, 8)), Chunk("data", Bytes(32, 0x40))});
    struct Case {
        const char* name;
        Bytes image;
        std::string message;
    };
    const Case cases[] = {
        {"empty file", Bytes(), "Not a WAV file: "},
        {"AIFF", Aiff(1, 16, 48000, Bytes(4, 0)), "Not a WAV file: "},
        {"no fmt chunk", Riff({data}), "No format chunk found in file: "},
        {"fmt chunk too short", Riff({Chunk("fmt ", Bytes(14, 1)), data}), "Truncated WAV header in file: "},
        {"no data chunk", Riff({Chunk("fmt ", FmtBody(1, 1, 48000, 16)), Chunk("LIST", Bytes(8, 'd'))}),
         "No audio data found in file: "},
        {"ADPCM", Wav(2, 1, 48000, 4, Bytes(8, 0)), "Unsupported sample format (format tag 0x0002, 4 bits, 1 channels)"},
        {"16-bit float", Wav(3, 1, 48000, 16, Bytes(4, 0)), "Unsupported sample format (format tag 0x0003, 16 bits"},
        {"no channels", Wav(1, 0, 48000, 16, Bytes(4, 0)), "Unsupported sample format"},
        {"40-bit integers", Wav(1, 1, 48000, 40, Bytes(10, 0)), "Unsupported sample format"},
        {"24-bit samples in 4-byte blocks", wide24, "Unsupported sample format (format tag 0x0001, 24 bits, 1 channels)"},
        {"24-bit stereo in 8-byte blocks", wideStereo, "lie in blocks of 8 bytes"},
    };
    TempDir dir;
    ThrowingMessageSink sink;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("in.wav");
        WriteFileBytes(path, c.image);
        CStereo in;
        try {
            in.Open(path.c_str());
            ADD_FAILURE() << "opened";
        } catch (const EngineBoxShown& box) {
            EXPECT_NE(box.text.find(c.message), std::string::npos) << box.text;
            EXPECT_NE(box.text.find(path), std::string::npos) << box.text;
        }
    }
}

// Samples are read packed in every format: a block of channels times the
// container's bytes is read (a quarter of full scale is 2^21 at 24 bits),
// any other is refused, and the message names the block.
TEST(EngineWaveFilesTest, ReadsOnlyBlocksOfPackedSamples)
{
    using namespace wave_images;
    TempDir dir;
    ThrowingMessageSink sink;
    for (const BlockAlignmentCase& c : BlockAlignmentCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("in.wav");
        WriteFileBytes(path, c.image);
        CStereo in;
        try {
            EXPECT_EQ(in.Open(path.c_str()), 48000);
            if (!c.packed) {
                ADD_FAILURE() << "opened";
                continue;
            }
            const int channels = in.channels;
            const Delivered d = ReadToEnd(in, channels, 64);
            for (const auto& samples : d.channels)
                EXPECT_EQ(std::vector<int32_t>(samples.begin(), samples.begin() + 4), std::vector<int32_t>(4, 2097152));
        } catch (const EngineBoxShown& box) {
            EXPECT_FALSE(c.packed) << box.text;
            EXPECT_EQ(box.text.rfind("Unsupported sample format (format tag 0x", 0), 0u) << box.text;
            EXPECT_NE(box.text.find("Its samples lie in blocks of "), std::string::npos) << box.text;
            EXPECT_NE(box.text.find(path), std::string::npos) << box.text;
        }
    }
}

// A write that does not reach the file ends the run with the write
// failure: at the header, at a frame, at the header's patch or at the close.
TEST(EngineWaveFilesTest, FailedWritesAreTheWriteFailure)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    ThrowingMessageSink sink;
    struct Case {
        const char* name;
        bool wave;
        int step;  // 1 write a frame, 2 close
    };
    const Case cases[] = {{"WAV header, written with the first frame", true, 1}, {"raw frame", false, 1}, {"raw close", false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> words(16, 0x1234);
        CStereo out;
        try {
            if (c.wave)
                out.CreateWave("/dev/full", 48000, 2, 16);
            else
                out.CreateRaw("/dev/full", 48000, 2, 16);
            out.channels = 1;
            out.AddChannel(words.data());
            if (c.step >= 1) {
                // A short frame stays in the stream buffer until the close.
                out.WriteMotorola(c.step == 1 ? 16 : 1, 0, 0);
            }
            if (c.step >= 2)
                out.CloseOutput();
            ADD_FAILURE() << "no failure";
        } catch (const EngineBoxShown& box) {
            EXPECT_EQ(box.text, "ERROR: write fail in CSTereo.");
        }
    }
}

// Big-endian words in the WAV container (above 48 kHz the output is always
// one) keep the header's sizes right as well.
TEST(EngineWaveFilesTest, MotorolaWordsInAWaveFileKeepTheHeaderRight)
{
    TempDir dir;
    const std::string path = dir.file("out.wav");
    Writer w(path, true);
    w.out.WriteMotorola(1024, 2013, 1);
    w.out.WriteMotorola(1024, 2013, 0);
    w.out.CloseOutput();
    const auto bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 44u + 2013u + 2048u);
    EXPECT_EQ(Le32(bytes, 40), 2013u + 2048u);
    EXPECT_EQ(Le32(bytes, 4), 2013u + 2048u + 36u);
}

// The output is opened when the run is set up but emptied only by its first
// frame: a run refused before that (by a check of its first frame) leaves an
// existing file as it was. A run without a frame leaves an empty stream.
TEST(EngineWaveFilesTest, AnExistingOutputKeepsItsContentsUntilTheFirstFrame)
{
    TempDir dir;
    const std::string path = dir.file("out.dts");
    const std::vector<uint8_t> earlier = {'a', 'n', ' ', 'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 's', 't', 'r', 'e', 'a', 'm'};
    for (const bool wave : {false, true}) {
        SCOPED_TRACE(wave ? "WAV" : "raw");
        WriteFileBytes(path, earlier);
        { Writer w(path, wave); }
        EXPECT_EQ(ReadFileBytes(path), earlier) << "opened and destroyed without a frame";

        {
            Writer w(path, wave);
            w.out.CloseOutput();
        }
        const auto closed = ReadFileBytes(path);
        ASSERT_EQ(closed.size(), wave ? 44u : 0u);
        if (wave) {
            EXPECT_EQ(Le32(closed, 40), 0u);
            EXPECT_EQ(Le32(closed, 4), 36u);
        }

        WriteFileBytes(path, earlier);
        {
            Writer w(path, wave);
            w.out.WriteMotorola(2, 4, 0);
            w.out.CloseOutput();
        }
        EXPECT_EQ(ReadFileBytes(path).size(), (wave ? 44u : 0u) + 4u) << "nothing of the earlier file is left";
    }
    // A missing output is created at once, as the open is what is checked.
    const std::string fresh = dir.file("new.dts");
    { Writer w(fresh, false); }
    EXPECT_TRUE(std::filesystem::exists(fresh));
}

TEST(EngineWaveFilesTest, UncreatableOutputIsABox)
{
    ThrowingMessageSink sink;
    CStereo out;
    try {
        out.CreateWave("/nonexistent-folder/out.wav", 48000, 2, 16);
        FAIL() << "no box";
    } catch (const EngineBoxShown& box) {
        EXPECT_EQ(box.text, "ERROR: Can not open file /nonexistent-folder/out.wav in CStereo.\n");
    }
}

}  // namespace
