// What the fuzz targets and their seed writers share: the check that stops a
// run, an input file kept in memory, a working folder, and the writing of a
// seed corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fuzz {

// Ends the run as a crash, which libFuzzer reports with its input.
inline void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// A file that the code under test opens by path while its bytes stay in
// memory, which keeps the fuzzer off the disk.
class MemoryFile {
public:
    explicit MemoryFile(const char* name) : fd_(memfd_create(name, 0))
    {
        Check(fd_ >= 0);
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& path() const { return path_; }

    // Replaces the file's contents.
    void Store(const uint8_t* data, size_t size) const
    {
        Check(ftruncate(fd_, 0) == 0);
        size_t done = 0;
        while (done < size) {
            ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            Check(n > 0);
            done += static_cast<size_t>(n);
        }
    }

private:
    int fd_;
    std::string path_;
};

// A fresh folder under /tmp named after the pattern (ending in XXXXXX),
// removed with its contents when the fuzzer ends normally.
inline std::string TemporaryFolder(std::string pattern)
{
    Check(mkdtemp(pattern.data()) != nullptr);
    static std::vector<std::string> folders;
    if (folders.empty())
        std::atexit([] {
            for (const std::string& folder : folders) {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            }
        });
    folders.push_back(pattern);
    return pattern;
}

// The main of a seed writer: writes each (name, bytes) into the folder that
// is its only argument. Returns the exit code.
template <typename Bytes>
int WriteSeeds(int argc, char** argv, const std::vector<std::pair<const char*, Bytes>>& seeds)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", name);
            return 1;
        }
    }
    return 0;
}

}  // namespace fuzz
