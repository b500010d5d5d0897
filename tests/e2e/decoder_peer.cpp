/*
 * Runs ffprobe and ffmpeg as child processes to turn a DTS stream into per-channel sample vectors,
 * and measures how well a decoded channel matches a source. Failures come back as text in the
 * result with ok left false, so a caller checks ok before it reads samples. WAV outputs first have
 * their payload copied to a raw file, which then takes the same decoding path. The alignment
 * search works on plain vectors and needs no decoder.
 */
#include "tests/e2e/decoder_peer.h"

#include "tests/test_support.h"

#include <cmath>
#include <cstring>
#include <sstream>

DecodedStream DecodeWithFfmpeg(const std::string& path, const std::string& demuxer)
{
    DecodedStream d;
    TempDir tmp;
    const std::string raw = tmp.file("decoded.f32");
    std::vector<std::string> probe = {"ffprobe", "-v", "error"};
    if (!demuxer.empty())
        probe.insert(probe.end(), {"-f", demuxer});
    // This output format prints bare key=value lines without section markers, which the loop below
    // splits at the first equals sign.
    probe.insert(probe.end(), {"-select_streams", "a:0", "-show_entries", "stream=channels,channel_layout,sample_rate", "-of",
                               "default=nw=1", path});
    std::string info, err;
    if (RunProgram(probe, &info, &err) != 0) {
        d.error = err;
        return d;
    }
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "channels")
            d.channels = std::stoi(value);
        else if (key == "sample_rate")
            d.sampleRate = std::stoi(value);
        else if (key == "channel_layout")
            d.layout = value;
    }
    std::vector<std::string> decode = {"ffmpeg", "-nostdin", "-v", "error", "-xerror"};
    if (!demuxer.empty())
        decode.insert(decode.end(), {"-f", demuxer});
    decode.insert(decode.end(), {"-i", path, "-f", "f32le", "-c:a", "pcm_f32le", "-y", raw});
    // Any text on standard error counts as a failure, even with exit code 0, so a complaint about
    // a single frame fails the decode.
    if (RunProgram(decode, nullptr, &err) != 0 || !err.empty()) {
        d.error = err.empty() ? "ffmpeg failed" : err;
        return d;
    }
    // The frame count below divides by the channel number, so zero must be caught here.
    if (d.channels <= 0) {
        d.error = "no channels";
        return d;
    }
    const auto bytes = ReadFileBytes(raw);
    // Four bytes per float and channel: 48 bytes of 6 channels are 2 frames. An incomplete last
    // frame is dropped.
    const size_t frames = bytes.size() / (4 * static_cast<size_t>(d.channels));
    d.samples.assign(static_cast<size_t>(d.channels), std::vector<double>(frames));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < d.channels; ++c) {
            float f;
            std::memcpy(&f, bytes.data() + 4 * (i * static_cast<size_t>(d.channels) + static_cast<size_t>(c)), 4);
            d.samples[static_cast<size_t>(c)][i] = f;
        }
    d.ok = true;
    return d;
}

namespace {

// Signal-to-noise ratio of decoded against source at one lag, over the
// source samples [from, to) that the decoded signal covers.
double SnrAtLag(const std::vector<double>& source, const std::vector<double>& decoded, int lag, size_t from, size_t to,
                size_t* used)
{
    double signal = 0.0, noise = 0.0;
    size_t n = 0;
    for (size_t i = from; i < to && i < source.size(); ++i) {
        // Signed, because a negative lag can point before the decoded signal; such samples are
        // skipped and not counted in n.
        const long j = static_cast<long>(i) + lag;
        if (j < 0 || j >= static_cast<long>(decoded.size()))
            continue;
        const double e = decoded[static_cast<size_t>(j)] - source[i];
        signal += source[i] * source[i];
        noise += e * e;
        ++n;
    }
    if (used)
        *used = n;
    if (signal <= 0.0)
        return -1e9;
    // An exact match has no noise to divide by and gets a fixed 300 dB.
    return noise > 0.0 ? 10.0 * std::log10(signal / noise) : 300.0;
}

}  // namespace

Alignment BestAlignment(const std::vector<double>& source, const std::vector<double>& decoded, int minLag, int maxLag,
                        size_t skip)
{
    // Find the lag on one stretch, then measure over the whole source.
    const size_t stretch = 8192;
    Alignment best;
    double bestStretch = -1e18;
    for (int lag = minLag; lag <= maxLag; ++lag) {
        size_t used = 0;
        const double snr = SnrAtLag(source, decoded, lag, skip, skip + stretch, &used);
        // A lag counts only if more than 4096 source samples overlap, so a short overlap cannot
        // win by chance. On a tie the smaller lag stays.
        if (used > stretch / 2 && snr > bestStretch) {
            bestStretch = snr;
            best.lag = lag;
        }
    }
    size_t used = 0;
    best.snrDb = SnrAtLag(source, decoded, best.lag, skip, source.size(), &used);
    // A good ratio over too little signal is rejected: with 96000 source samples and a skip of
    // 4800, at least 45600 must overlap.
    if (used < (source.size() - skip) / 2)
        best.snrDb = -1e9;
    return best;
}

bool ExtractWavPayload(const std::string& wavPath, const std::string& rawPath)
{
    const auto bytes = ReadFileBytes(wavPath);
    // Requires the data chunk at offset 36, so a header with extra chunks before it is refused.
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 36, "data", 4) != 0)
        return false;
    WriteFileBytes(rawPath, std::vector<uint8_t>(bytes.begin() + 44, bytes.end()));
    return true;
}

DecodedStream DecodeEncoderOutput(const std::string& output)
{
    // The length test comes first because the subtraction would wrap for names under four
    // characters.
    if (output.size() < 4 || output.compare(output.size() - 4, 4, ".wav") != 0)
        return DecodeWithFfmpeg(output);
    const std::string stream = output + ".payload.dts";
    if (!ExtractWavPayload(output, stream)) {
        DecodedStream failed;
        failed.error = "not a WAV file written by the encoder: " + output;
        return failed;
    }
    return DecodeWithFfmpeg(stream);
}
