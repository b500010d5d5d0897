#include "platform/file_io.h"

#include "platform/paths.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the result (a delayed write error shows here).
    int Close()
    {
        int rc = ::close(fd_);
        // Cleared even when close reports an error, so the destructor does not close the same
        // number again, which might by then belong to another open file.
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

int WriteAll(int fd, std::span<const uint8_t> bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // write may accept only part of the data; the next round continues after it.
        done += static_cast<size_t>(n);
    }
    return 0;
}

// The file a write to path really changes: the target of a symbolic link.
std::string ResolvedTarget(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;  // a dangling link is replaced by the new file
    std::string target = resolved;
    // realpath allocates its result with malloc when given a null buffer, so it is released with
    // free.
    std::free(resolved);
    return target;
}

}  // namespace

int ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, size_t maxBytes)
{
    // Non-blocking, so that a FIFO cannot hang the open until something
    // writes to it; a regular file reads the same either way.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (!S_ISREG(st.st_mode))
        return EOPNOTSUPP;
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes)
        return EFBIG;
    std::vector<uint8_t> data;
    data.reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[16384];
    for (;;) {
        ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        if (data.size() + static_cast<size_t>(n) > maxBytes)
            return EFBIG;  // the file grew while it was read
        data.insert(data.end(), chunk, chunk + n);
    }
    bytes = std::move(data);
    return 0;
}

int ReplaceFileContents(const std::string& path, std::span<const uint8_t> bytes)
{
    static std::atomic<unsigned> sequence{0};
    const std::string target = ResolvedTarget(path);

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return EISDIR;

    std::string temporary;
    int fdNumber = -1;
    for (int attempt = 0; attempt < 100 && fdNumber < 0; ++attempt) {
        temporary = target + ".tmp-" + std::to_string(::getpid()) + "-" +
                    std::to_string(sequence.fetch_add(1));
        fdNumber = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fdNumber < 0 && errno != EEXIST)
            return errno;
    }
    if (fdNumber < 0)
        return EEXIST;
    FileDescriptor fd(fdNumber);

    int error = WriteAll(fd.get(), bytes);
    if (error == 0 && exists && ::fchmod(fd.get(), existing.st_mode & 07777) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd.get()) != 0)
        error = errno;
    if (fd.Close() != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }

    // Make the rename itself durable; a failure here loses nothing already
    // written, so it is not reported.
    FileDescriptor folder(::open(ContainingFolder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return 0;
}

bool FileIsWritable(const std::string& path)
{
    // The folder is not tested when the path is not found, so creating the file can still fail
    // after a true result.
    if (::access(path.c_str(), F_OK) != 0)
        return true;
    return ::access(path.c_str(), W_OK) == 0;
}
