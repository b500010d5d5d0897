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
