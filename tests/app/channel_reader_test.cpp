// The engine input of the application: names to readers, the range in
// sample frames, the 24-bit conversion, zeros where a source has no data,
// the progress and the two ways a read ends the encode.
#include "app/channel_reader.h"
#include "app/encode_job.h"
#include "app/ormalin_encoder.h"
#include "audio/wave_file.h"
#include "tests/audio/wave_images.h"
#include "tests/fakes/memory_profile.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

constexpr int32_t kUntouched = 0x5A5A5A5A;  // what a read that writes nothing leaves

class ChannelReaderTest : public ::testing::Test {
public:  // the cases' set-up functions reach the readers
    ChannelReaderTest() : settings(profile)
    {
        job.settings = &settings;
        job.rateHz = 48000;
        for (size_t i = 0; i < waves.size(); ++i)
            job.readers[i] = &waves[i];
    }

    // A mono IEEE float source in the given channel slot.
    void LoadFloat(int slot, const std::vector<float>& samples, uint32_t rate = 48000)
    {
        const std::string path = dir.file("src" + std::to_string(slot) + ".wav");
        WriteFileBytes(path, wave_images::Wav(3, 1, rate, 32, wave_images::FloatSamples(samples)));
        ASSERT_EQ(waves[static_cast<size_t>(slot)].Open(path, false, true), WaveOpenResult::Opened);
    }

    // A reader opened by name, with the buffer attached as its channel.
    std::unique_ptr<ChannelReader> Opened(const char* name)
    {
        auto reader = std::make_unique<ChannelReader>(job);
        EXPECT_EQ(reader->Open(name), job.rateHz) << name;
        EXPECT_EQ(reader->AddChannel(buffer.data()), 1);
        return reader;
    }

    void FillBuffer() { std::fill(buffer.begin(), buffer.end(), kUntouched); }

    TempDir dir;
    MemoryProfile profile;
    COrmalinEncoder settings;
    std::array<CWaveFile, 7> waves;
    EncodeJobParams job;
    std::vector<int32_t> buffer = std::vector<int32_t>(2048, kUntouched);
};

TEST_F(ChannelReaderTest, OpenSelectsTheJobsReaderAndDescribesAOneChannel24BitInput)
{
    LoadFloat(2, std::vector<float>(1000, 0.25f));
    struct Case {
        const char* name;
        int channel;
        int32_t rate;
    };
    const Case cases[] = {{"1", 0, 48000}, {"2", 1, 48000}, {"3", 2, 48000}, {"4", 3, 44100},
                          {"5", 4, 44100}, {"6", 5, 48000}, {"3abc", 2, 48000}, {"06", 5, 44100}};
    for (const Case& c : cases) {
        job.rateHz = c.rate;
        ChannelReader reader(job);
        EXPECT_EQ(reader.formatTag, 1);
        EXPECT_EQ(reader.channelIndex, -1);
        ASSERT_EQ(reader.Open(c.name), c.rate) << c.name;
        EXPECT_EQ(reader.channelIndex, c.channel) << c.name;
        EXPECT_EQ(reader.source, &waves[static_cast<size_t>(c.channel)]) << c.name;
        EXPECT_EQ(reader.channels, 1);
        EXPECT_EQ(reader.sampleRate, c.rate);
        EXPECT_EQ(reader.bitsPerSample, 24);
        EXPECT_EQ(reader.blockAlign, 3);
        EXPECT_EQ(reader.bytesPerSecond, static_cast<uint32_t>(3 * c.rate));
        // Only the loaded source has data.
        EXPECT_EQ(reader.dataSize, c.channel == 2 ? 4000u : 0u) << c.name;
        EXPECT_EQ(reader.buffers.size(), 1u);
        EXPECT_EQ(reader.buffersAdded, 0);
        EXPECT_EQ(reader.file, nullptr);
    }
}

TEST_F(ChannelReaderTest, OtherNamesAreRefusedAndLeaveTheReaderInert)
{
    settings.stopRequested.store(1);
    for (const char* name : {"0", "7", "", "x1", "12", "99999999999999999999", "-1"}) {
        ChannelReader reader(job);
        EXPECT_EQ(reader.Open(name), -1) << name;
        EXPECT_EQ(reader.channelIndex, -1);
        EXPECT_EQ(reader.source, nullptr);
        EXPECT_TRUE(reader.buffers.empty());
        EXPECT_EQ(reader.AddChannel(buffer.data()), 0);
        // An unopened reader reads nothing, not even a stop.
        FillBuffer();
        EXPECT_NO_THROW(reader.Read(512)) << name;
        EXPECT_EQ(buffer[0], kUntouched);
    }
}

TEST_F(ChannelReaderTest, TheRangeInSampleFrames)
{
    struct Case {
        uint32_t startMs, endMs;
        int32_t rate;
        uint32_t position, endSample;
    };
    const Case cases[] = {
        {0, 1000, 48000, 0, 48000},
        {1, 1000, 44100, 44, 44100},  // 44.1 truncated
        {1000, 2000, 48000, 48000, 96000},
        {59 * 60000 + 59990, 0, 48000, 172799520, 0},
        // Beyond the 32-bit sample range: limited, not wrapped.
        {0, std::numeric_limits<uint32_t>::max(), 48000, 0, std::numeric_limits<uint32_t>::max()},
    };
    for (const Case& c : cases) {
        job.startMs = c.startMs;
        job.endMs = c.endMs;
        job.rateHz = c.rate;
        ChannelReader reader(job);
        reader.Open("1");
        EXPECT_EQ(reader.position, c.position) << c.startMs;
        EXPECT_EQ(reader.endSample, c.endSample) << c.endMs;
    }
}

TEST_F(ChannelReaderTest, WholeFramesUpToTheFirstThatReachesTheEnd)
{
    struct Case {
        int32_t rate;
        int frame;
        int frames;
    };
    for (const Case& c : {Case{48000, 512, 94}, Case{44100, 1024, 44}}) {
        job.rateHz = c.rate;
        job.startMs = 0;
        job.endMs = 1000;
        auto reader = Opened("2");
        int reads = 0;
        try {
            for (; reads < 1000; ++reads)
                reader->Read(c.frame);
            FAIL() << "the range never ended";
        } catch (int value) {
            EXPECT_EQ(value, 999);
        }
        EXPECT_EQ(reads, c.frames) << c.rate;
    }
}

TEST_F(ChannelReaderTest, FloatSamplesAt24BitScale)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in;
        int32_t out;
    };
    const Case cases[] = {
        {1.0f, 8388607},   {-1.0f, -8388607},  {0.5f, 4194303},     {-0.5f, -4194303},
        {0.25f, 2097151},  {0.0f, 0},          {1e-9f, 0},          {-1e-9f, 0},
        // Beyond full scale: limited to the 24-bit range.
        {1.5f, 8388607},   {-1.5f, -8388608},  {300.0f, 8388607},   {-1e30f, -8388608},
        {inf, 8388607},    {-inf, -8388608},   {nan, 0},            {-nan, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToPcm24(c.in), c.out) << c.in;

    // The same values through a float source file, as the engine reads them.
    std::vector<float> samples;
    for (const Case& c : cases)
        samples.push_back(c.in);
    LoadFloat(0, samples);
    job.endMs = 1000;
    auto reader = Opened("1");
    reader->Read(static_cast<int>(samples.size()));
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(buffer[i], cases[i].out) << "sample " << i << " (" << cases[i].in << ")";
}

TEST_F(ChannelReaderTest, ZerosWhereTheSourceHasNoData)
{
    // Sources of 1000 samples; the read starts at 768 (16 ms).
    struct Case {
        const char* what;
        std::function<void(ChannelReaderTest&)> setUp;
        int dataSamples;  // leading samples of the source in the frame
    };
    const Case cases[] = {
        {"audible", [](ChannelReaderTest&) {}, 232},
        {"muted", [](ChannelReaderTest& t) { t.waves[3].SetMute(1); }, 0},
        {"silenced by a Solo", [](ChannelReaderTest& t) { t.waves[3].SetSoloSilenced(1); }, 0},
        {"Solo released", [](ChannelReaderTest& t) {
             t.waves[3].SetSoloSilenced(1);
             t.waves[3].SetSoloSilenced(0);
         }, 232},
        {"not loaded", [](ChannelReaderTest& t) { t.waves[3].Close(); }, 0},
        {"no reader", [](ChannelReaderTest& t) { t.job.readers[3] = nullptr; }, 0},
    };
    for (const Case& c : cases) {
        LoadFloat(3, std::vector<float>(1000, 0.25f));
        job.readers[3] = &waves[3];
        job.startMs = 16;
        job.endMs = 1000;
        c.setUp(*this);
        auto reader = Opened("4");
        FillBuffer();
        reader->Read(512);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(buffer[static_cast<size_t>(i)], i < c.dataSamples ? 2097151 : 0) << c.what << ", sample " << i;
        EXPECT_EQ(buffer[512], kUntouched) << c.what;
        EXPECT_EQ(reader->position, 768u + 512u) << c.what;
        waves[3].SetMute(0);
        waves[3].SetSoloSilenced(0);
    }
}

TEST_F(ChannelReaderTest, OnlyTheLeftFrontPublishesItsPosition)
{
    job.startMs = 1000;
    job.endMs = 2000;
    settings.encodeProgress.store(48000);
    std::vector<int32_t> second(512);
    auto left = Opened("1");
    ChannelReader right(job);
    right.Open("2");
    right.AddChannel(second.data());

    left->Read(512);
    EXPECT_EQ(settings.encodeProgress.load(), 48512);
    right.Read(512);
    right.Read(512);
    EXPECT_EQ(settings.encodeProgress.load(), 48512);
    left->Read(512);
    EXPECT_EQ(settings.encodeProgress.load(), 49024);
}

TEST_F(ChannelReaderTest, AStopRequestEndsTheEncodeBeforeAnythingIsRead)
{
    LoadFloat(0, std::vector<float>(4096, 0.5f));
    job.endMs = 1000;
    auto reader = Opened("1");
    reader->Read(512);
    settings.encodeProgress.store(512);
    settings.stopRequested.store(1);
    FillBuffer();
    try {
        reader->Read(512);
        FAIL() << "the stop request was not seen";
    } catch (int value) {
        EXPECT_EQ(value, 999);
    }
    EXPECT_EQ(reader->position, 512u);
    EXPECT_EQ(settings.encodeProgress.load(), 512);
    EXPECT_EQ(buffer[0], kUntouched);
}

// The engine reads the inputs in order and codes a frame once all were
// read: a stop that comes after the Left Front input began a frame lets the
// other inputs finish it, and ends the run at the next frame's first read.
TEST_F(ChannelReaderTest, AStopEndsTheRunOnlyWhereAFrameBegins)
{
    job.endMs = 1000;
    auto left = Opened("1");
    std::vector<int32_t> second(512);
    ChannelReader right(job);
    right.Open("2");
    right.AddChannel(second.data());

    left->Read(512);
    settings.stopRequested.store(1);
    EXPECT_NO_THROW(right.Read(512)) << "the frame the Left Front input began was cut";
    EXPECT_EQ(right.position, 512u);
    try {
        left->Read(512);
        FAIL() << "the stop request was not seen where the next frame begins";
    } catch (int value) {
        EXPECT_EQ(value, 999);
    }
    EXPECT_EQ(settings.encodeProgress.load(), 512);
}

TEST_F(ChannelReaderTest, WithoutAnAttachedBufferAReadDoesNothing)
{
    // The engine opens the sixth input of a layout without LFE but never
    // wires or reads it.
    job.endMs = 0;
    ChannelReader reader(job);
    ASSERT_EQ(reader.Open("6"), 48000);
    settings.stopRequested.store(1);
    EXPECT_NO_THROW(reader.Read(512));
    EXPECT_EQ(reader.position, 0u);
}

}  // namespace
