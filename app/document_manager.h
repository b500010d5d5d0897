// The single-document manager: one persistent settings document, with File
// New, Open, Save, Save As and a recent-file list of four entries kept in the
// profile section "Recent File List" ("File1" to "File4"). Runs on the
// user-interface thread; the main window's menus call it.
#pragma once

#include "app/file_dialogs.h"
#include "app/ormalin_doc.h"
#include "platform/profile.h"

#include <string>
#include <vector>

class DocumentManager {
public:
    static constexpr size_t kRecentFileCount = 4;
    // Settings files are a few hundred bytes; anything far larger is not one.
    static constexpr size_t kMaxSettingsFileBytes = 16 * 1024 * 1024;

    DocumentManager(COrmalinDoc& document, Profile& profile, FileDialogs& dialogs);

    // A new untitled document (start-up and File New), then the views'
    // initial update.
    bool NewDocument();
    // File Open: asks for a file, then OpenDocumentFile.
    bool OpenDocument();
    // Loads the file. On success it becomes the document's file and the
    // first recent entry, and the views get their initial update; on failure
    // a message tells why and nothing changes. An empty file opens without
    // being read.
    bool OpenDocumentFile(const std::string& path);
    // A recent-file entry; an entry that fails to open leaves the list.
    bool OpenRecentFile(size_t index);
    // File Save: to the document's file, or through Save As when it has none
    // or the file may not be written.
    bool SaveDocument();
    // File Save As: asks for a path, then saves there.
    bool SaveDocumentAs();

    // The document's file, empty while untitled.
    const std::string& PathName() const { return pathName_; }
    // Most recent first.
    const std::vector<std::string>& RecentFiles() const { return recentFiles_; }

private:
    bool SaveTo(const std::string& path);
    void SetPathName(const std::string& path);
    void AddRecentFile(const std::string& path);
    void RemoveRecentFile(size_t index);
    void ReadRecentFiles();
    void WriteRecentFiles();
    FileDialogRequest SettingsFileRequest(const std::string& initialPath) const;

    COrmalinDoc& document_;
    Profile& profile_;
    FileDialogs& dialogs_;
    std::string pathName_;
    std::vector<std::string> recentFiles_;
};
