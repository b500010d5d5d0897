#include "audio/wave_player.h"

#include "tests/audio/test_readers.h"
#include "tests/fakes/fake_wave_out.h"
#include "tests/fakes/memory_profile.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/fakes/refused_threads.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Device = FakeWaveOut::Device;
using Strings = std::vector<std::string>;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kBufferFrames = CWavePlayer::kBufferFrames;

// Each source a constant of its own bit, so that a mixed sample shows which
// channels went into it: Lf 1, Rf 2, Ls 4, Rs 8, Center 16, LFE 32.
constexpr int32_t kChannelBit[6] = {1, 2, 4, 8, 16, 32};

template <typename Sample>
std::vector<Sample> SamplesOf(const std::vector<uint8_t>& bytes)
{
    std::vector<Sample> samples(bytes.size() / sizeof(Sample));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(Sample));
    return samples;
}

class WavePlayerTest : public ::testing::Test {
protected:
    WavePlayerTest()
        : waveOut({{"A"}, {"B"}, {"C"}, {"a"}, {"P"}})
    {
        player = std::make_unique<CWavePlayer>(waveOut, profile);
        player->sampleRate = kRate;
    }

    ~WavePlayerTest() override { player.reset(); }

    void UseDevices(const Strings& names)
    {
        for (size_t i = 0; i < names.size(); ++i)
            profile.SetString("OPTIONS", "DEVICE" + std::to_string(i + 1), names[i]);
        player->LoadConfig();
    }

    void LoadChannelBits(uint32_t frames, int bits = 16)
    {
        for (int k = 0; k < 6; ++k)
            readers.Load(k, std::vector<int32_t>(frames, kChannelBit[k] << (bits - 16)), bits);
    }

    // The first frame that the open device of that name played, left and
    // right: completes its first buffer.
    std::pair<int32_t, int32_t> FirstFrame(const std::string& name)
    {
        EXPECT_EQ(waveOut.Complete(name), 1) << name;
        waveOut.WaitForCallbacks();
        const Device* device = waveOut.OpenDevice(name);
        return waveOut.Inspect([&] {
            if (device->format.bitsPerSample == 16) {
                auto samples = SamplesOf<int16_t>(device->played);
                return std::pair<int32_t, int32_t>(samples[0], samples[1]);
            }
            auto samples = SamplesOf<int32_t>(device->played);
            return std::pair<int32_t, int32_t>(samples[0], samples[1]);
        });
    }

    Strings OpenNames()
    {
        Strings names;
        for (Device* device : waveOut.Opens())
            if (!device->closed)
                names.push_back(device->name);
        return names;
    }

    RecordingMessageBox boxes;
    MemoryProfile profile;
    FakeWaveOut waveOut;
    TestReaders readers;
    std::unique_ptr<CWavePlayer> player;
};

// ---- Grouping ----------------------------------------------------------------

struct GroupingCase {
    const char* name;
    Strings devices;  // DEVICE1 to DEVICE4
    int preview;
    int mode;
    // Per opened device: the channel bits heard left and right.
    std::map<std::string, std::pair<int32_t, int32_t>> heard;
};

class Grouping : public WavePlayerTest, public ::testing::WithParamInterface<GroupingCase> {};

TEST_P(Grouping, DevicesCarryTheirChannels)
{
    const GroupingCase& c = GetParam();
    UseDevices(c.devices);
    LoadChannelBits(3 * kBufferFrames);
    readers.Load(SlotDestination, {111, 222, 111, 222}, 16, 2);
    readers[SlotDestination].enabled = c.preview;
    player->SetPreview(c.preview);
    EXPECT_EQ(player->Mode(), c.mode);

    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    Strings expectedNames;
    for (const auto& [name, sides] : c.heard)
        expectedNames.push_back(name);
    Strings opened = OpenNames();
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, expectedNames);
    for (const auto& [name, sides] : c.heard)
        EXPECT_EQ(FirstFrame(name), sides) << name;
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts()[0];
}

const int32_t kLf = 1, kRf = 2, kLs = 4, kRs = 8, kC = 16, kLfe = 32;

INSTANTIATE_TEST_SUITE_P(
    WavePlayer, Grouping,
    ::testing::Values(
        GroupingCase{"OneDevice", {"A", "A", "A", "None"}, 0, 1,
                     {{"A", {kLf + kLs + kC + kLfe, kRf + kRs + kC + kLfe}}}},
        GroupingCase{"FrontsAndSurroundsShare", {"A", "A", "B", "None"}, 0, 2,
                     {{"A", {kLf + kLs, kRf + kRs}}, {"B", {kC, kLfe}}}},
        GroupingCase{"FrontsAndCenterShare", {"A", "B", "A", "None"}, 0, 2,
                     {{"A", {kLf + kC + kLfe, kRf + kC + kLfe}}, {"B", {kLs, kRs}}}},
        GroupingCase{"SurroundsAndCenterShare", {"A", "B", "B", "None"}, 0, 2,
                     {{"A", {kLf, kRf}}, {"B", {kLs + kC + kLfe, kRs + kC + kLfe}}}},
        GroupingCase{"Separate", {"A", "B", "C", "P"}, 0, 3,
                     {{"A", {kLf, kRf}}, {"B", {kLs, kRs}}, {"C", {kC, kLfe}}}},
        // Names differing in case are different devices.
        GroupingCase{"CaseSensitiveSurround", {"A", "a", "A", "None"}, 0, 2,
                     {{"A", {kLf + kC + kLfe, kRf + kC + kLfe}}, {"a", {kLs, kRs}}}},
        GroupingCase{"CaseSensitiveAll", {"A", "A", "a", "None"}, 0, 2,
                     {{"A", {kLf + kLs, kRf + kRs}}, {"a", {kC, kLfe}}}},
        // A "None" device is built but never opened: its channels are silent.
        GroupingCase{"SharedWithCenterNone", {"A", "A", "None", "None"}, 0, 2, {{"A", {kLf + kLs, kRf + kRs}}}},
        GroupingCase{"FrontsNone", {"None", "B", "B", "None"}, 0, 2,
                     {{"B", {kLs + kC + kLfe, kRs + kC + kLfe}}}},
        GroupingCase{"OnlySurrounds", {"None", "B", "None", "None"}, 0, 3, {{"B", {kLs, kRs}}}},
        GroupingCase{"AllNone", {"None", "None", "None", "P"}, 0, 3, {}},
        GroupingCase{"Preview", {"A", "B", "C", "P"}, 1, 1, {{"P", {111, 222}}}},
        GroupingCase{"PreviewNone", {"A", "B", "C", "None"}, 1, 1, {}}),
    [](const auto& info) { return info.param.name; });

// ---- Configuration and its messages ----------------------------------------

TEST_F(WavePlayerTest, LoadConfigReadsTheProfile)
{
    EXPECT_EQ(player->HasSourceDevice(), 0);
    EXPECT_EQ(player->HasPreviewDevice(), 0);
    profile.SetString("OPTIONS", "DEVICE3", "C");
    profile.SetInt("OPTIONS", "BITLENGTH", 32);
    player->LoadConfig();
    EXPECT_EQ(player->HasSourceDevice(), 1);
    EXPECT_EQ(player->HasPreviewDevice(), 0);
    EXPECT_EQ(player->BitLength(), 32);
    // A width Play would never choose counts as 16.
    profile.SetInt("OPTIONS", "BITLENGTH", 24);
    profile.SetString("OPTIONS", "DEVICE4", "P");
    player->LoadConfig();
    EXPECT_EQ(player->BitLength(), 16);
    EXPECT_EQ(player->HasPreviewDevice(), 1);
    EXPECT_EQ(player->Mode(), 0) << "LoadConfig does not configure";
}

struct OpenFailureCase {
    const char* name;
    // Ids 1 and 3; id 0 is "A", id 2 a device whose capabilities cannot be
    // read. DEVICE1 is "A", DEVICE2 "B".
    FakeWaveOut::DeviceSpec id1;
    FakeWaveOut::DeviceSpec id3;
    bool failAllocation;
    Strings texts;
};

class OpenFailure : public WavePlayerTest, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailure, ShowsItsMessageAndLeavesNothingOpen)
{
    const OpenFailureCase& c = GetParam();
    waveOut.SetDevices({{"A"}, c.id1, {"X", 5}, c.id3});
    waveOut.failAllocation = c.failAllocation;
    UseDevices({"A", "B", "None", "None"});
    EXPECT_EQ(player->Configure(), 0);
    EXPECT_EQ(player->Mode(), 0);
    EXPECT_EQ(boxes.Texts(), c.texts);
    EXPECT_TRUE(OpenNames().empty());
    for (const auto& box : boxes.boxes)
        EXPECT_EQ(box.caption, "Ormalin DVD-DTS");

    // Play tries again and fails the same way.
    boxes.boxes.clear();
    EXPECT_EQ(player->Play(readers.pointers, 0), 0);
    EXPECT_EQ(boxes.Texts(), c.texts);
}

INSTANTIATE_TEST_SUITE_P(
    WavePlayer, OpenFailure,
    ::testing::Values(
        OpenFailureCase{"InUse", {"B", 0, kWaveOutAllocated}, {"B"}, false, {"Device B, 1 currently in use."}},
        OpenFailureCase{"NoMemory", {"B", 0, kWaveOutNoMemory}, {"B"}, false,
                        {"Error: Unable to allocate memory for device B, id 1."}},
        OpenFailureCase{"OtherResult", {"B", 0, kWaveOutError}, {"B"}, false,
                        {"Error opening waveout device B, id 1, result 1"}},
        OpenFailureCase{"FormatRefused", {"B", 0, kWaveOutBadFormat}, {"B"}, false,
                        {"Wave format not supported by waveout device B, id 1."}},
        // The search for "B" passes over the ids it cannot read.
        OpenFailureCase{"CapabilitiesUnreadable", {"Q", 6}, {"B", 0, kWaveOutAllocated}, false,
                        {"Error getting waveout capabilities, id 1, result 6",
                         "Error getting waveout capabilities, id 2, result 5", "Device B, 3 currently in use."}},
        OpenFailureCase{"BuffersCannotBeAllocated", {"B"}, {"B"}, true,
                        {"Error: Unable to allocate memory for device A, id 0."}},
        OpenFailureCase{"NoSuchDevice", {"b"}, {"c"}, false,
                        {"Error getting waveout capabilities, id 2, result 5", "Error finding waveout device B"}}),
    [](const auto& info) { return info.param.name; });

// 24-bit sources play at 32 bits; a device that refuses 32 bits gets the
// retry message and plays at 16, and so at every play of such material.
TEST_F(WavePlayerTest, ThirtyTwoBitRefusalRetriesAtSixteen)
{
    waveOut.SetDevices({{"A", 0, 0, false}});
    UseDevices({"A", "A", "A", "None"});
    for (int k = 0; k < 6; ++k)
        readers.Load(k, std::vector<int32_t>(100, (k + 1) * 0x10000 + 0x80), 24);
    const Strings refusal = {"Wave format not supported by waveout device A, id 0.",
                             "Playback not supported for 32-bit samples. Attempting to open playback for 16-bit samples."};
    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    EXPECT_EQ(boxes.Texts(), refusal);
    EXPECT_EQ(player->BitLength(), 16);
    EXPECT_EQ(player->Mode(), 1);
    // Left: Lf + Ls + C + LFE = 1 + 3 + 5 + 6, right 2 + 4 + 5 + 6, as 16 bits.
    EXPECT_EQ(FirstFrame("A"), std::make_pair(15 * 256, 17 * 256));

    boxes.boxes.clear();
    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    EXPECT_EQ(boxes.Texts(), refusal);

    player.reset();
    EXPECT_EQ(profile.Stored("OPTIONS", "BITLENGTH"), "16");
}

TEST_F(WavePlayerTest, TwentyFourBitSourcesPlayAtThirtyTwo)
{
    UseDevices({"A", "A", "B", "None"});
    readers.Load(SlotLeftFront, {0x123456}, 24);
    readers.Load(SlotCenter, {-2}, 16);
    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    EXPECT_EQ(player->BitLength(), 32);
    EXPECT_EQ(FirstFrame("A"), std::make_pair(0x12345600, 0));
    EXPECT_EQ(FirstFrame("B"), std::make_pair(-2 * 65536, 0));
    player.reset();
    EXPECT_EQ(profile.Stored("OPTIONS", "BITLENGTH"), "32");
    for (Device* device : waveOut.Opens())
        EXPECT_TRUE(device->closed) << device->name;
}

// A second play with the same settings keeps the devices; a changed name or
// rate reconfigures.
TEST_F(WavePlayerTest, PlayReconfiguresOnlyWhenSomethingChanged)
{
    UseDevices({"A", "A", "B", "None"});
    LoadChannelBits(10);
    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    EXPECT_EQ(waveOut.Attempts().size(), 2u);

    UseDevices({"A", "A", "C", "None"});
    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    EXPECT_EQ(OpenNames(), (Strings{"A", "C"}));

    player->sampleRate = 44100;
    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    EXPECT_EQ(waveOut.OpenDevice("A")->format.samplesPerSecond, 44100u);
    EXPECT_EQ(waveOut.Attempts().size(), 6u);
}

// ---- Preview ------------------------------------------------------------------

TEST_F(WavePlayerTest, PreviewAsksForPassThroughFirst)
{
    waveOut.SetDevices({{"A"}, {"P", 0, 0, true, true}, {"Q"}});
    UseDevices({"A", "A", "A", "P"});
    readers.Load(SlotDestination, {1, 2}, 16, 2);
    player->SetPreview(1);
    ASSERT_EQ(waveOut.Attempts().size(), 1u);
    EXPECT_EQ(waveOut.Attempts()[0].formatTag, kWaveFormatSpdifPassThrough);
    EXPECT_EQ(waveOut.Attempts()[0].bits, 16);

    // A device that refuses pass-through is opened with PCM.
    UseDevices({"A", "A", "A", "Q"});
    player->Configure();
    const auto attempts = waveOut.Attempts();
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_EQ(attempts[1].formatTag, kWaveFormatSpdifPassThrough);
    EXPECT_EQ(attempts[1].result, kWaveOutBadFormat);
    EXPECT_EQ(attempts[2].formatTag, kWaveFormatPcm);
    EXPECT_EQ(attempts[2].result, kWaveOutOk);
    EXPECT_TRUE(boxes.boxes.empty());
}

// A destination wider than 16 bits plays at 16 bits on the Preview device,
// converted, not as 32-bit frames in a 16-bit stream.
TEST_F(WavePlayerTest, WideDestinationPlaysConvertedToSixteenBits)
{
    UseDevices({"A", "A", "A", "P"});
    readers.Load(SlotDestination, {0x123456, -0x123456}, 24, 2);
    readers[SlotDestination].enabled = 1;
    player->SetPreview(1);
    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    EXPECT_EQ(waveOut.OpenDevice("P")->format.bitsPerSample, 16);
    EXPECT_EQ(FirstFrame("P"), std::make_pair(0x1234, -0x1235));
    // Pass-through refused, PCM opened; a second play does not reopen.
    EXPECT_EQ(waveOut.Attempts().size(), 2u);
    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    EXPECT_EQ(waveOut.Attempts().size(), 2u);
}

// ---- Play, refill and stop -------------------------------------------------

// The devices are paused, all written, and only then restarted, so that they
// start together.
TEST_F(WavePlayerTest, DevicesStartTogether)
{
    UseDevices({"A", "B", "C", "None"});
    LoadChannelBits(100);
    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    Strings log = waveOut.Log();
    // Resets come first, then for every device its pause and four writes, then
    // the restarts.
    Strings tail(log.end() - 18, log.end());
    EXPECT_EQ(Strings(tail.begin(), tail.begin() + 3), (Strings{"A:pause", "B:pause", "C:pause"}));
    for (int i = 3; i < 15; ++i)
        EXPECT_NE(tail[i].find(":write"), std::string::npos) << tail[i];
    EXPECT_EQ(Strings(tail.end() - 3, tail.end()), (Strings{"A:restart", "B:restart", "C:restart"}));
}

// Each buffer handed back is refilled with the next frames and queued again
// until the material is used up; what the device played is the sources from
// the start frame, then silence to the end of the last buffer.
TEST_F(WavePlayerTest, RefillPlaysTheMaterialThrough)
{
    UseDevices({"A", "None", "None", "None"});
    const uint32_t frames = 7 * kBufferFrames + 10;
    std::vector<int32_t> left(frames), right(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        left[i] = static_cast<int32_t>(i % 32000);
        right[i] = -static_cast<int32_t>(i % 31000);
    }
    readers.Load(SlotLeftFront, left);
    readers.Load(SlotRightFront, right);
    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    int completed = 0;
    while (waveOut.Complete("A") == 1) {
        ++completed;
        waveOut.WaitForCallbacks();
        ASSERT_LT(completed, 20);
    }
    // 8 buffers hold the material; the eighth crossed the end and was the last.
    EXPECT_EQ(completed, 8);
    EXPECT_EQ(player->AllFinished(), 1);
    const auto played = SamplesOf<int16_t>(waveOut.OpenDevice("A")->played);
    ASSERT_EQ(played.size(), 2u * 8 * kBufferFrames);
    for (uint32_t k = 0; k < 8 * kBufferFrames; ++k) {
        const int32_t l = k < frames ? left[k] : 0, r = k < frames ? right[k] : 0;
        if (played[2 * k] != l || played[2 * k + 1] != r) {
            ADD_FAILURE() << "frame " << k << ": " << played[2 * k] << ", " << played[2 * k + 1];
            break;
        }
    }
    EXPECT_EQ(player->ElapsedSamples(), 8 * kBufferFrames);
}

TEST_F(WavePlayerTest, StopEndsThePlayAtOnce)
{
    UseDevices({"A", "B", "None", "None"});
    LoadChannelBits(20 * kBufferFrames);
    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    ASSERT_EQ(waveOut.Complete("A"), 1);
    waveOut.WaitForCallbacks();
    ASSERT_EQ(waveOut.Queued("A"), 4u) << "refilled";

    player->Stop();
    EXPECT_EQ(waveOut.Queued("A"), 0u);
    EXPECT_EQ(waveOut.Queued("B"), 0u);
    EXPECT_EQ(player->AllFinished(), 1);
    waveOut.WaitForCallbacks();
    // The buffers handed back by the stop are not refilled.
    EXPECT_EQ(waveOut.Queued("A"), 0u);
    const Strings calls = waveOut.OpenDevice("B")->calls;
    EXPECT_EQ(Strings(calls.end() - 2, calls.end()), (Strings{"pause", "reset"}));
    EXPECT_TRUE(boxes.boxes.empty());
}

// Notifications left over from the previous play, or from the devices that a
// reconfiguration deleted, refill nothing.
TEST_F(WavePlayerTest, StaleNotificationsChangeNothing)
{
    UseDevices({"A", "None", "None", "None"});
    LoadChannelBits(20 * kBufferFrames);
    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    // The new play resets the device (four notifications of the first play)
    // and queues its own four buffers at the same addresses.
    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    waveOut.WaitForCallbacks();
    EXPECT_EQ(waveOut.Queued("A"), 4u);
    Device* first = waveOut.OpenDevice("A");
    EXPECT_EQ(std::count(first->calls.begin(), first->calls.end(), "write"), 8);

    player->Configure();
    waveOut.WaitForCallbacks();
    Device* second = waveOut.OpenDevice("A");
    ASSERT_NE(second, first);
    EXPECT_EQ(waveOut.Queued("A"), 0u);
    EXPECT_TRUE(second->calls.empty());
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts()[0];
}

TEST_F(WavePlayerTest, PlayFromPastTheEndGoesIdleAtOnce)
{
    UseDevices({"A", "B", "None", "None"});
    LoadChannelBits(1000);
    ASSERT_EQ(player->Play(readers.pointers, 2), 1);
    EXPECT_EQ(player->AllFinished(), 1);
    EXPECT_EQ(player->ElapsedSamples(), 2 * kRate);
    EXPECT_EQ(waveOut.Queued("A"), 4u);
    EXPECT_EQ(waveOut.Complete("A", 4), 4);
    EXPECT_EQ(waveOut.Complete("B", 4), 4);
    waveOut.WaitForCallbacks();
    EXPECT_EQ(waveOut.Queued("A"), 0u);
    EXPECT_EQ(waveOut.Queued("B"), 0u);
    const auto played = SamplesOf<int16_t>(waveOut.OpenDevice("A")->played);
    EXPECT_EQ(played, std::vector<int16_t>(2 * 4 * kBufferFrames, 0));
}

// With a "None" device in a shared grouping, the play still finishes once
// the open devices have no data left.
TEST_F(WavePlayerTest, UnopenedDeviceDoesNotHoldTheEnd)
{
    UseDevices({"A", "A", "None", "None"});
    LoadChannelBits(100);
    readers.Load(SlotCenter, std::vector<int32_t>(100 * kBufferFrames, 1));
    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    EXPECT_EQ(player->AllFinished(), 1);
}

// ---- Elapsed samples ---------------------------------------------------------

struct ElapsedCase {
    const char* name;
    Strings devices;
};

class ElapsedAtStart : public WavePlayerTest, public ::testing::WithParamInterface<ElapsedCase> {};

TEST_P(ElapsedAtStart, EqualsTheStartFrame)
{
    UseDevices(GetParam().devices);
    LoadChannelBits(10 * kRate);
    ASSERT_EQ(player->Play(readers.pointers, 3), 1);
    EXPECT_EQ(player->ElapsedSamples(), 3 * kRate);
}

INSTANTIATE_TEST_SUITE_P(WavePlayer, ElapsedAtStart,
                         ::testing::Values(ElapsedCase{"OneDevice", {"A", "A", "A", "None"}},
                                           ElapsedCase{"TwoDevices", {"A", "A", "B", "None"}},
                                           ElapsedCase{"ThreeDevices", {"A", "B", "C", "None"}}),
                         [](const auto& info) { return info.param.name; });

// The position follows the device with the longest material, also when that
// is not the first device; a failed query shows its message and keeps the
// last position read.
TEST_F(WavePlayerTest, ElapsedFollowsTheLongestMaterial)
{
    UseDevices({"A", "B", "C", "None"});
    readers.Load(SlotLeftFront, std::vector<int32_t>(kBufferFrames, 1));
    readers.Load(SlotCenter, std::vector<int32_t>(10 * kBufferFrames, 1));
    ASSERT_EQ(player->Play(readers.pointers, 1), 1);
    waveOut.Complete("C", 3);
    waveOut.WaitForCallbacks();
    EXPECT_EQ(player->ElapsedSamples(), kRate + 3 * kBufferFrames);

    waveOut.OpenDevice("C")->positionResult = kWaveOutError;
    waveOut.Complete("C", 1);
    EXPECT_EQ(player->ElapsedSamples(), kRate + 3 * kBufferFrames);
    EXPECT_EQ(boxes.Texts(), Strings{"Error getting elapsed play time ."});
}

TEST_F(WavePlayerTest, ElapsedIsZeroWithoutAnOpenDevice)
{
    UseDevices({"None", "None", "None", "None"});
    EXPECT_EQ(player->Configure(), 1);
    EXPECT_EQ(player->Mode(), 3);
    EXPECT_EQ(player->ElapsedSamples(), 0u);
    EXPECT_EQ(player->AllFinished(), 1);
}

// ---- Failures during play ----------------------------------------------------

TEST_F(WavePlayerTest, FailuresDuringPlayAreReportedAndPlayGoesOn)
{
    UseDevices({"A", "None", "None", "None"});
    LoadChannelBits(20 * kBufferFrames);
    ASSERT_EQ(player->Configure(), 1);
    Device* device = waveOut.OpenDevice("A");
    device->pauseResult = 6;
    device->restartResult = 8;
    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    EXPECT_EQ(boxes.Texts(), (Strings{"Error pausing waveout 0, result 6", "Error restarting waveout 0, result 8"}));

    // A refill that cannot queue its buffer posts its message, without
    // waiting for it.
    boxes.boxes.clear();
    device->writeResult = 5;
    waveOut.Complete("A");
    waveOut.WaitForCallbacks();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Error writing buffer to waveout buffer, result 5");
    EXPECT_TRUE(boxes.boxes[0].posted);

    boxes.boxes.clear();
    device->pauseResult = kWaveOutOk;
    device->restartResult = kWaveOutOk;
    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    EXPECT_EQ(boxes.Texts(), (Strings{"Error writing buffer to waveout 0 buffer 0, result 5",
                                      "Error writing buffer to waveout 0 buffer 1, result 5",
                                      "Error writing buffer to waveout 0 buffer 2, result 5",
                                      "Error writing buffer to waveout 0 buffer 3, result 5"}));

    boxes.boxes.clear();
    device->resetResult = 9;
    player->Stop();
    EXPECT_EQ(boxes.Texts(), Strings{"Error stopping play, res = 9"});
}

// Without its callback thread a play would stop after its first buffers with
// the devices left running: Play refuses, says why once, and touches no
// device; each further Play says it again.
TEST_F(WavePlayerTest, PlayWithoutItsCallbackThreadStartsNothing)
{
    player.reset();
    {
        RefusedThreads refused;
        player = std::make_unique<CWavePlayer>(waveOut, profile);
    }
    player->sampleRate = kRate;
    UseDevices({"A", "B", "C", "P"});
    LoadChannelBits(20 * kBufferFrames);
    const Strings refusal = {"Preview playback cannot start: the playback thread could not be started."};
    for (int play = 0; play < 2; ++play) {
        boxes.boxes.clear();
        EXPECT_EQ(player->Play(readers.pointers, 0), 0) << play;
        EXPECT_EQ(boxes.Texts(), refusal) << play;
        for (const auto& box : boxes.boxes)
            EXPECT_EQ(box.caption, "Ormalin DVD-DTS");
    }
    EXPECT_TRUE(waveOut.Attempts().empty()) << "a device was opened";
    EXPECT_TRUE(waveOut.Log().empty()) << waveOut.Log()[0];
    EXPECT_EQ(player->Mode(), 0);
    EXPECT_EQ(player->ElapsedSamples(), 0u);
}

// The player's boxes are shown with its lock released: while one is open,
// refills go on, and a handler run by the box's event loop (a timer that
// ends the play) can call the player.
TEST_F(WavePlayerTest, BoxesAreShownWithoutHoldingTheLock)
{
    struct ReentrantBox : MessageBoxService {
        std::function<void()> whileShown;
        std::vector<std::string> texts;
        MessageAnswer Show(const std::string& text, const std::string&, MessageButtons, MessageIcon) override
        {
            texts.push_back(text);
            if (whileShown)
                whileShown();
            return MessageAnswer::Ok;
        }
    } box;
    SetMessageBoxService(&box);

    UseDevices({"A", "B", "None", "None"});
    LoadChannelBits(20 * kBufferFrames);
    ASSERT_EQ(player->Configure(), 1);
    waveOut.OpenDevice("B")->restartResult = 8;
    bool refilled = false;
    box.whileShown = [&] {
        waveOut.Complete("A");
        refilled = waveOut.WaitForQueued("A", 4, std::chrono::seconds(2));
        player->Stop();
    };
    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    SetMessageBoxService(&boxes);
    EXPECT_EQ(box.texts, Strings{"Error restarting waveout 1, result 8"});
    EXPECT_TRUE(refilled);
    EXPECT_EQ(waveOut.Queued("A"), 0u) << "stopped from the box";
}

}  // namespace
