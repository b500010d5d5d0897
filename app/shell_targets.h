// What the Help menu hands to the desktop: the manual and the license text
// from the installed data folder, and the maker's web page.
#pragma once

#include "platform/profile.h"

#include <string>

// Appended unchanged to the install directory: no separator is added or
// removed, so an empty directory gives a path from the root.
inline constexpr const char* kHelpManualSuffix = "/help/Ormalin DTS manual.html";
inline constexpr const char* kLegalTextSuffix = "/SHRINK WRAP LICENSE.TXT";

// dir := the installed data folder. Only reads.
void ReadInstallDir(std::string& dir);

// The profile's "WEB SITE" address.
std::string WebSiteAddress(const Profile& profile);
