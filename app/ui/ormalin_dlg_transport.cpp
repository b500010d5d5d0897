// The main form's preview control: the transport buttons, the Space key's
// play toggle, the Source and Destination switches, Mute and Solo, and the
// form's timers.
//
// The play position is held in whole seconds: Play starts from it, the play
// timer moves it with the sound, Rewind and Fast Forward move it without
// sound, one second per tick.
#include "app/channel_layout.h"
#include "app/profile_keys.h"
#include "app/transport_state.h"
#include "app/ui/main_frame.h"
#include "app/ui/ormalin_dlg.h"
#include "audio/wave_player.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "res/resource_ids.h"

#include <QRadioButton>

using namespace Res;

namespace {

// A late tick causes no drift, because OnTimer recomputes the position from the player's sample
// count instead of counting ticks.
constexpr int kPlayTickMs = 1000;
// Each seek tick moves one second of sound, so seeking runs at eight times normal speed: 80
// seconds pass in 10.
constexpr int kSeekTickMs = 125;

}  // namespace

bool COrmalinDlg::EncodeInProgress() const { return EncodeRunning(); }

void COrmalinDlg::ShowPlayTime() { m_editPlayTime->SetWindowText(QString::fromStdString(PlayTimeText(m_playPos))); }

void COrmalinDlg::OnHome()
{
    m_playPos = 0;
    ShowPlayTime();
}

void COrmalinDlg::OnRewind()
{
    SetTimer(TIMER_REWIND, kSeekTickMs);
    ApplyTransport(TransportEvent::SeekStarts);
}

void COrmalinDlg::OnFastForward()
{
    // The limit is worked out once here, and OnTimer compares the position with it on each
    // fast-forward tick.
    m_ffLimit = FastForwardLimit(LongestSourceFrames(false), m_rateHz);
    SetTimer(TIMER_FFWD, kSeekTickMs);
    ApplyTransport(TransportEvent::SeekStarts);
}

bool COrmalinDlg::DestinationPlayable()
{
    const std::string path =
        m_settings.profile().GetString(kOptionsSection, Option::WaveFile[kDestinationSlot].name, "");
    if (!IsWaveFilePath(path)) {
        ShowMessageBox("Destination file is not a Wave file.  Cannot play back.");
        return false;
    }
    if (!FileExists(path)) {
        ShowMessageBox("Destination file " + ReadableName(path) + " does not exist.");
        return false;
    }
    if (!SetChannelFile(SlotDestination, path, true, true)) {
        ShowMessageBox("Cannot initialize destination file " + ReadableName(path) + ".");
        return false;
    }
    if (!CheckSampleRates(true)) {
        ShowMessageBox("Destination file sample rate differs from encoding sample rate.  Cannot playback "
                       "destination file.");
        return false;
    }
    if (!theWavePlayer->HasPreviewDevice()) {
        ShowMessageBox("Please select a preview output device for Destination file playback in the Device "
                       "Options dialog.");
        return false;
    }
    return true;
}

bool COrmalinDlg::SourcesPlayable()
{
    if (!CheckSampleRates(false)) {
        ShowMessageBox("Source file sample rates differ from encoding sample rate.  Cannot playback source files.");
        return false;
    }
    if (!theWavePlayer->HasSourceDevice()) {
        ShowMessageBox("Please select a playback output device for Source file playback in the Device Options "
                       "dialog.");
        return false;
    }
    return true;
}

void COrmalinDlg::OnPlay()
{
    // The readers belong to the encode worker while it runs.
    if (m_playing || EncodeInProgress() || !theWavePlayer)
        return;
    // The player's preview flag, set by OnSourceMode and OnDestinationMode, decides which set of
    // checks applies.
    if (!(theWavePlayer->IsPreview() ? DestinationPlayable() : SourcesPlayable()))
        return;

    // Set before the player starts, so that a second OnPlay during the start returns at the guard
    // above. The failure branch has to clear it again, or later plays would be refused.
    m_playing = 1;
    ApplyTransport(TransportEvent::PlayStarts);
    m_endFrames = LongestSourceFrames(false);
    if (theWavePlayer->Play(m_pWave, m_playPos)) {
        // The timer starts only after the player does, so the failure branch has no timer to stop.
        SetTimer(TIMER_PLAY, kPlayTickMs);
    } else {
        // The player has shown why.
        m_playing = 0;
        ApplyTransport(TransportEvent::PlayFails);
    }
    RepaintModeSwitches();
}

void COrmalinDlg::OnStopPlay()
{
    // A rewind or fast forward that ends during an encode leaves the
    // controls and menus as the encode set them; its end enables them.
    const bool encoding = EncodeInProgress();
    if (!encoding)
        if (CMainFrame* frame = ParentFrame())
            frame->EnableMenus(true);
    // Runs even during an encode, so a seek that reaches its end still loses its timer; only the
    // changes to the controls are skipped.
    StopPlayer();
    if (encoding)
        return;
    ApplyTransport(TransportEvent::Stopped);
    RepaintModeSwitches();
}

// Kills all three timers, so callers need not know whether a play or a seek was running. The
// position is left alone, and the next Play continues from it.
void COrmalinDlg::StopPlayer()
{
    m_playing = 0;
    KillTimer(TIMER_PLAY);
    KillTimer(TIMER_REWIND);
    KillTimer(TIMER_FFWD);
    if (theWavePlayer)
        theWavePlayer->Stop();
}

// A seek runs without m_playing being set, so its timers are tested as well. When nothing is
// running, OnStopPlay is not called and the controls keep their state.
void COrmalinDlg::ClosePreview()
{
    if (m_playing || TimerActive(TIMER_REWIND) || TimerActive(TIMER_FFWD))
        OnStopPlay();
}

void COrmalinDlg::OnPlayStopToggle()
{
    // Space does nothing while an encode runs, whatever has the focus.
    if (EncodeInProgress())
        return;
    if (m_playing)
        OnStopPlay();
    else
        OnPlay();
}

void COrmalinDlg::OnTimer(int id)
{
    // The encode tick belongs to the Encode box and leaves the play time.
    if (id == TIMER_ENCODE) {
        OnEncodeTimer();
        return;
    }
    switch (id) {
    case TIMER_PLAY: {
        const uint32_t samples = theWavePlayer ? theWavePlayer->ElapsedSamples() : 0;
        // Whole seconds, rounded down: 120000 samples at 48000 Hz give 2. A rate of zero gives
        // position 0 instead of a division by zero.
        m_playPos = m_rateHz > 0 ? samples / static_cast<uint32_t>(m_rateHz) : 0;
        // The devices may have mixed their last buffers up to four buffers
        // before the sound ends.
        if (samples >= m_endFrames || !theWavePlayer || theWavePlayer->AllFinished())
            OnStopPlay();
        break;
    }
    case TIMER_REWIND:
        // Testing before moving keeps the position from going below zero. From 3, three ticks show
        // 2, 1 and 0, and the fourth stops the rewind.
        if (m_playPos == 0)
            OnStopPlay();
        else
            --m_playPos;
        break;
    case TIMER_FFWD:
        // The comparison also covers a position already past the limit, where the first tick stops
        // without moving.
        if (m_playPos >= m_ffLimit)
            OnStopPlay();
        else
            ++m_playPos;
        break;
    default: break;
    }
    // Reached after a stopping tick too, so the display ends on the final position.
    ShowPlayTime();
}

// EnablingFor decides what an event means for the controls, and this method only carries it out.
// Each field is optional: an empty one leaves its controls as they are, which differs from one
// holding false, which disables them.
void COrmalinDlg::ApplyTransport(TransportEvent event)
{
    const TransportEnabling enabling = EnablingFor(event);
    if (enabling.seekButtons)
        for (CBitmapButton* button : {m_btnHome, m_btnRewind, m_btnFastForward})
            button->setEnabled(*enabling.seekButtons);
    if (enabling.stop)
        m_btnStop->setEnabled(*enabling.stop);
    if (enabling.play)
        m_btnPlay->setEnabled(*enabling.play);
    if (enabling.channels) {
        // Which channel buttons may be enabled depends on the mode, so enabling goes through
        // EnableChannelsForMode, while disabling simply covers every row.
        if (*enabling.channels) {
            EnableChannelsForMode();
        } else {
            for (const ChannelRow& row : kChannelRows) {
                ChannelButton(row.slot)->setEnabled(false);
                ClearButton(row.slot)->setEnabled(false);
            }
        }
    }
    if (enabling.modeSwitches)
        for (int id : {IDC_SOURCE_MODE, IDC_DESTINATION_MODE})
            GetDlgItem(id)->setEnabled(*enabling.modeSwitches);
    if (enabling.encodeButtons) {
        m_btnEncode->setEnabled(*enabling.encodeButtons);
        m_btnStopEncode->setEnabled(*enabling.encodeButtons);
    }
    if (enabling.menus)
        if (CMainFrame* frame = ParentFrame())
            frame->EnableMenus(*enabling.menus);
}

// Qt's repaint draws at once, where update would wait for the event loop.
void COrmalinDlg::RepaintModeSwitches()
{
    for (int id : {IDC_SOURCE_MODE, IDC_DESTINATION_MODE})
        GetDlgItem(id)->repaint();
}

// The destination reader's enabled flag and the player's preview flag must change together, here
// and in OnDestinationMode, since OnPlay picks its checks by the preview flag.
void COrmalinDlg::OnSourceMode()
{
    m_pWave[SlotDestination]->enabled = 0;
    if (theWavePlayer)
        theWavePlayer->SetPreview(0);
}

void COrmalinDlg::OnDestinationMode()
{
    m_pWave[SlotDestination]->enabled = 1;
    if (theWavePlayer)
        theWavePlayer->SetPreview(1);
}

// Indexed by slot, not by row order, so that it lines up with SoloStates when both are passed on.
SourceReaders COrmalinDlg::Sources() const
{
    SourceReaders readers{};
    for (const ChannelRow& row : kChannelRows)
        readers[row.slot] = m_pWave[row.slot];
    return readers;
}

SoloChecks COrmalinDlg::SoloStates() const
{
    SoloChecks solo{};
    for (const ChannelRow& row : kChannelRows)
        solo[row.slot] = SoloButton(row.slot)->isChecked();
    return solo;
}

void COrmalinDlg::OnMute(ChannelSlot slot)
{
    // MuteClicked gets both button states and updates the reader; the refresh then sets the
    // buttons from the reader, so the reader's state decides what is shown.
    MuteClicked(*m_pWave[slot], MuteButton(slot)->isChecked(), SoloButton(slot)->isChecked());
    RefreshMuteSoloImages();
}

void COrmalinDlg::OnSolo(ChannelSlot slot)
{
    // The solo rules get every channel's reader and check, as one solo can affect the other
    // channels. All rows are therefore redrawn.
    SoloClicked(Sources(), SoloStates(), slot);
    RefreshMuteSoloImages();
}

// The leading :: is needed: without it the name finds this member, which takes no argument.
bool COrmalinDlg::AnySoloChecked() const { return ::AnySoloChecked(SoloStates()); }

void COrmalinDlg::UpdateSoloState() { ::UpdateSoloState(Sources(), SoloStates()); }

void COrmalinDlg::RefreshMuteSoloImages()
{
    for (const ChannelRow& row : kChannelRows) {
        const ChannelLook look = LookOf(*m_pWave[row.slot], SoloButton(row.slot)->isChecked());
        CImageButton* mute = MuteButton(row.slot);
        mute->setChecked(look.muteChecked);
        switch (look.muteImage) {
        case MuteImage::Audible: mute->SetBitmap(m_bmpAudible); break;
        case MuteImage::Silent: mute->SetBitmap(m_bmpSilent); break;
        case MuteImage::SoloAudible: mute->SetBitmap(m_bmpSoloAudible); break;
        }
        SoloButton(row.slot)->SetBitmap(look.soloDown ? m_bmpSoloDown : m_bmpSoloUp);
    }
}
