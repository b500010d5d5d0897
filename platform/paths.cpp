/*
 * Answers questions about folders and files through POSIX calls, turning a failed call into an
 * empty string or false. The data folder is worked out from the executable's own location and
 * checked on disk, with a build-time folder as the fallback. Nothing is cached, so each result
 * reflects the moment of the call.
 */
#include "platform/paths.h"

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef ORMALIN_DATA_INSTALL_DIR
#define ORMALIN_DATA_INSTALL_DIR "/usr/local/share/ormalin-dts"
#endif

std::string ExecutableDirectory()
{
    std::vector<char> buf(PATH_MAX + 1);
    // readlink writes no terminating null, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return {};
    std::string exe(buf.data(), static_cast<size_t>(n));
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string CurrentDirectory()
{
    std::vector<char> buf(PATH_MAX + 1);
    if (!getcwd(buf.data(), buf.size()))
        return {};
    return buf.data();
}

bool SetCurrentDirectory(const std::string& dir) { return chdir(dir.c_str()) == 0; }

std::string HomeDirectory()
{
    // An empty HOME counts as unset; the password database is asked next.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    std::vector<char> buf(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string InstalledDataDirectory()
{
    const std::string exeDir = ExecutableDirectory();
    if (!exeDir.empty()) {
        const auto slash = exeDir.rfind('/');
        // "/opt/app/bin" gives "/opt/app" and then "/opt/app/share/ormalin-dts"; "/bin" gives an
        // empty prefix and "/share/ormalin-dts".
        const std::string prefix = slash == std::string::npos ? std::string() : exeDir.substr(0, slash);
        const std::string beside = prefix + "/share/ormalin-dts";
        if (DirectoryExists(beside))
            return beside;
    }
    return ORMALIN_DATA_INSTALL_DIR;
}
