// The command line of the application: the path of a Left Front file whose
// surround set start-up loads.
#pragma once

#include <string>
#include <vector>

// The argument part of the command line: the arguments after the program's
// own path, joined by single blanks (a path with blanks that a launcher
// passed unquoted comes back whole). Empty without arguments.
std::string CommandLineArgumentText(const std::vector<std::string>& arguments);

// True when the text names a surround project: it contains "l.wav" in any
// letter case. Only this test is made in lower case; the path is opened as
// given.
bool NamesSurroundProject(const std::string& commandLineText);

// The path made absolute against directory (the folder the program started
// in) and plain: no "." or ".." parts, its folder as the file system resolves
// it, its own name as given. A relative path when the directory is unknown
// (empty) is returned as it is. A relative path stored in the profile would
// name another file, or none, at the next start from another folder, and one
// through ".." none once the folder before the ".." is gone.
std::string AbsoluteAgainst(const std::string& path, const std::string& directory);
