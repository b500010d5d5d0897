/*
 * Moves the one settings document between memory and disk and keeps its path and the recent list
 * in step with the outcome. Opening and saving each end in one routine that makes the path full,
 * passes the bytes through an Archive and calls SetPathName last, so a failure there returns
 * before path or list is touched. Failed file calls yield errno values, turned here into message
 * text; callers learn only true or false. A cancelled dialog also gives false, with no message.
 * Adding or removing a recent entry writes the profile at once.
 */
#include "app/document_manager.h"

#include "app/profile_keys.h"
#include "platform/archive.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

const char* const kUnexpectedFormatMessage = "Unexpected file format.";
const char* const kFailedToSaveMessage = "Failed to save document.";

void ShowFileError(const std::string& text)
{
    ShowMessageBox(text, kApplicationName, MessageButtons::Ok, MessageIcon::Warning);
}

std::string ReadErrorText(const std::string& path, int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ReadableName(path) +
               "\nCannot find this file.\nPlease verify that the correct path and file name are given.";
    // A file refused for its size gets the same message as one whose content does not parse.
    case EFBIG:
        return kUnexpectedFormatMessage;
    default:
        // A FIFO or a device is refused unread; the error's own text
        // ("Operation not supported") would not say why.
        return "An unexpected error occurred while reading " + ReadableName(path) + ".\n" +
               (error == EOPNOTSUPP ? "It is not a regular file." : std::strerror(error));
    }
}

std::string WriteErrorText(const std::string& path, int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return "Destination disk drive is full.";
    // The folder is named too because a save creates a new file beside the target and renames it,
    // which needs write permission on the folder.
    case EACCES:
    case EPERM:
    case EROFS:
        return "Unable to write to " + ReadableName(path) + ", it or its folder is read-only.";
    default:
        return "An unexpected error occurred while writing " + ReadableName(path) + ".\n" + std::strerror(error);
    }
}

// The document's file and the recent entries are full paths, so that one
// file has one entry whatever folder was current when it was chosen.
std::string FullPath(const std::string& path)
{
    std::error_code ec;
    // With /a as the current folder, "b/../c" becomes "/a/c". The ".." is removed by spelling,
    // without asking the file system, so the path of a file not yet saved works as well.
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec)
        return path;
    return full.lexically_normal().string();
}

// Entries count from 1 in the profile: index 0 is "File1".
std::string RecentEntryName(size_t index) { return "File" + std::to_string(index + 1); }

}  // namespace

DocumentManager::DocumentManager(COrmalinDoc& document, Profile& profile, FileDialogs& dialogs)
    : document_(document), profile_(profile), dialogs_(dialogs)
{
    // The three references are kept, so their objects must outlive the manager. This read may
    // already write to the profile, when a stored name is refused.
    ReadRecentFiles();
}

bool DocumentManager::NewDocument()
{
    if (!document_.OnNewDocument())
        return false;
    // Cleared only once the document has accepted the reset, and before the views update, so
    // PathName is already empty during that update. The next Save then asks for a name.
    pathName_.clear();
    document_.SendInitialUpdate();
    return true;
}

bool DocumentManager::OpenDocument()
{
    std::optional<FileDialogResult> choice = dialogs_.AskOpenFile(SettingsFileRequest(""));
    if (!choice)
        return false;
    return OpenDocumentFile(choice->path);
}

bool DocumentManager::OpenDocumentFile(const std::string& path)
{
    const std::string full = FullPath(path);
    std::vector<uint8_t> bytes;
    if (int error = ReadWholeFile(full, bytes, kMaxSettingsFileBytes); error != 0) {
        ShowFileError(ReadErrorText(full, error));
        return false;
    }
    // An empty file holds nothing to load; it opens as it is.
    if (!bytes.empty()) {
        Archive archive(bytes);
        try {
            // A refused file has shown its message and does not become the
            // document's file, so a later Save cannot overwrite it.
            if (!document_.Serialize(archive))
                return false;
        } catch (const ArchiveError&) {
            ShowFileError(kUnexpectedFormatMessage);
            return false;
        }
    }
    SetPathName(full);
    document_.SendInitialUpdate();
    return true;
}

bool DocumentManager::OpenRecentFile(size_t index)
{
    if (index >= recentFiles_.size())
        return false;
    // A copy, because a successful open reorders recentFiles_ and a reference into it would then
    // show another entry.
    const std::string path = recentFiles_[index];
    if (OpenDocumentFile(path))
        return true;
    // Whatever the reason for the failure, missing file or refused content, the entry goes. It is
    // found again by its text, not by the index passed in.
    auto entry = std::find(recentFiles_.begin(), recentFiles_.end(), path);
    if (entry != recentFiles_.end())
        RemoveRecentFile(static_cast<size_t>(entry - recentFiles_.begin()));
    return false;
}

bool DocumentManager::SaveDocument()
{
    if (pathName_.empty() || !FileIsWritable(pathName_))
        return SaveDocumentAs();
    return SaveTo(pathName_);
}

bool DocumentManager::SaveDocumentAs()
{
    std::string initial = pathName_.empty()
                              ? std::string(kUntitledDocumentName) + "." + kSettingsFileExtension
                              : pathName_;
    std::optional<FileDialogResult> choice = dialogs_.AskSaveFile(SettingsFileRequest(initial));
    if (!choice)
        return false;
    return SaveTo(choice->path);
}

bool DocumentManager::SaveTo(const std::string& path)
{
    const std::string full = FullPath(path);
    // Without input bytes the archive collects what Serialize stores. The whole document is built
    // in memory first, so a failure here happens before the disk is touched.
    Archive archive;
    bool stored = false;
    try {
        stored = document_.Serialize(archive);
    } catch (const ArchiveError&) {
        stored = false;
    }
    if (!stored) {
        ShowFileError(kFailedToSaveMessage);
        return false;
    }
    // Written aside and renamed over the target: a failed save leaves the
    // previous file whole.
    if (int error = ReplaceFileContents(full, archive.StoredBytes()); error != 0) {
        ShowFileError(WriteErrorText(full, error));
        return false;
    }
    SetPathName(full);
    return true;
}

void DocumentManager::SetPathName(const std::string& path)
{
    pathName_ = path;
    AddRecentFile(path);
}

FileDialogRequest DocumentManager::SettingsFileRequest(const std::string& initialPath) const
{
    FileDialogRequest request;
    request.filters = {kSettingsFileFilter};
    request.defaultExtension = kSettingsFileExtension;
    request.initialPath = initialPath;
    return request;
}

void DocumentManager::AddRecentFile(const std::string& path)
{
    // Removing the path before inserting it moves a known file to the front: A B C D with C added
    // gives C A B D, while a new E gives E A B C. The argument must not refer to an element of
    // recentFiles_, since this line shifts them.
    recentFiles_.erase(std::remove(recentFiles_.begin(), recentFiles_.end(), path), recentFiles_.end());
    recentFiles_.insert(recentFiles_.begin(), path);
    if (recentFiles_.size() > kRecentFileCount)
        recentFiles_.resize(kRecentFileCount);
    WriteRecentFiles();
}

void DocumentManager::RemoveRecentFile(size_t index)
{
    // The index must be below the list's size; the caller takes it from a successful search.
    recentFiles_.erase(recentFiles_.begin() + static_cast<std::ptrdiff_t>(index));
    WriteRecentFiles();
}

void DocumentManager::ReadRecentFiles()
{
    recentFiles_.clear();
    bool refused = false;
    for (size_t i = 0; i < kRecentFileCount; ++i) {
        std::string path = profile_.GetString(kRecentFileSection, RecentEntryName(i), "");
        // No settings file can have a name this long: the entry goes.
        if (NameTooLong(path)) {
            refused = true;
            continue;
        }
        // Blank and repeated entries are skipped and the rest close up: A, blank, A, B loads as A
        // B. The profile keeps its old layout until the next write.
        if (!path.empty() && std::find(recentFiles_.begin(), recentFiles_.end(), path) == recentFiles_.end())
            recentFiles_.push_back(path);
    }
    if (refused)
        WriteRecentFiles();
}

void DocumentManager::WriteRecentFiles()
{
    // All four slots are visited, so a shortened list leaves no stale names: with two entries,
    // "File3" and "File4" are removed.
    for (size_t i = 0; i < kRecentFileCount; ++i) {
        if (i < recentFiles_.size())
            profile_.SetString(kRecentFileSection, RecentEntryName(i), recentFiles_[i]);
        else
            profile_.Remove(kRecentFileSection, RecentEntryName(i));
    }
}
