// The main form's channel and destination files: loading sources into
// their slots (one by one, from the profile, or as a surround set from the
// Left Front file), clearing them, the destination and the sample rate.
#include "app/channel_layout.h"
#include "app/profile_keys.h"
#include "app/surround_set.h"
#include "app/ui/ormalin_dlg.h"
#include "platform/message_box.h"

#include <QComboBox>

namespace {

// The coding mode whose layout a surround set fills: 3/2 with LFE, item 6 of
// the hidden coding-mode list.
constexpr int kSurroundSetModeItem = 6;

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
    default: return Formatted("Invalid Wave File %s.", path);
    }
}

void SetLfeKeys(Profile& profile, int32_t value)
{
    WriteOption(profile, Option::LfeChannelOn, value);
    WriteOption(profile, Option::LfeFilter, value);
}

}  // namespace

void COrmalinDlg::OnLeftFront() {}
void COrmalinDlg::OnRightFront() {}
void COrmalinDlg::OnLeftRear() {}
void COrmalinDlg::OnRightRear() {}
void COrmalinDlg::OnCenter() {}
void COrmalinDlg::OnSubBass() {}
void COrmalinDlg::OnClear(ChannelSlot) {}
void COrmalinDlg::OnDestination() {}
void COrmalinDlg::OnSampleRateSelected() {}
int COrmalinDlg::PickFile(std::string&, bool) { return 0; }
void COrmalinDlg::SetSampleRate(int, bool, bool) {}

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
                                 file.GetPath(), static_cast<long>(file.SampleRate()), static_cast<long>(m_rateHz)));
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
    m_editDestination->SetWindowText(
        QString::fromStdString(profile.GetString(kOptionsSection, Option::WaveFile[kDestinationSlot].name, "")));
}

void COrmalinDlg::ClearAllChannels()
{
    Profile& profile = m_settings.profile();
    for (const ChannelRow& row : kChannelRows) {
        if (m_pWave[row.slot]->loaded) {
            m_pWave[row.slot]->Close();
            RemoveOption(profile, Option::WaveFile[row.slot]);
            if (row.slot == SlotLfe)
                SetLfeKeys(profile, 0);
        }
        NameField(row.slot)->SetWindowText("");
    }
}

int COrmalinDlg::LoadLeftFront(const std::string& path)
{
    std::string leftFront = path;
    if (leftFront.empty() && !PickFile(leftFront, true))
        return 0;
    Profile& profile = m_settings.profile();
    if (!SetChannelFile(SlotLeftFront, leftFront, false, true)) {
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
    if (m_pWave[SlotDestination]->enabled && m_pWave[SlotDestination]->loaded)
        return false;
    return StemNamesLeftFront(SplitFileName(FileNameOf(leftFrontPath)).stem) && SurroundSiblingsExist(leftFrontPath);
}

uint32_t COrmalinDlg::LongestSourceFrames(bool) const
{
    uint32_t longest = 0;
    for (const ChannelRow& row : kChannelRows)
        if (m_pWave[row.slot]->loaded && m_pWave[row.slot]->Frames() > longest)
            longest = m_pWave[row.slot]->Frames();
    return longest;
}

bool COrmalinDlg::AnySourceLoaded() const
{
    for (const ChannelRow& row : kChannelRows)
        if (m_pWave[row.slot]->enabled && m_pWave[row.slot]->loaded)
            return true;
    return false;
}

bool COrmalinDlg::CheckSampleRates(bool bDestination) const
{
    auto differs = [this](const CWaveFile& file) {
        return !file.GetPath().empty() && static_cast<int32_t>(file.SampleRate()) != m_rateHz;
    };
    if (bDestination)
        return !differs(*m_pWave[SlotDestination]);
    for (const ChannelRow& row : kChannelRows)
        if (differs(*m_pWave[row.slot]))
            return false;
    return true;
}
