// The main form's preview transport on the fake wave-out backend: what each
// button enables, Space, the play timer and the end of the material, the
// checks before a play, the Source and Destination switches, and stopping
// the preview before the readers are replaced or released.
#include "app/channel_layout.h"
#include "app/profile_keys.h"
#include "app/transport_state.h"
#include "audio/wave_player.h"
#include "res/resource_ids.h"
#include "tests/fakes/refused_threads.h"
#include "tests/ui/ui_fixture.h"

#include <QRadioButton>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

using namespace Res;

namespace {

using Texts = std::vector<std::string>;

constexpr int kRate = 48000;

class TransportTest : public UiTest {
protected:
    // The fake's one device plays every pair, "Card P" the destination.
    void StartWithDevices(bool sourceDevice = true, bool previewDevice = true)
    {
        deviceSpecs = {{"Card A"}, {"Card P"}};
        std::filesystem::remove(dir.file("profile.ini"));
        NewProfile();
        for (int k = 0; k < 3; ++k)
            WriteOption(*pendingProfile, Option::Device[static_cast<size_t>(k)], sourceDevice ? "Card A" : "None");
        WriteOption(*pendingProfile, Option::Device[3], previewDevice ? "Card P" : "None");
        Start();
    }

    // Loads a mono source of the given length into every slot.
    void LoadSources(int frames, int rate = kRate)
    {
        for (const ChannelRow& row : kChannelRows) {
            const std::string path = MonoWav("src" + std::to_string(row.slot) + ".wav", frames, rate);
            ASSERT_TRUE(form().SetChannelFile(row.slot, path, false, true));
        }
        boxes.boxes.clear();
    }

    // A stereo 16-bit WAV file as the encoder writes its destination.
    std::string StereoWav(const std::string& name, int frames, int rate = kRate)
    {
        const std::string path = dir.file(name);
        WritePcmWav(path, rate, 16, 2, std::vector<int32_t>(2 * static_cast<size_t>(frames), 500));
        return path;
    }

    void Click(int id)
    {
        auto* button = qobject_cast<QAbstractButton*>(form().GetDlgItem(id));
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }

    // The enabled controls, by group; a group of six shows only when all
    // six are enabled ("channels?" when only some are).
    std::string Enabled()
    {
        std::string names;
        auto add = [&](bool on, const char* name) {
            if (on)
                names += std::string(names.empty() ? "" : " ") + name;
        };
        auto group = [&](int ChannelRow::*id, const char* name) {
            int count = 0;
            for (const ChannelRow& row : kChannelRows)
                count += form().GetDlgItem(row.*id)->isEnabled() ? 1 : 0;
            add(count == 6, name);
            if (count != 0 && count != 6)
                add(true, (std::string(name) + "?").c_str());
        };
        add(form().m_btnHome->isEnabled(), "Home");
        add(form().m_btnRewind->isEnabled(), "Rewind");
        add(form().m_btnFastForward->isEnabled(), "FF");
        add(form().m_btnStop->isEnabled(), "Stop");
        add(form().m_btnPlay->isEnabled(), "Play");
        group(&ChannelRow::channelButton, "Channels");
        group(&ChannelRow::clearButton, "Clears");
        group(&ChannelRow::muteButton, "Mutes");
        group(&ChannelRow::soloButton, "Solos");
        add(form().GetDlgItem(IDC_SOURCE_MODE)->isEnabled(), "Source");
        add(form().GetDlgItem(IDC_DESTINATION_MODE)->isEnabled(), "Destination");
        add(form().m_btnEncode->isEnabled(), "Encode");
        add(form().m_btnStopEncode->isEnabled(), "EncodeStop");
        add(frame().MenuEnabled(0) && frame().MenuEnabled(1) && frame().MenuEnabled(2), "Menus");
        return names;
    }

    bool Timer(int id) { return form().TimerActive(id); }

    // Completes buffers on the device until it has played everything.
    void PlayToTheEnd(const std::string& device)
    {
        for (int round = 0; round < 1000 && !theWavePlayer->AllFinished(); ++round) {
            waveOut->Complete(device, 1);
            waveOut->WaitForCallbacks();
        }
        while (waveOut->Complete(device, 1) > 0)
            waveOut->WaitForCallbacks();
    }

    // Starts an encode of the loaded sources from the Encode button, long
    // enough to run while a test looks at the transport; the returned
    // function stops it and waits until its run has ended.
    std::function<void()> RunEncode()
    {
        WriteOption(profile(), Option::WaveFile[kDestinationSlot], dir.file("encoded.dts"));
        Click(IDC_ENCODE);
        EXPECT_TRUE(form().EncodeRunning()) << (boxes.boxes.empty() ? "" : boxes.Texts()[0]);
        return [this] {
            Click(IDC_STOP_ENCODE);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while ((form().EncodeRunning() || Timer(TIMER_ENCODE)) && std::chrono::steady_clock::now() < deadline)
                QTest::qWait(10);
            EXPECT_FALSE(form().EncodeRunning());
        };
    }

    const std::string kIdle =
        "Home Rewind FF Play Channels Clears Mutes Solos Source Destination Encode EncodeStop Menus";
    const std::string kPlaying = "Stop Play Mutes Solos";
    const std::string kSeeking = "Stop Channels Clears Mutes Solos Source Destination Encode EncodeStop Menus";
};

TEST_F(TransportTest, EachTransportStepSetsItsControls)
{
    StartWithDevices();
    LoadSources(kRate * 5 / 2);  // 2.5 s

    struct Step {
        const char* what;
        std::function<void()> act;
        std::string enabled;
        int32_t playing;
        std::vector<int> timers;  // the transport timers running afterwards
    };
    const Step steps[] = {
        {"Play", [&] { Click(IDC_PLAY); }, kPlaying, 1, {TIMER_PLAY}},
        {"Play again", [&] { Click(IDC_PLAY); }, kPlaying, 1, {TIMER_PLAY}},
        {"Stop", [&] { Click(IDC_STOP); }, kIdle, 0, {}},
        {"Rewind", [&] { Click(IDC_REWIND); }, kSeeking, 0, {TIMER_REWIND}},
        {"Stop a rewind", [&] { Click(IDC_STOP); }, kIdle, 0, {}},
        {"Fast Forward", [&] { Click(IDC_FAST_FORWARD); }, kSeeking, 0, {TIMER_FFWD}},
        {"Fast Forward ends", [&] { for (int i = 0; i < 4; ++i) form().OnTimer(TIMER_FFWD); }, kIdle, 0, {}},
        {"Home and Play", [&] { Click(IDC_HOME); Click(IDC_PLAY); }, kPlaying, 1, {TIMER_PLAY}},
        {"End of the material", [&] { PlayToTheEnd("Card A"); form().OnTimer(TIMER_PLAY); }, kIdle, 0, {}},
    };
    for (const Step& step : steps) {
        const size_t opensBefore = waveOut->Opens().size();
        const size_t logBefore = waveOut->Log().size();
        step.act();
        EXPECT_EQ(Enabled(), step.enabled) << step.what;
        EXPECT_EQ(form().m_playing, step.playing) << step.what;
        for (int id : {TIMER_PLAY, TIMER_REWIND, TIMER_FFWD})
            EXPECT_EQ(Timer(id), std::count(step.timers.begin(), step.timers.end(), id) == 1) << step.what << " " << id;
        if (std::string(step.what) == "Play again") {
            EXPECT_EQ(waveOut->Opens().size(), opensBefore);
            EXPECT_EQ(waveOut->Log().size(), logBefore) << "a second Play reached the player";
        }
    }
    // The play ended at the position the sound reached: 4 buffers of 4096
    // frames and the ones the refill mixed up to the end of 120000 frames.
    EXPECT_EQ(form().m_playPos, 30u * CWavePlayer::kBufferFrames / kRate);
    EXPECT_EQ(form().m_editPlayTime->text().toStdString(), PlayTimeText(form().m_playPos));
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts()[0];
}

// The play and the rewind run on their own timers: one second of position
// per tick of the play, one per 125 ms tick of Rewind and Fast Forward.
TEST_F(TransportTest, RewindAndFastForwardMoveASecondPerTickAndStopAtTheirEnds)
{
    StartWithDevices();
    LoadSources(kRate * 5 / 2);

    Click(IDC_FAST_FORWARD);
    Texts shown;
    for (int tick = 0; tick < 5 && Timer(TIMER_FFWD); ++tick) {
        form().OnTimer(TIMER_FFWD);
        shown.push_back(form().m_editPlayTime->text().toStdString());
    }
    // 2.5 s rounds up to a limit of 3 s; the tick that finds it stops.
    EXPECT_EQ(shown, (Texts{"00:00:01", "00:00:02", "00:00:03", "00:00:03"}));
    EXPECT_EQ(form().m_ffLimit, 3u);
    EXPECT_EQ(Enabled(), kIdle);

    // From 3 s the real timer rewinds to 0 in 3 ticks and stops on the 4th.
    Click(IDC_REWIND);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Timer(TIMER_REWIND) && std::chrono::steady_clock::now() < deadline)
        QTest::qWait(20);
    EXPECT_FALSE(Timer(TIMER_REWIND));
    EXPECT_EQ(form().m_playPos, 0u);
    EXPECT_EQ(form().m_editPlayTime->text(), "00:00:00");
    EXPECT_EQ(Enabled(), kIdle);

    // Without a source, Fast Forward stops at its first tick.
    for (const ChannelRow& row : kChannelRows)
        form().m_pWave[row.slot]->Close();
    Click(IDC_FAST_FORWARD);
    form().OnTimer(TIMER_FFWD);
    EXPECT_FALSE(Timer(TIMER_FFWD));
    EXPECT_EQ(form().m_playPos, 0u);
}

TEST_F(TransportTest, PlayStartsFromThePositionAndStopKeepsIt)
{
    StartWithDevices();
    LoadSources(kRate * 90);
    form().m_playPos = 67;
    Click(IDC_PLAY);
    ASSERT_EQ(form().m_playing, 1);
    // The first device's first buffer starts at 67 s.
    ASSERT_TRUE(waveOut->WaitForQueued("Card A", 4));
    waveOut->Complete("Card A", 1);
    waveOut->WaitForCallbacks();
    form().OnTimer(TIMER_PLAY);
    EXPECT_EQ(theWavePlayer->ElapsedSamples(), 67u * kRate + CWavePlayer::kBufferFrames);
    EXPECT_EQ(form().m_editPlayTime->text(), "00:01:07");
    Click(IDC_STOP);
    EXPECT_EQ(form().m_playPos, 67u);
    EXPECT_EQ(form().m_editPlayTime->text(), "00:01:07");
    // Home returns to 0 and shows it.
    Click(IDC_HOME);
    EXPECT_EQ(form().m_playPos, 0u);
    EXPECT_EQ(form().m_editPlayTime->text(), "00:00:00");
}

TEST(PlayTimeTextTest, HoursMinutesSecondsWithTheHoursWrappingAtSixty)
{
    const struct {
        uint32_t seconds;
        const char* text;
    } kCases[] = {{0, "00:00:00"}, {67, "00:01:07"}, {3723, "01:02:03"}, {360000, "40:00:00"}, {UINT32_MAX, "06:28:15"}};
    for (const auto& c : kCases)
        EXPECT_EQ(PlayTimeText(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(FastForwardLimit(120000, 48000), 3u);
    EXPECT_EQ(FastForwardLimit(96000, 48000), 2u);
    EXPECT_EQ(FastForwardLimit(UINT32_MAX, 48000), 89479u);
    EXPECT_EQ(FastForwardLimit(0, 44100), 0u);
}

TEST_F(TransportTest, SpaceTogglesPlayAndDoesNothingDuringAnEncode)
{
    StartWithDevices();
    LoadSources(kRate * 30);
    frame().activateWindow();
    // The key reaches the form through the frame's accelerator, whatever
    // control has the focus.
    auto space = [&] {
        form().m_editPlayTime->setFocus();
        QTest::keyClick(form().m_editPlayTime, Qt::Key_Space);
        QApplication::processEvents();
    };

    space();
    EXPECT_EQ(form().m_playing, 1);
    space();
    EXPECT_EQ(form().m_playing, 0);
    EXPECT_EQ(Enabled(), kIdle);

    // During a rewind Space starts a play and the rewind goes on; a second
    // Space stops both.
    form().m_playPos = 5;
    Click(IDC_REWIND);
    space();
    EXPECT_EQ(form().m_playing, 1);
    EXPECT_TRUE(Timer(TIMER_REWIND));
    EXPECT_TRUE(Timer(TIMER_PLAY));
    space();
    EXPECT_EQ(form().m_playing, 0);
    EXPECT_FALSE(Timer(TIMER_REWIND));
    EXPECT_FALSE(Timer(TIMER_PLAY));

    // During an encode neither the key nor the command plays, and a rewind
    // that ends then enables nothing.
    form().m_playPos = 1;
    Click(IDC_REWIND);
    const std::function<void()> endEncode = RunEncode();
    const size_t opens = waveOut->Opens().size();
    const std::string before = Enabled();
    space();
    frame().OnCommand(ID_PLAY_TOGGLE);
    form().OnPlay();
    EXPECT_EQ(form().m_playing, 0);
    EXPECT_EQ(waveOut->Opens().size(), opens);
    form().OnTimer(TIMER_REWIND);
    form().OnTimer(TIMER_REWIND);
    EXPECT_FALSE(Timer(TIMER_REWIND));
    EXPECT_EQ(Enabled(), before);
    EXPECT_TRUE(form().EncodeRunning()) << "the encode ended before the test was done";
    endEncode();
    // Once the encode has ended, Space plays again.
    space();
    EXPECT_EQ(form().m_playing, 1);
}

// The worker can end a moment before the tick that ends the run in the
// form. A preview that Space starts in between, or a rewind that runs on,
// keeps what it disabled when the tick comes, and Encode does nothing while
// the preview plays: two threads would read the same sources.
TEST_F(TransportTest, TheEndOfARunLeavesAPreviewOrARewindItsControls)
{
    StartWithDevices();
    LoadSources(kRate / 10);
    WriteOption(profile(), Option::WaveFile[kDestinationSlot], dir.file("encoded.dts"));
    // Starts an encode and waits for its worker without dispatching the
    // tick.
    auto encodeUntilTheWorkerEnds = [&] {
        std::filesystem::remove(dir.file("encoded.dts"));
        form().OnResetStart();  // a run leaves its last position there
        Click(IDC_ENCODE);
        ASSERT_TRUE(Timer(TIMER_ENCODE)) << (boxes.boxes.empty() ? "" : boxes.Texts()[0]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (form().EncodeRunning() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_FALSE(form().EncodeRunning());
        ASSERT_TRUE(Timer(TIMER_ENCODE)) << "the tick ran";
    };

    encodeUntilTheWorkerEnds();
    frame().OnCommand(ID_PLAY_TOGGLE);
    ASSERT_EQ(form().m_playing, 1);
    form().OnEncodeTimer();
    EXPECT_FALSE(Timer(TIMER_ENCODE));
    EXPECT_EQ(Enabled(), kPlaying);
    const size_t opens = waveOut->Opens().size();
    form().OnStartEncode();
    EXPECT_FALSE(form().EncodeRunning());
    EXPECT_FALSE(Timer(TIMER_ENCODE));
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts()[0];
    EXPECT_EQ(waveOut->Opens().size(), opens);
    Click(IDC_STOP);
    EXPECT_EQ(Enabled(), kIdle);

    form().m_playPos = 30;
    Click(IDC_REWIND);
    encodeUntilTheWorkerEnds();
    form().OnEncodeTimer();
    EXPECT_TRUE(Timer(TIMER_REWIND));
    EXPECT_EQ(Enabled(), kSeeking) << "Fast Forward during a rewind";
}

TEST_F(TransportTest, PlayChecksInOrderAndARefusalChangesNothing)
{
    struct Case {
        const char* what;
        bool preview;
        bool sourceDevice;
        bool previewDevice;
        std::function<void()> setUp;
        std::function<Texts()> boxes;  // shown by Play, in order
    };
    auto destination = [this](const std::string& path) {
        WriteOption(profile(), Option::WaveFile[kDestinationSlot], path);
    };
    const Case kCases[] = {
        {"a .dts destination", true, true, true, [&] { destination("/out/film.dts"); },
         [] { return Texts{"Destination file is not a Wave file.  Cannot play back."}; }},
        {"no destination", true, true, true, [] {},
         [] { return Texts{"Destination file is not a Wave file.  Cannot play back."}; }},
        {"a missing .WAV destination", true, true, true, [&] { destination(dir.file("gone.WAV")); },
         [&] { return Texts{"Destination file " + dir.file("gone.WAV") + " does not exist."}; }},
        {"a mono destination", true, true, true, [&] { destination(MonoWav("mono.wav")); },
         [&] {
             return Texts{"Invalid number of channels in existing output file.",
                          "Cannot initialize destination file " + dir.file("mono.wav") + "."};
         }},
        {"a destination at 44.1 kHz", true, true, true, [&] { destination(StereoWav("cd.wav", 4800, 44100)); },
         [] {
             return Texts{"Destination file sample rate differs from encoding sample rate.  Cannot playback "
                          "destination file."};
         }},
        {"no Preview device", true, true, false, [&] { destination(StereoWav("ok.wav", 4800)); },
         [] {
             return Texts{"Please select a preview output device for Destination file playback in the Device "
                          "Options dialog."};
         }},
        {"a source at 44.1 kHz", false, true, true,
         [&] { form().SetChannelFile(SlotCenter, MonoWav("c.wav", 4800, 44100), false, true); },
         [] {
             return Texts{"Source file sample rates differ from encoding sample rate.  Cannot playback source files."};
         }},
        {"no source device", false, false, true, [] {},
         [] {
             return Texts{"Please select a playback output device for Source file playback in the Device Options "
                          "dialog."};
         }},
    };
    for (const Case& c : kCases) {
        StartWithDevices(c.sourceDevice, c.previewDevice);
        if (c.preview)
            Click(IDC_DESTINATION_MODE);
        c.setUp();
        boxes.boxes.clear();
        const std::string before = Enabled();
        Click(IDC_PLAY);
        EXPECT_EQ(boxes.Texts(), c.boxes()) << c.what;
        EXPECT_EQ(form().m_playing, 0) << c.what;
        EXPECT_EQ(Enabled(), before) << c.what;
        EXPECT_FALSE(Timer(TIMER_PLAY)) << c.what;
        TearDown();
    }

    // Passing every check: a destination named in capitals plays; sources
    // play even when none is loaded, and stop at the first tick.
    StartWithDevices();
    boxes.boxes.clear();
    Click(IDC_DESTINATION_MODE);
    WriteOption(profile(), Option::WaveFile[kDestinationSlot], StereoWav("FILM.WAV", 4800));
    Click(IDC_PLAY);
    EXPECT_EQ(form().m_playing, 1);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts()[0];
    Click(IDC_STOP);
    Click(IDC_SOURCE_MODE);
    Click(IDC_PLAY);
    EXPECT_EQ(form().m_playing, 1);
    form().OnTimer(TIMER_PLAY);
    EXPECT_EQ(form().m_playing, 0);
    EXPECT_EQ(Enabled(), kIdle);
}

// A player that cannot open its device, or that has no callback thread, has
// shown why; the form returns to idle without a message of its own.
struct PlayFailureCase {
    const char* name;
    WaveOutResult openResult;  // of "Card A"
    bool refuseThreads;        // while the application starts
    Texts boxes;
};

void PrintTo(const PlayFailureCase& c, std::ostream* os) { *os << c.name; }

class PlayFailure : public TransportTest, public ::testing::WithParamInterface<PlayFailureCase> {};

TEST_P(PlayFailure, APlayThePlayerCannotStartUndoesThePlayState)
{
    const PlayFailureCase& c = GetParam();
    deviceSpecs = {{"Card A", kWaveOutOk, c.openResult}};
    NewProfile();
    WriteOption(*pendingProfile, Option::Device[0], "Card A");
    {
        std::unique_ptr<RefusedThreads> refused = c.refuseThreads ? std::make_unique<RefusedThreads>() : nullptr;
        Start();
    }
    Click(IDC_PLAY);
    EXPECT_EQ(boxes.Texts(), c.boxes);
    EXPECT_EQ(form().m_playing, 0);
    EXPECT_EQ(Enabled(), kIdle);
    EXPECT_FALSE(Timer(TIMER_PLAY));
    EXPECT_EQ(waveOut->OpenDevice("Card A"), nullptr);
    EXPECT_TRUE(waveOut->Log().empty()) << waveOut->Log()[0];
}

INSTANTIATE_TEST_SUITE_P(
    TransportTest, PlayFailure,
    ::testing::Values(PlayFailureCase{"DeviceInUse", kWaveOutAllocated, false, {"Device Card A, 0 currently in use."}},
                      PlayFailureCase{"NoCallbackThread", kWaveOutOk, true,
                                      {"Preview playback cannot start: the playback thread could not be started."}}),
    [](const auto& info) { return info.param.name; });

TEST_F(TransportTest, SourceAndDestinationSwitchWhatThePlayerPlays)
{
    StartWithDevices();
    auto* source = static_cast<QRadioButton*>(form().GetDlgItem(IDC_SOURCE_MODE));
    auto* destination = static_cast<QRadioButton*>(form().GetDlgItem(IDC_DESTINATION_MODE));
    EXPECT_TRUE(source->isChecked());

    QTest::mouseClick(destination, Qt::LeftButton);
    EXPECT_EQ(theWavePlayer->IsPreview(), 1);
    EXPECT_EQ(form().m_pWave[SlotDestination]->enabled, 1);
    // The player was reconfigured at once: the Preview device is open.
    ASSERT_NE(waveOut->OpenDevice("Card P"), nullptr);
    EXPECT_EQ(waveOut->OpenDevice("Card A"), nullptr);
    // A click on the checked switch runs it again.
    const size_t opens = waveOut->Opens().size();
    QTest::mouseClick(destination, Qt::LeftButton);
    EXPECT_EQ(waveOut->Opens().size(), opens + 1);

    // A new document shows the player's mode.
    app->Documents().NewDocument();
    EXPECT_TRUE(destination->isChecked());

    QTest::mouseClick(source, Qt::LeftButton);
    EXPECT_EQ(theWavePlayer->IsPreview(), 0);
    EXPECT_EQ(form().m_pWave[SlotDestination]->enabled, 0);
    EXPECT_NE(waveOut->OpenDevice("Card A"), nullptr);
    EXPECT_EQ(waveOut->OpenDevice("Card P"), nullptr);
}

// A new or opened settings file replaces the sources: a preview that still
// reads them ends first, as Stop ends it.
TEST_F(TransportTest, ANewDocumentEndsThePreviewFirst)
{
    StartWithDevices();
    LoadSources(kRate * 30);
    Click(IDC_PLAY);
    ASSERT_EQ(form().m_playing, 1);
    ASSERT_TRUE(waveOut->WaitForQueued("Card A", 4));
    app->Documents().NewDocument();
    EXPECT_EQ(form().m_playing, 0);
    EXPECT_FALSE(Timer(TIMER_PLAY));
    // Every buffer was handed back and none is queued again.
    waveOut->WaitForCallbacks();
    EXPECT_EQ(waveOut->Queued("Card A"), 0u);
    EXPECT_TRUE(theWavePlayer->AllFinished());
    EXPECT_EQ(Enabled(), kIdle);
}

// Closing the window during a preview: the devices stop before the form's
// readers are released, so the callback thread refills from them no more.
TEST_F(TransportTest, ClosingTheWindowStopsThePreviewBeforeTheReadersGo)
{
    StartWithDevices();
    LoadSources(kRate * 30);
    Click(IDC_PLAY);
    ASSERT_TRUE(waveOut->WaitForQueued("Card A", 4));
    bool seen = false;
    size_t queuedWhenGone = 99;
    bool finishedWhenGone = false;
    // The form's members are gone when it reports its destruction; the
    // player and its devices still live.
    QObject::connect(&form(), &QObject::destroyed, [&] {
        seen = true;
        queuedWhenGone = waveOut->Queued("Card A");
        finishedWhenGone = theWavePlayer && theWavePlayer->AllFinished();
    });
    app.reset();
    EXPECT_TRUE(seen);
    EXPECT_EQ(queuedWhenGone, 0u);
    EXPECT_TRUE(finishedWhenGone);
}

}  // namespace
