// Per-subband coding: energies, transient position, scale indices, the
// quantiser with its ADPCM reconstruction, prediction analysis.
#include "engine/channel_coder.h"
#include "engine/coding_tables.h"
#include "engine/engine_globals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

class SubbandCoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        LoadStartupTables();
        steps.LoadFloat("Tables/StepSizeLossy.tbl");
        scales7.LoadInt("Tables/RMS7bit.dat");
        scales6.LoadInt("Tables/RMS6bit.dat");
    }

    // Geometry of a frame with `ssc` subsubframes in one subframe (or four
    // subframes of four subsubframes for ssc = 16).
    void Geometry(int ssc, int subframes = 1)
    {
        subsubframeCount = ssc;
        subframeCount = subframes;
        subsubframeSamples = 8;
        subbandFrameSamples = 8 * ssc * subframes;
        frameSize = inputFrameSize = 32 * subbandFrameSamples;
        subframePcmSamples = frameSize / subframes;
        halfSubsubframeCount = (ssc + 1) / 2;
        extensionPass = 0;
        firstSubband = 0;
        huffmanAbitsLimit = 0;
        stepSizeTable = &steps;
        scaleIndexBits = 7;
        abitsCodeWidth = 5;
        transientThresholdScale = 0.25f;
    }

    void SetUp() override { Geometry(2); }

    static CScaleTable steps, scales7, scales6;
};

CScaleTable SubbandCoderTest::steps, SubbandCoderTest::scales7, SubbandCoderTest::scales6;

TEST_F(SubbandCoderTest, TransientPositions)
{
    struct Case {
        int ssc;
        std::vector<float> energies;
        float previous;
        float ratio;
        int tmode;
        float rms0, rms1;
    };
    const std::vector<Case> cases = {
        {4, {1, 1, 3, 3}, 1, 1.0f, 2, 1.0f, std::sqrt(3.0f)},
        {4, {3, 1, 9, 9}, 1, 1.0f, 0, -1, -1},   // the energy already rises at the start
        {4, {1, 4, 1, 9}, 1, 1.0f, 1, 1.0f, std::sqrt(14.0f / 3)},  // the first rise wins
        {4, {1, 1, 200, 200}, 1, 249.75f, 0, -1, -1},  // an upper subband needs more
        {4, {1, 1, 300, 300}, 1, 249.75f, 2, 1.0f, std::sqrt(300.0f)},
        {1, {5}, 1, 1.0f, 0, -1, -1},  // one subsubframe: no transient can be marked
    };
    for (const Case& c : cases) {
        Geometry(c.ssc);
        SubbandCoder sb;
        sb.transientRatio = c.ratio;
        sb.lastEnergy = c.previous;
        for (size_t i = 0; i < c.energies.size(); ++i)
            sb.energy[i] = c.energies[i];
        sb.rms[0] = sb.rms[1] = -1;
        sb.FindTransient(0);
        EXPECT_EQ(sb.TMODE[0], c.tmode) << c.energies[1];
        EXPECT_FLOAT_EQ(sb.rms[0], c.rms0);
        EXPECT_FLOAT_EQ(sb.rms[1], c.rms1);
        EXPECT_FLOAT_EQ(sb.lastEnergy, c.energies.back());
    }
}

TEST_F(SubbandCoderTest, SilentAndLoudSubbandsGetValidScaleIndices)
{
    {
        SubbandCoder sb;
        std::fill(sb.samples, sb.samples + 16, 0.0f);
        sb.ComputeEnergies();
        EXPECT_EQ(sb.priority[0], 0.0f);
        EXPECT_EQ(sb.rms[0], 0.0f);
        sb.ChooseScaleIndices(scales7);
        EXPECT_EQ(sb.SCALES[0], 0);
    }
    // Louder than every scale: the largest valid index, never one of the
    // table's trailing zero entries.
    for (const CScaleTable* table : {&scales7, &scales6}) {
        SubbandCoder sb;
        std::fill(sb.samples, sb.samples + 16, 1e8f);
        sb.ComputeEnergies();
        sb.ChooseScaleIndices(*table);
        const int last = table == &scales7 ? 124 : 62;
        EXPECT_EQ(sb.SCALES[0], last);
        EXPECT_GT(table->IntAt(sb.SCALES[0]), 0);
        EXPECT_FLOAT_EQ(sb.rms[0], static_cast<float>(table->IntAt(last)));
    }
    // An rms between two scales takes the larger one.
    SubbandCoder sb;
    std::fill(sb.samples, sb.samples + 16, 1000.0f);
    sb.ComputeEnergies();
    sb.ChooseScaleIndices(scales7);
    EXPECT_GE(scales7.IntAt(sb.SCALES[0]), 1000);
    EXPECT_LT(scales7.IntAt(sb.SCALES[0] - 1), 1000);
}

TEST_F(SubbandCoderTest, QuantiserRoundingAndRanges)
{
    struct Case {
        int abits;
        int limit;
        float ratio;  // x / D
        int expected;
    };
    const Case cases[] = {
        {4, 0, 2.5f, 3},    {4, 0, -2.5f, -2},   {4, 0, 2.49f, 2},    {6, 0, 100.0f, 7},  {6, 0, -100.0f, -7},
        {7, 0, 100.0f, 11}, {7, 10, -100.0f, -11}, {8, 0, 100.0f, 15}, {8, 0, -100.0f, -16}, {8, 10, 100.0f, 16},
        {9, 10, -100.0f, -32}, {10, 10, 100.0f, 64}, {11, 10, 1000.0f, 127}, {1, 0, -5.0f, -1},
    };
    for (const Case& c : cases) {
        huffmanAbitsLimit = c.limit;
        SubbandCoder sb;
        sb.ABITS[0] = c.abits;
        // A scale whose step makes ratio * step exact, so that the quotient
        // the quantiser sees is the ratio itself.
        const float g = steps.FloatAt(c.abits);
        float rms = 100.0f, D = g * rms, x = c.ratio * D;
        for (int tries = 0; tries < 100000 && static_cast<double>(x) / D != static_cast<double>(c.ratio); ++tries) {
            rms += 1.0f;
            D = g * rms;
            x = c.ratio * D;
        }
        sb.rms[0] = sb.rms[1] = rms;
        std::fill(sb.samples, sb.samples + 16, x);
        sb.Quantise();
        EXPECT_EQ(sb.quantised[0], c.expected) << "ABITS " << c.abits << " ratio " << c.ratio;
        EXPECT_FLOAT_EQ(sb.reconstructed[4], static_cast<float>(c.expected) * D) << "ABITS " << c.abits;
    }
}

TEST_F(SubbandCoderTest, ZeroAllocationReconstructsSilenceAndClearsTheHistory)
{
    SubbandCoder sb;
    std::fill(sb.samples, sb.samples + 16, 5000.0f);
    sb.ABITS[0] = 0;
    sb.coreHistory[0] = 7.0f;
    sb.Quantise();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(sb.quantised[i], 0);
        EXPECT_EQ(sb.reconstructed[4 + i], 0.0f);
    }
    sb.KeepHistory();
    for (float h : sb.coreHistory)
        EXPECT_EQ(h, 0.0f);
}

// The decoder's side of ADPCM, written from the rule the decoder follows:
// each sample is its dequantised residual plus the prediction, rounded to
// an integer and held in the 24-bit range, from the four previously
// decoded samples.
std::vector<double> DecoderReconstruction(const std::vector<int>& q, double step, const float* c, const float* history)
{
    std::vector<double> out(4 + q.size());
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = history[i];
    for (size_t t = 0; t < q.size(); ++t) {
        double p = 0;
        for (int j = 0; j < 4; ++j)
            p += static_cast<double>(c[j]) * out[4 + t - 1 - static_cast<size_t>(j)];
        p = std::min(8388607.0, std::max(-8388608.0, std::floor(p + 0.5)));
        out[4 + t] = q[t] * step + p;
    }
    return std::vector<double>(out.begin() + 4, out.end());
}

TEST_F(SubbandCoderTest, AdpcmReconstructionMatchesTheDecoder)
{
    Geometry(4, 4);  // four subframes: the history carries across them
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 30.0f);
    SubbandCoder sb;
    const float history[4] = {120.0f, -80.0f, 40.0f, 10.0f};
    std::copy(history, history + 4, sb.coreHistory);
    for (int i = 0; i < 128; ++i)
        sb.samples[i] = 4000.0f * std::sin(0.3f * i) + noise(rng);
    sb.ComputeEnergies();
    for (int sf = 0; sf < 4; ++sf) {
        sb.AnalysePrediction(sf);
        ASSERT_EQ(sb.PMODE[sf], 1) << sf;
        sb.ABITS[sf] = 5 + sf;
    }
    sb.ChooseScaleIndices(scales7);
    sb.Quantise();
    std::vector<double> previous(history, history + 4);
    for (int sf = 0; sf < 4; ++sf) {
        const float* c = &lpcCodebook.bottom[static_cast<size_t>(sb.PVQ[sf]) * static_cast<size_t>(lpcCodebook.dimension)];
        const double step = static_cast<double>(steps.FloatAt(sb.ABITS[sf]) * sb.rms[2 * sf]);
        std::vector<int> q(sb.quantised + 32 * sf, sb.quantised + 32 * sf + 32);
        float h[4];
        for (int i = 0; i < 4; ++i)
            h[i] = static_cast<float>(previous[static_cast<size_t>(i)]);
        const auto decoded = DecoderReconstruction(q, step, c, h);
        for (int i = 0; i < 32; ++i)
            ASSERT_NEAR(decoded[static_cast<size_t>(i)], sb.reconstructed[4 + 32 * sf + i],
                        1e-3 * std::abs(decoded[static_cast<size_t>(i)]) + 1e-2)
                << "subframe " << sf << " sample " << i;
        previous.assign(sb.reconstructed + 4 + 32 * sf + 28, sb.reconstructed + 4 + 32 * sf + 32);
    }
    // The reconstruction follows the input closely.
    double err = 0, sig = 0;
    for (int i = 0; i < 128; ++i) {
        err += std::pow(sb.reconstructed[4 + i] - sb.samples[i], 2);
        sig += std::pow(sb.samples[i], 2);
    }
    EXPECT_GT(10 * std::log10(sig / err), 20.0);
}

TEST_F(SubbandCoderTest, PredictionGainsOnPredictableSignalsOnly)
{
    Geometry(4, 1);
    {
        SubbandCoder sb;
        for (int i = 0; i < 32; ++i)
            sb.samples[i] = 10000.0f * std::sin(0.2f * i);
        sb.ComputeEnergies();
        sb.AnalysePrediction(0);
        EXPECT_EQ(sb.PMODE[0], 1);
        EXPECT_GT(sb.predictionGain[0], predictionThreshold);
        EXPECT_LT(sb.priority[0], 10000.0f * 10000.0f / 2);
    }
    {
        std::mt19937 rng(3);
        std::normal_distribution<float> noise(0.0f, 1000.0f);
        SubbandCoder sb;
        for (int i = 0; i < 32; ++i)
            sb.samples[i] = noise(rng);
        sb.ComputeEnergies();
        const float before = sb.priority[0];
        sb.AnalysePrediction(0);
        EXPECT_EQ(sb.PMODE[0], 0);
        EXPECT_EQ(sb.priority[0], before);
    }
}

TEST_F(SubbandCoderTest, ZeroResidualAndDegenerateRecursion)
{
    Geometry(4, 1);
    SubbandCoder sb;
    // A constant signal: the recursion meets a reflection coefficient of
    // one; the search must still give an index of the codebook.
    std::fill(sb.coreHistory, sb.coreHistory + 4, 1000.0f);
    std::fill(sb.samples, sb.samples + 32, 1000.0f);
    sb.ComputeEnergies();
    sb.AnalysePrediction(0);
    EXPECT_GE(sb.PVQ[0], 0);
    EXPECT_LT(sb.PVQ[0], lpcCodebook.bottomCount);
    EXPECT_TRUE(std::isfinite(sb.priority[0]));
}

TEST_F(SubbandCoderTest, PredictionSumIsClampedToTwentyFourBits)
{
    Geometry(2, 1);
    SubbandCoder sb;
    std::fill(sb.coreHistory, sb.coreHistory + 4, 8000000.0f);
    std::fill(sb.samples, sb.samples + 16, 8000000.0f);
    sb.PMODE[0] = 1;
    // An entry whose coefficients sum above one drives the prediction
    // beyond the 24-bit range.
    int index = 0;
    for (int e = 0; e < lpcCodebook.bottomCount; ++e) {
        const float* c = &lpcCodebook.bottom[static_cast<size_t>(e) * static_cast<size_t>(lpcCodebook.dimension)];
        if (c[0] + c[1] + c[2] + c[3] > 1.1f) {
            index = e;
            break;
        }
    }
    sb.PVQ[0] = index;
    sb.ABITS[0] = 3;
    sb.rms[0] = 1.0f;
    sb.Quantise();
    // The residual of each sample was formed against a clamped prediction.
    EXPECT_LE(sb.reconstructed[4], 8388607.0f + steps.FloatAt(3) * 3);
}

TEST_F(SubbandCoderTest, ChannelSumOfPriorities)
{
    inputFrameSize = 512;
    auto coder = std::make_unique<ChannelCoder>();
    coder->SUBS = 0;
    EXPECT_EQ(coder->SumPriorities(0), 0.0f);
    coder->SUBS = 2;
    coder->subbands[0].priority[0] = 1.5f;
    coder->subbands[1].priority[0] = 2.0f;
    coder->subbands[2].priority[0] = 9.0f;
    EXPECT_EQ(coder->SumPriorities(0), 3.5f);
}

}  // namespace
