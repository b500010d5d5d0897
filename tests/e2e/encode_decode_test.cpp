// Streams written by the command-line encoder, decoded by an independent
// decoder (ffmpeg): every frame decodes, the layout is right, every source
// comes out on its own channel at the right length, and the signal-to-noise
// ratio of each channel is reported and above a floor.
#include "tests/e2e/decoder_peer.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace {

const char* const kNames[6] = {"L", "R", "Ls", "Rs", "C", "LFE"};
// Two tones per source; the LFE gets low tones.
const double kTones[6][2] = {{440.0, 1250.0}, {554.0, 2100.0}, {659.0, 3300.0}, {784.0, 4700.0}, {330.0, 880.0}, {45.0, 70.0}};

// Decoded channel order of ffmpeg's layouts, by source name.
const std::map<std::string, std::vector<std::string>> kLayoutOrder = {
    {"5.1(side)", {"L", "R", "C", "LFE", "Ls", "Rs"}},
    {"5.1", {"L", "R", "C", "LFE", "Ls", "Rs"}},
    {"5.0(side)", {"L", "R", "C", "Ls", "Rs"}},
    {"5.0", {"L", "R", "C", "Ls", "Rs"}},
    {"stereo", {"L", "R"}},
};

struct Case {
    std::string name;
    std::vector<std::string> options;  // engine options before -o
    std::string extension;              // output file extension
    int rate = 48000;
    int bits = 16;
    int sources = 6;                    // how many of L R Ls Rs C LFE are given
    std::string layout;                 // expected ffprobe layout
    int channels = 6;
    double snrFloor = 60.0;             // dB, main channels
    // dB, LFE channel: the decoder's interpolation of the 64-times
    // decimated channel rolls off towards its upper edge.
    double lfeFloor = 12.0;
    std::string config;                 // contents of EncDTS.cfg, if any
    int frameSize = 512;                // core samples per frame
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EncodeDecodeTest : public ::testing::TestWithParam<Case> {
protected:
    static constexpr double kSeconds = 2.0;

    void SetUp() override
    {
        if (!ProgramOnPath("ffmpeg") || !ProgramOnPath("ffprobe"))
            GTEST_SKIP() << "ffmpeg is not installed";
    }

    std::vector<double> Source(int ch, int rate, int bits, size_t count) const
    {
        const double full = std::ldexp(1.0, bits - 1) - 1.0;
        std::vector<double> s(count);
        const double pi = std::acos(-1.0);
        for (size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / rate;
            const double v = 0.25 * std::sin(2 * pi * kTones[ch][0] * t) + 0.15 * std::sin(2 * pi * kTones[ch][1] * t);
            s[i] = std::lround(v * full) / std::ldexp(1.0, bits - 1);
        }
        return s;
    }
};

TEST_P(EncodeDecodeTest, DecodesEveryChannel)
{
    const Case& c = GetParam();
    TempDir dir;
    const size_t count = static_cast<size_t>(kSeconds * c.rate);
    std::vector<std::vector<double>> sources;
    std::vector<std::string> args = {CPPENCODER_PATH};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const std::string output = dir.file("out" + c.extension);
    args.push_back("-o" + output);
    for (int ch = 0; ch < c.sources; ++ch) {
        sources.push_back(Source(ch, c.rate, c.bits, count));
        std::vector<int32_t> ints(count);
        for (size_t i = 0; i < count; ++i)
            ints[i] = static_cast<int32_t>(std::lround(sources.back()[i] * std::ldexp(1.0, c.bits - 1)));
        const std::string path = dir.file(std::string("src ") + kNames[ch] + ".wav");
        WritePcmWav(path, c.rate, c.bits, 1, ints);
        args.push_back(path);
    }
    if (!c.config.empty())
        WriteFileText(dir.file("EncDTS.cfg"), c.config);

    std::string err;
    ASSERT_EQ(RunProgramIn(dir.path(), args, nullptr, &err), 0) << err;

    const DecodedStream d = DecodeEncoderOutput(output);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.channels, c.channels);
    EXPECT_EQ(d.layout, c.layout);
    const int coreRate = c.rate > 48000 ? c.rate / 2 : c.rate;
    EXPECT_EQ(d.sampleRate, coreRate);
    ASSERT_TRUE(kLayoutOrder.count(d.layout)) << d.layout;
    const auto& order = kLayoutOrder.at(d.layout);

    // Length: every input sample is in the stream. The last frame is
    // completed with silence, and silence follows until the filter bank's
    // delay has passed (480 samples; above 48 kHz 1152 input samples, for
    // the band split as well); the decoded length less the decoder's delay
    // of 480 samples covers the input.
    const size_t inputSamples = static_cast<size_t>(kSeconds * c.rate);
    const size_t inputFrame = static_cast<size_t>(c.rate > 48000 ? 2 * c.frameSize : c.frameSize);
    const size_t flush = c.rate > 48000 ? 1152 : 480;
    const size_t frames = (inputSamples + flush + inputFrame - 1) / inputFrame;
    EXPECT_EQ(d.samples[0].size(), frames * static_cast<size_t>(c.frameSize));
    EXPECT_GE(d.samples[0].size(), static_cast<size_t>(kSeconds * coreRate) + 480);

    std::printf("[ SNR      ] %-28s", c.name.c_str());
    for (size_t k = 0; k < order.size(); ++k) {
        int ch = 0;
        while (kNames[ch] != order[k])
            ++ch;
        ASSERT_LT(ch, c.sources);
        // Compare at the core rate: a 96 kHz source is compared after
        // keeping every other sample.
        std::vector<double> reference = sources[static_cast<size_t>(ch)];
        if (c.rate > 48000) {
            std::vector<double> half(reference.size() / 2);
            for (size_t i = 0; i < half.size(); ++i)
                half[i] = reference[2 * i];
            reference.swap(half);
        }
        const Alignment a = BestAlignment(reference, d.samples[k], -200, 2000, static_cast<size_t>(coreRate / 10));
        std::printf(" %s %.1f dB (lag %d)", kNames[ch], a.snrDb, a.lag);
        const double floor = order[k] == "LFE" ? c.lfeFloor : c.snrFloor;
        EXPECT_GT(a.snrDb, floor) << kNames[ch] << " on decoded channel " << k;
        // The source is on its own channel: every other decoded channel
        // matches it much worse.
        for (size_t other = 0; other < order.size(); ++other) {
            if (other == k)
                continue;
            const Alignment o = BestAlignment(reference, d.samples[other], a.lag, a.lag, static_cast<size_t>(coreRate / 10));
            EXPECT_LT(o.snrDb, 3.0) << kNames[ch] << " also on decoded channel " << other;
        }
    }
    std::printf("\n");
}

// A configuration file for 96 kHz input: 1024-sample frames of 16-bit
// words, VQ from subband 32 (none), every subband active.
const char* const k96kConfig =
    "Frame size=1024\nWord size=16\nVQSB=32\nActive subbands=32\nJoint start=32\nSUMF=0\nSUMS=0\nASPF=1\n"
    "Transient subbands=32\nPrediction subbands=15\nABITS Huffman=0\nTMODE Huffman=0\nScale Huffman=0\n"
    "Huffman ABITS limit=0\nPsycho=0\nFILTS=0\nHFLAG=1\nVERNUM=7\nCHIST=1\nTotal bit rate=3072000\n"
    "Extension ABITS Huffman=1\nExtension TMODE Huffman=1\nExtension scale Huffman=1\nExtension Huffman limit=10\n";

// The DVD-Video preset at 1536000 bit/s for 3/2/.1 as a configuration file,
// with the psychoacoustic model on.
const char* const kPsychoConfig =
    "Frame size=512\nWord size=16\nVQSB=31\nActive subbands=32\nJoint start=32\nSUMF=0\nSUMS=0\nASPF=1\n"
    "Transient subbands=32\nPrediction subbands=10\nABITS Huffman=0\nTMODE Huffman=0\nScale Huffman=0\n"
    "Huffman ABITS limit=0\nPsycho=1\nFILTS=0\nHFLAG=1\nVERNUM=7\nCHIST=1\nTotal bit rate=1536000\n"
    "Extension ABITS Huffman=1\nExtension TMODE Huffman=1\nExtension scale Huffman=1\nExtension Huffman limit=10\n";

// The same configurations with HFLAG 0: the header tells the decoder to
// start every frame's prediction without the previous frame's history, so
// the encoder must predict from a cleared history too.
std::string WithoutPredictorHistory(std::string config)
{
    const std::string flag = "HFLAG=1\n";
    const size_t at = config.find(flag);
    if (at != std::string::npos)
        config.replace(at, flag.size(), "HFLAG=0\n");
    return config;
}

// The DVD-Video preset at 1536000 bit/s for 3/2/.1 as a configuration file
// (HFLAG 1 there too).
const char* const kDvdConfig =
    "Frame size=512\nWord size=16\nVQSB=31\nActive subbands=32\nJoint start=32\nSUMF=0\nSUMS=0\nASPF=1\n"
    "Transient subbands=32\nPrediction subbands=10\nABITS Huffman=0\nTMODE Huffman=0\nScale Huffman=0\n"
    "Huffman ABITS limit=0\nPsycho=0\nFILTS=0\nHFLAG=1\nVERNUM=7\nCHIST=1\nTotal bit rate=1536000\n"
    "Extension ABITS Huffman=1\nExtension TMODE Huffman=1\nExtension scale Huffman=1\nExtension Huffman limit=10\n";

Case Stream(std::string name, std::vector<std::string> options, std::string extension, int rate, int bits,
            std::string layout, int channels, double snrFloor, std::string config = "")
{
    Case c;
    c.name = std::move(name);
    c.options = std::move(options);
    c.extension = std::move(extension);
    c.rate = rate;
    c.bits = bits;
    c.sources = 6;
    c.layout = std::move(layout);
    c.channels = channels;
    c.snrFloor = snrFloor;
    c.config = std::move(config);
    if (c.layout == "stereo")
        c.sources = 2;
    // DTS CD and the 96 kHz configuration use 1024-sample frames.
    if (rate == 44100 || rate > 48000)
        c.frameSize = 1024;
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, EncodeDecodeTest,
    ::testing::Values(
        Stream("DVD 5.1 1536k .dts", {"-b1536000", "-l3/2/.1", "-fm"}, ".dts", 48000, 16, "5.1(side)", 6, 60.0),
        Stream("DVD 5.1 768k .dts", {"-b768000", "-l3/2/.1", "-fm"}, ".dts", 48000, 16, "5.1(side)", 6, 30.0),
        Stream("DVD 5.0 1536k six inputs", {"-b1536000", "-l3/2/.0", "-fm"}, ".dts", 48000, 16, "5.0(side)", 5, 60.0),
        Stream("DVD 5.1 1536k compact .cpt", {"-b1536000", "-l3/2/.1", "-fm", "-p0"}, ".cpt", 48000, 16, "5.1(side)", 6, 60.0),
        Stream("DVD 5.1 1536k in WAV", {"-b1536000", "-l3/2/.1"}, ".wav", 48000, 16, "5.1(side)", 6, 60.0),
        Stream("DVD 5.1 768k compact in WAV", {"-b768000", "-l3/2/.1", "-p0"}, ".wav", 48000, 16, "5.1(side)", 6, 30.0),
        Stream("CD 5.1 1411k in WAV", {"-b1411200", "-l3/2/.1"}, ".wav", 44100, 16, "5.1(side)", 6, 60.0),
        Stream("CD 5.1 1411k raw", {"-b1411200", "-l3/2/.1", "-fm"}, ".dts", 44100, 16, "5.1(side)", 6, 60.0),
        Stream("DVD 2/0 384k", {"-b384000", "-l2/0", "-fm"}, ".dts", 48000, 16, "stereo", 2, 30.0),
        Stream("DVD 2/0 512k", {"-b512000", "-l2/0", "-fm"}, ".dts", 48000, 16, "stereo", 2, 40.0),
        Stream("DVD 5.1 1536k 24-bit", {"-b1536000", "-l3/2/.1", "-fm"}, ".dts", 48000, 24, "5.1(side)", 6, 60.0),
        Stream("96 kHz 5.1 configuration", {"-b1536000", "-l3/2/.1", "-y0"}, ".wav", 96000, 24, "5.1(side)", 6, 40.0,
               k96kConfig),
        // Measured 77.8 to 86.2 dB; a model whose spectra leak (a nearly
        // rectangular analysis window) gives 56 to 72 dB here.
        Stream("DVD 5.1 1536k psychoacoustic model", {"-b1536000", "-l3/2/.1", "-y0", "-fm"}, ".dts", 48000, 24,
               "5.1(side)", 6, 70.0, kPsychoConfig),
        // Measured 77.2 to 81.5 dB with HFLAG 1; a coder that predicts a
        // frame's first samples from a history the decoder has cleared
        // gives 2 to 4 dB.
        Stream("DVD 5.1 1536k HFLAG 0", {"-b1536000", "-l3/2/.1", "-y0", "-fm"}, ".dts", 48000, 16, "5.1(side)", 6,
               70.0, WithoutPredictorHistory(kDvdConfig)),
        Stream("96 kHz 5.1 HFLAG 0", {"-b1536000", "-l3/2/.1", "-y0"}, ".wav", 96000, 24, "5.1(side)", 6, 60.0,
               WithoutPredictorHistory(k96kConfig))),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string n;
        for (char ch : info.param.name)
            n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

}  // namespace
