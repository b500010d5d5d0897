#include "platform/paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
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

namespace {

FileIdentity IdentityOfStatus(const struct stat& st)
{
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path)
{
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return IdentityOfStatus(st);
}

std::optional<FileIdentity> IdentityOfDescriptor(int fd)
{
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0)
        return std::nullopt;
    return IdentityOfStatus(st);
}

std::string ContainingFolder(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool DirectoryExists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool NameTooLong(const std::string& path) { return path.size() >= PATH_MAX; }

std::string LinkTarget(const std::string& path)
{
    // One lookup follows at most 40 links, those of the folders on its way
    // included. An open of a chain that it cannot follow (a loop, or more
    // links) fails, so such a chain reaches no file at all; the lookup
    // itself tells, as it counts.
    struct stat looked {};
    if (stat(path.c_str(), &looked) != 0 && errno == ELOOP)
        return std::string();
    constexpr int kMaxLinks = 40;
    std::string reached = path;
    std::vector<char> buf(PATH_MAX + 1);
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat st {};
        if (lstat(reached.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return reached;
        const ssize_t n = readlink(reached.c_str(), buf.data(), buf.size() - 1);
        if (n <= 0)
            return reached;
        const std::string target(buf.data(), static_cast<size_t>(n));
        if (target.front() == '/') {
            reached = target;
        } else {
            // A relative target is relative to the folder that holds the link.
            const std::string folder = ContainingFolder(reached);
            reached = (folder == "/" ? folder : folder + "/") + target;
        }
    }
    // Still a link after as many as a lookup follows: the chain was made
    // longer meanwhile.
    struct stat st {};
    return lstat(reached.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? std::string() : reached;
}

bool CanWriteFile(const std::string& requested)
{
    if (requested.empty() || requested.back() == '/')
        return false;
    // An open for writing follows links, also one to a file that does not
    // exist yet, which it then creates in the target's folder.
    const std::string path = LinkTarget(requested);
    if (path.empty() || path.back() == '/')
        return false;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        // Opening a device could already act on it (a tape rewinds): only a
        // regular file is opened, without truncation and without blocking
        // should it have become a FIFO meanwhile.
        if (!S_ISREG(st.st_mode))
            return false;
        // The engine opens its output for reading and writing.
        const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat opened {};
        const bool regular = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
        close(fd);
        return regular;
    }
    if (errno != ENOENT)
        return false;
    const std::string folder = ContainingFolder(path);
    // An unnamed file in the folder answers for every reason a creation
    // could fail (permissions, a read-only file system, a full inode table)
    // and vanishes when closed; where the file system has no unnamed files,
    // the permission test stands in.
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false;
    return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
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
