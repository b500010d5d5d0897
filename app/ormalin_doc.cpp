#include "app/ormalin_doc.h"

#include "app/ormalin_encoder.h"
#include "app/profile_keys.h"
#include "platform/message_box.h"

#include <algorithm>
#include <array>

namespace {

// The nine paths in the order of the settings file.
const std::array<StringOption, 9> kFilePaths = {
    Option::WaveFile[0], Option::WaveFile[1], Option::WaveFile[2],
    Option::WaveFile[3], Option::WaveFile[4], Option::WaveFile[5],
    Option::WaveFileLocation, Option::Ac3FileLocation, Option::WaveFile[kDestinationSlot],
};

// What a load deletes before the views hear of it, in this order.
const std::array<StringOption, 9> kPathsClearedByLoad = {
    Option::WaveFileLocation, Option::Ac3FileLocation, Option::WaveFile[kDestinationSlot],
    Option::WaveFile[0], Option::WaveFile[1], Option::WaveFile[2],
    Option::WaveFile[3], Option::WaveFile[4], Option::WaveFile[5],
};

// What File New forgets; the folders of the last choices stay.
const std::array<StringOption, 7> kPathsClearedByNew = {
    Option::WaveFile[kDestinationSlot], Option::WaveFile[0], Option::WaveFile[1],
    Option::WaveFile[2], Option::WaveFile[3], Option::WaveFile[4], Option::WaveFile[5],
};

}  // namespace

COrmalinDoc::COrmalinDoc(Profile& profile, std::string defaultFolder)
    : profile_(profile), defaultFolder_(std::move(defaultFolder))
{
}

bool COrmalinDoc::OnNewDocument()
{
    COrmalinEncoder* settings = COrmalinEncoder::GetSettings();
    if (!settings)
        return false;
    if (!firstCallDone) {
        // Start-up: the form then reloads the previous run's paths itself.
        settings->ReadFromProfile();
        firstCallDone = 1;
        return true;
    }
    settings->ResetDefaults();
    for (const StringOption& path : kPathsClearedByNew)
        RemoveOption(profile_, path);
    UpdateAllViews(kHintSettingsReplaced);
    return true;
}

bool COrmalinDoc::Serialize(Archive& archive)
{
    return archive.IsStoring() ? Store(archive) : Load(archive);
}

bool COrmalinDoc::Store(Archive& archive)
{
    COrmalinEncoder* settings = COrmalinEncoder::GetSettings();
    if (!settings)
        return false;
    archive.WriteString(kSettingsFileTag);
    archive.WriteString(kSettingsFileVersion);
    settings->Serialize(archive);
    auto stored = [&](const StringOption& option, const std::string& fallback) {
        archive.WriteString(profile_.GetString(kOptionsSection, option.name, fallback));
    };
    for (size_t slot = 0; slot < kDestinationSlot; ++slot)
        stored(Option::WaveFile[slot], "");
    stored(Option::WaveFileLocation, defaultFolder_);
    stored(Option::Ac3FileLocation, defaultFolder_);
    stored(Option::WaveFile[kDestinationSlot], defaultFolder_ + kDefaultDestinationName);
    return true;
}

bool COrmalinDoc::Load(Archive& archive)
{
    COrmalinEncoder* settings = COrmalinEncoder::GetSettings();
    if (!settings)
        return false;
    std::string tag = archive.ReadString();
    std::string version = archive.ReadString();
    if (tag != kSettingsFileTag || version != kSettingsFileVersion) {
        ShowMessageBox(kInvalidSettingsFileMessage, kApplicationName, MessageButtons::Ok,
                       MessageIcon::Warning);
        return false;
    }

    // The whole file is read before the profile changes, so a file cut short
    // leaves the current settings and paths as they were.
    COrmalinEncoder::SettingsFields fields = COrmalinEncoder::ReadFields(archive);
    std::array<std::string, kFilePaths.size()> paths;
    for (std::string& path : paths)
        path = archive.ReadString();

    settings->ApplyLoadedFields(fields);
    for (const StringOption& path : kPathsClearedByLoad)
        RemoveOption(profile_, path);
    UpdateAllViews(kHintSettingsReplaced);
    // An empty path is stored as an empty value, not removed.
    for (size_t i = 0; i < kFilePaths.size(); ++i)
        WriteOption(profile_, kFilePaths[i], paths[i]);
    return true;
}

void COrmalinDoc::AddView(DocumentView* view)
{
    if (view && std::find(views_.begin(), views_.end(), view) == views_.end())
        views_.push_back(view);
}

void COrmalinDoc::RemoveView(DocumentView* view)
{
    views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

void COrmalinDoc::UpdateAllViews(long hint)
{
    for (DocumentView* view : std::vector<DocumentView*>(views_))
        view->OnUpdate(hint);
}

void COrmalinDoc::SendInitialUpdate()
{
    for (DocumentView* view : std::vector<DocumentView*>(views_))
        view->OnInitialUpdate();
}
