// The preview end to end from the main form, on the ALSA backend with no
// sound card: the devices are "file" PCMs of a test configuration that
// capture what is played.
#include "app/channel_layout.h"
#include "app/profile_keys.h"
#include "audio/wave_player.h"
#include "platform/wave_out.h"
#include "res/resource_ids.h"
#include "tests/fakes/capture_alsa_config.h"
#include "tests/ui/ui_fixture.h"

#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

using namespace Res;

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr uint32_t kFrames = 72000;  // 1.5 s: 18 buffers of the player

// A different sawtooth per channel, so that a swapped or mixed channel shows.
int32_t SourceSample(int slot, uint32_t k)
{
    return static_cast<int32_t>((k * static_cast<uint32_t>(slot + 2) * 97u) % 50001u) - 25000;
}

// The bytes of a WAV file's "data" chunk.
std::vector<uint8_t> WaveData(const std::vector<uint8_t>& file)
{
    size_t pos = 12;
    while (pos + 8 <= file.size()) {
        uint32_t size;
        std::memcpy(&size, file.data() + pos + 4, 4);
        const size_t available = std::min<size_t>(size, file.size() - pos - 8);
        if (std::memcmp(file.data() + pos, "data", 4) == 0)
            return {file.begin() + static_cast<ptrdiff_t>(pos + 8),
                    file.begin() + static_cast<ptrdiff_t>(pos + 8 + available)};
        pos += 8 + size + (size & 1);
    }
    return {};
}

std::vector<int16_t> Samples16(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

class PreviewAlsaTest : public UiTest {
protected:
    // Writes the surround set "Film L.wav" to "Film LFE.wav".
    std::string WriteSurroundSet()
    {
        static const char* const kSuffixes[6] = {" L", " R", " Ls", " Rs", " C", " LFE"};
        for (int slot = 0; slot < 6; ++slot) {
            std::vector<int32_t> samples;
            for (uint32_t k = 0; k < kFrames; ++k)
                samples.push_back(SourceSample(slot, k));
            WritePcmWav(dir.file(std::string("Film") + kSuffixes[slot] + ".wav"), kRate, 16, 1, samples);
        }
        return dir.file("Film L.wav");
    }

    // Lets the devices play until they reached frames (no form timer runs
    // meanwhile), then lets the play timer find the end.
    void PlayUntilTheFormStops(uint32_t frames)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (theWavePlayer->ElapsedSamples() < frames && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        while (form().m_playing && std::chrono::steady_clock::now() < deadline)
            QTest::qWait(20);
        EXPECT_EQ(form().m_playing, 0);
    }

    CaptureAlsaConfig config{{"capA", "capB", "capC"}};
};

TEST_F(PreviewAlsaTest, TheFormPlaysTheSurroundSetWithCenterMuted)
{
    NewProfile();
    WriteOption(*pendingProfile, Option::Device[0], "capA");
    WriteOption(*pendingProfile, Option::Device[1], "capB");
    WriteOption(*pendingProfile, Option::Device[2], "capC");
    Start({"ormalin", WriteSurroundSet()}, CreateAlsaWaveOut());
    for (const ChannelRow& row : kChannelRows)
        ASSERT_TRUE(form().m_pWave[row.slot]->loaded) << row.slot;
    boxes.boxes.clear();

    QTest::mouseClick(form().m_chkMuteCenter, Qt::LeftButton);
    ASSERT_EQ(form().m_pWave[SlotCenter]->audible, 0);
    QTest::mouseClick(form().m_btnPlay, Qt::LeftButton);
    ASSERT_EQ(form().m_playing, 1);
    EXPECT_EQ(theWavePlayer->Mode(), 3);
    form().grab().save(QString(ORMALIN_BINARY_DIR) + "/ui-form-playing.png");
    PlayUntilTheFormStops(kFrames);
    EXPECT_EQ(form().m_editPlayTime->text(), "00:00:01");
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts()[0];
    // Closing the devices completes the captures.
    TearDown();

    // Whole buffers from the start, up to the one that crossed the end.
    const uint32_t captured = 18 * CWavePlayer::kBufferFrames;
    const struct {
        const char* device;
        int left;   // slot, or -1 for silence
        int right;
    } kDevices[] = {{"capA", SlotLeftFront, SlotRightFront},
                    {"capB", SlotLeftSurround, SlotRightSurround},
                    {"capC", -1, SlotLfe}};
    for (const auto& device : kDevices) {
        const std::vector<int16_t> samples = Samples16(ReadFileBytes(config.Capture(device.device)));
        ASSERT_EQ(samples.size(), 2u * captured) << device.device;
        size_t mismatches = 0;
        for (uint32_t k = 0; k < captured; ++k) {
            for (int side = 0; side < 2; ++side) {
                const int slot = side == 0 ? device.left : device.right;
                const int32_t expected = slot >= 0 && k < kFrames ? SourceSample(slot, k) : 0;
                if (samples[2 * k + side] != expected && mismatches++ < 3)
                    ADD_FAILURE() << device.device << " frame " << k << " side " << side << ": "
                                  << samples[2 * k + side] << " instead of " << expected;
            }
        }
        EXPECT_EQ(mismatches, 0u) << device.device;
    }
}

// Encoded from the form to a ".wav" destination, the stream plays on the
// Preview device as it was written: pass-through frames on the digital
// output, then silence to the end of the last buffer.
TEST_F(PreviewAlsaTest, TheEncodedDestinationPlaysAsItWasWritten)
{
    const std::string destination = dir.file("Film DTS.wav");
    NewProfile();
    WriteOption(*pendingProfile, Option::Device[0], "capA");
    WriteOption(*pendingProfile, Option::Device[1], "capB");
    WriteOption(*pendingProfile, Option::Device[2], "capC");
    WriteOption(*pendingProfile, Option::Device[3], "iec958");
    WriteOption(*pendingProfile, Option::WaveFile[kDestinationSlot], destination);
    Start({"ormalin", WriteSurroundSet()}, CreateAlsaWaveOut());
    ASSERT_EQ(form().m_editEndTime->text(), "00:00:01.50");

    QTest::mouseClick(form().m_btnEncode, Qt::LeftButton);
    ASSERT_TRUE(form().EncodeRunning());
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while ((form().EncodeRunning() || form().TimerActive(TIMER_ENCODE)) && std::chrono::steady_clock::now() < deadline)
        QTest::qWait(20);
    ASSERT_FALSE(form().EncodeRunning());
    const std::vector<uint8_t> stream = WaveData(ReadFileBytes(destination));
    ASSERT_GT(stream.size(), 4u * kFrames) << "the encode wrote too little";
    // A DTS stream in 16-bit little-endian words: the sync word comes first.
    EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + 4), (std::vector<uint8_t>{0xFE, 0x7F, 0x01, 0x80}));

    QTest::mouseClick(form().GetDlgItem(IDC_DESTINATION_MODE), Qt::LeftButton);
    ASSERT_EQ(theWavePlayer->IsPreview(), 1);
    QTest::mouseClick(form().m_btnPlay, Qt::LeftButton);
    ASSERT_EQ(form().m_playing, 1);
    const uint32_t frames = form().m_pWave[SlotDestination]->Frames();
    EXPECT_EQ(form().m_endFrames, frames);
    PlayUntilTheFormStops(frames);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts()[0];
    TearDown();

    const std::vector<uint8_t> captured = ReadFileBytes(config.IecCapture(0x06, 0x82, 0x02));
    const size_t bufferBytes = 4u * CWavePlayer::kBufferFrames;
    ASSERT_EQ(captured.size(), std::max<size_t>(4, (stream.size() + bufferBytes - 1) / bufferBytes) * bufferBytes);
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), captured.begin())) << "the stream did not play as written";
    EXPECT_TRUE(std::all_of(captured.begin() + static_cast<ptrdiff_t>(stream.size()), captured.end(),
                            [](uint8_t b) { return b == 0; }));
}

}  // namespace
