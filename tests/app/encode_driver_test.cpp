// The encode driver and its worker: the engine's argument vector, how the
// ends of an encode are reported, and whole encodes of six generated mono
// sources through the form's readers, decoded by an independent decoder
// (ffmpeg) and compared channel by channel with what the readers fed in.
#include "app/channel_reader.h"
#include "app/encode_driver.h"
#include "app/encode_job.h"
#include "app/ormalin_encoder.h"
#include "app/profile_keys.h"
#include "audio/wave_file.h"
#include "engine/coding_tables.h"
#include "engine/encoder.h"
#include "platform/message_sink.h"
#include "platform/paths.h"
#include "tests/e2e/decoder_peer.h"
#include "tests/fakes/memory_profile.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/fakes/throwing_message_sink.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>

namespace {

std::vector<std::string> Args(std::vector<std::string> head)
{
    head.insert(head.begin(), "cppencoder");
    for (const char* name : {"1", "2", "3", "4", "5", "6"})
        head.emplace_back(name);
    return head;
}

TEST(EncoderArgumentsTest, TheVectorTheEngineGets)
{
    struct Case {
        const char* what;
        int32_t rateHz;
        std::map<std::string, int32_t> options;  // profile integers
        bool lfe;
        std::string destination;
        std::vector<std::string> expected;  // between the program name and the inputs
    };
    const std::string longPath = "/m/" + std::string(1000, 'd') + "/out.dts";
    const Case cases[] = {
        {"defaults", 48000, {}, false, "/m/out.dts", {"-b1536000", "-l3/2/.0", "-fm", "-o/m/out.dts"}},
        {"index 2", 48000, {{"DTS BITRATE INDEX", 2}}, false, "/m/o.dts", {"-b768000", "-l3/2/.0", "-fm", "-o/m/o.dts"}},
        {"index 1", 48000, {{"DTS BITRATE INDEX", 1}}, false, "/m/o.dts", {"-b1536000", "-l3/2/.0", "-fm", "-o/m/o.dts"}},
        {"index 3 counts as 1", 48000, {{"DTS BITRATE INDEX", 3}}, false, "/m/o.dts",
         {"-b1536000", "-l3/2/.0", "-fm", "-o/m/o.dts"}},
        {"index 0 counts as 1", 48000, {{"DTS BITRATE INDEX", 0}}, false, "/m/o.dts",
         {"-b1536000", "-l3/2/.0", "-fm", "-o/m/o.dts"}},
        {"index -1 counts as 1", 48000, {{"DTS BITRATE INDEX", -1}}, false, "/m/o.dts",
         {"-b1536000", "-l3/2/.0", "-fm", "-o/m/o.dts"}},
        {"CD whatever the index", 44100, {{"DTS BITRATE INDEX", 2}}, true, "/m/o.dts",
         {"-b1411200", "-l3/2/.1", "-fm", "-o/m/o.dts"}},
        {"every option", 48000, {{"DTS BITRATE INDEX", 2}, {"PAD ZEROS", 0}, {"SURROUND DOWNMIX", 1}}, true,
         "/m/out.cpt", {"-b768000", "-l3/2/.1", "-fm", "-p0", "-a1", "-o/m/out.cpt"}},
        {".WAV in capitals", 48000, {}, true, "/m/OUT.WAV", {"-b1536000", "-l3/2/.1", "-o/m/OUT.WAV"}},
        // The padding follows the destination's name, not "PAD ZEROS", which
        // only a pick writes: a settings file may pair it with another name.
        {".wav padded whatever PAD ZEROS", 44100, {{"PAD ZEROS", 0}}, true, "/m/out.wav",
         {"-b1411200", "-l3/2/.1", "-o/m/out.wav"}},
        {".dts padded after a .cpt pick", 48000, {{"PAD ZEROS", 0}}, false, "/m/o.dts",
         {"-b1536000", "-l3/2/.0", "-fm", "-o/m/o.dts"}},
        {".CPT compact whatever PAD ZEROS", 48000, {{"PAD ZEROS", 1}}, false, "/m/O.CPT",
         {"-b1536000", "-l3/2/.0", "-fm", "-p0", "-o/m/O.CPT"}},
        {".wave", 48000, {}, false, "/m/out.wave", {"-b1536000", "-l3/2/.0", "-fm", "-o/m/out.wave"}},
        {"shorter than .wav", 48000, {}, false, "wav", {"-b1536000", "-l3/2/.0", "-fm", "-owav"}},
        {"PAD ZEROS 2 pads", 48000, {{"PAD ZEROS", 2}}, false, "/m/o.dts", {"-b1536000", "-l3/2/.0", "-fm", "-o/m/o.dts"}},
        {"SURROUND DOWNMIX -1", 48000, {{"SURROUND DOWNMIX", -1}}, false, "/m/o.dts",
         {"-b1536000", "-l3/2/.0", "-fm", "-a1", "-o/m/o.dts"}},
        {"a long path, whole", 48000, {}, false, longPath, {"-b1536000", "-l3/2/.0", "-fm", "-o" + longPath}},
    };
    for (const Case& c : cases) {
        MemoryProfile profile;
        for (const auto& [key, value] : c.options)
            profile.SetInt("OPTIONS", key, value);
        EXPECT_EQ(BuildEncoderArguments(profile, c.rateHz, c.lfe, c.destination), Args(c.expected)) << c.what;
    }
}

TEST(EngineExceptionReportTest, ThrownTextsAndIntegersButNotTheEnd)
{
    struct Case {
        const char* what;
        std::function<void()> body;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"normal end", [] { throw 999; }, {}},
        {"nothing thrown", [] {}, {}},
        {"text", [] { throw "Encoder initialization failed."; },
         {"Exception from encoding process: Encoder initialization failed."}},
        {"-1", [] { throw -1; }, {"Exception from encoding process: error -1"}},
        {"other integer", [] { throw 998; }, {"Exception from encoding process: error 998"}},
        {"library exception", [] { throw std::runtime_error("out of memory"); },
         {"Exception from encoding process: out of memory"}},
        {"anything else", [] { throw 2.5; }, {"Exception from encoding process: unknown error"}},
    };
    for (const Case& c : cases) {
        RecordingMessageBox boxes;
        EXPECT_NO_THROW(RunReportingEngineExceptions(c.body)) << c.what;
        ASSERT_EQ(boxes.boxes.size(), c.boxes.size()) << c.what;
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(boxes.boxes[i].text, c.boxes[i]) << c.what;
            EXPECT_EQ(boxes.boxes[i].caption, "Ormalin DVD-DTS");
            EXPECT_EQ(boxes.boxes[i].buttons, MessageButtons::Ok);
        }
    }
}

const char* const kNames[6] = {"L", "R", "Ls", "Rs", "C", "LFE"};
// Two tones per source; the LFE gets low tones.
const double kTones[6][2] = {{440.0, 1250.0}, {554.0, 2100.0}, {659.0, 3300.0},
                             {784.0, 4700.0}, {330.0, 880.0},  {45.0, 70.0}};

// Decoded channel order of ffmpeg's layouts, by source name.
const std::map<std::string, std::vector<std::string>> kLayoutOrder = {
    {"5.1(side)", {"L", "R", "C", "LFE", "Ls", "Rs"}},
    {"5.0(side)", {"L", "R", "C", "Ls", "Rs"}},
};

int SlotOf(const std::string& name)
{
    for (int slot = 0; slot < 6; ++slot)
        if (name == kNames[slot])
            return slot;
    return -1;
}

class EncodeDriverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadStartupTables(); }

    EncodeDriverTest() : settings(profile)
    {
        for (size_t i = 0; i < waves.size(); ++i)
            readers[i] = &waves[i];
    }

    void SetUp() override { startupDirectory = ORMALIN_SOURCE_DIR; }
    void TearDown() override { SetCurrentDirectory(ORMALIN_SOURCE_DIR); }

    static bool HaveFfmpeg() { return ProgramOnPath("ffmpeg") && ProgramOnPath("ffprobe"); }

    // A 16-bit mono source of two tones in the slot, as full-scale 1.0 values.
    void LoadSource(int slot, int rate, double seconds)
    {
        const size_t count = static_cast<size_t>(seconds * rate);
        const double pi = std::acos(-1.0);
        std::vector<int32_t> ints(count);
        std::vector<double>& values = sources[static_cast<size_t>(slot)];
        values.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / rate;
            const double v = 0.25 * std::sin(2 * pi * kTones[slot][0] * t) + 0.15 * std::sin(2 * pi * kTones[slot][1] * t);
            ints[i] = static_cast<int32_t>(std::lround(v * 32767.0));
            values[i] = ints[i] / 32768.0;
        }
        const std::string path = dir.file(std::string("src ") + kNames[slot] + ".wav");
        WritePcmWav(path, rate, 16, 1, ints);
        ASSERT_EQ(waves[static_cast<size_t>(slot)].Open(path, false, true), WaveOpenResult::Opened);
    }

    void LoadSources(int rate, double seconds, bool lfe = true)
    {
        for (int slot = 0; slot < (lfe ? 6 : 5); ++slot)
            LoadSource(slot, rate, seconds);
    }

    std::string SetDestination(const std::string& name)
    {
        const std::string path = dir.file(name);
        EXPECT_EQ(waves[SlotDestination].Open(path, true, false), WaveOpenResult::Opened);
        return path;
    }

    // What the reader of a slot fed the engine from the start sample on:
    // the source, and zeros past its end.
    std::vector<double> Fed(int slot, uint32_t startSample, size_t count) const
    {
        const std::vector<double>& s = sources[static_cast<size_t>(slot)];
        std::vector<double> fed(count, 0.0);
        for (size_t j = 0; j < count; ++j)
            if (startSample + j < s.size())
                fed[j] = s[startSample + j];
        return fed;
    }

    void Encode(uint32_t startMs, uint32_t endMs)
    {
        EncodeJob job;
        ASSERT_TRUE(job.Start(settings, startMs, endMs, readers));
        job.Join();
        EXPECT_FALSE(job.Running());
    }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& b : boxes.boxes)
            texts.push_back(b.text);
        return texts;
    }

    TempDir dir;
    MemoryProfile profile;
    COrmalinEncoder settings;
    std::array<CWaveFile, 7> waves;
    std::array<CWaveFile*, 7> readers{};
    std::array<std::vector<double>, 6> sources;
    RecordingMessageBox boxes;
    ThrowingMessageSink engineBoxes;  // an engine box fails the test instead of ending it
};

struct EncodeCase {
    std::string name;
    int rateIndex;          // "SAMPLING RATE"
    std::map<std::string, int32_t> options;
    std::string extension;  // of the destination
    bool lfe;               // an LFE source is loaded
    uint32_t startMs, endMs;
    int mutedSlot;          // -1: none
    int shortSlot;          // -1: none; that source lasts 1 s
    std::string layout;
    double snrFloor;        // dB, full-band channels
};

TEST_F(EncodeDriverTest, WholeEncodesDecodeWithTheRightChannelsAndLength)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const EncodeCase cases[] = {
        {"DVD 5.1 1536k .dts", 0, {}, ".dts", true, 500, 2500, -1, -1, "5.1(side)", 60.0},
        {"CD 5.1 .wav, short Ls", 1, {}, ".wav", true, 0, 1500, -1, 2, "5.1(side)", 60.0},
        {"DVD 5.0 768k compact, C muted", 0, {{"DTS BITRATE INDEX", 2}, {"PAD ZEROS", 0}}, ".cpt", false, 250, 1750, 4,
         -1, "5.0(side)", 30.0},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& w : waves)
            w.Close();
        profile.SetInt("OPTIONS", "SAMPLING RATE", c.rateIndex);
        for (const auto& [key, value] : c.options)
            profile.SetInt("OPTIONS", key, value);
        const int rate = c.rateIndex == 1 ? 44100 : 48000;
        const int frame = rate == 44100 ? 1024 : 512;
        LoadSources(rate, 3.0, c.lfe);
        if (c.shortSlot >= 0)
            LoadSource(c.shortSlot, rate, 1.0);
        if (c.mutedSlot >= 0)
            waves[static_cast<size_t>(c.mutedSlot)].SetMute(1);
        const std::string output = SetDestination("out" + c.extension);

        Encode(c.startMs, c.endMs);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
        EXPECT_TRUE(FileExists(dir.file("out.txt"))) << "the engine's report";

        // Whole frames from the start sample until the end and the filter
        // bank's delay of 480 samples after it have been read, so that the
        // decoded stream, less that delay, holds the whole range.
        const uint32_t startSample = SampleFrameOf(c.startMs, rate), endSample = SampleFrameOf(c.endMs, rate);
        const size_t frames = (endSample - startSample + 480 + frame - 1) / frame;
        const size_t fedSamples = frames * static_cast<size_t>(frame);
        const size_t fileBytes = ReadFileBytes(output).size();
        if (c.extension == ".dts") {
            EXPECT_EQ(fileBytes, 4 * fedSamples) << "padded frames";
        } else if (c.extension == ".wav") {
            EXPECT_EQ(fileBytes, 44 + 4 * fedSamples) << "padded frames in WAV";
        }
        EXPECT_EQ(settings.encodeProgress.load(), static_cast<int32_t>(startSample + fedSamples));

        const DecodedStream d = DecodeEncoderOutput(output);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.layout, c.layout);
        EXPECT_EQ(d.sampleRate, rate);
        ASSERT_TRUE(kLayoutOrder.count(d.layout)) << d.layout;
        const auto& order = kLayoutOrder.at(d.layout);
        ASSERT_EQ(d.channels, static_cast<int>(order.size()));
        EXPECT_EQ(d.samples[0].size(), fedSamples) << "decoded length";

        std::printf("[ SNR      ] %-32s", c.name.c_str());
        for (size_t k = 0; k < order.size(); ++k) {
            const int slot = SlotOf(order[k]);
            if (slot == c.mutedSlot) {
                double energy = 0.0;
                for (double v : d.samples[k])
                    energy += v * v;
                const double rms = std::sqrt(energy / static_cast<double>(d.samples[k].size()));
                std::printf(" %s muted (rms %.1e)", kNames[slot], rms);
                EXPECT_LT(rms, 1e-3) << "muted " << kNames[slot];
                continue;
            }
            const std::vector<double> fed = Fed(slot, startSample, fedSamples);
            const size_t skip = static_cast<size_t>(rate / 10);
            const Alignment a = BestAlignment(fed, d.samples[k], -200, 2000, skip);
            std::printf(" %s %.1f dB", kNames[slot], a.snrDb);
            EXPECT_GT(a.snrDb, order[k] == "LFE" ? 12.0 : c.snrFloor) << kNames[slot] << " on decoded channel " << k;
            // Each source is on its own channel only.
            for (size_t other = 0; other < order.size(); ++other) {
                if (other == k)
                    continue;
                const Alignment o = BestAlignment(fed, d.samples[other], a.lag, a.lag, skip);
                EXPECT_LT(o.snrDb, 3.0) << kNames[slot] << " also on decoded channel " << other;
            }
        }
        std::printf("\n");
    }
}

// A stop in the middle of a long range: the run ends quietly, early, and
// leaves a stream that is whole up to its last frame.
TEST_F(EncodeDriverTest, AStopMidRunEndsItQuietlyWithAWholeStream)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    for (const std::string extension : {".dts", ".wav"}) {
        SCOPED_TRACE(extension);
        LoadSources(48000, 2.0);
        const std::string output = SetDestination("stopped" + extension);
        constexpr uint32_t kRangeMs = 600000;  // ten minutes, zeros after two seconds

        EncodeJob job;
        ASSERT_TRUE(job.Start(settings, 0, kRangeMs, readers));
        while (job.Running() && settings.encodeProgress.load() < 48000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(job.Running()) << "the run ended without a stop";
        settings.stopRequested.store(1);
        job.Join();

        EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
        const auto bytes = ReadFileBytes(output);
        const size_t header = extension == ".wav" ? 44 : 0;
        ASSERT_GT(bytes.size(), header);
        const size_t payload = bytes.size() - header;
        EXPECT_EQ(payload % 2048, 0u) << "a partial frame";
        const size_t frames = payload / 2048;
        EXPECT_LT(frames * 512, kRangeMs * 48u / 2) << "the stop was not seen";
        // The stop was seen where a frame begins, at the Left Front input's
        // read: every frame an input had begun was coded.
        const auto progress = static_cast<uint32_t>(settings.encodeProgress.load());
        EXPECT_EQ(progress, frames * 512) << "a frame begun was not coded";

        if (extension == ".wav") {
            auto le32 = [&](size_t at) {
                return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
                       static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
            };
            EXPECT_EQ(le32(4), bytes.size() - 8) << "RIFF size";
            EXPECT_EQ(le32(40), payload) << "data size";
        }
        const DecodedStream d = DecodeEncoderOutput(output);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.samples[0].size(), frames * 512);
    }
}

// The starter sets the progress and clears the stop before the worker
// exists, and the worker clears nothing: a poller never sees the last run's
// progress, and a stop that comes at once is not lost.
TEST_F(EncodeDriverTest, AStopRightAfterTheStartIsNotLost)
{
    LoadSources(48000, 1.0);
    const std::string output = SetDestination("early.dts");
    settings.encodeProgress.store(0x7FFFFFF0);  // a stale progress
    settings.stopRequested.store(1);            // and a stale stop of the last run
    constexpr uint32_t kRangeMs = 600000;

    EncodeJob job;
    ASSERT_TRUE(job.Start(settings, 1000, kRangeMs, readers));
    const int32_t progress = settings.encodeProgress.load();
    settings.stopRequested.store(1);
    job.Join();

    EXPECT_GE(progress, 48000);
    EXPECT_LT(progress, static_cast<int32_t>(kRangeMs * 48u));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    // Far fewer frames than the range holds (what the worker coded before
    // the stop arrived).
    EXPECT_LT(ReadFileBytes(output).size(), 2048u * (kRangeMs * 48u / 512u) / 4u) << "the stop was lost";
}

// Called with a stop already requested, the driver keeps it: the engine is
// built, its first read ends the run, and the output holds no frame.
TEST_F(EncodeDriverTest, AStopBeforeTheFirstFrameLeavesNoFrame)
{
    LoadSources(48000, 1.0);
    for (const std::string extension : {".dts", ".wav"}) {
        const std::string output = SetDestination("none" + extension);
        EncodeJobParams job;
        job.settings = &settings;
        job.endMs = 1000;
        job.rateHz = 48000;
        job.readers = readers;
        settings.stopRequested.store(1);
        EXPECT_EQ(settings.RunEncode(job), 0);
        EXPECT_EQ(settings.stopRequested.load(), 1);
        EXPECT_EQ(ReadFileBytes(output).size(), extension == ".wav" ? 44u : 0u) << extension;
        EXPECT_TRUE(FileExists(dir.file("none.txt")));
    }
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
}

// "SAMPLING RATE" is read once, by the starter; the driver and the six
// inputs use the job's rate even when the profile says otherwise.
TEST_F(EncodeDriverTest, TheRunUsesTheRateReadOnceBeforeTheWorker)
{
    LoadSources(44100, 0.5);
    SetDestination("cd.dts");
    profile.SetInt("OPTIONS", "SAMPLING RATE", 1);
    profile.ClearLog();
    Encode(0, 200);
    const auto reads = profile.KeysOf(MemoryProfile::Call::GetInt);
    EXPECT_EQ(std::count(reads.begin(), reads.end(), "SAMPLING RATE"), 1);
    EXPECT_NE(ReadFileText(dir.file("cd.txt")).find("DTS CD:"), std::string::npos);

    // The form switched back to 48 kHz after the job was filled.
    profile.SetInt("OPTIONS", "SAMPLING RATE", 0);
    SetDestination("cd2.dts");
    EncodeJobParams job;
    job.settings = &settings;
    job.endMs = 200;
    job.rateHz = 44100;
    job.readers = readers;
    settings.RunEncode(job);
    EXPECT_NE(ReadFileText(dir.file("cd2.txt")).find("DTS CD:"), std::string::npos);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
}

TEST_F(EncodeDriverTest, NoDestinationGivesTheMessageAndNoEngine)
{
    LoadSources(48000, 0.5);
    for (bool withReader : {true, false}) {
        boxes.boxes.clear();
        readers[SlotDestination] = withReader ? &waves[SlotDestination] : nullptr;
        // The file dialogs may have moved the current directory.
        ASSERT_TRUE(SetCurrentDirectory(dir.path()));
        const auto before = std::distance(std::filesystem::directory_iterator(dir.path()), {});
        Encode(0, 1000);
        // An engine would have failed on the empty output name with a box
        // of its own.
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"No destination output file specified."});
        EXPECT_TRUE(std::filesystem::equivalent(CurrentDirectory(), ORMALIN_SOURCE_DIR)) << CurrentDirectory();
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), before);
    }
}

// A fatal engine message ends the process from the worker thread, after the
// box, without the exit handlers and static destructors that other threads
// could still be using.
TEST_F(EncodeDriverTest, AFatalEngineMessageEndsTheProcessAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LoadSources(48000, 0.5);
    waves[SlotDestination].path = dir.file("no such folder/out.dts");
    EXPECT_EXIT(
        {
            SetMessageSink(nullptr);
            std::atexit([] { std::_Exit(7); });
            EncodeJob job;
            job.Start(settings, 0, 1000, readers);
            job.Join();
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "DTS Encoder Error: ERROR: Can not open file .*no such folder/out.dts");
}

}  // namespace
