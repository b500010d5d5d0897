// The 96 kHz extension pass: it restores everything it switches, appends its
// header at an even word right after the core frame, codes a joint channel's
// lowest two subbands itself and the rest as joint scales, and runs only for
// inputs above 48 kHz.
#include "engine/bitstream_widths.h"
#include "engine/coding_tables.h"
#include "engine/encoder.h"
#include "engine/engine_globals.h"
#include "platform/paths.h"
#include "tests/engine/encoder_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

// Reads fields most significant bit first from 16-bit stream words.
class WordReader {
public:
    WordReader(const int32_t* words, int firstWord) : words_(words), bit_(16L * firstWord) {}
    unsigned Get(int n)
    {
        unsigned v = 0;
        for (int i = 0; i < n; ++i, ++bit_) {
            const unsigned word = static_cast<unsigned>(words_[bit_ / 16]) & 0xFFFFu;
            v = (v << 1) | ((word >> (15 - bit_ % 16)) & 1u);
        }
        return v;
    }

private:
    const int32_t* words_;
    long bit_;
};

class ExtensionPassTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadStartupTables(); }

    // Builds an engine from the options and `inputs` mono inputs at the
    // rate; with a configuration, in a folder of its own holding it.
    std::unique_ptr<CEncoder> Build(std::vector<std::string> options, int rate, int inputs,
                                    const std::string& configuration = "", const std::string& output = "out.dts")
    {
        std::vector<std::string> names;
        for (int i = 0; i < inputs; ++i) {
            names.push_back(dir.file(std::to_string(rate) + "_" + std::to_string(i) + ".wav"));
            WritePcmWav(names.back(), rate, 24, 1, SineSamples(static_cast<size_t>(rate / 10), rate, 500.0 + 700 * i, 0.3, 24));
        }
        harness::ScopedConfiguration scope(cwd.path(), configuration);
        return harness::Construct(args, options, dir.file(output), names, &failure);
    }

    // The input conversion and the core pass of one frame, as the frame
    // loop runs them, from input generated into the coders' pcm: channel ch
    // gets signal(ch, n) at input sample n.
    template <class Signal>
    void EncodeCoreFrame(CEncoder& e, Signal signal)
    {
        for (int ch = 0; ch < e.primaryChannels; ++ch) {
            ChannelCoder& coder = e.coders[static_cast<size_t>(ch)];
            for (int i = 0; i < inputFrameSize; ++i)
                coder.pcm[static_cast<size_t>(i)] = static_cast<int32_t>(std::lround(signal(ch, position + i)));
            coder.DecimateInput();
            coder.DelayInput();
        }
        position += inputFrameSize;
        ++frameCounter;
        e.EncodeCore(frameCounter);
        coreBits = e.wordBuffer->BitsUsed();
    }

    // Tones across the core band and the extension band, with noise, at a
    // level of its own for each channel.
    static double Mixture(int ch, long n)
    {
        static const std::vector<double> noise = [] {
            std::mt19937 random(11);
            std::normal_distribution<double> normal(0.0, 2e4);
            std::vector<double> v(1 << 16);
            for (double& x : v)
                x = normal(random);
            return v;
        }();
        const double t = static_cast<double>(n) / 96000.0;
        const double level = 1e6 * (1.0 + 0.2 * ch);
        return level * (std::sin(2 * pi * (440.0 + 100 * ch) * t) + 0.5 * std::sin(2 * pi * 12000.0 * t) +
                        0.3 * std::sin(2 * pi * (26000.0 + 1000 * ch) * t) + 0.2 * std::sin(2 * pi * 38000.0 * t)) +
               noise[static_cast<size_t>(n) % noise.size()];
    }

    // The first even word after the core frame's last bit.
    int ExtensionHeaderWord() const { return ((coreBits + 15) / 16 + 1) / 2 * 2; }

    TempDir dir, cwd;
    harness::Arguments args;
    std::string failure;
    long position = 0;
    int coreBits = 0;
};

// Everything the pass switches, per engine and per channel.
struct SwitchedValues {
    int extensionPass, firstSubband, subbandFrameSamples, subsubframeSamples, blocksPerSubsubframe;
    float predictionThreshold;
    int abitsHuffman, tmodeHuffman, scaleHuffman, huffmanLimit;
    std::vector<int> VQSUB, SUBS, JOINX, SHUFF, BHUFF;

    static SwitchedValues Of(const CEncoder& e)
    {
        SwitchedValues v{::extensionPass, ::firstSubband, ::subbandFrameSamples, ::subsubframeSamples,
                         e.blocksPerSubsubframe, ::predictionThreshold, abitsHuffmanSwitch, tmodeHuffmanSwitch,
                         scaleHuffmanSwitch, huffmanAbitsLimit, {}, {}, {}, {}, {}};
        for (int ch = 0; ch < e.primaryChannels; ++ch) {
            const ChannelCoder& c = e.coders[static_cast<size_t>(ch)];
            v.VQSUB.push_back(c.VQSUB);
            v.SUBS.push_back(c.SUBS);
            v.JOINX.push_back(c.JOINX);
            v.SHUFF.push_back(c.SHUFF);
            v.BHUFF.push_back(c.BHUFF);
        }
        return v;
    }
    bool operator==(const SwitchedValues&) const = default;
};

TEST_F(ExtensionPassTest, InternetPresetRefuses96kHzFrames)
{
    // 4096-sample core frames take 8192 input samples at 96 kHz, more than
    // the analysis holds: only the configuration file reaches the pass.
    EXPECT_FALSE(Build({"-b1536000", "-l3/2/.1", "-y3"}, 96000, 6));
    EXPECT_NE(failure.find("8192"), std::string::npos) << failure;
}

TEST_F(ExtensionPassTest, RestoresTheCoreValuesAndAppendsItsHeader)
{
    auto e = Build({"-b1536000", "-l3/2/.1", "-y0"}, 96000, 6, harness::Configuration96k(0));
    ASSERT_TRUE(e) << failure;
    ASSERT_EQ(e->primaryChannels, 5);
    ASSERT_EQ(inputFrameSize, 2048);
    ASSERT_EQ(e->wordSize, 16);
    const int coreSHUFF = scaleIndexBits - 1, coreBHUFF = abitsCodeWidth + 1;
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame);
        // The values as the core pass leaves them, for the pass to restore.
        EncodeCoreFrame(*e, Mixture);
        const SwitchedValues before = SwitchedValues::Of(*e);
        EXPECT_EQ(before.extensionPass, 0);
        EXPECT_EQ(before.subbandFrameSamples, 32);

        e->EncodeExtension(frameCounter);
        const SwitchedValues after = SwitchedValues::Of(*e);
        EXPECT_TRUE(after == before);
        for (int ch = 0; ch < e->primaryChannels; ++ch) {
            EXPECT_EQ(after.SHUFF[static_cast<size_t>(ch)], coreSHUFF) << "channel " << ch;
            EXPECT_EQ(after.BHUFF[static_cast<size_t>(ch)], coreBHUFF) << "channel " << ch;
        }

        const int headerWord = ExtensionHeaderWord();
        WordReader header(e->wordBuffer->Words(), headerWord);
        EXPECT_EQ(header.Get(kExtensionSyncBits), kExtensionSync);
        EXPECT_EQ(header.Get(kExtensionReservedBits), 0u);
        EXPECT_EQ(header.Get(kExtensionFirstSubbandBits), 14u);
        // C L R Ls Rs: the second channel of each pair is joint to the one
        // before it above subband 15.
        const unsigned subs[5] = {29, 29, 15, 29, 15}, joinx[5] = {0, 0, 2, 0, 4};
        for (int ch = 0; ch < 5; ++ch)
            EXPECT_EQ(header.Get(bitstreamWidths.SUBS), subs[ch]) << "channel " << ch;
        for (int ch = 0; ch < 5; ++ch)
            EXPECT_EQ(header.Get(bitstreamWidths.JOINX), joinx[ch]) << "channel " << ch;
        // The extension stays within the frame.
        EXPECT_GT(e->wordBuffer->BitsUsed(), 16 * headerWord + 64);
        EXPECT_LE(e->wordBuffer->BitsUsed(), 16 * 2 * inputFrameSize);
    }
}

TEST_F(ExtensionPassTest, StereoRightChannelIsJointAboveSubband15)
{
    // The right channel is the left at half level: every joint scale of the
    // extension is 40 log10 0.5, rounded: -12. The core codes the pair as
    // sum and difference, which the extension does not see.
    auto e = Build({"-b1536000", "-l2/0", "-y0"}, 96000, 2, harness::Configuration96k(1));
    ASSERT_TRUE(e) << failure;
    ASSERT_EQ(e->primaryChannels, 2);
    EXPECT_EQ(e->SUMF, 1);
    EXPECT_EQ(e->coders[1].extensionJOINX, 1);
    EXPECT_EQ(e->coders[1].extensionSUBS, 16);
    const auto signal = [](int ch, long n) { return (ch == 0 ? 1.0 : 0.5) * Mixture(0, n); };
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame);
        EncodeCoreFrame(*e, signal);
        // Clear what the core left in the extension's subbands, so that
        // what is found afterwards is the pass's own.
        ChannelCoder& right = e->coders[1];
        for (int k = 14; k < 30; ++k)
            for (int sf = 0; sf < subframeCount; ++sf) {
                right.subbands[k].ABITS[sf] = 0;
                right.subbands[k].JOIN_SCALES[sf] = 99;
            }
        e->EncodeExtension(frameCounter);
        for (int sf = 0; sf < subframeCount; ++sf) {
            for (int k = 14; k < 16; ++k)
                EXPECT_GT(right.subbands[k].ABITS[sf], 0) << "subband " << k;
            for (int k = 16; k < 30; ++k)
                EXPECT_EQ(right.subbands[k].JOIN_SCALES[sf], -12) << "subband " << k;
        }
        // The extension header: SUBS 30 and 16, the right channel joint to
        // the left.
        WordReader header(e->wordBuffer->Words(), ExtensionHeaderWord());
        ASSERT_EQ(header.Get(kExtensionSyncBits), kExtensionSync);
        header.Get(kExtensionReservedBits + kExtensionFirstSubbandBits);
        EXPECT_EQ(header.Get(bitstreamWidths.SUBS), 29u);
        EXPECT_EQ(header.Get(bitstreamWidths.SUBS), 15u);
        EXPECT_EQ(header.Get(bitstreamWidths.JOINX), 0u);
        EXPECT_EQ(header.Get(bitstreamWidths.JOINX), 1u);
        // The core's own pair coding is back.
        EXPECT_EQ(right.JOINX, 0);
        EXPECT_EQ(right.SUBS, e->SUBS[1]);
    }
}

// Counts the 32-bit patterns at even 16-bit word positions of a big-endian
// stream file.
int CountWords(const std::vector<uint8_t>& bytes, uint32_t pattern)
{
    int count = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 2) {
        const uint32_t v = static_cast<uint32_t>(bytes[i]) << 24 | static_cast<uint32_t>(bytes[i + 1]) << 16 |
                           static_cast<uint32_t>(bytes[i + 2]) << 8 | bytes[i + 3];
        if (v == pattern && (i / 2) % 2 == 0)
            ++count;
    }
    return count;
}

TEST_F(ExtensionPassTest, FrameLoopRunsThePassOnlyAbove48kHz)
{
    struct Case {
        std::vector<std::string> options;
        int rate, inputs;
        std::string configuration;
        bool extension;
    };
    const Case cases[] = {
        {{"-b1536000", "-l3/2/.1", "-fm"}, 48000, 6, "", false},
        {{"-b1411200", "-l3/2/.1", "-fm"}, 44100, 6, "", false},
        {{"-b1536000", "-l3/2/.1", "-fm", "-y0"}, 96000, 6, harness::Configuration96k(0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz");
        const std::string output = std::to_string(c.rate) + ".dts";
        {
            auto e = Build(c.options, c.rate, c.inputs, c.configuration, output);
            ASSERT_TRUE(e) << failure;
            ThrowingMessageSink sink;
            try {
                e->DTSEncoder();
            } catch (const char* text) {
                EXPECT_STREQ(text, kEndOfInputText);
            }
        }
        const std::vector<uint8_t> stream = ReadFileBytes(dir.file(output));
        ASSERT_FALSE(stream.empty());
        // Frames of the core: 16-bit sync words, or the 14-bit form of CD.
        const int frames = CountWords(stream, 0x7FFE8001u) + CountWords(stream, 0x1FFFE800u);
        EXPECT_GT(frames, 2);
        EXPECT_EQ(CountWords(stream, kExtensionSync), c.extension ? frames : 0);
    }
}

}  // namespace
