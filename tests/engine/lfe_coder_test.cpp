// The LFE coder: its low-pass filter's response, the decimation to one
// sample in 64 (128 above 48 kHz), the subframe scale codes and steps, and
// its geometry in the engines the presets build.
#include "engine/coding_tables.h"
#include "engine/encoder.h"
#include "engine/engine_globals.h"
#include "engine/lfe_coder.h"
#include "tests/engine/encoder_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

// The step of a scale code, as the decoder applies it.
double StepOf(int code) { return std::floor(std::pow(10.0, (1.1 * code + 2.0) * 0.05) + 0.5) * 0.035; }

class LfeCoderTest : public ::testing::Test {
protected:
    // A stream of 512-sample frames in one subframe at the rate (1024
    // input samples per frame above 48 kHz).
    void Geometry(int rate, int frame = 512)
    {
        samplingFrequency = rate;
        frameSize = frame;
        inputFrameSize = rate > 48000 ? 2 * frame : frame;
        subframeCount = 1;
        subframePcmSamples = frame;
    }

    // Runs `frames` frames of the signal (input sample index to value),
    // continuing from input sample `position`, and returns the filter
    // outputs of the frames from `keepFrom` on, as the samples times their
    // subframe's step.
    std::vector<double> Run(LfeCoder& lfe, const std::function<double(long)>& signal, int frames, int keepFrom = 0)
    {
        std::vector<double> out;
        for (int f = 0; f < frames; ++f) {
            for (int i = 0; i < inputFrameSize; ++i)
                lfe.pcm[static_cast<size_t>(i)] = static_cast<int32_t>(std::lround(signal(position++)));
            lfe.EncodeFrame();
            if (f < keepFrom)
                continue;
            for (int sf = 0; sf < subframeCount; ++sf)
                for (int s = 0; s < lfe.samplesPerSubframe; ++s)
                    out.push_back(lfe.samples[static_cast<size_t>(sf * lfe.samplesPerSubframe + s)] * StepOf(lfe.scale[sf]));
        }
        return out;
    }

    long position = 0;
};

TEST_F(LfeCoderTest, WithoutInputEveryCodeAndSampleIsZero)
{
    for (int rate : {44100, 48000, 96000}) {
        Geometry(rate);
        LfeCoder lfe(0, rate);
        for (int f = 0; f < 3; ++f) {
            lfe.EncodeFrame();
            EXPECT_EQ(lfe.scale[0], 0) << rate;
            for (float s : lfe.samples)
                EXPECT_EQ(s, 0.0f) << rate;
        }
    }
}

TEST_F(LfeCoderTest, DecimationAndSubframeLength)
{
    struct Case {
        int rate, frame, subframes;
        int decimation, perSubframe;
    };
    const Case cases[] = {
        {48000, 512, 1, 64, 8},  {48000, 1024, 1, 64, 16}, {44100, 1024, 1, 64, 16},
        {48000, 4096, 4, 64, 16}, {96000, 1024, 1, 128, 16},
    };
    for (const Case& c : cases) {
        Geometry(c.rate, c.frame);
        subframeCount = c.subframes;
        subframePcmSamples = c.frame / c.subframes;
        LfeCoder lfe(2, c.rate);
        EXPECT_EQ(lfe.decimation, c.decimation) << c.rate << " " << c.frame;
        EXPECT_EQ(lfe.samplesPerSubframe, c.perSubframe) << c.rate << " " << c.frame;
        EXPECT_EQ(lfe.samples.size(), static_cast<size_t>(c.perSubframe * c.subframes));
        // Every input sample of the frame is consumed: the decimation times
        // the samples covers the frame.
        EXPECT_EQ(lfe.decimation * lfe.samplesPerSubframe * c.subframes, inputFrameSize);
    }
}

TEST_F(LfeCoderTest, ScaleCodeAndStepOfRms1000)
{
    // rms 1000 is 60 dB: code (60 - 2) / 1.1 rounded, 53; its step is
    // 1035 * 0.035.
    const double step = 36.225;
    {
        SCOPED_TRACE("constant 1000");
        Geometry(48000, 512);
        LfeCoder lfe(2, 48000);
        Run(lfe, [](long) { return 1000.0; }, 100, 100);
        Run(lfe, [](long) { return 1000.0; }, 1);
        EXPECT_EQ(lfe.scale[0], 53);
        for (float s : lfe.samples)
            EXPECT_NEAR(s, 1000.0 / step, 1e-3);
    }
    {
        // One period of 46.875 Hz in each subframe of 16 LFE samples, so
        // that every subframe holds the sine's rms.
        SCOPED_TRACE("sine of rms 1000");
        Geometry(48000, 1024);
        LfeCoder lfe(2, 48000);
        const auto sine = [](long n) { return 1000.0 * std::sqrt(2.0) * std::sin(2 * pi * 46.875 * n / 48000.0); };
        Run(lfe, sine, 50, 50);
        for (int f = 0; f < 4; ++f) {
            const std::vector<double> y = Run(lfe, sine, 1);
            EXPECT_EQ(lfe.scale[0], 53);
            double sum = 0.0, peak = 0.0;
            for (size_t i = 0; i < y.size(); ++i) {
                EXPECT_GE(lfe.samples[i], -128.0f);
                EXPECT_LE(lfe.samples[i], 127.0f);
                EXPECT_NEAR(lfe.samples[i] * step, y[i], 1e-9 * std::abs(y[i]) + 1e-3);
                peak = std::max(peak, std::abs(static_cast<double>(lfe.samples[i])));
                sum += y[i] * y[i];
            }
            EXPECT_NEAR(std::sqrt(sum / static_cast<double>(y.size())), 1000.0, 10.0);
            EXPECT_NEAR(peak, 1000.0 * std::sqrt(2.0) / step, 1.0);
        }
    }
}

TEST_F(LfeCoderTest, ConstantInputSettlesToItself)
{
    for (int rate : {48000, 96000}) {
        for (double c : {5000.0, -3000.0, 2e6}) {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, constant " << c);
            Geometry(rate);
            LfeCoder lfe(2, rate);
            Run(lfe, [c](long) { return c; }, 200, 200);
            const std::vector<double> y = Run(lfe, [c](long) { return c; }, 1);
            for (double v : y)
                EXPECT_NEAR(v, c, 1e-4 * std::abs(c));
            // The code stands for an rms of |c|: the step is 0.035 of it
            // within the code's 1.1 dB.
            const double step = StepOf(lfe.scale[0]);
            EXPECT_NEAR(20.0 * std::log10(step / (0.035 * std::abs(c))), 0.0, 0.6);
        }
    }
}

TEST_F(LfeCoderTest, FilterResponse)
{
    // Gain in dB of a sine after the filter and the decimation, measured on
    // whole seconds of the decimated output once the filter has settled.
    struct Case {
        double frequency;
        double lowDb, highDb;
    };
    const Case cases[] = {
        {20.0, -0.16, 0.01},   {50.0, -0.16, 0.01},    {85.0, -0.16, 0.01},
        {90.0, -0.19, -0.17},  // the ripple band ends just below 90 Hz
        {100.0, -0.64, -0.62}, {120.0, -4.15, -4.05}, {150.0, -14.55, -14.45}, {200.0, -31.5, -30.5},
        {376.0, -300.0, -89.9}, {450.0, -300.0, -89.9}, {1000.0, -300.0, -89.9}, {5000.0, -300.0, -89.9},
    };
    const double amplitude = 4e6;
    for (int rate : {48000, 96000}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << rate << " Hz input, " << c.frequency << " Hz");
            Geometry(rate);
            LfeCoder lfe(2, rate);
            const auto sine = [&](long n) { return amplitude * std::sin(2 * pi * c.frequency * n / rate); };
            // 8 LFE samples a frame at 750 Hz: half a second to settle, then
            // 375 frames, four seconds, whole periods of every tone.
            const std::vector<double> y = Run(lfe, sine, 48 + 375, 48);
            double sum = 0.0;
            for (double v : y)
                sum += v * v;
            const double gainDb = 20.0 * std::log10(std::sqrt(sum / static_cast<double>(y.size())) * std::sqrt(2.0) / amplitude);
            EXPECT_GE(gainDb, c.lowDb);
            EXPECT_LE(gainDb, c.highDb);
        }
    }
}

// The coder as the presets set it up: one subframe of 8 LFE samples with
// 512-sample frames, of 16 with 1024; without an LFE channel it codes
// silence whatever the inputs hold.
class LfeCoderInEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadStartupTables(); }

    std::unique_ptr<CEncoder> Build(std::vector<std::string> options, int rate)
    {
        std::vector<std::string> names;
        for (int i = 0; i < 6; ++i) {
            names.push_back(dir.file(std::to_string(rate) + "_" + std::to_string(i) + ".wav"));
            // The sixth input, the LFE's, is a 50 Hz tone.
            const double tone = i == 5 ? 50.0 : 300.0 + 200 * i;
            WritePcmWav(names.back(), rate, 16, 1, SineSamples(rate / 5, rate, tone, 0.5, 16));
        }
        std::string failure;
        auto e = harness::Construct(args, options, dir.file("out.dts"), names, &failure);
        if (!e)
            ADD_FAILURE() << failure;
        return e;
    }

    TempDir dir;
    harness::Arguments args;
};

TEST_F(LfeCoderInEngineTest, PresetGeometry)
{
    struct Case {
        std::vector<std::string> options;
        int rate;
        int LFF;
        int perSubframe;
    };
    const Case cases[] = {
        {{"-b1536000", "-l3/2/.1"}, 48000, 2, 8},
        {{"-b1411200", "-l3/2/.1"}, 44100, 2, 16},
        {{"-b1536000", "-l3/2/.0"}, 48000, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[1]);
        auto e = Build(c.options, c.rate);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->LFF, c.LFF);
        EXPECT_EQ(e->lfeCoder->samplesPerSubframe, c.perSubframe);
        EXPECT_EQ(e->lfeCoder->samples.size(), static_cast<size_t>(c.perSubframe * subframeCount));
        // Frames of every input, each followed by the coder.
        for (int f = 0; f < 8; ++f) {
            for (auto& input : e->inputs)
                input->Read(inputFrameSize);
            e->lfeCoder->EncodeFrame();
        }
        for (int sf = 0; sf < subframeCount; ++sf) {
            if (c.LFF == 0) {
                EXPECT_EQ(e->lfeCoder->scale[sf], 0);
            } else {
                // Half scale at 24 bits, rms 129.5 dB: code 116.
                EXPECT_NEAR(e->lfeCoder->scale[sf], 116, 1);
            }
        }
        if (c.LFF == 0) {
            for (float s : e->lfeCoder->samples)
                EXPECT_EQ(s, 0.0f);
        }
    }
}

}  // namespace
