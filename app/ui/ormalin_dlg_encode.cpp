// The main form's Encode box: encode start and stop, the progress tick and
// the start and end times.
#include "app/channel_layout.h"
#include "app/profile_keys.h"
#include "app/time_text.h"
#include "app/transport_state.h"
#include "app/ui/main_frame.h"
#include "app/ui/ormalin_dlg.h"
#include "engine/encoder.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "res/resource_ids.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QThread>

namespace {

constexpr int kEncodeTickMs = 200;

// The field's text as the mask reads it: one character per position, any
// character beyond ASCII standing as "?".
std::string FieldText(const CEdit& field)
{
    const QString text = field.text();
    std::string ascii;
    ascii.reserve(static_cast<size_t>(text.size()));
    for (QChar c : text)
        ascii.push_back(c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '?');
    return ascii;
}

// Waits until the job's worker has ended, dispatching the user-interface
// thread's messages meanwhile: a blocking wait would never end while the
// worker waits for a box it shows through this thread.
void DispatchUntilEnded(const EncodeJob& job)
{
    while (job.Running()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

}  // namespace

void COrmalinDlg::OnStartEncode()
{
    // A preview reads the sources on the player's thread: an encode must
    // not read them too.
    if (m_playing)
        return;
    // One worker at a time: the engine keeps its coding state engine-wide.
    if (m_pEncodeThread)
        DispatchUntilEnded(*m_pEncodeThread);
    if (!AnySourceLoaded()) {
        ShowMessageBox("At least one valid source file must be specified to encode.");
        return;
    }
    if (!CheckSampleRates(false)) {
        ShowMessageBox("Source file sample rates differ from encoding sample rate.  Cannot encode.");
        return;
    }
    const std::string destination = m_settings.profile().GetString(
        kOptionsSection, Option::WaveFile[kDestinationSlot].name, "");
    if (const std::optional<std::string> refusal = SourceOverwriteRefusal(destination)) {
        ShowMessageBox(*refusal);
        return;
    }
    if ((FileExists(destination) || DirectoryExists(destination)) &&
        ShowMessageBox("Destination file " + ReadableName(destination) + " exists. Overwrite?", kApplicationName,
                       MessageButtons::YesNo) != MessageAnswer::Yes)
        return;
    if (!SetChannelFile(SlotDestination, destination, true, false)) {
        ShowMessageBox("Cannot initialize destination file " + ReadableName(destination) + ".");
        return;
    }
    const uint32_t startMs = ParseTimeText(FieldText(*m_editStartTime));
    const uint32_t endMs = ParseTimeText(FieldText(*m_editEndTime));
    if (!(endMs > startMs)) {
        ShowMessageBox("Encode Stop Time must be > than Encode Start Time.");
        return;
    }
    if (!SetTimer(Res::TIMER_ENCODE, kEncodeTickMs))
        return;

    SetEncodeLockedControlsEnabled(false);
    m_endFrames = LongestSourceFrames(true);
    m_encodeEndMs = endMs;

    m_pEncodeThread.reset();
    auto job = std::make_unique<EncodeJob>();
    if (!job->Start(m_settings, startMs, endMs, m_pWave)) {
        KillTimer(Res::TIMER_ENCODE);
        SetEncodeLockedControlsEnabled(true);
        return;
    }
    m_encodeRateHz = job->Params().rateHz;
    m_pEncodeThread = std::move(job);
}

std::optional<std::string> COrmalinDlg::SourceOverwriteRefusal(const std::string& destination) const
{
    // The engine writes the stream and its report while it reads the
    // sources: either one over a source would destroy it mid-read. Every
    // loaded source counts, also one that the coding mode leaves out.
    const std::string report = ReportPathFor(destination);
    for (const ChannelRow& row : kChannelRows) {
        const CWaveFile& source = *m_pWave[row.slot];
        if (source.IsSameFile(destination))
            return "Destination file " + ReadableName(destination) + " is one of the source files.  Cannot encode.";
        if (source.IsSameFile(report))
            return "Report file " + ReadableName(report) +
                   " of the destination is one of the source files.  Cannot encode.";
    }
    return std::nullopt;
}

void COrmalinDlg::OnStopEncode()
{
    m_settings.stopRequested.store(1);
    // The worker reads the sources until its next frame begins (or until a
    // box it shows is closed): what could close, reopen or mute them stays
    // disabled until it has ended, which the tick sees.
    if (EncodeRunning())
        return;
    KillTimer(Res::TIMER_ENCODE);
    if (m_pEncodeThread)
        m_pEncodeThread->Join();
    SetEncodeLockedControlsEnabled(true);
    // Between the worker's end and this tick Space may have started a
    // preview (or a rewind or fast forward may still run): what it keeps
    // disabled stays so, or a second encode, a Clear or a seek could start
    // while the player mixes from the sources.
    if (m_playing)
        ApplyTransport(TransportEvent::PlayStarts);
    else if (TimerActive(Res::TIMER_REWIND) || TimerActive(Res::TIMER_FFWD))
        ApplyTransport(TransportEvent::SeekStarts);
}

void COrmalinDlg::OnEncodeTimer()
{
    const auto progress = static_cast<uint32_t>(m_settings.encodeProgress.load());
    // At the rate the worker encodes at, whatever the list shows now.
    m_encodePosMs = EncodePositionMs(progress, m_encodeRateHz, m_encodeEndMs);
    m_editStartTime->SetWindowText(QString::fromStdString(FormatTimeText(m_encodePosMs)));
    if (progress >= m_endFrames)
        OnStopEncode();
    if (!EncodeRunning())
        OnStopEncode();
}

void COrmalinDlg::SetEncodeLockedControlsEnabled(bool enabled)
{
    for (QWidget* transport : std::initializer_list<QWidget*>{m_btnPlay, m_btnRewind, m_btnFastForward, m_btnHome,
                                                              m_btnStop, m_btnEncode})
        transport->setEnabled(enabled);
    if (enabled) {
        EnableChannelsForMode();
    } else {
        for (const ChannelRow& row : kChannelRows) {
            ChannelButton(row.slot)->setEnabled(false);
            ClearButton(row.slot)->setEnabled(false);
        }
    }
    for (const ChannelRow& row : kChannelRows) {
        MuteButton(row.slot)->setEnabled(enabled);
        SoloButton(row.slot)->setEnabled(enabled);
    }
    if (CMainFrame* frame = ParentFrame())
        frame->EnableMenus(enabled);
}

bool COrmalinDlg::EncodeRunning() const { return m_pEncodeThread && m_pEncodeThread->Running(); }

void COrmalinDlg::EndEncodeWorker()
{
    if (!m_pEncodeThread)
        return;
    if (m_pEncodeThread->Running())
        m_settings.stopRequested.store(1);
    DispatchUntilEnded(*m_pEncodeThread);
    m_pEncodeThread->Join();
}

void COrmalinDlg::OnSetStartFromPlay() { m_editStartTime->SetWindowText(m_editPlayTime->text() + ".00"); }
void COrmalinDlg::OnSetEndFromPlay() { m_editEndTime->SetWindowText(m_editPlayTime->text() + ".00"); }
void COrmalinDlg::OnResetStart() { m_editStartTime->SetWindowText(kTimeTextReset); }

void COrmalinDlg::OnResetEnd()
{
    m_editEndTime->SetWindowText(QString::fromStdString(FormatTimeText(LongestSourceMs())));
}

// The fields show hundredths: the end of the longest source is rounded up to
// the next one, so that an end time reset or capped to it keeps every sample.
uint32_t COrmalinDlg::LongestSourceMs() const
{
    // During a run the material ends where the run's rate puts it: the tick
    // shows the progress at that rate, whatever the list shows now.
    const int32_t rateHz = TimerActive(Res::TIMER_ENCODE) && m_encodeRateHz > 0 ? m_encodeRateHz : m_rateHz;
    return RoundUpToHundredths(::LongestSourceMs(LongestSourceFrames(true), rateHz));
}

void COrmalinDlg::OnStartTimeUpdate() { TimeEditMask(*m_editStartTime, TimeField::Start, m_startEditGuard, m_startEditState); }
void COrmalinDlg::OnEndTimeUpdate() { TimeEditMask(*m_editEndTime, TimeField::End, m_endEditGuard, m_endEditState); }

void COrmalinDlg::TimeEditMask(CEdit& field, TimeField kind, int32_t& guard, TimeFieldState& state)
{
    if (guard) {
        // The notification of the text the mask itself set.
        guard = 0;
        field.setCursorPosition(state.savedCaret);
        return;
    }
    int selStart = field.cursorPosition();
    int selEnd = selStart;
    if (field.hasSelectedText()) {
        selStart = field.selectionStart();
        selEnd = field.selectionEnd();
    }
    const TimeMaskResult repaired = ApplyTimeMask(kind, FieldText(field), selStart, selEnd, LongestSourceMs());
    const size_t kept = std::min(repaired.text.size(), state.buffer.size() - 1);
    std::copy_n(repaired.text.begin(), kept, state.buffer.begin());
    state.buffer[kept] = '\0';
    guard = 1;
    state.savedCaret = repaired.caret;
    field.setCursorPosition(repaired.caret);
    field.SetWindowText(QString::fromStdString(repaired.text));
}
