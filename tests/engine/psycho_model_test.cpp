// The psychoacoustic model: its tables, the analysis windows over the frame
// input, the levels of its spectra, the masking analysis and the priorities
// it leaves, and the joint merge of two channels' spectra.
#include "engine/channel_coder.h"
#include "engine/engine_globals.h"
#include "engine/psycho_model.h"
#include "engine/real_fft.h"
#include "tests/engine/core_geometry.h"
#include "tests/engine/encoder_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

using PM = PsychoacousticModel;
constexpr double kPi = std::numbers::pi;

class PsychoModelTest : public ::testing::Test {
protected:
    // Engine geometry of a core frame of `frame` samples.
    static void Geometry(int frame) { SetCoreGeometry(frame); }

    void SetUp() override
    {
        Geometry(1024);
        PM::Setup(48000);
    }

    // One subframe's analysis as the frame pass runs it for a channel
    // that is not joint coded.
    static void Analyse(ChannelCoder& coder, int sf)
    {
        coder.WindowInput(sf);
        RealFft(1024, std::cos(kPi / 1024), std::sin(kPi / 1024), coder.fftBuffer);
        coder.AnalyseMasking(sf);
    }

    static void AnalyseFrame(ChannelCoder& coder)
    {
        for (int sf = 0; sf < subframeCount; ++sf)
            Analyse(coder, sf);
    }

    // Loads the frame's samples; the rest of the buffer holds NaN, so that
    // any read past the frame shows in the results.
    static void LoadFrame(ChannelCoder& coder, const std::vector<float>& samples)
    {
        std::fill(coder.coreInput.begin(), coder.coreInput.end(), std::numeric_limits<float>::quiet_NaN());
        std::copy(samples.begin(), samples.end(), coder.coreInput.begin());
    }

    static int PartitionOfLine(int line)
    {
        int p = 0;
        while (PM::partitionStart[p + 1] <= line)
            ++p;
        return p;
    }

    // The signal-to-noise ratio in dB that the latest analysis required of
    // partition i: its threshold against its spread energy, both recomputed
    // from the magnitudes left in fftBuffer.
    static double RequiredSnr(const ChannelCoder& coder, int i)
    {
        float e[PM::kMaxPartitions];
        for (int p = 0; p < PM::partitionCount; ++p) {
            double sum = 0.0;
            for (int l = PM::partitionStart[p]; l < PM::partitionStart[p + 1]; ++l)
                sum += coder.fftBuffer[2 * l] * coder.fftBuffer[2 * l];
            e[p] = static_cast<float>(sum);
        }
        double spread = 0.0;
        for (int j = 0; j < PM::partitionCount; ++j)
            spread += static_cast<double>(e[j]) * PM::spreading[j][i];
        const float en = static_cast<float>(static_cast<float>(spread) * static_cast<double>(PM::spreadingNorm[i]));
        return -10.0 * std::log10(coder.psychoThresholds[i] / static_cast<double>(en));
    }
};

void ExpectConsistentPartitions()
{
    ASSERT_GE(PM::partitionCount, 1);
    ASSERT_LE(PM::partitionCount, PM::kMaxPartitions);
    EXPECT_EQ(PM::partitionStart[0], 0);
    EXPECT_EQ(PM::partitionStart[PM::partitionCount], 512);
    for (int p = 0; p < PM::partitionCount; ++p) {
        SCOPED_TRACE(p);
        EXPECT_LT(PM::partitionStart[p], PM::partitionStart[p + 1]);
        EXPECT_GE(PM::toneMaskingOffset[p], 24.5f);
        EXPECT_GE(PM::minimumSnr[p], 3.5f);
        EXPECT_LE(PM::minimumSnr[p], 20.0f);
        EXPECT_GT(PM::quietThreshold[p], 0.0);
        EXPECT_TRUE(std::isfinite(PM::quietThreshold[p]));
        EXPECT_GT(PM::spreadingNorm[p], 0.0f);
        EXPECT_TRUE(std::isfinite(PM::spreadingNorm[p]));
    }
}

TEST_F(PsychoModelTest, PartitionsOfTheCommonRates)
{
    struct Case {
        int fs;
        int partitions;
        std::vector<int> firstStarts;  // partitionStart[0 ..]
        int lastStart;
    };
    const Case cases[] = {
        // Sixteen single lines, then the first partition of two.
        {48000, 63, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18}, 484},
        {44100, 63, {0, 1, 2, 3}, 497},
        // Line spacing 31.25 Hz: pairs of lines from the start.
        {32000, 59, {0, 2, 4, 6}, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fs);
        PM::Setup(c.fs);
        EXPECT_EQ(PM::partitionCount, c.partitions);
        for (size_t p = 0; p < c.firstStarts.size(); ++p)
            EXPECT_EQ(PM::partitionStart[p], c.firstStarts[p]) << "partition " << p;
        EXPECT_EQ(PM::partitionStart[PM::partitionCount - 1], c.lastStart);
        ExpectConsistentPartitions();
    }
}

TEST_F(PsychoModelTest, PartitionWidthsGrowAtFortyEightKilohertz)
{
    // After the single lines the widths never shrink by more than a line
    // (the critical bands widen with frequency).
    for (int p = 1; p + 1 < PM::partitionCount; ++p) {
        const int width = PM::partitionStart[p + 1] - PM::partitionStart[p];
        const int before = PM::partitionStart[p] - PM::partitionStart[p - 1];
        EXPECT_GE(width + 1, before) << "partition " << p;
    }
}

TEST_F(PsychoModelTest, RatesAboveFortyEightKilohertzUseTheCoreRate)
{
    // The spectra are those of the core signal at half the input rate.
    const std::pair<int, int> pairs[] = {{96000, 48000}, {88200, 44100}, {64000, 32000}};
    for (const auto& [input, core] : pairs) {
        SCOPED_TRACE(input);
        PM::Setup(core);
        const int count = PM::partitionCount;
        std::vector<int> starts(PM::partitionStart, PM::partitionStart + count + 1);
        std::vector<double> quiet(PM::quietThreshold, PM::quietThreshold + count);
        std::vector<float> offsets(PM::toneMaskingOffset, PM::toneMaskingOffset + count);
        PM::Setup(input);
        ASSERT_EQ(PM::partitionCount, count);
        EXPECT_EQ(std::vector<int>(PM::partitionStart, PM::partitionStart + count + 1), starts);
        EXPECT_EQ(std::vector<double>(PM::quietThreshold, PM::quietThreshold + count), quiet);
        EXPECT_EQ(std::vector<float>(PM::toneMaskingOffset, PM::toneMaskingOffset + count), offsets);
    }
}

TEST_F(PsychoModelTest, UnusualRatesKeepTheTablesInBounds)
{
    // 192 kHz analyses lines up to 48 kHz, past the last band edge.
    for (int fs : {192000, 176400, 60117, 22050, 11025, 8000, 1000, 1, 0}) {
        SCOPED_TRACE(fs);
        PM::Setup(fs);
        ExpectConsistentPartitions();
    }
}

TEST_F(PsychoModelTest, QuietThresholdCurve)
{
    struct Case {
        double f;
        double dB;
        double tolerance;
    };
    const Case cases[] = {
        {2000.0, 7.59, 0.005},  {4000.0, 6.20, 0.005},  {10000.0, 25.18, 0.005},
        {0.0, 50.0, 0.0},       {10.0, 50.0, 0.0},      {50.0, 50.0, 0.0},
        {110.0, 50.0, 0.0},     {12500.0, 50.0, 0.0},   {20000.0, 50.0, 0.0},
        {30000.0, 50.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PM::QuietThreshold(c.f), c.dB, c.tolerance) << c.f << " Hz";
    // Below 50 dB between about 117 Hz and 12.47 kHz.
    EXPECT_LT(PM::QuietThreshold(130.0), 50.0);
    EXPECT_LT(PM::QuietThreshold(12400.0), 50.0);
}

TEST_F(PsychoModelTest, QuietThresholdOfAPartitionCentredAtTwoKilohertz)
{
    // At 20.8 kHz (20 Hz per line in the centre formula) lines 97..102 form
    // a partition whose centre is (97 + 103) * 20 / 2 = 2000 Hz.
    PM::Setup(20800);
    const int p = PartitionOfLine(97);
    ASSERT_EQ(PM::partitionStart[p], 97);
    ASSERT_EQ(PM::partitionStart[p + 1], 103);
    EXPECT_NEAR(PM::quietThreshold[p] / (std::pow(10.0, 0.759) * 6 * std::ldexp(1.0, -30)), 1.0, 1e-3);
}

TEST_F(PsychoModelTest, SpreadingPeaksOnThePartitionItself)
{
    for (int i = 0; i < PM::partitionCount; ++i) {
        double sum = 0.0;
        for (int j = 0; j < PM::partitionCount; ++j) {
            EXPECT_GE(PM::spreading[j][i], 0.0f);
            EXPECT_LE(PM::spreading[j][i], PM::spreading[i][i] * (1.0f + 1e-6f)) << j << " onto " << i;
            sum += PM::spreading[j][i];
        }
        EXPECT_NEAR(PM::spreadingNorm[i] * sum, 1.0, 1e-6);
    }
    // Masking spreads further upwards than downwards: a masker one partition
    // below reaches its maskee more than one above does.
    const int i = 30;
    EXPECT_GT(PM::spreading[i - 1][i], PM::spreading[i + 1][i]);
}

TEST_F(PsychoModelTest, WindowsCoverTheIntendedInputSamples)
{
    // Input sample t of the stream has the value t + 1. With 1024-sample
    // subframes the window of subframe sf starts 256 samples before it;
    // shorter frames take the 1024 samples up to the subframe's end.
    for (int frame : {256, 512, 1024, 2048, 4096}) {
        SCOPED_TRACE(frame);
        Geometry(frame);
        auto coder = std::make_unique<ChannelCoder>();
        const int S = subframePcmSamples;
        for (int f = 0; f < 4; ++f) {
            std::vector<float> samples(static_cast<size_t>(frame));
            for (int i = 0; i < frame; ++i)
                samples[static_cast<size_t>(i)] = static_cast<float>(f * frame + i + 1);
            LoadFrame(*coder, samples);
            for (int sf = 0; sf < subframeCount; ++sf) {
                coder->WindowInput(sf);
                const int start = f * frame + (S == 1024 ? sf * S - 256 : (sf + 1) * S - 1024);
                int wrong = 0;
                for (int k = 0; k < 1024; ++k) {
                    const int t = start + k;
                    const double expected = static_cast<double>(PM::analysisWindow[k]) * (t < 0 ? 0.0 : t + 1.0);
                    if (coder->fftBuffer[k] != expected && ++wrong <= 3)
                        ADD_FAILURE() << "frame " << f << " subframe " << sf << " entry " << k << ": "
                                      << coder->fftBuffer[k] << " instead of " << expected;
                }
            }
        }
    }
}

TEST_F(PsychoModelTest, SilenceGetsZeroPriorityAndTheThresholdInQuiet)
{
    for (int frame : {256, 512, 1024, 2048, 4096}) {
        SCOPED_TRACE(frame);
        Geometry(frame);
        auto coder = std::make_unique<ChannelCoder>();
        for (SubbandCoder& sb : coder->subbands)
            std::fill(std::begin(sb.priority), std::end(sb.priority), 5.0f);
        for (int f = 0; f < 3; ++f) {
            LoadFrame(*coder, std::vector<float>(static_cast<size_t>(frame), 0.0f));
            AnalyseFrame(*coder);
            for (int n = 0; n < 32; ++n)
                for (int sf = 0; sf < subframeCount; ++sf)
                    EXPECT_EQ(coder->subbands[n].priority[sf], 0.0f) << "subband " << n << " subframe " << sf;
            for (int i = 0; i < PM::partitionCount; ++i)
                EXPECT_EQ(coder->psychoThresholds[i], static_cast<float>(PM::quietThreshold[i])) << "partition " << i;
        }
    }
}

TEST_F(PsychoModelTest, HeldToneNeedsTheToneMaskingOffsetFromTheThirdAnalysis)
{
    // Four 1024-sample subframes per frame, two frames: eight analyses of a
    // steady tone, each predicted from the two before it.
    Geometry(4096);
    for (double hz : {1000.0, 5000.0}) {
        SCOPED_TRACE(hz);
        auto coder = std::make_unique<ChannelCoder>();
        const int i = PartitionOfLine(static_cast<int>(hz / 46.875 + 0.5));
        auto tone = [hz](int t) { return static_cast<float>(4194304.0 * std::sin(2.0 * kPi * hz * t / 48000.0)); };
        // The tone has been playing before the first frame, so that every
        // window sees it throughout.
        for (int k = 0; k < 256; ++k)
            coder->psychoTail[k] = tone(k - 256);
        int analysis = 0;
        for (int f = 0; f < 2; ++f) {
            std::vector<float> samples(4096);
            for (int t = 0; t < 4096; ++t)
                samples[static_cast<size_t>(t)] = tone(f * 4096 + t);
            LoadFrame(*coder, samples);
            for (int sf = 0; sf < 4; ++sf) {
                Analyse(*coder, sf);
                ++analysis;
                const double snr = RequiredSnr(*coder, i);
                if (analysis == 1) {
                    // Predicted from nothing: every line unpredictable.
                    EXPECT_NEAR(snr, std::max(5.5f, PM::minimumSnr[i]), 1e-3);
                } else if (analysis >= 3) {
                    EXPECT_NEAR(snr, PM::toneMaskingOffset[i], 1e-3) << "analysis " << analysis;
                }
            }
        }
    }
}

// Levels of the model's spectra and the signal-to-mask ratios they give, for
// steady signals analysed over four 1024-sample frames (the unpredictability
// has settled by the last analysis). Levels are in dB in the units of the
// threshold in quiet: a line power P is 10 log10(P * 2^30) dB.
TEST_F(PsychoModelTest, LevelsAndSignalToMaskRatiosOfSteadySignals)
{
    struct Tone {
        double hz;
        double dBFS;  // 0 dBFS: amplitude 2^23
    };
    enum class Measure {
        StrongestLine,  // level of the strongest line
        SubbandSmr,     // 10 log10 of the subband's priority
        HighestSmr,     // the same, the highest over all subbands
    };
    struct Case {
        const char* name;
        std::vector<Tone> tones;
        double noiseLsb16;  // peak of uniform noise in 16-bit steps, 0 for none
        Measure measure;
        int subband;
        double low, high;  // expected range in dB
        // When not empty, the range is relative to the same measure of
        // these tones alone.
        std::vector<Tone> reference;
    };
    const Case cases[] = {
        // 3000 Hz is line 64; between lines the Hann window loses 1.42 dB.
        {"full-scale sine on a line", {{3000.0, 0.0}}, 0.0, Measure::StrongestLine, 0, 95.9, 96.1, {}},
        {"full-scale sine between lines", {{3023.4375, 0.0}}, 0.0, Measure::StrongestLine, 0, 94.4, 96.1, {}},
        // A loud 440 Hz tone (between lines) must not leak into subband 8,
        // where a weak 6375 Hz tone lies well above the threshold in quiet.
        {"weak high tone beside a loud low one",
         {{440.0, -3.0}, {6375.0, -60.0}}, 0.0, Measure::SubbandSmr, 8, -0.5, 0.5, {{6375.0, -60.0}}},
        {"weak high tone alone", {{6375.0, -60.0}}, 0.0, Measure::SubbandSmr, 8, 10.0, 25.0, {}},
        // Below the threshold in quiet: nothing needs bits.
        {"1 kHz tone at -90 dBFS", {{1000.0, -90.0}}, 0.0, Measure::HighestSmr, 0, -100.0, 0.0, {}},
        {"noise of one 16-bit step", {}, 1.0, Measure::HighestSmr, 0, -100.0, 0.0, {}},
    };

    auto analyse = [](const std::vector<Tone>& tones, double noiseLsb16, Measure measure, int subband) {
        auto coder = std::make_unique<ChannelCoder>();
        std::mt19937 random(5);
        std::uniform_real_distribution<double> noise(-128.0 * noiseLsb16, 128.0 * noiseLsb16);
        std::vector<float> samples(1024);
        for (int f = 0; f < 4; ++f) {
            for (int i = 0; i < 1024; ++i) {
                const double t = (f * 1024 + i) / 48000.0;
                double v = noiseLsb16 > 0.0 ? noise(random) : 0.0;
                for (const Tone& tone : tones)
                    v += std::ldexp(1.0, 23) * std::pow(10.0, tone.dBFS / 20.0) * std::sin(2.0 * kPi * tone.hz * t);
                samples[static_cast<size_t>(i)] = static_cast<float>(v);
            }
            LoadFrame(*coder, samples);
            AnalyseFrame(*coder);
        }
        double strongest = 0.0, highest = 0.0;
        for (int k = 0; k < 512; ++k)
            strongest = std::max(strongest, coder->fftBuffer[2 * k] * coder->fftBuffer[2 * k]);
        for (const SubbandCoder& sb : coder->subbands)
            highest = std::max(highest, static_cast<double>(sb.priority[0]));
        switch (measure) {
        case Measure::StrongestLine:
            return 10.0 * std::log10(strongest * std::ldexp(1.0, 30));
        case Measure::SubbandSmr:
            return 10.0 * std::log10(coder->subbands[subband].priority[0]);
        case Measure::HighestSmr:
            break;
        }
        return 10.0 * std::log10(highest);
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double value = analyse(c.tones, c.noiseLsb16, c.measure, c.subband);
        const double origin = c.reference.empty() ? 0.0 : analyse(c.reference, 0.0, c.measure, c.subband);
        EXPECT_GE(value - origin, c.low) << value << " dB against " << origin << " dB";
        EXPECT_LE(value - origin, c.high) << value << " dB against " << origin << " dB";
    }
}

TEST_F(PsychoModelTest, PrioritiesAreSignalToMaskRatios)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-1048576.0f, 1048576.0f);
    std::vector<float> noise(1024);
    auto plain = std::make_unique<ChannelCoder>();
    auto predicted = std::make_unique<ChannelCoder>();
    predicted->subbands[3].PMODE[0] = 1;
    predicted->subbands[3].predictionGain[0] = 4.0f;
    predicted->subbands[20].PMODE[0] = 1;
    predicted->subbands[20].predictionGain[0] = 0.0f;  // the residual vanished
    for (int f = 0; f < 2; ++f) {
        for (float& v : noise)
            v = uniform(random);
        for (ChannelCoder* coder : {plain.get(), predicted.get()}) {
            LoadFrame(*coder, noise);
            AnalyseFrame(*coder);
        }
    }
    const double* a = plain->fftBuffer;
    // Every line carries its partition's threshold shared over its lines.
    for (int p = 0; p < PM::partitionCount; ++p) {
        const int width = PM::partitionStart[p + 1] - PM::partitionStart[p];
        EXPECT_GE(plain->psychoThresholds[p], static_cast<float>(PM::quietThreshold[p]));
        for (int l = PM::partitionStart[p]; l < PM::partitionStart[p + 1]; ++l)
            EXPECT_EQ(a[2 * l + 1], static_cast<float>(static_cast<double>(plain->psychoThresholds[p]) / width));
    }
    // The low subbands compare with their lowest line threshold, the others
    // with the sum of their line thresholds.
    for (int n = 0; n < 32; ++n) {
        SCOPED_TRACE(n);
        double E = 0.0, lowest = a[32 * n + 1], sum = 0.0;
        for (int l = 16 * n; l < 16 * n + 16; ++l) {
            E += a[2 * l] * a[2 * l];
            lowest = std::min(lowest, a[2 * l + 1]);
            sum += a[2 * l + 1];
        }
        const float expected = static_cast<float>(n <= 12 ? E / (16.0 * lowest) : E / sum);
        EXPECT_GT(expected, 0.0f);
        EXPECT_FLOAT_EQ(plain->subbands[n].priority[0], expected);
        if (n == 3)
            EXPECT_FLOAT_EQ(predicted->subbands[n].priority[0], expected / 4.0f);
        else if (n == 20)
            EXPECT_EQ(predicted->subbands[n].priority[0], 0.0f);
        else
            EXPECT_EQ(predicted->subbands[n].priority[0], plain->subbands[n].priority[0]);
    }
}

TEST_F(PsychoModelTest, RatesAboveTheLastBandEdgeGiveFinitePriorities)
{
    PM::Setup(192000);
    Geometry(2048);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(-8388608.0f, 8388607.0f);
    auto coder = std::make_unique<ChannelCoder>();
    std::vector<float> samples(2048);
    for (int f = 0; f < 3; ++f) {
        for (float& v : samples)
            v = uniform(random);
        LoadFrame(*coder, samples);
        AnalyseFrame(*coder);
        for (int n = 0; n < 32; ++n)
            for (int sf = 0; sf < subframeCount; ++sf) {
                const float priority = coder->subbands[n].priority[sf];
                EXPECT_TRUE(std::isfinite(priority) && priority > 0.0f) << "subband " << n << ": " << priority;
            }
    }
}

TEST_F(PsychoModelTest, JointMergeKeepsTheJointChannelsEnergyPerSubband)
{
    auto source = std::make_unique<ChannelCoder>();
    auto joint = std::make_unique<ChannelCoder>();
    std::mt19937 random(3);
    std::uniform_real_distribution<double> uniform(-1000.0, 1000.0);
    for (int e = 0; e < 1024; ++e) {
        source->fftBuffer[e] = uniform(random);
        joint->fftBuffer[e] = uniform(random);
    }
    // Subband 15 of the joint channel cancels the source's exactly.
    for (int e = 32 * 15; e < 32 * 16; ++e)
        joint->fftBuffer[e] = -source->fftBuffer[e];
    source->SUBS = 20;
    joint->SUBS = 10;
    joint->JOINX = 1;
    const std::vector<double> S(source->fftBuffer, source->fftBuffer + 1024);
    const std::vector<double> J(joint->fftBuffer, joint->fftBuffer + 1024);

    PM::MergeJointSpectrum(*joint, *source);

    EXPECT_EQ(std::vector<double>(source->fftBuffer, source->fftBuffer + 1024), S);
    for (int b = 0; b < 32; ++b) {
        SCOPED_TRACE(b);
        const double* out = joint->fftBuffer + 32 * b;
        if (b < 10 || b >= 20) {
            EXPECT_TRUE(std::equal(out, out + 32, J.begin() + 32 * b));
            continue;
        }
        if (b == 15) {
            for (int e = 0; e < 32; ++e)
                EXPECT_EQ(out[e], 0.0);
            continue;
        }
        double before = 0.0, after = 0.0;
        for (int e = 0; e < 32; ++e) {
            before += J[32 * b + e] * J[32 * b + e];
            after += out[e] * out[e];
        }
        EXPECT_NEAR(after / before, 1.0, 1e-12);
        // The shape is that of the sum of the two spectra.
        const double gain = out[0] / (S[32 * b] + J[32 * b]);
        for (int e = 1; e < 32; ++e)
            EXPECT_NEAR(out[e], gain * (S[32 * b + e] + J[32 * b + e]), 1e-9);
    }
}

// 2048-sample frames (two subframes) with the model on and joint intensity
// coding of the second channel of each pair from subband 20.
constexpr const char* kPsychoJoint =
    "FrameSize=2048\nWordSize=16\nVQSB=28\nActive=30\nJoint=20\nSUMF=0\nSUMS=0\nASPF=0\nTransients=8\n"
    "Prediction=6\nAbitsHuffman=1\nTmodeHuffman=0\nScaleHuffman=1\nHuffmanLimit=1\nPsycho=1\nFILTS=1\n"
    "HFLAG=1\nVERNUM=7\nCHIST=1\nTotalRate=1536000\n";

TEST(PsychoAnalysisTest, EveryChannelAndSubframeWithJointChannelsMergedFromTheirSourcesTransform)
{
    LoadStartupTables();
    PM::partitionCount = 0;
    harness::Engine e;
    ASSERT_TRUE(e.Build({"-b1536000", "-l3/2/.1", "-y0"}, 48000, 6, kPsychoJoint)) << e.failure;
    EXPECT_EQ(PM::partitionCount, 63);  // set up by the construction
    ASSERT_EQ(subframeCount, 2);
    const int channels = e->primaryChannels;
    int joints = 0;
    for (int ch = 0; ch < channels; ++ch)
        if (e->coders[static_cast<size_t>(ch)].JOINX > 0)
            ++joints;
    ASSERT_GT(joints, 0);

    // Twins of the channels, analysed one step at a time: all transforms of
    // a subframe, then the merges, then the masking analyses.
    std::vector<std::unique_ptr<ChannelCoder>> twins;
    for (int ch = 0; ch < channels; ++ch) {
        twins.push_back(std::make_unique<ChannelCoder>());
        twins.back()->SUBS = e->coders[static_cast<size_t>(ch)].SUBS;
        twins.back()->JOINX = e->coders[static_cast<size_t>(ch)].JOINX;
    }
    harness::TestSignal signal;
    for (long frame = 0; frame < 4; ++frame) {
        harness::FeedFrame(*e, signal, frame);
        for (int ch = 0; ch < channels; ++ch)
            twins[static_cast<size_t>(ch)]->coreInput = e->coders[static_cast<size_t>(ch)].coreInput;
        e->PsychoAnalysis();
        for (int sf = 0; sf < subframeCount; ++sf) {
            for (auto& twin : twins) {
                twin->WindowInput(sf);
                RealFft(1024, std::cos(kPi / 1024), std::sin(kPi / 1024), twin->fftBuffer);
            }
            for (auto& twin : twins)
                if (twin->JOINX > 0)
                    PM::MergeJointSpectrum(*twin, *twins[static_cast<size_t>(twin->JOINX - 1)]);
            for (auto& twin : twins)
                twin->AnalyseMasking(sf);
        }
        for (int ch = 0; ch < channels; ++ch)
            for (int n = 0; n < 32; ++n)
                for (int sf = 0; sf < subframeCount; ++sf)
                    ASSERT_EQ(e->coders[static_cast<size_t>(ch)].subbands[n].priority[sf],
                              twins[static_cast<size_t>(ch)]->subbands[n].priority[sf])
                        << "frame " << frame << " channel " << ch << " subband " << n << " subframe " << sf;
    }
}

}  // namespace
