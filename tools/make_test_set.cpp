// Writes a generated surround set of six mono PCM WAV files, named
// "<base> L.wav", "<base> R.wav", "<base> Ls.wav", "<base> Rs.wav",
// "<base> C.wav" and "<base> LFE.wav", each channel with tones of its own so
// that a decoded stream shows every source on its own channel.
//
// usage: make-test-set <folder> <seconds> [rate] [bits] [base]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Appends the low bytes of v, least significant first, and drops the rest. A negative sample cast
// to uint32_t keeps its two's complement form: -1 written with bytes = 3 gives FF FF FF.
void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Builds the whole file in memory, a 44-byte header and then the samples, and writes it in one
// call. Samples are expected within -1.0 to 1.0, and bits must be a multiple of 8 because the
// sample width comes from an integer division.
bool WriteWave(const std::string& path, int rate, int bits, const std::vector<double>& samples)
{
    const int bytesPerSample = bits / 8;
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size()) * static_cast<uint32_t>(bytesPerSample);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own field and the tag before it, so it is the 44 header bytes
    // minus 8, plus the data.
    PutLe(out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(out, 16, 4);
    // Format tag 1 is integer PCM; the 1 after it is the channel count.
    PutLe(out, 1, 2);
    PutLe(out, 1, 2);
    PutLe(out, static_cast<uint32_t>(rate), 4);
    PutLe(out, static_cast<uint32_t>(rate * bytesPerSample), 4);
    PutLe(out, static_cast<uint32_t>(bytesPerSample), 2);
    PutLe(out, static_cast<uint32_t>(bits), 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe(out, dataBytes, 4);
    // Largest positive sample value: 32767 for 16 bits, 8388607 for 24.
    const double full = std::ldexp(1.0, bits - 1) - 1.0;
    for (double s : samples)
        PutLe(out, static_cast<uint32_t>(static_cast<int32_t>(std::lround(s * full))), bytesPerSample);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first so the file is closed even after a short write, and its result catches
    // errors that appear only when buffered data is flushed.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder> <seconds> [rate] [bits] [base]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const double seconds = std::atof(argv[2]);
    const int rate = argc > 3 ? std::atoi(argv[3]) : 48000;
    const int bits = argc > 4 ? std::atoi(argv[4]) : 16;
    const std::string base = argc > 5 ? argv[5] : "movie";
    // atof and atoi return 0 for text that is not a number, so such input is rejected here too.
    if (seconds <= 0 || rate < 8000 || (bits != 16 && bits != 24)) {
        std::fprintf(stderr, "%s: invalid arguments\n", argv[0]);
        return 2;
    }
    std::error_code error;
    // An existing folder is not an error, so the error code is tested and not the return value.
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "%s: cannot create folder %s: %s\n", argv[0], folder.c_str(), error.message().c_str());
        return 1;
    }
    // Entry n here goes with row n of kTones, so reorder both together.
    static const char* const kSuffixes[6] = {" L", " R", " Ls", " Rs", " C", " LFE"};
    // Two tones per channel at distinct frequencies; the LFE gets a low tone.
    static const double kTones[6][2] = {{440.0, 1250.0}, {554.0, 2100.0}, {659.0, 3300.0},
                                        {784.0, 4700.0}, {330.0, 880.0},  {45.0, 70.0}};
    // A fractional sample is cut off; 0.5 seconds at 48000 Hz gives 24000 samples.
    const size_t count = static_cast<size_t>(seconds * rate);
    const double pi = std::acos(-1.0);
    for (int ch = 0; ch < 6; ++ch) {
        std::vector<double> samples(count);
        for (size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / rate;
            // The amplitudes add up to 0.4 at most, which leaves headroom below full scale.
            samples[i] = 0.25 * std::sin(2 * pi * kTones[ch][0] * t) + 0.15 * std::sin(2 * pi * kTones[ch][1] * t);
        }
        const std::string path = folder + "/" + base + kSuffixes[ch] + ".wav";
        // The first failure ends the run, and files already written stay in the folder.
        if (!WriteWave(path, rate, bits, samples)) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    std::printf("Wrote six mono %d-bit WAV files at %d Hz to %s\n", bits, rate, folder.c_str());
    return 0;
}
