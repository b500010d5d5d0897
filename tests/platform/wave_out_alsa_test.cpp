/*
 * Tests the wave output first through its free functions, which need no device, and then by
 * playing into capture files set up by a special ALSA configuration. A playback test opens a
 * device, prepares and writes buffers, and restarts it to let them play. Finished buffers come
 * back as messages on a callback thread, which records them for the test to wait on. Once the
 * device is closed, the capture file is compared with the bytes that were queued.
 */
#include "platform/wave_out_alsa.h"

#include "platform/message_thread.h"
#include "tests/fakes/capture_alsa_config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// ---- Pieces without a device -----------------------------------------------

TEST(AlsaWaveOutNames, PassThroughPcms)
{
    // The channel status is appended with a comma when the name already has arguments and with a
    // colon when it has none. Only AES3 changes with the rate: 48000 gives 0x02 and 44100 gives
    // 0x00. "hdmiout" shows that starting with a known name is not enough.
    struct Case {
        const char* name;
        bool passThrough;
        uint32_t rate;
        const char* opened;
    } cases[] = {
        {"iec958:CARD=PCH,DEV=0", true, 48000, "iec958:CARD=PCH,DEV=0,AES0=0x06,AES1=0x82,AES2=0x00,AES3=0x02"},
        {"hdmi:CARD=HDMI,DEV=1", true, 44100, "hdmi:CARD=HDMI,DEV=1,AES0=0x06,AES1=0x82,AES2=0x00,AES3=0x00"},
        {"iec958", true, 32000, "iec958:AES0=0x06,AES1=0x82,AES2=0x00,AES3=0x03"},
        {"spdif", true, 96000, "spdif:AES0=0x06,AES1=0x82,AES2=0x00,AES3=0x01"},
        {"default", false, 48000, nullptr},
        {"front:CARD=PCH,DEV=0", false, 48000, nullptr},
        {"hdmiout", false, 48000, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPassThroughPcm(c.name), c.passThrough) << c.name;
        if (c.opened) {
            EXPECT_EQ(PassThroughPcmName(c.name, c.rate), c.opened) << c.name;
        }
    }
}

TEST(AlsaWaveOutNames, ResultCodesOfAlsaErrors)
{
    // The flag matters for EINVAL: it means a bad format while the format is being set and a
    // general error otherwise. EBUSY gives the same result either way.
    struct Case {
        int error;
        bool settingFormat;
        WaveOutResult result;
    } cases[] = {
        {-EBUSY, false, kWaveOutAllocated},   {-EBUSY, true, kWaveOutAllocated},
        {-ENOMEM, true, kWaveOutNoMemory},    {-ENOENT, false, kWaveOutBadDeviceId},
        {-ENODEV, true, kWaveOutBadDeviceId}, {-EINVAL, true, kWaveOutBadFormat},
        {-EINVAL, false, kWaveOutError},      {-EIO, false, kWaveOutError},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResultOfAlsaError(c.error, c.settingFormat), c.result) << c.error << " " << c.settingFormat;
}

TEST(AlsaWaveOutNames, DeviceListPutsDefaultFirstAndDropsInputs)
{
    // The second list gives the direction of the name at the same index. "Input" drops the entry,
    // while an empty direction keeps it. The repeated "null" is listed once, and the rest keep
    // their order behind "default".
    EXPECT_EQ(PlaybackDeviceList({"null", "default", "hw:CARD=PCH", "dsnoop:CARD=PCH", "null"},
                                 {"", "", "Output", "Input", ""}),
              (Strings{"default", "null", "hw:CARD=PCH"}));
    EXPECT_EQ(PlaybackDeviceList({}, {}), Strings{"default"});
}

// ---- On a configuration of capture files -------------------------------------

// A callback thread that keeps every notification it receives.
class RecordingThread : public MessageLoopThread {
public:
    // Started in the constructor body, when the mutex and the list already exist. The destructor
    // stops the loop before they are destroyed, as the loop's thread uses them.
    RecordingThread() { Start(); }
    ~RecordingThread() override { Stop(); }

    // Returns true as soon as count messages have arrived, also when they came before the call,
    // and false on timeout. The predicate is checked under the lock, so no arrival is missed
    // between the check and the wait.
    bool WaitFor(size_t count, std::chrono::milliseconds timeout = 5s)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return messages_.size() >= count; });
    }

    std::vector<ThreadMessage> Messages()
    {
        std::lock_guard lock(mutex_);
        return messages_;
    }

protected:
    // Runs on the loop's thread. Returning true marks the message as handled, so it does not go on
    // to HandleMessage.
    bool PreTranslateMessage(const ThreadMessage& message) override
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(message);
        changed_.notify_all();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ThreadMessage> messages_;
};

// Derives the dependent fields so that a format is consistent in itself: 16-bit stereo at 48000
// has a blockAlign of 2 * 16 / 8 = 4 and 192000 bytes per second. A refused format is then refused
// for its tag, width, channels or rate, not for fields that contradict each other.
WaveFormat Pcm(uint32_t rate, uint16_t bits, uint16_t tag = kWaveFormatPcm, uint16_t channels = 2)
{
    WaveFormat format;
    format.formatTag = tag;
    format.channels = channels;
    format.samplesPerSecond = rate;
    format.bitsPerSample = bits;
    format.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    format.averageBytesPerSecond = format.blockAlign * rate;
    return format;
}

class AlsaWaveOutTest : public ::testing::Test {
protected:
    // Ids are positions in the device list, so tests look them up by name. When the name is
    // missing the result is count, an id that is out of range, and a following Open cannot reach
    // some other device by mistake.
    uint32_t IdOf(const std::string& name)
    {
        const uint32_t count = waveOut->DeviceCount();
        for (uint32_t id = 0; id < count; ++id) {
            std::string found;
            if (waveOut->DeviceName(id, found) == kWaveOutOk && found == name)
                return id;
        }
        ADD_FAILURE() << "no device " << name;
        return count;
    }

    // Three buffers of frames 16-bit stereo frames, each of its own pattern.
    void MakeBuffers(uint32_t frames)
    {
        // The pattern wraps at 256, and the buffers start with 0, 50 and 100, so swapped buffers
        // are noticed in the capture. The data pointer is taken after the resize, which may move
        // the bytes.
        for (int b = 0; b < 3; ++b) {
            data[b].resize(frames * 4);
            for (size_t i = 0; i < data[b].size(); ++i)
                data[b][i] = static_cast<uint8_t>(b * 50 + i * 7);
            buffers[b].data = data[b].data();
            buffers[b].length = static_cast<uint32_t>(data[b].size());
            buffers[b].user = 100 + b;
        }
    }

    // A failed ASSERT here leaves only this helper, and the calling test goes on.
    void QueueAll(WaveOutHandle handle)
    {
        for (WaveBuffer& buffer : buffers) {
            ASSERT_EQ(waveOut->Prepare(handle, buffer), kWaveOutOk);
            ASSERT_EQ(waveOut->Write(handle, buffer), kWaveOutOk);
        }
    }

    // Declared before waveOut so that the capture configuration is in place when the output is
    // created.
    CaptureAlsaConfig config{{"capA", "capB"}};
    std::unique_ptr<WaveOut> waveOut = CreateAlsaWaveOut();
    RecordingThread callbacks;
    std::vector<uint8_t> data[3];
    WaveBuffer buffers[3];
};

// The names are the PCMs as the hints list them, "default" first, and the
// same from one listing (and one process) to the next.
TEST_F(AlsaWaveOutTest, DeviceNamesAreStableWithDefaultFirst)
{
    // Uses EXPECT throughout, because the ASSERT macros need a function that returns void. The id
    // equal to the count is the first invalid one.
    auto names = [](WaveOut& out) {
        Strings list;
        const uint32_t count = out.DeviceCount();
        for (uint32_t id = 0; id < count; ++id) {
            std::string name;
            EXPECT_EQ(out.DeviceName(id, name), kWaveOutOk);
            list.push_back(name);
        }
        std::string none;
        EXPECT_EQ(out.DeviceName(count, none), kWaveOutBadDeviceId);
        return list;
    };
    const Strings first = names(*waveOut);
    EXPECT_EQ(first, (Strings{"default", "capA", "capB", "iec958"}));
    EXPECT_EQ(names(*waveOut), first);
    EXPECT_EQ(names(*CreateAlsaWaveOut()), first);
}

// Queued buffers wait until the device is restarted; then each is handed
// back once ALSA took it, in order, with the user word it was queued with,
// and the capture holds them all.
TEST_F(AlsaWaveOutTest, PlaysOnlyAfterRestartAndHandsEveryBufferBack)
{
    WaveOutHandle handle = nullptr;
    ASSERT_EQ(waveOut->Open(handle, IdOf("capA"), Pcm(48000, 16), callbacks), kWaveOutOk);
    MakeBuffers(1000);
    QueueAll(handle);
    buffers[1].user = 999;  // changed after queueing: the notification keeps 101
    EXPECT_EQ(waveOut->Write(handle, buffers[0]), kWaveOutStillPlaying);
    // Gives a device that started too early time to send a notification.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(callbacks.Messages().empty()) << "played before the restart";
    // Starts at a wrong value, so the 0 below must have come from Position.
    uint32_t frames = 1;
    EXPECT_EQ(waveOut->Position(handle, frames), kWaveOutOk);
    EXPECT_EQ(frames, 0u);

    ASSERT_EQ(waveOut->Restart(handle), kWaveOutOk);
    ASSERT_TRUE(callbacks.WaitFor(3));
    const auto messages = callbacks.Messages();
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(messages[b].id, kWaveOutDoneMessage);
        // A notification carries the device handle, the address of the buffer, and the user word
        // as it was when the buffer was queued.
        EXPECT_EQ(messages[b].first, reinterpret_cast<uintptr_t>(handle));
        EXPECT_EQ(messages[b].second, reinterpret_cast<uintptr_t>(&buffers[b]));
        EXPECT_EQ(messages[b].third, 100u + b);
        EXPECT_TRUE(buffers[b].flags & kWaveBufferDone);
    }
    EXPECT_EQ(waveOut->Position(handle, frames), kWaveOutOk);
    // Position counts frames, not bytes: three buffers of 1000 frames, though they hold 12000
    // bytes.
    EXPECT_EQ(frames, 3000u);
    for (WaveBuffer& buffer : buffers)
        EXPECT_EQ(waveOut->Unprepare(handle, buffer), kWaveOutOk);
    ASSERT_EQ(waveOut->Close(handle), kWaveOutOk);

    std::vector<uint8_t> expected;
    for (const auto& d : data)
        expected.insert(expected.end(), d.begin(), d.end());
    EXPECT_EQ(ReadFileBytes(config.Capture("capA")), expected);
}

// A reset hands every queued buffer back at once, in order, and plays none;
// a device cannot be closed while buffers are queued.
TEST_F(AlsaWaveOutTest, ResetHandsBackWhatIsQueued)
{
    WaveOutHandle handle = nullptr;
    ASSERT_EQ(waveOut->Open(handle, IdOf("capB"), Pcm(44100, 16), callbacks), kWaveOutOk);
    MakeBuffers(500);
    // The device is not restarted, so all three buffers are still queued when Reset is called.
    // Until then both Unprepare and Close refuse with kWaveOutStillPlaying and leave everything as
    // it was.
    QueueAll(handle);
    EXPECT_EQ(waveOut->Unprepare(handle, buffers[0]), kWaveOutStillPlaying);
    EXPECT_EQ(waveOut->Close(handle), kWaveOutStillPlaying);
    ASSERT_EQ(waveOut->Reset(handle), kWaveOutOk);
    ASSERT_TRUE(callbacks.WaitFor(3));
    const auto messages = callbacks.Messages();
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(messages[b].second, reinterpret_cast<uintptr_t>(&buffers[b]));
    // Close succeeds here although the buffers were never unprepared. Only queued buffers hold it
    // back.
    ASSERT_EQ(waveOut->Close(handle), kWaveOutOk);
    EXPECT_TRUE(ReadFileBytes(config.Capture("capB")).empty());

    // The closed handle is refused, not followed.
    EXPECT_EQ(waveOut->Restart(handle), kWaveOutInvalidHandle);
    EXPECT_EQ(waveOut->Write(handle, buffers[0]), kWaveOutInvalidHandle);
}

TEST_F(AlsaWaveOutTest, RefusesWhatItCannotPlay)
{
    struct Case {
        const char* what;
        uint32_t id;
        WaveFormat format;
        WaveOutResult result;
    };
    const uint32_t capA = IdOf("capA");
    const Case cases[] = {
        {"pass-through on an analogue PCM", capA, Pcm(48000, 16, kWaveFormatSpdifPassThrough), kWaveOutBadFormat},
        {"another format tag", capA, Pcm(48000, 16, 0x0003), kWaveOutBadFormat},
        {"24 bits", capA, Pcm(48000, 24), kWaveOutBadFormat},
        {"8 bits", capA, Pcm(48000, 8), kWaveOutBadFormat},
        {"six channels", capA, Pcm(48000, 16, kWaveFormatPcm, 6), kWaveOutBadFormat},
        {"rate 0", capA, Pcm(0, 16), kWaveOutBadFormat},
        {"no such id", 99, Pcm(48000, 16), kWaveOutBadDeviceId},
    };
    for (const Case& c : cases) {
        // A non-null start value shows that a failed Open sets the handle to null instead of
        // leaving it alone.
        WaveOutHandle handle = reinterpret_cast<WaveOutHandle>(1);
        EXPECT_EQ(waveOut->Open(handle, c.id, c.format, callbacks), c.result) << c.what;
        EXPECT_EQ(handle, nullptr) << c.what;
    }

    WaveOutHandle handle = nullptr;
    // 32 bits are accepted on the same device that refuses 8 and 24.
    ASSERT_EQ(waveOut->Open(handle, capA, Pcm(48000, 32), callbacks), kWaveOutOk);
    MakeBuffers(10);
    EXPECT_EQ(waveOut->Write(handle, buffers[0]), kWaveOutUnprepared);
    ASSERT_EQ(waveOut->Prepare(handle, buffers[0]), kWaveOutOk);
    // A 32-bit stereo frame takes 8 bytes, so 12 is not a whole number of frames. The refused
    // writes queue nothing, which is why Close succeeds at once.
    buffers[0].length = 12;  // a frame and a half of 32-bit stereo
    EXPECT_EQ(waveOut->Write(handle, buffers[0]), kWaveOutInvalidParameter);
    EXPECT_EQ(waveOut->Close(handle), kWaveOutOk);
}

// The pass-through request opens an IEC958 output with the non-audio bit and
// the rate in its channel status, and plays the frames unchanged.
TEST_F(AlsaWaveOutTest, PassThroughOpensTheDigitalOutputAsNonAudio)
{
    WaveOutHandle handle = nullptr;
    ASSERT_EQ(waveOut->Open(handle, IdOf("iec958"), Pcm(48000, 16, kWaveFormatSpdifPassThrough), callbacks),
              kWaveOutOk);
    MakeBuffers(256);
    ASSERT_EQ(waveOut->Prepare(handle, buffers[0]), kWaveOutOk);
    ASSERT_EQ(waveOut->Write(handle, buffers[0]), kWaveOutOk);
    ASSERT_EQ(waveOut->Restart(handle), kWaveOutOk);
    ASSERT_TRUE(callbacks.WaitFor(1));
    ASSERT_EQ(waveOut->Close(handle), kWaveOutOk);
    // The capture is looked up by the channel status it was opened with: the same values that
    // PassThroughPcmName gives for 48000, where AES3 is 0x02. Only the first buffer was queued, so
    // the file holds its 256 * 4 = 1024 bytes and nothing else.
    EXPECT_EQ(ReadFileBytes(config.IecCapture(0x06, 0x82, 0x02)), data[0]);
}

}  // namespace
