// libFuzzer target: opening a settings file (".osf", a document that users
// exchange) on arbitrary bytes, as File Open does. A file that is refused
// leaves the profile as it was; a file that opens is saved again, and the
// saved file opens to the same settings and paths.
#include "app/document_manager.h"
#include "app/ormalin_doc.h"
#include "app/ormalin_encoder.h"
#include "app/profile_keys.h"
#include "tests/fakes/memory_profile.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/fakes/scripted_file_dialogs.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unistd.h>

namespace {

using fuzz::Check;

// The file to open lives in memory; the saved copy in a folder of our own
// (a save replaces its file through a temporary file beside it).
const fuzz::MemoryFile& Input()
{
    static const fuzz::MemoryFile file("settings-fuzz");
    return file;
}

const std::string& SavedFile()
{
    static const std::string path = fuzz::TemporaryFolder("/tmp/settings-fuzz-XXXXXX") + "/saved.osf";
    return path;
}

// The values of the profile section that settings files load.
std::map<std::pair<std::string, std::string>, std::string> Options(const MemoryProfile& profile)
{
    auto all = profile.Snapshot();
    std::map<std::pair<std::string, std::string>, std::string> options;
    for (const auto& [key, value] : all)
        if (key.first == kOptionsSection)
            options[key] = value;
    return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input().Store(data, size);
    RecordingMessageBox boxes;
    MemoryProfile profile;
    COrmalinEncoder settings{profile};
    COrmalinDoc doc{profile, "/home/user/"};
    ScriptedFileDialogs dialogs;
    DocumentManager manager{doc, profile, dialogs};
    Check(manager.NewDocument());
    const auto before = profile.Snapshot();

    if (!manager.OpenDocumentFile(Input().path())) {
        // Refused with a message, and nothing changed.
        Check(!boxes.boxes.empty());
        Check(profile.Snapshot() == before);
        Check(manager.PathName().empty());
        return 0;
    }
    // Opened: saving it and opening the saved file keeps every path (a save
    // fills in the default folders and destination where the profile has
    // none); the settings come back as the profile reads them, and a second
    // save and open changes nothing more.
    const auto loaded = Options(profile);
    auto saveAndOpen = [&] {
        dialogs.saveAnswers.push_back(FileDialogResult{SavedFile(), 0});
        Check(manager.SaveDocumentAs());
        Check(manager.OpenDocumentFile(SavedFile()));
        return Options(profile);
    };
    const auto reopened = saveAndOpen();
    for (const auto& [key, value] : loaded)
        if (key.second.rfind("WAVEFILE", 0) == 0 || key.second.rfind("AC3FILE", 0) == 0)
            Check(reopened.count(key) && reopened.at(key) == value);
    Check(saveAndOpen() == reopened);
    unlink(SavedFile().c_str());
    return 0;
}
