// A shell opener that keeps every URL it is handed, in place of the desktop.
#pragma once

#include "platform/shell_open.h"

#include <string>
#include <vector>

class RecordingShellOpener : public ShellOpener {
public:
    RecordingShellOpener() { SetShellOpener(this); }
    ~RecordingShellOpener() override { SetShellOpener(nullptr); }
    void OpenUrl(const std::string& url) override { urls.push_back(url); }
    std::vector<std::string> urls;
};
