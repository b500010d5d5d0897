/*
 * Fetches the install folder and the web address on request; neither is checked here.
 */
#include "app/shell_targets.h"

#include "app/profile_keys.h"
#include "platform/paths.h"

void ReadInstallDir(std::string& dir) { dir = InstalledDataDirectory(); }

std::string WebSiteAddress(const Profile& profile) { return ReadOption(profile, Option::WebSite); }
