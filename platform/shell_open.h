// Hands a local file or a web page to the desktop, which opens it with the
// user's program for it. The target is passed as one URL, never through a
// shell string, so nothing in a path or an address can run a command.
#pragma once

#include <string>

class ShellOpener {
public:
    virtual ~ShellOpener() = default;
    // url is "file://..." for a local file or an http/https address.
    virtual void OpenUrl(const std::string& url) = 0;
};

// The desktop's opener, and the four functions below that use the current
// opener (Qt-backed; link platform_qt).
ShellOpener& DesktopShellOpener();

// The opener the application uses; tests install a recording one. Until one
// is installed, the desktop's opener is used.
void SetShellOpener(ShellOpener* opener);
ShellOpener& CurrentShellOpener();

// The local-file URL of an absolute path (each byte that is not an
// unreserved URL character percent-encoded, "/" kept).
std::string LocalFileUrl(const std::string& absolutePath);

// True when the address is an http or https URL (scheme in any letter case,
// followed by "://" and a host).
bool IsWebAddress(const std::string& address);

// Opens the local file; false (nothing opened) when the path is not absolute.
bool ShellOpenFile(const std::string& path);
// Opens the web page; false (nothing opened) when it is not an http or https
// address.
bool ShellOpenWebAddress(const std::string& address);
