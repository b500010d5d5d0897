// File-system helpers that the engine and the application share.
#pragma once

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

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
