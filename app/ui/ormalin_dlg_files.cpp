// The main form's channel and destination files: loading sources into
// their slots (one by one, from the profile, or as a surround set from the
// Left Front file), clearing them, the destination and the sample rate.
#include "app/channel_layout.h"
#include "app/file_picks.h"
#include "app/name_tables.h"
#include "app/profile_keys.h"
#include "app/surround_set.h"
#include "app/ui/ormalin_dlg.h"
#include "audio/wave_player.h"
#include "platform/message_box.h"
#include "platform/paths.h"

#include <QComboBox>

namespace {

// The coding mode whose layout a surround set fills: 3/2 with LFE, item 6 of
// the hidden coding-mode list.
constexpr int kSurroundSetModeItem = 6;

// Measures first and writes second: the null-buffer call returns the length, then the text is
// filled through size() + 1, the extra byte being the string's own terminator. The pattern must
// take the path as %s first and then at most two %ld; values it doesn't use are ignored. A
// formatting error gives an empty text.
std::string Formatted(const char* pattern, const std::string& path, long a = 0, long b = 0)
{
    const int size = std::snprintf(nullptr, 0, pattern, path.c_str(), a, b);
    std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, path.c_str(), a, b);
    return text;
}

// What a failed open of a file tells the user.
std::string OpenFailureMessage(WaveOpenResult result, const std::string& path)
{
    switch (result) {
    case WaveOpenResult::SourceNotMono: return "Only mono input files may be specified.";
    case WaveOpenResult::OutputNotStereo: return "Invalid number of channels in existing output file.";
    default: return Formatted("Invalid Wave File %s.", ReadableName(path));
    }
}

// A name typed into a picker that no file can have is refused at once, with
// the message of a file that does not open; nothing of it is remembered.
bool RefusedName(const std::string& path)
{
    if (!NameTooLong(path))
        return false;
    ShowMessageBox(OpenFailureMessage(WaveOpenResult::NotOpened, path));
    return true;
}

// The two LFE options move together: 1 once an LFE source is loaded, 0 when it is cleared or fails
// to load from its button.
void SetLfeKeys(Profile& profile, int32_t value)
{
    WriteOption(profile, Option::LfeChannelOn, value);
    WriteOption(profile, Option::LfeFilter, value);
}

}  // namespace

// The empty path makes LoadLeftFront ask the user. Left Front has its own loader because picking
// it can bring in the five siblings too.
void COrmalinDlg::OnLeftFront() { LoadLeftFront(""); }
void COrmalinDlg::OnRightFront() { LoadChannelFromButton(SlotRightFront); }
void COrmalinDlg::OnLeftRear() { LoadChannelFromButton(SlotLeftSurround); }
void COrmalinDlg::OnRightRear() { LoadChannelFromButton(SlotRightSurround); }
void COrmalinDlg::OnCenter() { LoadChannelFromButton(SlotCenter); }
void COrmalinDlg::OnSubBass() { LoadChannelFromButton(SlotLfe); }

void COrmalinDlg::LoadChannelFromButton(ChannelSlot slot)
{
    std::string path;
    if (!PickFile(path, true))
        return;
    Profile& profile = m_settings.profile();
    const bool loaded = SetChannelFile(slot, path, false, true) != 0;
    if (loaded) {
        NameField(slot)->SetWindowText(QString::fromStdString(FileNameOf(path)));
        WriteOption(profile, Option::WaveFile[slot], path);
    } else {
        // The failed open closed the slot's file: the field shows that the
        // channel is empty, so that nobody takes it for a loaded source.
        NameField(slot)->SetWindowText("");
        RemoveOption(profile, Option::WaveFile[slot]);
    }
    if (slot == SlotLfe)
        SetLfeKeys(profile, loaded ? 1 : 0);
}

// Closing the reader and dropping the profile entry depend on a loaded file, but the name field is
// emptied either way: after a failed load it still shows the earlier name while nothing is loaded.
void COrmalinDlg::OnClear(ChannelSlot slot)
{
    if (m_pWave[slot]->loaded) {
        Profile& profile = m_settings.profile();
        m_pWave[slot]->Close();
        RemoveOption(profile, Option::WaveFile[slot]);
        if (slot == SlotLfe)
            SetLfeKeys(profile, 0);
    }
    NameField(slot)->SetWindowText("");
}

// Stores the path without opening or creating the file. OnStartEncode later reads it back from the
// profile, asks about overwriting and opens it for output.
void COrmalinDlg::OnDestination()
{
    std::string path;
    if (!PickFile(path, false))
        return;
    m_editDestination->SetWindowText(QString::fromStdString(path));
    WriteOption(m_settings.profile(), Option::WaveFile[kDestinationSlot], path);
    OnHome();
}

// The list already shows the user's choice, so it is not set again, but loaded files that differ
// from the new rate bring up the warning.
void COrmalinDlg::OnSampleRateSelected() { SetSampleRate(m_comboSampleRate->currentIndex(), false, true); }

int COrmalinDlg::PickFile(std::string& path, bool bSource)
{
    if (!m_fileDialogs)
        return 0;
    Profile& profile = m_settings.profile();
    if (bSource) {
        const std::optional<FileDialogResult> choice = m_fileDialogs->AskOpenFile(SourceFileRequest(profile));
        if (!choice || choice->path.empty())
            return 0;
        if (RefusedName(choice->path))
            return 0;
        RememberSourcePick(profile, *choice);
        path = choice->path;
        return 1;
    }
    const std::optional<FileDialogResult> choice =
        m_fileDialogs->AskSaveFile(DestinationFileRequest(profile, m_editDestination->text().toStdString()));
    if (!choice || choice->path.empty())
        return 0;
    path = ChosenDestination(*choice);
    if (RefusedName(path))
        return 0;
    RememberDestinationPick(profile, path);
    return 1;
}

// The clamped index, not the rate in Hz, goes to the profile and the list. m_rateHz is set before
// the comparison below, so files are measured against the new rate.
void COrmalinDlg::SetSampleRate(int index, bool bSetCombo, bool bWarn)
{
    index = ClampedSampleRateIndex(index);
    m_rateHz = SampleRateNameToHz(SampleRateNames[static_cast<size_t>(index)]);
    if (theWavePlayer)
        theWavePlayer->sampleRate = static_cast<uint32_t>(m_rateHz);
    WriteOption(m_settings.profile(), Option::SamplingRate, index);
    if (bSetCombo)
        m_comboSampleRate->setCurrentIndex(index);
    if (!bWarn)
        return;
    // One message covers all mismatches: with 48000 Hz chosen, two enabled 44100 Hz files give a
    // single warning. Files in disabled channels are passed over.
    for (const ChannelRow& row : kChannelRows) {
        const CWaveFile& file = *m_pWave[row.slot];
        if (file.loaded && file.enabled && static_cast<int32_t>(file.SampleRate()) != m_rateHz) {
            ShowMessageBox("Warning: Sample rate of wave file(s) does not match chosen sample rate");
            return;
        }
    }
}

// The slot indexes m_pWave unchecked, so it must be a valid ChannelSlot value. Failure has already
// been shown to the user on return; updating the name field and the profile is left to the caller.
int COrmalinDlg::SetChannelFile(int slot, const std::string& path, bool bOutput, bool bRead)
{
    const WaveOpenResult result = m_pWave[static_cast<size_t>(slot)]->Open(path, bOutput, bRead);
    if (result != WaveOpenResult::Opened) {
        ShowMessageBox(OpenFailureMessage(result, path));
        return 0;
    }
    if (!bOutput)
        CheckRateAndLength(*m_pWave[static_cast<size_t>(slot)]);
    return 1;
}

void COrmalinDlg::CheckRateAndLength(CWaveFile& file)
{
    if (static_cast<int32_t>(file.SampleRate()) != m_rateHz)
        ShowMessageBox(Formatted("Warning: Sample rate of wave file %s is %ld and does not match chosen sample "
                                 "rate of %ld",
                                 ReadableName(file.GetPath()), static_cast<long>(file.SampleRate()),
                                 static_cast<long>(m_rateHz)));
    if (file.Frames() != LongestSourceFrames(true))
        ShowMessageBox("Warning: Wave files have different data lengths");
    OnResetEnd();
}

void COrmalinDlg::LoadChannelFilesFromProfile()
{
    Profile& profile = m_settings.profile();
    for (const ChannelRow& row : kChannelRows) {
        const std::string path = profile.GetString(kOptionsSection, Option::WaveFile[row.slot].name, "");
        if (path.empty())
            continue;
        if (SetChannelFile(row.slot, path, false, true))
            NameField(row.slot)->SetWindowText(QString::fromStdString(FileNameOf(path)));
        else
            RemoveOption(profile, Option::WaveFile[row.slot]);
    }
    m_editDestination->SetWindowText(QString::fromStdString(StoredDestination("")));
}

std::string COrmalinDlg::StoredDestination(const std::string& fallback)
{
    Profile& profile = m_settings.profile();
    const std::string path = profile.GetString(kOptionsSection, Option::WaveFile[kDestinationSlot].name, fallback);
    if (!RefusedName(path))
        return path;
    RemoveOption(profile, Option::WaveFile[kDestinationSlot]);
    return std::string();
}

void COrmalinDlg::ClearAllChannels()
{
    for (const ChannelRow& row : kChannelRows)
        OnClear(row.slot);
}

int COrmalinDlg::LoadLeftFront(const std::string& path)
{
    std::string leftFront = path;
    if (leftFront.empty() && !PickFile(leftFront, true))
        return 0;
    Profile& profile = m_settings.profile();
    if (!SetChannelFile(SlotLeftFront, leftFront, false, true)) {
        m_editNameLeftFront->SetWindowText("");
        RemoveOption(profile, Option::WaveFile[SlotLeftFront]);
        return 0;
    }
    m_editNameLeftFront->SetWindowText(QString::fromStdString(FileNameOf(leftFront)));

    bool othersInUse = false;
    for (size_t slot = SlotRightFront; slot <= SlotDestination; ++slot)
        othersInUse = othersInUse || (m_pWave[slot]->enabled && m_pWave[slot]->loaded);
    const StemAndExtension name = SplitFileName(FileNameOf(leftFront));
    int result = 0;
    if (m_comboCodingMode->currentIndex() == kSurroundSetModeItem && !othersInUse && StemNamesLeftFront(name.stem))
        result = AutoLoadSurroundSet(leftFront, name.stem, name.extension);
    WriteOption(profile, Option::WaveFile[SlotLeftFront], leftFront);
    return result;
}

// Nothing is opened unless the siblings exist. After that the row loop opens the Left Front file a
// second time along with them, and a file that fails is passed over while the rest still load.
int COrmalinDlg::AutoLoadSurroundSet(const std::string& fullPath, const std::string&, const std::string&)
{
    // The siblings are looked for by their full names in the Left Front
    // file's folder; the process's current directory is left alone.
    if (!SurroundSiblingsExist(fullPath))
        return 0;
    Profile& profile = m_settings.profile();
    const std::array<std::string, 6> paths = SurroundSetPaths(fullPath);
    for (const ChannelRow& row : kChannelRows) {
        const std::string& path = paths[row.slot];
        if (!SetChannelFile(row.slot, path, false, true))
            continue;
        NameField(row.slot)->SetWindowText(QString::fromStdString(FileNameOf(path)));
        WriteOption(profile, Option::WaveFile[row.slot], path);
        if (row.slot == SlotLfe)
            SetLfeKeys(profile, 1);
    }
    return 1;
}

// Opens the file in a local reader, so the form's slots stay as they are. The reason is filled in
// for a failed open alone; the other refusals leave it unchanged.
bool COrmalinDlg::SurroundSetLoadable(const std::string& leftFrontPath, std::string* why)
{
    CWaveFile probe;
    if (const WaveOpenResult result = probe.Open(leftFrontPath, false, true); result != WaveOpenResult::Opened) {
        if (why)
            *why = OpenFailureMessage(result, leftFrontPath);
        return false;
    }
    probe.Close();
    if (m_comboCodingMode->currentIndex() != kSurroundSetModeItem)
        return false;
    // Loaded channel sources are not looked at here, though they stop LoadLeftFront from taking
    // the set. The answer therefore holds for a form whose other channels are cleared or disabled.
    if (m_pWave[SlotDestination]->enabled && m_pWave[SlotDestination]->loaded)
        return false;
    return StemNamesLeftFront(SplitFileName(FileNameOf(leftFrontPath)).stem) && SurroundSiblingsExist(leftFrontPath);
}

uint32_t COrmalinDlg::LongestSourceFrames(bool bSourcesOnly) const
{
    // Playing the destination, the play ends with the destination.
    if (!bSourcesOnly && theWavePlayer && theWavePlayer->IsPreview())
        return m_pWave[SlotDestination]->Frames();
    // Loaded files count even when their channel is disabled, and with none loaded the result is
    // 0.
    uint32_t longest = 0;
    for (const ChannelRow& row : kChannelRows)
        if (m_pWave[row.slot]->loaded && m_pWave[row.slot]->Frames() > longest)
            longest = m_pWave[row.slot]->Frames();
    return longest;
}

// Both flags must hold for the same slot: a file loaded in a channel that the coding mode switches
// off does not make an encode possible.
bool COrmalinDlg::AnySourceLoaded() const
{
    for (const ChannelRow& row : kChannelRows)
        if (m_pWave[row.slot]->enabled && m_pWave[row.slot]->loaded)
            return true;
    return false;
}

bool COrmalinDlg::CheckSampleRates(bool bDestination) const
{
    // Only what is loaded counts: a file that could not be opened keeps its
    // path in its reader but has no rate, and must not block every later
    // encode or play with a sample-rate message.
    auto differs = [this](const CWaveFile& file) {
        return file.loaded && static_cast<int32_t>(file.SampleRate()) != m_rateHz;
    };
    // Checks either the destination or the sources, not both. With nothing loaded the answer is
    // true, which is why OnStartEncode asks AnySourceLoaded first.
    if (bDestination)
        return !differs(*m_pWave[SlotDestination]);
    for (const ChannelRow& row : kChannelRows)
        if (differs(*m_pWave[row.slot]))
            return false;
    return true;
}
