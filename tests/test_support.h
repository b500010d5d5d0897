// Small helpers shared by the tests: temporary folders and files.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);

// Runs a shell-free command (argv[0] looked up on PATH) and returns its exit
// status; its standard output is stored in *out when out is not null.
int RunProgram(const std::vector<std::string>& argv, std::string* out = nullptr,
               std::string* err = nullptr);

// The same, with dir as the program's current directory.
int RunProgramIn(const std::string& dir, const std::vector<std::string>& argv, std::string* out = nullptr,
                 std::string* err = nullptr);

// True when a program of that name is on PATH.
bool ProgramOnPath(const std::string& name);

// Writes a PCM WAV file of integer samples (channel-interleaved when
// channels > 1) with the given bits per sample (8, 16, 24 or 32).
void WritePcmWav(const std::string& path, int rate, int bits, int channels, const std::vector<int32_t>& samples);

// Samples of a sine of the given frequency and peak (as a fraction of full
// scale) at the given bits per sample.
std::vector<int32_t> SineSamples(size_t count, int rate, double frequency, double peak, int bits);

// Guards a call that must not wait on the FIFO at path, so that a test of
// it fails instead of hanging: should the call still be waiting after half
// a minute, the watchdog opens the FIFO's other end and the call returns.
// guardedEnd is the end the call would open.
enum class FifoEnd { Read, Write };

class FifoWatchdog {
public:
    FifoWatchdog(const std::string& path, FifoEnd guardedEnd);
    ~FifoWatchdog();
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    // Ends the watch once the call has returned; true when the watchdog had
    // to open the other end for it to return.
    bool Stop();

private:
    void Watch(const std::string& path, FifoEnd guardedEnd);

    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    bool fired_ = false;
    std::thread thread_;
};
