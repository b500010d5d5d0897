// Operations across channels: rear attenuation, sum and difference of the
// channel pairs, joint-intensity coding and the dynamic-range codes, on
// engines the presets build.
#include "engine/coding_tables.h"
#include "engine/encoder.h"
#include "engine/engine_globals.h"
#include "tests/engine/encoder_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

class ChannelPairsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadStartupTables(); }

    // A DVD-Video engine (512-sample frames, one subframe) of the layout
    // with as many 48 kHz inputs as it takes.
    std::unique_ptr<CEncoder> Build(const std::string& layout, int inputs)
    {
        std::vector<std::string> names;
        for (int i = 0; i < inputs; ++i) {
            names.push_back(dir.file(std::to_string(i) + ".wav"));
            WritePcmWav(names.back(), 48000, 16, 1, SineSamples(4800, 48000, 1000.0, 0.3, 16));
        }
        std::string failure;
        auto e = harness::Construct(args, {"-b1536000", "-l" + layout}, dir.file("out.dts"), names, &failure);
        if (!e)
            ADD_FAILURE() << failure;
        return e;
    }

    TempDir dir;
    harness::Arguments args;
};

TEST_F(ChannelPairsTest, RearAttenuationRoundsEachSample)
{
    auto e = Build("3/2/.1", 6);
    ASSERT_TRUE(e);
    ASSERT_GE(e->leftSurround, 0);
    ASSERT_GE(e->rightSurround, 0);
    // 3 dB down, rounded half up: 3 -> 2.12 -> 2, -3 -> -2.12 -> -2, 1 -> 1;
    // -2^23 gives exactly -5931641.5.
    const int32_t input[] = {3, -3, 1, 0, 8388607, -8388608, 2, -1};
    const int32_t expected[] = {2, -2, 1, 0, 5931641, -5931641, 1, -1};
    for (int ch = 0; ch < e->primaryChannels; ++ch)
        for (int i = 0; i < inputFrameSize; ++i)
            e->coders[static_cast<size_t>(ch)].pcm[static_cast<size_t>(i)] = input[i % 8];
    e->AttenuateRear();
    for (int ch = 0; ch < e->primaryChannels; ++ch) {
        const bool rear = ch == e->leftSurround || ch == e->rightSurround;
        for (int i = 0; i < inputFrameSize; ++i)
            ASSERT_EQ(e->coders[static_cast<size_t>(ch)].pcm[static_cast<size_t>(i)], rear ? expected[i % 8] : input[i % 8])
                << "channel " << ch << " sample " << i;
    }
}

TEST_F(ChannelPairsTest, SumAndDifferenceOfThePairs)
{
    struct Case {
        std::string layout;
        int inputs;
        int SUMF, SUMS;
        std::vector<int> firsts;  // first channels of the pairs combined
    };
    // The centre comes first in the centre layouts; the surround pair
    // follows the front pair.
    const Case cases[] = {
        {"3/2/.1", 6, 1, 0, {1}},
        {"3/2/.1", 6, 0, 1, {3}},
        {"3/2/.1", 6, 1, 1, {1, 3}},
        {"2/2", 4, 1, 1, {0, 2}},
        {"2/0", 2, 1, 1, {0}},  // no surround pair
        {"3/2/.1", 6, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.layout << " SUMF " << c.SUMF << " SUMS " << c.SUMS);
        auto e = Build(c.layout, c.inputs);
        ASSERT_TRUE(e);
        e->SUMF = c.SUMF;
        e->SUMS = c.SUMS;
        // Channel ch holds 2^-ch in every sample, so that every half sum
        // and difference is exact: the pair (0, 1) is a = 1.0 and b = 0.5.
        const auto value = [](int ch) { return std::ldexp(1.0f, -ch); };
        for (int ch = 0; ch < e->primaryChannels; ++ch)
            for (auto& sb : e->coders[static_cast<size_t>(ch)].subbands)
                std::fill(sb.samples, sb.samples + subbandFrameSamples, value(ch));
        e->SumDifference();
        for (int ch = 0; ch < e->primaryChannels; ++ch) {
            float expected = value(ch);
            for (int first : c.firsts) {
                const float a = value(first), b = value(first + 1);
                if (ch == first)
                    expected = (a + b) * 0.5f;
                if (ch == first + 1)
                    expected = (a - b) * 0.5f;
            }
            for (int k = 0; k < 32; ++k)
                for (int i = 0; i < subbandFrameSamples; ++i)
                    ASSERT_EQ(e->coders[static_cast<size_t>(ch)].subbands[k].samples[i], expected)
                        << "channel " << ch << " subband " << k << " sample " << i;
        }
        // The decoder's inverse returns the pair.
        for (int first : c.firsts) {
            const float sum = e->coders[static_cast<size_t>(first)].subbands[5].samples[0];
            const float difference = e->coders[static_cast<size_t>(first + 1)].subbands[5].samples[0];
            EXPECT_EQ(sum + difference, value(first));
            EXPECT_EQ(sum - difference, value(first + 1));
            if (first == 0) {
                EXPECT_EQ(sum, 0.75f);
                EXPECT_EQ(difference, 0.25f);
            }
        }
    }
}

TEST_F(ChannelPairsTest, JointIntensityScalesAndSourceLevel)
{
    auto e = Build("2/0", 2);
    ASSERT_TRUE(e);
    const int n = subsubframeCount * subsubframeSamples;  // samples of one subframe
    ASSERT_EQ(subframeCount, 1);
    ChannelCoder& source = e->coders[0];
    ChannelCoder& joint = e->coders[1];
    joint.JOINX = 1;  // source: channel 0
    source.SUBS = 20;
    joint.SUBS = 16;  // subbands 16 to 19 are joint

    struct Case {
        int subband;
        double jointLevel;  // joint rms relative to the source's
        int index;
    };
    const Case cases[] = {
        {16, 1.0, 0},
        {17, 0.5, -12},   // 40 log10 0.5 = -12.04
        {18, 0.0, -64},   // a silent joint subband
        {19, 100.0, 61},  // limited at the top
    };
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 1000.0f);
    std::vector<std::vector<float>> sourceBefore(32), jointBefore(32);
    const auto rmsOf = [n](const float* x) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += static_cast<double>(x[i]) * x[i];
        return static_cast<float>(std::sqrt(sum / n));
    };
    for (const Case& c : cases) {
        SubbandCoder& s = source.subbands[c.subband];
        SubbandCoder& j = joint.subbands[c.subband];
        for (int i = 0; i < n; ++i) {
            s.samples[i] = noise(random);
            j.samples[i] = static_cast<float>(c.jointLevel) * noise(random);
        }
        // The joint channel's level as the energy computation leaves it.
        s.rms[0] = rmsOf(s.samples);
        j.rms[0] = static_cast<float>(c.jointLevel) * s.rms[0];
        sourceBefore[c.subband].assign(s.samples, s.samples + n);
        jointBefore[c.subband].assign(j.samples, j.samples + n);
    }
    source.subbands[15].samples[0] = 123.0f;
    e->JointIntensity();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "subband " << c.subband);
        const SubbandCoder& s = source.subbands[c.subband];
        const SubbandCoder& j = joint.subbands[c.subband];
        EXPECT_EQ(j.JOIN_SCALES[0], c.index);
        // The source carries both channels at its own level.
        EXPECT_NEAR(rmsOf(s.samples), s.rms[0], 1e-4 * s.rms[0]);
        const float g = s.samples[0] / (sourceBefore[c.subband][0] + jointBefore[c.subband][0]);
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(s.samples[i], g * (sourceBefore[c.subband][i] + jointBefore[c.subband][i]), 1e-3f * s.rms[0]);
            EXPECT_EQ(j.samples[i], jointBefore[c.subband][i]);  // not coded, left as it is
        }
    }
    EXPECT_EQ(source.subbands[15].samples[0], 123.0f);  // below the joint subbands
}

TEST_F(ChannelPairsTest, DynamicRangeCodes)
{
    auto e = Build("3/2/.1", 6);
    ASSERT_TRUE(e);
    ASSERT_EQ(subframeCount, 1);
    const float fullScale = std::ldexp(1.0f, 46);  // mean-square energy of 24-bit full scale
    // Sets the loudest channel's summed priorities for the next subframe.
    const auto setPeak = [&](float peak) {
        for (int ch = 0; ch < e->primaryChannels; ++ch)
            for (auto& sb : e->coders[static_cast<size_t>(ch)].subbands)
                sb.priority[0] = 0.0f;
        // Spread over two subbands of two channels, one of them quieter.
        e->coders[2].subbands[0].priority[0] = peak * 0.75f;
        e->coders[2].subbands[7].priority[0] = peak * 0.25f;
        e->coders[0].subbands[3].priority[0] = peak * 0.5f;
    };
    const float L = static_cast<float>(10.0 * std::log10(static_cast<double>(fullScale)));

    struct Step {
        float peak;
        int code;
    };
    struct Case {
        const char* name;
        float previous, beforeThat;  // history levels before the first step
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"full scale", L, L, {{fullScale, 0}}},
        {"20 dB down", L - 20.0f, L - 20.0f, {{fullScale / 100.0f, 80}, {fullScale / 100.0f, 80}}},
        // 0.5 (L - 20) + 0.3 (L - 20) + 0.2 (L - 40): 24 dB of headroom, then
        // 0.5 (L - 20) + 0.3 (L - 20) + 0.2 (L - 20).
        {"older levels weigh less", L - 20.0f, L - 40.0f, {{fullScale / 100.0f, 96}, {fullScale / 100.0f, 80}}},
        // Silence and the two subframes after it get 0, then the smoothed
        // level returns.
        {"silence", L - 20.0f, L - 20.0f, {{fullScale / 100.0f, 80}, {0.0f, 0}, {fullScale / 100.0f, 0}, {fullScale / 100.0f, 0},
                                {fullScale / 100.0f, 80}}},
        {"louder than full scale", L + 10.0f, L + 10.0f, {{fullScale * 10.0f, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e->rangeHistory[0] = c.previous;
        e->rangeHistory[1] = c.beforeThat;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            setPeak(c.steps[i].peak);
            e->DynamicRange();
            EXPECT_EQ(e->RANGE[0], c.steps[i].code) << "step " << i;
        }
    }
    {
        SCOPED_TRACE("from rest");
        e->rangeHistory[0] = e->rangeHistory[1] = 0.0f;
        setPeak(fullScale);
        e->DynamicRange();
        // Half of 138.47 dB averaged in: 69.24 dB of headroom, four codes
        // a dB, more than the code's 255.
        EXPECT_EQ(e->RANGE[0], 255);
        EXPECT_EQ(e->rangeHistory[0], L);
        EXPECT_EQ(e->rangeHistory[1], 0.0f);
    }
}

}  // namespace
