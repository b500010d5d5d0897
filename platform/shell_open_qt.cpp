// The desktop's opener: Qt's desktop services, which hand the URL to the
// desktop's launcher as one argument.
#include "platform/shell_open.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <atomic>

namespace {

// Null selects the desktop's opener. The pointer is not owned, so an installed opener must stay
// alive while it can still be used.
std::atomic<ShellOpener*> installedOpener{nullptr};

class QtShellOpener : public ShellOpener {
public:
    void OpenUrl(const std::string& url) override
    {
        // Strict mode makes QUrl check the text as given instead of correcting it.
        QDesktopServices::openUrl(QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())),
                                       QUrl::StrictMode));
    }
};

}  // namespace

ShellOpener& DesktopShellOpener()
{
    // Built on first use; the language makes that thread-safe.
    static QtShellOpener opener;
    return opener;
}

void SetShellOpener(ShellOpener* opener) { installedOpener.store(opener); }

ShellOpener& CurrentShellOpener()
{
    if (ShellOpener* opener = installedOpener.load())
        return *opener;
    return DesktopShellOpener();
}

bool ShellOpenFile(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return false;
    CurrentShellOpener().OpenUrl(LocalFileUrl(path));
    return true;
}

bool ShellOpenWebAddress(const std::string& address)
{
    if (!IsWebAddress(address))
        return false;
    CurrentShellOpener().OpenUrl(address);
    return true;
}
