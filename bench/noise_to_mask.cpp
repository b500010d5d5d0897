// Noise against the psychoacoustic model's own masking thresholds, and the
// signal-to-noise ratio, of a 5.1 stream decoded by ffmpeg:
//
//     noise_to_mask <source base> <stream> [frame samples] [subbands]
//
// The sources are "<base> L.wav", "<base> R.wav", "<base> Ls.wav",
// "<base> Rs.wav", "<base> C.wav" and "<base> LFE.wav" at 48 kHz (see
// make_music_set.sh); the stream is a raw ".dts" file of the same set. Each
// decoded channel is aligned with its source at the lag of the best match.
// For every primary channel, every frame and every subband below `subbands`
// (default 32) the program compares the real noise (decoded minus source)
// with the mask that the model computes from the source: both in the
// model's own spectrum, over the window the encoder uses for that frame
// (default frames of 512 samples, the DVD presets' size). A subband's mask is
// what its signal-to-mask ratio is taken against: 16 times its lowest line
// threshold in subbands 0 to 12, the sum of its line thresholds above.
//
// Run by hand; it is not part of the tests.
#include "engine/channel_coder.h"
#include "engine/engine_globals.h"
#include "engine/psycho_model.h"
#include "engine/real_fft.h"
#include "tests/e2e/decoder_peer.h"
#include "tests/engine/core_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr double kFullScale = 8388608.0;  // 2^23: the engine's input scale
constexpr int kWindow = 1024;
constexpr double kFloorDb = -120.0;  // a cell without noise counts as this

const char* const kNames[6] = {"L", "R", "Ls", "Rs", "C", "LFE"};

void Transform(ChannelCoder& coder, int sf)
{
    coder.WindowInput(sf);
    RealFft(kWindow, std::cos(std::numbers::pi / kWindow), std::sin(std::numbers::pi / kWindow), coder.fftBuffer);
}

struct ChannelFigures {
    long frames = 0;
    long framesAboveMask = 0;
    long cells = 0;
    long cellsAboveMask = 0;
    double sumNmrDb = 0.0;
    double worstNmrDb = kFloorDb;
    long worstFrame = 0;
    int worstSubband = 0;
    double sumWorstPerFrameDb = 0.0;
};

// Measures one channel: source and decoded signal at full scale 1.0, the
// decoded one `lag` samples late.
ChannelFigures Measure(const std::vector<double>& source, const std::vector<double>& decoded, int lag, int frame,
                       int subbands)
{
    ChannelFigures figures;
    auto signal = std::make_unique<ChannelCoder>();
    auto noise = std::make_unique<ChannelCoder>();
    const long frames = static_cast<long>(source.size()) / frame;
    // The first frames are the encoder's and decoder's start-up; a window
    // must lie inside both signals.
    const long firstMeasured = (kWindow + 4 * 512) / frame + 1;
    for (long f = 0; f < frames; ++f) {
        bool covered = true;
        for (int i = 0; i < frame; ++i) {
            const long t = f * frame + i;
            const long d = t + lag;
            const double s = source[static_cast<size_t>(t)];
            signal->coreInput[static_cast<size_t>(i)] = static_cast<float>(std::round(s * kFullScale));
            if (d < 0 || d >= static_cast<long>(decoded.size())) {
                covered = false;
                noise->coreInput[static_cast<size_t>(i)] = 0.0f;
            } else {
                noise->coreInput[static_cast<size_t>(i)] =
                    static_cast<float>((decoded[static_cast<size_t>(d)] - s) * kFullScale);
            }
        }
        for (int sf = 0; sf < subframeCount; ++sf) {
            Transform(*signal, sf);
            signal->AnalyseMasking(sf);
            Transform(*noise, sf);
            if (!covered || f < firstMeasured)
                continue;
            double worst = kFloorDb;
            for (int n = 0; n < subbands; ++n) {
                double energy = 0.0, lowest = signal->fftBuffer[32 * n + 1], sum = 0.0;
                for (int l = 16 * n; l < 16 * n + 16; ++l) {
                    energy += noise->fftBuffer[2 * l] * noise->fftBuffer[2 * l] +
                              noise->fftBuffer[2 * l + 1] * noise->fftBuffer[2 * l + 1];
                    lowest = std::min(lowest, signal->fftBuffer[2 * l + 1]);
                    sum += signal->fftBuffer[2 * l + 1];
                }
                const double mask = n <= 12 ? 16.0 * lowest : sum;
                const double nmr = energy > 0.0 ? std::max(10.0 * std::log10(energy / mask), kFloorDb) : kFloorDb;
                ++figures.cells;
                figures.sumNmrDb += nmr;
                if (nmr > 0.0)
                    ++figures.cellsAboveMask;
                if (nmr > figures.worstNmrDb) {
                    figures.worstNmrDb = nmr;
                    figures.worstFrame = f;
                    figures.worstSubband = n;
                }
                worst = std::max(worst, nmr);
            }
            ++figures.frames;
            figures.sumWorstPerFrameDb += worst;
            if (worst > 0.0)
                ++figures.framesAboveMask;
        }
    }
    return figures;
}

// The decoded channel of each source name, by ffmpeg's layout name.
int DecodedIndex(const std::string& layout, const std::string& name)
{
    const std::vector<std::string> order = layout.rfind("5.", 0) == 0
                                               ? std::vector<std::string>{"L", "R", "C", "LFE", "Ls", "Rs"}
                                               : std::vector<std::string>{"L", "R"};
    std::vector<std::string> present = order;
    if (layout.rfind("5.0", 0) == 0)
        present.erase(present.begin() + 3);
    for (size_t i = 0; i < present.size(); ++i)
        if (present[i] == name)
            return static_cast<int>(i);
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <source base> <stream.dts> [frame samples] [subbands]\n", argv[0]);
        return 2;
    }
    const std::string base = argv[1];
    const int frame = argc > 3 ? std::atoi(argv[3]) : 512;
    const int subbands = argc > 4 ? std::clamp(std::atoi(argv[4]), 1, 32) : 32;
    if (frame != 256 && frame != 512 && frame != 1024 && frame != 2048 && frame != 4096) {
        std::fprintf(stderr, "frame samples must be 256, 512, 1024, 2048 or 4096\n");
        return 2;
    }
    const DecodedStream decoded = DecodeWithFfmpeg(argv[2]);
    if (!decoded.ok) {
        std::fprintf(stderr, "ffmpeg could not decode %s: %s\n", argv[2], decoded.error.c_str());
        return 1;
    }
    if (decoded.sampleRate != kRate) {
        std::fprintf(stderr, "decoded at %d Hz, expected %d\n", decoded.sampleRate, kRate);
        return 1;
    }
    SetCoreGeometry(frame);  // the window placement of the encoder's frames
    PsychoacousticModel::Setup(kRate);

    std::printf("%-4s %8s %5s %10s %10s %10s %10s %18s\n", "", "SNR dB", "lag", "frames>0", "cells>0", "mean NMR",
                "mean worst", "worst (frame, sb)");
    long allFrames = 0, allAbove = 0;
    for (int ch = 0; ch < 6; ++ch) {
        const int index = DecodedIndex(decoded.layout, kNames[ch]);
        if (index < 0 || index >= decoded.channels)
            continue;
        const std::string path = base + " " + kNames[ch] + ".wav";
        const DecodedStream source = DecodeWithFfmpeg(path, "");
        if (!source.ok || source.channels != 1 || source.sampleRate != kRate) {
            std::fprintf(stderr, "cannot read %s as a mono 48 kHz source\n", path.c_str());
            return 1;
        }
        const std::vector<double>& s = source.samples[0];
        const std::vector<double>& d = decoded.samples[static_cast<size_t>(index)];
        const Alignment a = BestAlignment(s, d, -200, 2000, static_cast<size_t>(kRate / 10));
        std::printf("%-4s %8.1f %5d", kNames[ch], a.snrDb, a.lag);
        if (ch == 5) {  // the LFE channel takes no part in the model
            std::printf("\n");
            continue;
        }
        const ChannelFigures m = Measure(s, d, a.lag, frame, subbands);
        const double frames = static_cast<double>(std::max(m.frames, 1L));
        std::printf(" %9.1f%% %9.2f%% %10.1f %10.1f %10.1f (%ld, %d)\n", 100.0 * m.framesAboveMask / frames,
                    100.0 * m.cellsAboveMask / static_cast<double>(std::max(m.cells, 1L)),
                    m.sumNmrDb / static_cast<double>(std::max(m.cells, 1L)), m.sumWorstPerFrameDb / frames,
                    m.worstNmrDb, m.worstFrame, m.worstSubband);
        allFrames += m.frames;
        allAbove += m.framesAboveMask;
    }
    std::printf("frames with noise above the mask, all channels: %.1f%% of %ld\n",
                100.0 * allAbove / static_cast<double>(std::max(allFrames, 1L)), allFrames);
    return 0;
}
