// The engine's wave files: the writers in both byte orders with the WAV
// sizes patched after every frame, compact writes, and the base WAV input.
#include "engine/engine_globals.h"
#include "engine/wave_files.h"
#include "tests/fakes/throwing_message_sink.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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

TEST(EngineWaveFilesTest, BaseInputScalesToTwentyFourBits)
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
        const size_t frames = c.samples.size() / static_cast<size_t>(c.channels);
        std::vector<int32_t> b0(frames), b1(frames);
        EXPECT_EQ(in.AddChannel(b0.data()), 1);
        if (c.buffers == 2) {
            EXPECT_EQ(in.AddChannel(b1.data()), 1);
        }
        if (c.buffers == c.channels) {
            EXPECT_EQ(in.AddChannel(b1.data()), 0);  // every channel has its buffer
        }
        in.Read(static_cast<int>(frames));
        EXPECT_EQ(b0, c.channel0);
        if (c.buffers == 2) {
            EXPECT_EQ(b1, c.channel1);
        }
        // The end of the data ends the run.
        try {
            in.Read(1);
            FAIL() << "no end of input";
        } catch (const char* text) {
            EXPECT_STREQ(text, "End of input audio file reached.");
        }
        chmod(path.c_str(), 0644);
    }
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
