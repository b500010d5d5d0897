// The 32-band analysis filter bank against the standard decoder's 32-band
// synthesis, and the band split of inputs above 48 kHz.
#include "engine/channel_coder.h"
#include "engine/coding_tables.h"
#include "engine/engine_globals.h"
#include "engine/filter_bank.h"
#include "engine/filter_tables_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

// The decoder's 32-band QMF interpolation: cosine modulation with the same
// table as the analysis (sum and difference arrays), then the 512-tap
// windowing with the prototype. Newest block first in the history.
class StandardSynthesis {
public:
    StandardSynthesis(const double* prototype, double outputScale) : P(prototype), scale(outputScale) {}

    void Block(const float* subbandSamples, double* pcmOut)
    {
        const double* C = qmfCosineTable;
        double sum[16], diff[16];
        for (int k = 0; k < 16; ++k) {
            double a = 0.0, b = 0.0;
            for (int i = 0; i < 16; ++i) {
                const double previous = i > 0 ? subbandSamples[2 * i - 1] : 0.0;
                a += (static_cast<double>(subbandSamples[2 * i]) + subbandSamples[2 * i + 1]) * C[16 * k + i];
                b += (subbandSamples[2 * i] + previous) * C[256 + 16 * k + i];
            }
            sum[k] = a + b;
            diff[k] = a - b;
        }
        for (int k = 0; k < 16; ++k) {
            history[k] = C[512 + k] * sum[k];
            history[31 - k] = C[528 + k] * diff[k];
        }
        for (int i = 0, k = 31; i < 32; ++i, --k)
            for (int j = 0; j < 512; j += 64) {
                overlap[i] += P[i + j] * (history[i + j] - history[j + k]);
                overlap[i + 32] += P[i + j + 32] * (-history[i + j] - history[j + k]);
            }
        for (int i = 0; i < 32; ++i)
            pcmOut[i] = overlap[i] * scale;
        std::memmove(history + 32, history, 480 * sizeof(double));
        std::memmove(overlap, overlap + 32, 32 * sizeof(double));
        std::fill(overlap + 32, overlap + 64, 0.0);
    }

private:
    const double* P;
    double scale;
    double history[512] = {};
    double overlap[64] = {};
};

struct PrototypeCase {
    const char* name;
    const double* taps;
    double offPeakLimit;  // largest output elsewhere than the delayed impulse
};

const PrototypeCase kPrototypes[] = {
    {"nonPerfectPrototype", nonPerfectPrototype, 1e-4},
    {"perfectPrototype", perfectPrototype, 1e-6},
};

// The output scale of the standard synthesis that, after this analysis,
// gives the bank unit gain.
const double kSynthesisScale = 32.0 * std::sqrt(32.0);

TEST(QmfFilterBank, ImpulseReturns480SamplesLaterWithUnitGain)
{
    qmfInputScale = std::sqrt(32.0f);
    for (const PrototypeCase& c : kPrototypes) {
        qmfAnalysisPrototype = c.taps;
        // Every position within a block: the bank is periodically time
        // varying, so these 32 responses are all it does.
        for (int position = 0; position < 32; ++position) {
            SCOPED_TRACE(::testing::Message() << c.name << " impulse at " << position);
            float state[512] = {};
            StandardSynthesis synthesis(c.taps, kSynthesisScale);
            std::vector<double> out;
            const int impulseAt = 3 * 32 + position;
            for (int b = 0; b < 40; ++b) {
                float x[32] = {};
                if (b == 3)
                    x[position] = 1.0f;
                float S[32];
                QmfFilterBank::AnalyseBlock(x, state, S);
                double pcm[32];
                synthesis.Block(S, pcm);
                out.insert(out.end(), pcm, pcm + 32);
            }
            EXPECT_NEAR(out[static_cast<size_t>(impulseAt + 480)], 1.0, 1e-4);
            double offPeak = 0.0;
            for (size_t i = 0; i < out.size(); ++i)
                if (static_cast<int>(i) != impulseAt + 480)
                    offPeak = std::max(offPeak, std::abs(out[i]));
            EXPECT_LT(offPeak, c.offPeakLimit);
        }
    }
}

// Scratch geometry for constructing channel coders.
void SetGeometry(int rate, int frame)
{
    samplingFrequency = rate;
    frameSize = frame;
    inputFrameSize = rate > 48000 ? 2 * frame : frame;
    subframeCount = 1;
    subsubframeCount = 4;
    subframePcmSamples = frame;
    subbandFrameSamples = frame / 32;
    scaleIndexBits = 7;
    abitsCodeWidth = 5;
    transientThresholdScale = 0.25f;
}

double Db(double ratio) { return 20.0 * std::log10(ratio); }

TEST(QmfFilterBank, SineLandsInItsSubband)
{
    // 1 kHz at 48 kHz lies in subband 1 (750 to 1500 Hz), 250 Hz from the
    // edge to subband 0, where the prototype's transition band still lets
    // some through.
    struct Case {
        const char* name;
        const double* taps;
        double levelTolerance;     // subband 1 rms relative to the sine's
        double neighbourFloorDb;   // subband 0 at least this far below
        double elsewhereFloorDb;   // subbands 2..31 at least this far below
    };
    const Case cases[] = {
        {"nonPerfectPrototype", nonPerfectPrototype, 1e-3, 30.0, 100.0},
        {"perfectPrototype", perfectPrototype, 1e-2, 15.0, 60.0},
    };
    SetGeometry(48000, 4096);
    qmfInputScale = std::sqrt(32.0f);
    const double amplitude = 1e6;
    std::vector<float> input(4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qmfAnalysisPrototype = c.taps;
        auto channel = std::make_unique<ChannelCoder>();
        double energy[32] = {};
        // Three frames after the first: 384 subband samples, a whole number
        // of periods of the tone in the subband.
        for (int frame = 0; frame < 4; ++frame) {
            for (size_t i = 0; i < input.size(); ++i)
                input[i] = static_cast<float>(amplitude * std::sin(2 * pi * 1000.0 * static_cast<double>(frame * 4096 + i) / 48000.0));
            QmfFilterBank::Analyse(*channel, 128, input.data(), channel->analysisState);
            if (frame == 0)
                continue;  // the delay line fills
            for (int k = 0; k < 32; ++k)
                for (int b = 0; b < 128; ++b)
                    energy[k] += static_cast<double>(channel->subbands[k].samples[b]) * channel->subbands[k].samples[b];
        }
        const double rms1 = std::sqrt(energy[1] / 384.0);
        EXPECT_NEAR(rms1 / (amplitude / std::sqrt(2.0)), 1.0, c.levelTolerance);
        EXPECT_LT(Db(std::sqrt(energy[0] / energy[1])), -c.neighbourFloorDb);
        for (int k = 2; k < 32; ++k)
            EXPECT_LT(Db(std::sqrt(energy[k] / energy[1])), -c.elsewhereFloorDb) << "subband " << k;
    }
}

// The analysis by its definition, in double precision, from the same scaled
// input: windowing with the prototype, folding, and the cosine modulation
// S[k] = 0.25 * sum of u[j] cos((2k + 1)(2j + 1) pi / 128) as a plain sum.
// Also gives, per block, the sum of the magnitudes of the windowing's
// products: the scale of the single-precision rounding of any form.
class DirectAnalysis {
public:
    explicit DirectAnalysis(const double* prototype) : P(prototype) {}

    void Block(const float* x, double* S, double* magnitude)
    {
        for (int j = 0; j < 32; ++j)
            X[480 + j] = qmfInputScale * x[j];  // scaled in single precision, as the bank does
        double Z[64], sum = 0.0;
        for (int r = 0; r < 64; ++r) {
            Z[r] = 0.0;
            for (int k = 0; k < 8; ++k) {
                Z[r] += P[r + 64 * k] * X[r + 64 * k];
                sum += std::abs(P[r + 64 * k] * X[r + 64 * k]);
            }
        }
        double u[32];
        for (int j = 0; j < 32; ++j)
            u[j] = (Z[j] - Z[31 - j]) - (Z[63 - j] + Z[32 + j]);
        for (int k = 0; k < 32; ++k) {
            S[k] = 0.0;
            for (int j = 0; j < 32; ++j)
                S[k] += u[j] * std::cos((2 * k + 1) * (2 * j + 1) * pi / 128.0);
            S[k] *= 0.25;
        }
        *magnitude = 0.25 * sum;
        std::copy(X + 32, X + 512, X);
    }

private:
    const double* P;
    double X[512] = {};
};

TEST(QmfFilterBank, AgreesWithTheDirectFormWithinSinglePrecision)
{
    // Calls of 1 to 16 blocks (and single blocks through AnalyseBlock) on
    // one delay line, against the direct form over the whole input. The
    // error bound is eight units in the last place of the products' scale
    // (the windowing rounds up to eight sums, the transform four stages).
    SetGeometry(48000, 4096);
    qmfInputScale = std::sqrt(32.0f);
    struct Signal {
        const char* name;
        std::function<float(long)> value;
    };
    std::mt19937 rng(21);
    std::normal_distribution<double> normal;
    std::vector<float> noise(20000);
    for (float& v : noise)
        v = static_cast<float>(std::lround(2e6 * normal(rng)));
    const Signal signals[] = {
        {"noise", [&](long n) { return noise[static_cast<size_t>(n) % noise.size()]; }},
        {"full-scale tone", [](long n) { return static_cast<float>(std::lround(8388607.0 * std::sin(0.7 * static_cast<double>(n)))); }},
        {"clicks in silence", [](long n) { return n % 997 == 500 ? 8388607.0f : 0.0f; }},
        {"quiet", [&](long n) { return 1e-3f * noise[static_cast<size_t>(n) % noise.size()]; }},
    };
    for (const PrototypeCase& prototype : kPrototypes) {
        qmfAnalysisPrototype = prototype.taps;
        for (const Signal& signal : signals) {
            SCOPED_TRACE(::testing::Message() << prototype.name << ", " << signal.name);
            auto channel = std::make_unique<ChannelCoder>();
            DirectAnalysis direct(prototype.taps);
            double worst = 0.0;  // error over bound
            long n = 0;
            for (int call = 0; call < 60; ++call) {
                const int blocks = 1 + call % 16;
                std::vector<float> input(static_cast<size_t>(32 * blocks));
                for (float& v : input)
                    v = signal.value(n++);
                std::vector<float> fast(input.size());  // block-major
                if (call % 5 == 4) {
                    for (int b = 0; b < blocks; ++b)
                        QmfFilterBank::AnalyseBlock(&input[static_cast<size_t>(32 * b)], channel->analysisState,
                                                    &fast[static_cast<size_t>(32 * b)]);
                } else {
                    QmfFilterBank::Analyse(*channel, blocks, input.data(), channel->analysisState);
                    for (int b = 0; b < blocks; ++b)
                        for (int k = 0; k < 32; ++k)
                            fast[static_cast<size_t>(32 * b + k)] = channel->subbands[k].samples[b];
                }
                for (int b = 0; b < blocks; ++b) {
                    double S[32], magnitude = 0.0;
                    direct.Block(&input[static_cast<size_t>(32 * b)], S, &magnitude);
                    for (int k = 0; k < 32; ++k) {
                        const double error = std::abs(fast[static_cast<size_t>(32 * b + k)] - S[k]);
                        if (magnitude == 0.0)
                            EXPECT_EQ(error, 0.0) << "block " << b << " of call " << call << ", subband " << k;
                        else
                            worst = std::max(worst, error / (8 * 0x1p-24 * magnitude));
                    }
                }
            }
            EXPECT_LE(worst, 1.0);
        }
    }
}

// The band split at 96 kHz with 1024-sample core frames.
class BandSplitTest : public ::testing::Test {
protected:
    static constexpr int N = 1024;
    static constexpr int N2 = 2 * N;
    static constexpr double kAmplitude = 4e6;

    void SetUp() override { Reset(); }

    // A fresh channel: every delay line empty.
    void Reset()
    {
        SetGeometry(96000, N);
        channel = std::make_unique<ChannelCoder>();
        position = 0;
    }

    // One frame through the input conversion and the extension pass's
    // residual, as the frame loop and the extension pass run them.
    void RunFrame(const std::function<double(long)>& signal)
    {
        for (int j = 0; j < N2; ++j)
            channel->pcm[static_cast<size_t>(j)] = static_cast<int32_t>(std::lround(signal(position + j)));
        position += N2;
        channel->DecimateInput();
        channel->DelayInput();
        channel->InterpolateCore(channel->interpolatorStateA);
        channel->FormResidual();
    }

    static std::function<double(long)> Sine(double frequency)
    {
        return [frequency](long n) { return kAmplitude * std::sin(2 * pi * frequency * static_cast<double>(n) / 96000.0); };
    }

    std::unique_ptr<ChannelCoder> channel;
    long position = 0;  // input sample index of the next frame's first sample
};

TEST_F(BandSplitTest, CoreInputOfSines)
{
    // The decimator's passband gain is its DC gain, the sum of its taps
    // (1.0003), within its ripple of 0.001; from 24 kHz on it stops 111 dB.
    double dcGain = 0.0;
    for (double tap : decimationFilter)
        dcGain += tap;
    ASSERT_NEAR(dcGain, 1.0003, 1e-4);
    struct Case {
        double frequency;
        double gain;       // expected peak ratio core / input, when passed
        double floorDb;    // else: at least this far below the input
    };
    const Case cases[] = {
        {1000.0, dcGain, 0.0}, {5000.0, dcGain, 0.0}, {20000.0, dcGain, 0.0},
        {24000.0, 0.0, 111.0}, {30000.0, 0.0, 111.0}, {40000.0, 0.0, 111.0}, {47000.0, 0.0, 111.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frequency << " Hz");
        Reset();
        double peak = 0.0;
        for (int frame = 0; frame < 4; ++frame) {
            RunFrame(Sine(c.frequency));
            if (frame > 0)  // past the decimator's history of zeros
                for (int k = 0; k < N; ++k)
                    peak = std::max(peak, static_cast<double>(std::abs(channel->coreInput[static_cast<size_t>(k)])));
        }
        if (c.gain > 0.0)
            EXPECT_NEAR(peak / kAmplitude, c.gain, 1e-3);
        else
            EXPECT_LT(Db(peak / kAmplitude), -c.floorDb);
    }
}

TEST_F(BandSplitTest, ResidualOfAHighToneIsTheInputDelayed672Samples)
{
    for (int frame = 0; frame < 4; ++frame) {
        RunFrame(Sine(30000.0));
        if (frame == 0)
            continue;
        double worst = 0.0;
        for (int n = 0; n < N2; ++n) {
            const double delayed = std::lround(Sine(30000.0)(position - N2 + n - 672));
            worst = std::max(worst, std::abs(channel->extensionInput[static_cast<size_t>(n)] - delayed));
        }
        EXPECT_LT(Db(worst / kAmplitude), -110.0) << "frame " << frame;
    }
}

TEST_F(BandSplitTest, ResidualOfALowToneLeavesTheExtensionSubbandsEmpty)
{
    // The extension codes subbands 14 to 29 of the residual's 32-band
    // analysis (21 to 45 kHz): a tone of the core band must not reach them.
    qmfInputScale = std::sqrt(32.0f);
    qmfAnalysisPrototype = nonPerfectPrototype;
    for (double frequency : {1000.0, 5000.0, 15000.0}) {
        SCOPED_TRACE(::testing::Message() << frequency << " Hz");
        Reset();
        float state[512] = {};
        double high = 0.0;
        for (int frame = 0; frame < 4; ++frame) {
            RunFrame(Sine(frequency));
            for (int b = 0; b < N2 / 32; ++b) {
                float S[32];
                QmfFilterBank::AnalyseBlock(channel->extensionInput.data() + 32 * b, state, S);
                if (frame < 2)
                    continue;  // the delay lines and the analysis fill
                for (int k = 14; k < 30; ++k)
                    high += static_cast<double>(S[k]) * S[k];
            }
        }
        const double toneEnergy = 2.0 * (N2 / 32) * kAmplitude * kAmplitude / 2.0;
        EXPECT_LT(10.0 * std::log10(high / toneEnergy), -100.0);
    }
}

TEST_F(BandSplitTest, SilenceAfterLoudMaterialEmptiesTheDelayLinesFirst)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-kAmplitude, kAmplitude);
    for (int frame = 0; frame < 3; ++frame)
        RunFrame([&](long) { return noise(random); });
    const auto silence = [](long) { return 0.0; };
    RunFrame(silence);
    // The first 672 samples still come from the input delay line.
    double energy = 0.0;
    for (int n = 0; n < 672; ++n) {
        const float r = channel->extensionInput[static_cast<size_t>(n)];
        EXPECT_NE(r, 0.0f) << "sample " << n;
        energy += static_cast<double>(r) * r;
    }
    EXPECT_GT(std::sqrt(energy / 672), 0.1 * kAmplitude / std::sqrt(3.0));
    // One more frame of silence flushes every delay line.
    RunFrame(silence);
    for (int n = 0; n < N2; ++n)
        ASSERT_EQ(channel->extensionInput[static_cast<size_t>(n)], 0.0f) << "sample " << n;
}

}  // namespace
