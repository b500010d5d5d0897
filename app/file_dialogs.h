// The open and save file pickers. The main window supplies the Qt ones;
// tests script the answers.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct FileDialogRequest {
    std::string title;                 // empty: the toolkit's default
    std::vector<std::string> filters;  // e.g. "Ormalin Settings File (*.osf)"
    // The names each filter shows, such as "*.wav;*.aif", where its text
    // does not end in them; empty: the names in the text's parentheses.
    std::vector<std::string> filterPatterns;
    int filterIndex = 0;               // the filter selected at first
    std::string defaultExtension;      // without the dot; added when the name has none
    std::string initialPath;           // a folder, or a file name to start from
    std::string initialFolder;         // where the picker opens when initialPath names no folder
    bool confirmOverwrite = true;      // a save picker asks before an existing file is replaced
};

struct FileDialogResult {
    std::string path;
    int filterIndex = 0;  // the filter selected when the user confirmed
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The path of an existing file, or nothing when the user cancelled.
    virtual std::optional<FileDialogResult> AskOpenFile(const FileDialogRequest& request) = 0;
    // A path to write, or nothing when the user cancelled; unless the
    // request says otherwise, the picker has already asked before an
    // existing file is replaced.
    virtual std::optional<FileDialogResult> AskSaveFile(const FileDialogRequest& request) = 0;
};
