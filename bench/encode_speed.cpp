// Speed and peak memory of a whole encode: 60 s of 5.1 at 48 kHz through the
// command-line encoder at 1536 and 768 kbit/s and, when ffmpeg is installed,
// the same input through ffmpeg's DCA encoder at the same rates, in one run
// side by side.
//
//     encode_speed [seconds [runs]]
//
// Each encoder runs as a child process, pinned to one core (the one the
// benchmark starts on), and the two encoders take turns, `runs` times each
// (3 unless given); the figures are the medians of those runs. Wall time is
// taken around each run, CPU time and peak resident memory come from the
// child's own resource usage.
#include "tests/test_support.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#ifndef CPPENCODER_PATH
#error "CPPENCODER_PATH must name the command-line encoder"
#endif

namespace {

constexpr int kRate = 48000;

struct RunResult {
    bool ok = false;
    double seconds = 0.0;     // wall
    double cpuSeconds = 0.0;  // user + system
    long peakKilobytes = 0;
};

// Runs the program (looked up on PATH when it has no slash) with its output
// discarded, and measures it.
RunResult Run(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::fflush(stdout);  // or the child writes what is buffered once more
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout))
            _exit(126);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return {};
    RunResult r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    r.peakKilobytes = usage.ru_maxrss;  // kilobytes on Linux
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

void Put16(std::FILE* f, unsigned v)
{
    std::fputc(static_cast<int>(v & 0xFF), f);
    std::fputc(static_cast<int>((v >> 8) & 0xFF), f);
}

void Put32(std::FILE* f, uint32_t v)
{
    Put16(f, v & 0xFFFF);
    Put16(f, v >> 16);
}

// A mono 16-bit WAV file of two tones and some noise.
bool WriteChannel(const std::string& path, size_t samples, double toneA, double toneB, unsigned seed)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const uint32_t dataBytes = static_cast<uint32_t>(2 * samples);
    std::fputs("RIFF", f);
    Put32(f, 36 + dataBytes);
    std::fputs("WAVEfmt ", f);
    Put32(f, 16);
    Put16(f, 1);  // PCM
    Put16(f, 1);  // mono
    Put32(f, kRate);
    Put32(f, 2 * kRate);
    Put16(f, 2);
    Put16(f, 16);
    std::fputs("data", f);
    Put32(f, dataBytes);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 300.0);
    const double w = 2.0 * std::acos(-1.0) / kRate;
    std::vector<uint8_t> block;
    block.reserve(2 * 4096);
    for (size_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i);
        const double v = 9000.0 * std::sin(w * toneA * t) + 5000.0 * std::sin(w * toneB * t) + noise(random);
        const long s = std::lround(std::fmax(-32768.0, std::fmin(32767.0, v)));
        block.push_back(static_cast<uint8_t>(s & 0xFF));
        block.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
        if (block.size() == block.capacity()) {
            std::fwrite(block.data(), 1, block.size(), f);
            block.clear();
        }
    }
    std::fwrite(block.data(), 1, block.size(), f);
    return std::fclose(f) == 0;
}

// Pins this process, and so every child it starts, to one core: the one it
// runs on now (where the scheduler found room), else the first it may use.
// Returns that core, or -1 when the affinity cannot be set.
int PinToOneCore()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return -1;
    int cpu = sched_getcpu();
    if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed)) {
        cpu = 0;
        while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed))
            ++cpu;
        if (cpu == CPU_SETSIZE)
            return -1;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0 ? cpu : -1;
}

// The runs of one encoder at one rate.
struct Series {
    std::vector<RunResult> runs;
    bool ok() const
    {
        return !runs.empty() && std::all_of(runs.begin(), runs.end(), [](const RunResult& r) { return r.ok; });
    }
    double Median(double RunResult::*field) const
    {
        std::vector<double> v;
        for (const RunResult& r : runs)
            v.push_back(r.*field);
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    }
    long Peak() const
    {
        long peak = 0;
        for (const RunResult& r : runs)
            peak = std::max(peak, r.peakKilobytes);
        return peak;
    }
};

void Report(const char* name, const Series& s, double audioSeconds, const std::string& output)
{
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(output, ec);
    const double wall = s.Median(&RunResult::seconds);
    std::printf("  %-12s %7.2f s wall %7.2f s cpu %7.1fx real time %7.1f MB peak %10llu bytes out%s\n", name, wall,
                s.Median(&RunResult::cpuSeconds), audioSeconds / wall, static_cast<double>(s.Peak()) / 1024.0,
                ec ? 0ull : static_cast<unsigned long long>(bytes), s.ok() ? "" : "  (FAILED)");
}

}  // namespace

int main(int argc, char** argv)
{
    const double audioSeconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    if (audioSeconds <= 0.0 || runs < 1) {
        std::fprintf(stderr, "usage: %s [seconds [runs]]\n", argv[0]);
        return 2;
    }
    char pattern[] = "/tmp/encode_speed.XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = pattern;
    const size_t samples = static_cast<size_t>(audioSeconds * kRate);

    // The engine's input order: front left and right, rear left and right,
    // centre, LFE.
    struct Channel {
        const char* name;
        double toneA, toneB;
    };
    const Channel channels[6] = {{"L", 440.0, 1250.0}, {"R", 554.0, 2100.0}, {"Ls", 659.0, 3300.0},
                                 {"Rs", 784.0, 4700.0}, {"C", 330.0, 880.0}, {"LFE", 45.0, 70.0}};
    std::vector<std::string> inputs;
    for (int ch = 0; ch < 6; ++ch) {
        inputs.push_back(dir + "/" + channels[ch].name + ".wav");
        if (!WriteChannel(inputs.back(), samples, channels[ch].toneA, channels[ch].toneB, 100u + ch)) {
            std::fprintf(stderr, "cannot write %s\n", inputs.back().c_str());
            return 1;
        }
    }
    const int cpu = PinToOneCore();
    std::printf("input: %.0f s of 5.1 at %d Hz, six mono 16-bit WAV files; %d runs each, medians; ", audioSeconds, kRate,
                runs);
    if (cpu >= 0)
        std::printf("pinned to CPU %d\n", cpu);
    else
        std::printf("not pinned (the affinity could not be set)\n");

    const bool withFfmpeg = ProgramOnPath("ffmpeg");
    if (!withFfmpeg)
        std::printf("ffmpeg is not installed: no comparison\n");
    int status = 0;
    for (const char* rate : {"1536", "768"}) {
        const std::string ours = dir + "/cppencoder.dts";
        std::vector<std::string> encode = {CPPENCODER_PATH, std::string("-b") + rate + "000", "-l3/2/.1", "-fm", "-o" + ours};
        encode.insert(encode.end(), inputs.begin(), inputs.end());
        const std::string theirs = dir + "/ffmpeg.dts";
        // ffmpeg's 5.1(side) order: FL FR FC LFE SL SR.
        std::vector<std::string> ff = {"ffmpeg", "-nostdin", "-y", "-loglevel", "error"};
        for (int ch : {0, 1, 4, 5, 2, 3}) {
            ff.push_back("-i");
            ff.push_back(inputs[static_cast<size_t>(ch)]);
        }
        ff.insert(ff.end(), {"-filter_complex", "join=inputs=6:channel_layout=5.1(side)", "-c:a", "dca", "-strict", "-2",
                             "-b:a", std::string(rate) + "k", theirs});

        // The two encoders take turns, so that a change of the machine's
        // load falls on both.
        Series mine, other;
        for (int run = 0; run < runs; ++run) {
            mine.runs.push_back(Run(encode));
            if (withFfmpeg)
                other.runs.push_back(Run(ff));
        }
        std::printf("%s kbit/s:\n", rate);
        Report("cppencoder", mine, audioSeconds, ours);
        if (!mine.ok())
            status = 1;
        if (!withFfmpeg)
            continue;
        Report("ffmpeg dca", other, audioSeconds, theirs);
        if (mine.ok() && other.ok())
            std::printf("  ratio cppencoder / ffmpeg: %.2fx the speed (wall), %.2fx (cpu), %.2fx the peak memory\n",
                        other.Median(&RunResult::seconds) / mine.Median(&RunResult::seconds),
                        other.Median(&RunResult::cpuSeconds) / mine.Median(&RunResult::cpuSeconds),
                        static_cast<double>(mine.Peak()) / static_cast<double>(other.Peak()));
        else
            status = 1;
    }

    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return status;
}
