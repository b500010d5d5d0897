// The player end to end on the ALSA backend, with no sound card: the devices
// are "file" PCMs of a test configuration that capture what is played.
#include "audio/wave_player.h"

#include "tests/audio/test_readers.h"
#include "tests/fakes/capture_alsa_config.h"
#include "tests/fakes/memory_profile.h"
#include "tests/fakes/recording_message_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

// Every allocation of the program is counted, so that a test can check that
// playback allocates nothing once it runs.
namespace {
std::atomic<uint64_t> allocations{0};
}

// Replaced as a set, every form that allocates with malloc and every form
// that frees with free, so that no memory crosses from one allocator to the
// other (the player allocates with the nothrow forms; a sanitizer's own new
// with our delete is a mismatch). The compiler, seeing free where it inlined
// a delete, cannot tell that they are paired.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new(size_t size)
{
    if (void* memory = operator new(size, std::nothrow))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return operator new(size, std::nothrow); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Forwards to another backend; before a device is reset it waits until the
// device has played every frame queued since its last reset, so that tearing
// down a finished play loses nothing of the capture.
class DrainBeforeReset : public WaveOut {
public:
    explicit DrainBeforeReset(WaveOut& inner) : inner_(inner) {}

    uint32_t DeviceCount() override { return inner_.DeviceCount(); }
    WaveOutResult DeviceName(uint32_t id, std::string& name) override { return inner_.DeviceName(id, name); }
    WaveOutResult Open(WaveOutHandle& handle, uint32_t id, const WaveFormat& format,
                       MessageLoopThread& callbackThread) override
    {
        const WaveOutResult result = inner_.Open(handle, id, format, callbackThread);
        if (result == kWaveOutOk) {
            std::lock_guard lock(mutex_);
            frameBytes_[handle] = format.blockAlign;
            queued_[handle] = 0;
        }
        return result;
    }
    WaveOutResult Close(WaveOutHandle handle) override { return inner_.Close(handle); }
    WaveOutResult Prepare(WaveOutHandle handle, WaveBuffer& buffer) override { return inner_.Prepare(handle, buffer); }
    WaveOutResult Unprepare(WaveOutHandle handle, WaveBuffer& buffer) override
    {
        return inner_.Unprepare(handle, buffer);
    }
    WaveOutResult Write(WaveOutHandle handle, WaveBuffer& buffer) override
    {
        const WaveOutResult result = inner_.Write(handle, buffer);
        if (result == kWaveOutOk) {
            std::lock_guard lock(mutex_);
            queued_[handle] += buffer.length / frameBytes_[handle];
        }
        return result;
    }
    WaveOutResult Pause(WaveOutHandle handle) override { return inner_.Pause(handle); }
    WaveOutResult Restart(WaveOutHandle handle) override { return inner_.Restart(handle); }
    WaveOutResult Reset(WaveOutHandle handle) override
    {
        uint64_t queued;
        {
            std::lock_guard lock(mutex_);
            queued = queued_[handle];
            queued_[handle] = 0;
        }
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        uint32_t played = 0;
        while (inner_.Position(handle, played) == kWaveOutOk && played < queued &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return inner_.Reset(handle);
    }
    WaveOutResult Position(WaveOutHandle handle, uint32_t& frames) override { return inner_.Position(handle, frames); }

private:
    WaveOut& inner_;
    std::mutex mutex_;
    std::map<WaveOutHandle, uint32_t> frameBytes_;
    std::map<WaveOutHandle, uint64_t> queued_;
};

constexpr uint32_t kBufferFrames = CWavePlayer::kBufferFrames;

// Frames of slot s: a little longer for each slot, so that the devices and
// the readers of one device end at different frames.
uint32_t SourceFrames(int slot) { return 5 * kBufferFrames + 77 + static_cast<uint32_t>(slot) * 1500; }

// Loud sources, so that the mixes saturate now and then.
int32_t SourceSample(int slot, uint32_t k, int bits)
{
    if (bits == 16)
        return static_cast<int32_t>((k * static_cast<uint32_t>(slot + 3) * 37u) % 60001u) - 30000;
    return static_cast<int32_t>((k * static_cast<uint32_t>(slot + 3) * 1237u) % 16000001u) - 8000000;
}

struct CaptureCase {
    const char* name;
    Strings devices;  // DEVICE1 to DEVICE3
    int sourceBits;
    // Per captured device: the slots mixed left and right.
    std::map<std::string, std::pair<std::vector<int>, std::vector<int>>> mixes;
};

class PlayerCapture : public ::testing::TestWithParam<CaptureCase> {
protected:
    // Waits for the play to finish, then ends the player (which drains and
    // closes the devices, so the captures are complete).
    void FinishAndClose()
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!player->AllFinished() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        EXPECT_EQ(player->AllFinished(), 1);
        player.reset();
    }

    CaptureAlsaConfig config{{"capA", "capB", "capC"}};
    RecordingMessageBox boxes;
    MemoryProfile profile;
    std::unique_ptr<WaveOut> alsa = CreateAlsaWaveOut();
    DrainBeforeReset waveOut{*alsa};
    TestReaders readers;
    std::unique_ptr<CWavePlayer> player = std::make_unique<CWavePlayer>(waveOut, profile);
};

// Each capture holds, bit for bit from the device's start, the saturated
// mix of the sources routed to each side, in whole buffers up to the one
// that crossed the end of the device's longest source.
TEST_P(PlayerCapture, EachDeviceCapturesItsMix)
{
    const CaptureCase& c = GetParam();
    std::vector<int32_t> sources[6];
    for (int s = 0; s < 6; ++s) {
        for (uint32_t k = 0; k < SourceFrames(s); ++k)
            sources[s].push_back(SourceSample(s, k, c.sourceBits));
        readers.Load(s, sources[s], c.sourceBits);
    }
    for (int i = 0; i < 3; ++i)
        profile.SetString("OPTIONS", "DEVICE" + std::to_string(i + 1), c.devices[i]);
    player->LoadConfig();
    player->sampleRate = 48000;
    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    const int bits = player->BitLength();
    EXPECT_EQ(bits, c.sourceBits == 16 ? 16 : 32);
    FinishAndClose();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts()[0];

    // A source sample as the mixer reads it: 16 bits as they are, 24 bits
    // left-justified in 32.
    auto sample = [&](int s, uint32_t k) -> int64_t {
        if (k >= sources[s].size())
            return 0;
        return c.sourceBits == 16 ? sources[s][k] : static_cast<int64_t>(sources[s][k]) * 256;
    };
    const int64_t highest = bits == 16 ? INT16_MAX : INT32_MAX;
    const int64_t lowest = bits == 16 ? INT16_MIN : INT32_MIN;
    for (const auto& [name, sides] : c.mixes) {
        uint32_t longest = 0;
        for (int s : sides.first)
            longest = std::max(longest, SourceFrames(s));
        for (int s : sides.second)
            longest = std::max(longest, SourceFrames(s));
        const uint32_t buffers = std::max(4u, (longest + kBufferFrames - 1) / kBufferFrames);
        const uint32_t frames = buffers * kBufferFrames;

        std::vector<int64_t> expected;
        for (uint32_t k = 0; k < frames; ++k) {
            for (const auto* side : {&sides.first, &sides.second}) {
                int64_t sum = 0;
                for (int s : *side)
                    sum += sample(s, k);
                expected.push_back(std::clamp(sum, lowest, highest));
            }
        }
        const std::vector<uint8_t> captured = ReadFileBytes(config.Capture(name));
        ASSERT_EQ(captured.size(), expected.size() * static_cast<size_t>(bits / 8)) << name;
        size_t mismatches = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            int64_t got;
            if (bits == 16) {
                int16_t v;
                std::memcpy(&v, captured.data() + 2 * i, 2);
                got = v;
            } else {
                int32_t v;
                std::memcpy(&v, captured.data() + 4 * i, 4);
                got = v;
            }
            if (got != expected[i] && mismatches++ < 5)
                ADD_FAILURE() << name << " sample " << i << ": " << got << " instead of " << expected[i];
        }
        EXPECT_EQ(mismatches, 0u) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    WavePlayerAlsa, PlayerCapture,
    ::testing::Values(
        CaptureCase{"TwoDevices16", {"capA", "capA", "capB"}, 16, {{"capA", {{0, 2}, {1, 3}}}, {"capB", {{4}, {5}}}}},
        CaptureCase{"TwoDevices32", {"capA", "capB", "capA"}, 24,
                    {{"capA", {{0, 4, 5}, {1, 4, 5}}}, {"capB", {{2}, {3}}}}},
        CaptureCase{"ThreeDevices16", {"capA", "capB", "capC"}, 16,
                    {{"capA", {{0}, {1}}}, {"capB", {{2}, {3}}}, {"capC", {{4}, {5}}}}},
        CaptureCase{"ThreeDevices32", {"capA", "capB", "capC"}, 24,
                    {{"capA", {{0}, {1}}}, {"capB", {{2}, {3}}}, {"capC", {{4}, {5}}}}}),
    [](const auto& info) { return info.param.name; });

// The destination previews through the digital output as non-audio frames,
// unchanged.
TEST_F(PlayerCapture, DestinationPassesThroughTheDigitalOutput)
{
    std::vector<int32_t> stereo;
    for (uint32_t k = 0; k < 2 * (4 * kBufferFrames + 10); ++k)
        stereo.push_back(static_cast<int32_t>((k * 7919u) % 65536u) - 32768);
    readers.Load(SlotDestination, stereo, 16, 2);
    profile.SetString("OPTIONS", "DEVICE4", "iec958");
    player->LoadConfig();
    player->sampleRate = 48000;
    player->SetPreview(1);
    ASSERT_EQ(player->Mode(), 1);
    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    FinishAndClose();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts()[0];

    const std::vector<uint8_t> captured = ReadFileBytes(config.IecCapture(0x06, 0x82, 0x02));
    ASSERT_EQ(captured.size(), 5u * kBufferFrames * 4);
    std::vector<int16_t> samples(captured.size() / 2);
    std::memcpy(samples.data(), captured.data(), captured.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        const int32_t expected = i < stereo.size() ? stereo[i] : 0;
        if (samples[i] != expected) {
            ADD_FAILURE() << "sample " << i << ": " << samples[i] << " instead of " << expected;
            break;
        }
    }
}

// Once a play runs, the refills on the callback thread and the device's
// writer allocate nothing.
TEST_F(PlayerCapture, PlaybackAllocatesNothing)
{
    for (int s = 0; s < 6; ++s)
        readers.Load(s, std::vector<int32_t>(100 * kBufferFrames, s * 1000), 16);
    for (int i = 0; i < 3; ++i)
        profile.SetString("OPTIONS", "DEVICE" + std::to_string(i + 1), "capA");
    player->LoadConfig();
    player->sampleRate = 48000;
    // A first play sets everything up; the second is measured.
    ASSERT_EQ(player->Play(readers.pointers, 90), 1);
    ASSERT_EQ(player->Play(readers.pointers, 0), 1);
    const uint64_t before = allocations;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!player->AllFinished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    const uint64_t during = allocations - before;
    EXPECT_EQ(player->AllFinished(), 1);
    EXPECT_EQ(during, 0u);
}

}  // namespace
