// File-system helpers that the engine and the application share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Folder of the running executable (no trailing separator); empty when unknown.
std::string ExecutableDirectory();

// The process's current directory; empty when it cannot be read.
std::string CurrentDirectory();

// Makes dir the current directory; false when that fails.
bool SetCurrentDirectory(const std::string& dir);

// The user's home folder (no trailing separator); empty when unknown.
std::string HomeDirectory();

// The folder that holds the program's data (its coding tables, manual and
// license text), without a trailing separator: "share/ormalin-dts" beside
// the executable's folder when it exists (an installed copy, wherever it
// was installed to, or the build tree), else the folder the build was
// configured to install to.
std::string InstalledDataDirectory();

// The folder that holds the file a path names, as a path that can be opened:
// "." for a bare name, "/" for a name in the root.
std::string ContainingFolder(const std::string& path);

// True when no file can have the name: it is as long as the system's path
// limit or longer, so that every open, test and look-up of it fails.
bool NameTooLong(const std::string& path);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// The path that an open of path reaches: symbolic links followed, also a
// last one whose target does not exist (where an open that creates the file
// creates it). A path that is no link comes back as it is. A chain that one
// lookup cannot follow (a loop, or more than 40 links with those of the
// folders on the way) reaches nothing: the result is empty.
std::string LinkTarget(const std::string& path);

// True when a program may write path as an output file, opened for reading
// and writing: through any links (LinkTarget), it names an existing regular
// file that this process may open for reading and writing, or no file, in a
// folder where this process may create one. A folder, a FIFO, a device or a
// socket is never an output file. Nothing is created, truncated or otherwise
// changed by the test.
bool CanWriteFile(const std::string& path);

// What makes a file the same file under any spelling of its path, through a
// symbolic link or a hard link: its device and inode.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file a path names (links followed); nothing when it
// does not exist or cannot be reached.
std::optional<FileIdentity> IdentityOf(const std::string& path);
// The identity of an open file; nothing for a descriptor that is not open.
std::optional<FileIdentity> IdentityOfDescriptor(int fd);
