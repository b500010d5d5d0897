/*
 * Gives the tests scratch folders, whole-file reads and writes, child processes with captured
 * output, generated WAV files and a guard for calls that could hang on a FIFO. The pieces build on
 * each other: RunProgramIn sends a child's output to files in a TempDir and reads them back with
 * ReadFileText, and WritePcmWav builds its bytes in memory before handing them to WriteFileBytes.
 * FifoWatchdog runs a thread of its own and shares two flags with it under a mutex.
 */
#include "tests/test_support.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

TempDir::TempDir()
{
    // mkdtemp replaces the X's in place, so it needs a writable string, and the same string then
    // holds the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "ormalin-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty result, not an exception.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

int RunProgram(const std::vector<std::string>& argv, std::string* out, std::string* err)
{
    return RunProgramIn("", argv, out, err);
}

int RunProgramIn(const std::string& dir, const std::vector<std::string>& argv, std::string* out, std::string* err)
{
    // Output goes to files and not to pipes, so a child that writes a lot cannot block while
    // waitpid waits for it. The files go with tmp on return.
    TempDir tmp;
    std::string outPath = tmp.file("out"), errPath = tmp.file("err");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The spawned program finds the end of its arguments by this null pointer.
    args.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return -1000;
    int status = 0;
    waitpid(pid, &status, 0);
    if (out)
        *out = ReadFileText(outPath);
    if (err)
        *err = ReadFileText(errPath);
    // A normal exit gives 0 to 255, death by signal 9 gives -10, and a failed spawn has already
    // returned -1000, so the three cases stay apart.
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return -1 - WTERMSIG(status);
}

bool ProgramOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string p = path;
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos)
            end = p.size();
        std::string candidate = p.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        // For "/bin:/usr/bin" the entries are 0 to 4 and 5 to 13; the last end is p.size(), so
        // start becomes 14 and the loop stops.
        start = end + 1;
    }
    return false;
}

void WritePcmWav(const std::string& path, int rate, int bits, int channels, const std::vector<int32_t>& samples)
{
    const int bytes = bits / 8;
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size()) * static_cast<uint32_t>(bytes);
    std::vector<uint8_t> out;
    // WAV numbers are little-endian: put(48000, 4) appends 80 BB 00 00.
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36.
    put(36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(static_cast<uint32_t>(channels), 2);
    put(static_cast<uint32_t>(rate), 4);
    put(static_cast<uint32_t>(rate * channels * bytes), 4);
    put(static_cast<uint32_t>(channels * bytes), 2);
    put(static_cast<uint32_t>(bits), 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(dataBytes, 4);
    // 8-bit WAV samples are unsigned, so -128 is stored as 0 and 0 as 128. Wider ones keep the low
    // bytes of their two's complement.
    for (int32_t s : samples)
        put(static_cast<uint32_t>(bits == 8 ? s + 128 : s), bytes);
    WriteFileBytes(path, out);
}

std::vector<int32_t> SineSamples(size_t count, int rate, double frequency, double peak, int bits)
{
    std::vector<int32_t> out(count);
    // The largest positive sample, 32767 at 16 bits; a peak above 1.0 would leave the range.
    const double full = std::ldexp(1.0, bits - 1) - 1.0;
    const double w = 2.0 * std::acos(-1.0) * frequency / rate;
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<int32_t>(std::lround(peak * full * std::sin(w * static_cast<double>(i))));
    return out;
}

// thread_ is the last member declared, so the mutex and flags exist before Watch runs. The lambda
// copies path, as the thread can outlive the argument.
FifoWatchdog::FifoWatchdog(const std::string& path, FifoEnd guardedEnd)
    : thread_([this, path, guardedEnd] { Watch(path, guardedEnd); })
{
}

FifoWatchdog::~FifoWatchdog() { Stop(); }

// May be called again, as the destructor does: joinable() skips a second join. After the join no
// other thread writes fired_, so it is read without the lock.
bool FifoWatchdog::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    stopped_.notify_all();
    if (thread_.joinable())
        thread_.join();
    return fired_;
}

void FifoWatchdog::Watch(const std::string& path, FifoEnd guardedEnd)
{
    using namespace std::chrono_literals;
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also catches a Stop() that came before this wait began; fired_ then stays
    // false.
    if (stopped_.wait_for(lock, 30s, [this] { return stop_; }))
        return;
    fired_ = true;
    if (guardedEnd == FifoEnd::Write) {
        // A reader that stays to the end: the writer's open returns, and
        // what it writes fits into the pipe.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        stopped_.wait(lock, [this] { return stop_; });
        if (fd >= 0)
            ::close(fd);
        return;
    }
    // A writer that comes and goes: the reader's open returns and its read
    // finds the end. Again until the call has returned, as the writer's open
    // fails while no reader waits.
    do {
        // Without O_NONBLOCK this open would itself wait for a reader, with the mutex held, and
        // Stop() could not get in.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    } while (!stopped_.wait_for(lock, 100ms, [this] { return stop_; }));
}
