// The exact bit counts: over long encodes of changing material the count the
// allocation works with is what the frame writer writes and fills the
// budget; and the counts' own edge cases on hand-made coder states.
#include "engine/bitstream_widths.h"
#include "tests/engine/encoder_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using harness::Engine;
using harness::ExactCount;
using harness::ExtensionScope;
using harness::FeedFrame;
using harness::TestSignal;

// The note the allocation appends when it moves a subband into VQ.
constexpr const char* kStuckNote = "stuck";

// Counts of leftover bits (budget less exact count) by range.
struct Leftovers {
    int buckets[9] = {};  // < 0, 0-4, 5-9, ..., 25-29, 30, > 30
    void Add(int left) { ++buckets[left < 0 ? 0 : left > 30 ? 8 : 1 + std::min(left / 5, 6)]; }
    bool Empty() const
    {
        for (int n : buckets)
            if (n)
                return false;
        return true;
    }
    std::string Text() const
    {
        static const char* const names[9] = {"<0", "0-4", "5-9", "10-14", "15-19", "20-24", "25-29", "30", ">30"};
        std::string t;
        for (int i = 0; i < 9; ++i)
            if (buckets[i])
                t += std::string(" ") + names[i] + ":" + std::to_string(buckets[i]);
        return t;
    }
};

// True when no raise by the refinement could use the bits that are left:
// every cell that its raising sweeps visit has reached the allocation limit
// or quantises to zeros only (Huffman-coded zeros cost about the same in
// every class, so raising such cells leaves the exact count as it is, and
// the raising ends). A sweep ends its channel loop at the first channel
// whose VQSUB is at or below the subband, so the channels after a joint
// channel are not visited above the joint channel's VQSUB.
bool NoRaiseUsesTheBits(CEncoder& e, int limit)
{
    const int n = subsubframeSamples * subsubframeCount;
    int top = 0;
    for (int ch = 0; ch < e.primaryChannels; ++ch)
        top = std::max(top, e.coders[static_cast<size_t>(ch)].VQSUB);
    for (int b = firstSubband; b < top; ++b)
        for (int ch = 0; ch < e.primaryChannels; ++ch) {
            const ChannelCoder& coder = e.coders[static_cast<size_t>(ch)];
            if (coder.VQSUB <= b)
                break;
            const SubbandCoder& sb = coder.subbands[b];
            for (int sf = 0; sf < subframeCount; ++sf) {
                if (sb.ABITS[sf] >= limit)
                    continue;
                if (extensionPass && sb.ABITS[sf] < 2)
                    return false;  // vector coded: a raise costs its step
                for (int i = 0; i < n; ++i)
                    if (sb.quantised[sf * n + i] != 0)
                        return false;
            }
        }
    return true;
}

class BitCountsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadStartupTables(); }
};

struct EncodeCase {
    const char* name;
    std::vector<std::string> options;
    int rate, inputs;
    const char* cfg;
    int frames;
};

// 2048-sample frames, joint intensity from subband 20, Huffman-coded
// allocation indices and scales with plain transient modes, Huffman-coded
// samples, the perfect-reconstruction filter, no DSYNC per subsubframe.
constexpr const char* kLongFramesJoint =
    "FrameSize=2048\nWordSize=16\nVQSB=28\nActive=30\nJoint=20\nSUMF=0\nSUMS=0\nASPF=0\nTransients=8\n"
    "Prediction=6\nAbitsHuffman=1\nTmodeHuffman=0\nScaleHuffman=1\nHuffmanLimit=1\nPsycho=0\nFILTS=1\n"
    "HFLAG=1\nVERNUM=7\nCHIST=1\nTotalRate=1536000\n";
// 256-sample frames (one subsubframe), sum/difference in both pairs, all
// codes plain.
constexpr const char* kShortFramesSumDiff =
    "FrameSize=256\nWordSize=16\nVQSB=32\nActive=32\nJoint=32\nSUMF=1\nSUMS=1\nASPF=0\nTransients=32\n"
    "Prediction=32\nAbitsHuffman=0\nTmodeHuffman=0\nScaleHuffman=0\nHuffmanLimit=0\nPsycho=0\nFILTS=0\n"
    "HFLAG=1\nVERNUM=7\nCHIST=1\nTotalRate=1536000\n";
// 1024-sample frames with the psychoacoustic model and Huffman-coded
// samples.
constexpr const char* kPsycho =
    "FrameSize=1024\nWordSize=16\nVQSB=30\nActive=32\nJoint=32\nSUMF=0\nSUMS=0\nASPF=1\nTransients=16\n"
    "Prediction=10\nAbitsHuffman=1\nTmodeHuffman=1\nScaleHuffman=1\nHuffmanLimit=1\nPsycho=1\nFILTS=0\n"
    "HFLAG=1\nVERNUM=7\nCHIST=1\nTotalRate=768000\n";
// 96 kHz input: a 48 kHz core of 1024 kbit/s and the extension band up to
// a total of 1280 kbit/s.
constexpr const char* k96k =
    "FrameSize=512\nWordSize=16\nVQSB=32\nActive=32\nJoint=32\nSUMF=0\nSUMS=0\nASPF=1\nTransients=32\n"
    "Prediction=15\nAbitsHuffman=1\nTmodeHuffman=1\nScaleHuffman=1\nHuffmanLimit=1\nPsycho=0\nFILTS=0\n"
    "HFLAG=1\nVERNUM=7\nCHIST=1\nTotalRate=1280000\nExtAbits=1\nExtTmode=1\nExtScale=1\nExtLimit=10\n";

// For every frame of a long encode: the final state's exact count equals the
// bits the writer used and lies within the budget. At most 30 bits are left
// unless the allocation had no way to use them: it was stuck, or no raise
// could use them (every raisable cell at the limit or quantised to zeros, so
// that a raising sweep left the count unchanged), or a refinement round came
// back to the value it started from (a raise overshot and the lowering undid
// it), which leaves less than one more step and happens rarely.
TEST_F(BitCountsTest, ExactCountIsWhatTheWriterWritesAndFillsTheBudget)
{
    const EncodeCase cases[] = {
        {"DVD 5.1 1536k", {"-b1536000", "-l3/2/.1"}, 48000, 6, "", 400},
        {"DVD 5.1 768k", {"-b768000", "-l3/2/.1"}, 48000, 6, "", 400},
        {"DVD 2/0 384k", {"-b384000", "-l2/0"}, 48000, 2, "", 400},
        {"DVD 5.1 768k crc drc mix", {"-b768000", "-l3/2/.1", "-c1", "-d1", "-m1"}, 48000, 6, "", 300},
        {"DTS CD", {"-b1411200", "-l3/2/.1"}, 44100, 6, "", 200},
        {"Internet 5.1", {"-b768000", "-l3/2/.1", "-y3"}, 48000, 6, "", 60},
        {"cfg 2048 joint crc", {"-b1536000", "-l3/2/.1", "-y0", "-c1", "-d1", "-m1"}, 48000, 6, kLongFramesJoint, 100},
        {"cfg 256 sum/diff", {"-b1536000", "-l3/2/.1", "-y0", "-a1"}, 48000, 6, kShortFramesSumDiff, 600},
        {"cfg 1024 psycho", {"-b768000", "-l3/2/.1", "-y0"}, 48000, 6, kPsycho, 200},
        {"cfg 96k 5.1", {"-b1024000", "-l3/2/.1", "-y0"}, 96000, 6, k96k, 200},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        ASSERT_TRUE(e.Build(c.options, c.rate, c.inputs, c.cfg)) << e.failure;
        ThrowingMessageSink sink;
        TestSignal signal;
        Leftovers leftovers[2];  // core, extension
        int failures = 0, stuck = 0, nothingToRaise = 0, backAtStart = 0, judged = 0;
        const int maxStep[2] = {*std::max_element(std::begin(abitsStepCost), std::end(abitsStepCost)),
                                *std::max_element(std::begin(extensionAbitsStepCost), std::end(extensionAbitsStepCost))};
        int f = 0;
        // One pass of one frame: the count against the bits written and the
        // budget.
        auto judge = [&](int pass, int count, int written, int budget, bool wasStuck, bool noRaise) {
            ++judged;
            if (count != written) {
                ++failures;
                ADD_FAILURE() << "frame " << f << " pass " << pass << ": count " << count << ", written " << written;
            }
            const int left = budget - count;
            leftovers[pass].Add(left);
            if (left >= 0 && left <= 30)
                return;
            if (left > 30 && (wasStuck || noRaise)) {
                nothingToRaise += !wasStuck;
                return;
            }
            if (left > 30 && left <= 30 + maxStep[pass]) {
                ++backAtStart;
                return;
            }
            ++failures;
            ADD_FAILURE() << "frame " << f << " pass " << pass << ": " << left << " bits left" << (wasStuck ? " (stuck)" : "");
        };
        try {
            for (; f < c.frames && failures < 5; ++f) {
                EngineMessage.clear();
                FeedFrame(*e, signal, f);
                e->EncodeCore(f + 1);
                const bool coreStuck = EngineMessage.str().find(kStuckNote) != std::string::npos;
                stuck += coreStuck;
                const int coreWritten = e->wordBuffer->BitsUsed();
                judge(0, ExactCount(*e), coreWritten, e->coreFrameBits, coreStuck,
                      NoRaiseUsesTheBits(*e, e->abitsTable->rowCount - 1));
                if (samplingFrequency <= 48000)
                    continue;

                // The extension starts at the next even word after the core.
                const int ws = e->wordSize;
                const int start = ((coreWritten + ws - 1) / ws + 1) / 2 * 2 * ws;
                EngineMessage.clear();
                e->EncodeExtension(f + 1);
                const bool extensionStuck = EngineMessage.str().find(kStuckNote) != std::string::npos;
                stuck += extensionStuck;
                const int written = e->wordBuffer->BitsUsed() - start;
                ExtensionScope scope(*e);
                // A stuck allocation dropped subbands, which the extension
                // header tells.
                scope.ReadActiveSubbands(e->wordBuffer->Words(), ws, start);
                judge(1, ExactCount(*e), written, e->extensionFrameBits, extensionStuck,
                      NoRaiseUsesTheBits(*e, e->extensionAbitsLimit));
            }
        } catch (const EngineBoxShown& box) {
            ADD_FAILURE() << "frame " << f << ": box " << box.text;
        }
        EXPECT_LE(backAtStart, judged / 50 + 1);
        std::printf("[ leftover ] %-24s core%s%s%s | stuck %d, nothing to raise %d, back at start %d | factors %.3f %.3f\n",
                    c.name, leftovers[0].Text().c_str(), leftovers[1].Empty() ? "" : " | extension",
                    leftovers[1].Text().c_str(), stuck, nothingToRaise, backAtStart, coreBudgetFactor, extensionBudgetFactor);
    }
}

}  // namespace

// ---- Edge cases of the counts on hand-made states -------------------------

namespace {

// The engine after two frames of a tone, so that every coder holds a
// complete state; the tests then change what they need.
class CountStateTest : public BitCountsTest {
protected:
    void Make(const std::vector<std::string>& options, int inputs, const std::string& cfg = "", int rate = 48000)
    {
        ASSERT_TRUE(e.Build(options, rate, inputs, cfg)) << e.failure;
        ThrowingMessageSink sink;
        for (int f = 0; f < 2; ++f) {
            FeedFrame(*e, signal, 8 * 4096 / inputFrameSize + f);  // a stretch of tones
            e->EncodeCore(f + 1);
        }
    }
    ChannelCoder& Coder(int ch) { return e->coders[static_cast<size_t>(ch)]; }

    Engine e;
    TestSignal signal;
};

constexpr const char* kShortFrames =
    "f=256\nw=16\nv=32\na=32\nj=32\nsf=0\nss=0\nas=0\nt=32\np=8\nah=1\nth=1\nsh=1\nhl=0\nps=0\nfi=0\nhf=1\n"
    "vn=7\nch=1\ntot=1536000\n";

// With one subsubframe no transient mode is sent: the count is 0 and THUFF
// keeps whatever it held; with two the count chooses THUFF.
TEST_F(CountStateTest, TransientModesNeedTwoSubsubframes)
{
    struct Case {
        std::vector<std::string> options;
        const char* cfg;
        int ssc;
    };
    const Case cases[] = {{{"-b1536000", "-l3/2/.1", "-y0"}, kShortFrames, 1}, {{"-b768000", "-l3/2/.1"}, "", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ssc);
        Make(c.options, 6, c.cfg);
        ASSERT_EQ(subsubframeCount, c.ssc);
        ASSERT_EQ(tmodeHuffmanSwitch, 1);
        for (int ch = 0; ch < 5; ++ch) {
            Coder(ch).THUFF = 7;
            Coder(ch).subbands[1].TMODE[0] = 1;
        }
        const int bits = e->TmodeCodeBits();
        if (c.ssc == 1) {
            EXPECT_EQ(bits, 0);
            EXPECT_EQ(Coder(0).THUFF, 7);
        } else {
            EXPECT_GT(bits, 0);
            EXPECT_LT(Coder(0).THUFF, 3);
        }
    }
}

// Huffman-coded allocation indices code ABITS - 1; a channel with an ABITS
// of 0 has no code for it and is coded plain, the others keep their books.
TEST_F(CountStateTest, AChannelWithAZeroAllocationIsCodedPlain)
{
    Make({"-b768000", "-l3/2/.1"}, 6);
    ASSERT_EQ(abitsHuffmanSwitch, 1);
    ASSERT_EQ(abitsCodeWidth, 4);
    const int vqsub = Coder(2).VQSUB;
    Coder(2).VQSUB = 0;
    const int others = e->AbitsCodeBits();
    Coder(2).VQSUB = vqsub;
    Coder(2).subbands[5].ABITS[0] = 0;
    EXPECT_EQ(e->AbitsCodeBits(), others + 4 * vqsub * subframeCount);
    EXPECT_EQ(Coder(2).BHUFF, 5);
    for (int ch : {0, 1, 3, 4})
        EXPECT_LT(Coder(ch).BHUFF, 5) << ch;
}

// A Huffman class that no subband uses gets book 0 and costs nothing, but
// its ADJ field is still sent.
TEST_F(CountStateTest, UnusedHuffmanClassesCostTheirAdjFieldOnly)
{
    Make({"-b384000", "-l2/0"}, 2);
    ASSERT_EQ(huffmanAbitsLimit, 10);
    int linearBits = 0;
    for (int ch = 0; ch < 2; ++ch) {
        for (int b = 0; b < Coder(ch).VQSUB; ++b)
            Coder(ch).subbands[b].ABITS[0] = 11;  // linear, 8 bits a sample
        linearBits += Coder(ch).VQSUB * 8 * 16;
        std::fill(std::begin(Coder(ch).SEL), std::end(Coder(ch).SEL), 5);
    }
    EXPECT_EQ(e->SampleCodeBits(), linearBits + 2 * 10 * 2);
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(Coder(ch).SEL[k], 0);
}

// A list of `count` code indices below `levels` whose cheapest cost in the
// set is shared by two or more books; `book` is the lowest of them. Empty
// when the small alphabet searched has no such list.
std::vector<int> TiedList(const HuffmanBookSet& set, int alphabet, int count, int& book)
{
    std::vector<int> counts(static_cast<size_t>(alphabet), 0);
    // Every split of count into alphabet parts.
    std::function<bool(int, int)> split = [&](int i, int left) {
        if (i == alphabet - 1) {
            counts[static_cast<size_t>(i)] = left;
            int best = 1 << 30, ties = 0;
            for (int b = 0; b < set.bookCount; ++b) {
                int cost = 0;
                for (int v = 0; v < alphabet; ++v)
                    cost += counts[static_cast<size_t>(v)] * set.LengthIn(b, v);
                if (cost < best) {
                    best = cost;
                    book = b;
                    ties = 1;
                } else if (cost == best) {
                    ++ties;
                }
            }
            return ties > 1;
        }
        for (int n = 0; n <= left; ++n) {
            counts[static_cast<size_t>(i)] = n;
            if (split(i + 1, left - n))
                return true;
        }
        return false;
    };
    std::vector<int> list;
    if (!split(0, count))
        return list;
    for (int v = 0; v < alphabet; ++v)
        list.insert(list.end(), static_cast<size_t>(counts[static_cast<size_t>(v)]), v);
    return list;
}

// Books of equal cost: the lower number is chosen, by the common search
// (transient modes) and by the samples' own search (SEL).
TEST_F(CountStateTest, EqualCostsChooseTheLowerBook)
{
    Make({"-b384000", "-l2/0"}, 2);
    ChannelCoder& c0 = Coder(0);
    int book = -1;
    const std::vector<int> modes = TiedList(tmodeBooks, 4, 4, book);
    ASSERT_FALSE(modes.empty());
    c0.VQSUB = static_cast<int>(modes.size());
    for (size_t b = 0; b < modes.size(); ++b)
        c0.subbands[b].TMODE[0] = modes[b];
    tmodeHuffmanSwitch = 1;
    e->TmodeCodeBits();
    EXPECT_EQ(c0.THUFF, book);

    // One subband of the class, every other cell linear.
    c0.VQSUB = Coder(0).SUBS - 2;
    for (int b = 0; b < c0.VQSUB; ++b)
        c0.subbands[b].ABITS[0] = 11;
    int tested = 0;
    for (int k = 1; k < 10; ++k) {
        const std::vector<int> folded = TiedList(quantBooks[k], std::min(quantBooks[k].levels, 5), 16, book);
        if (folded.empty())
            continue;
        SCOPED_TRACE("ABITS " + std::to_string(k + 1));
        ++tested;
        c0.subbands[0].ABITS[0] = k + 1;
        for (int i = 0; i < 16; ++i)
            c0.subbands[0].quantised[i] = harness::Unfold(folded[static_cast<size_t>(i)]);
        e->SampleCodeBits();
        EXPECT_EQ(c0.SEL[k], book);
    }
    EXPECT_GE(tested, 3);
}

// The fixed side information: CPF adds HCRC and AHCRC once and SICRC per
// subframe, MIX the DOWNMIX fields of five channels, DYNF a RANGE field,
// per subframe.
TEST_F(CountStateTest, CheckWordsDownmixAndRangeInTheHeaderCount)
{
    struct Case {
        std::vector<std::string> options;
        int inputs, subframes, cpf, mix, dynf;
    };
    const Case cases[] = {
        {{"-b768000", "-l3/2/.1"}, 6, 1, 32 + 16, 70, 8},
        {{"-b768000", "-l3/2/.1", "-y3"}, 6, 4, 32 + 4 * 16, 4 * 70, 4 * 8},
        {{"-b1536000", "-l2/0"}, 2, 1, 32 + 16, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options[1]);
        Make(c.options, c.inputs);
        ASSERT_EQ(subframeCount, c.subframes);
        const int base = e->HeaderBits();
        struct Switch {
            int CEncoder::*field;
            int added;
        };
        for (const Switch& s : {Switch{&CEncoder::CPF, c.cpf}, Switch{&CEncoder::MIX, c.mix}, Switch{&CEncoder::DYNF, c.dynf}}) {
            (*e).*s.field = 1;
            EXPECT_EQ(e->HeaderBits(), base + s.added);
            (*e).*s.field = 0;
        }
    }
}

// Joint scales lie in -64 .. 61 and are folded without a delta: -64 is the
// last level (128) of the scale books.
TEST_F(CountStateTest, JointScaleOfMinus64FoldsToTheLastLevel)
{
    Make({"-b384000", "-l2/0"}, 2);
    ChannelCoder& joint = Coder(1);
    ASSERT_EQ(joint.JOINX, 1);
    const int count = Coder(0).SUBS - joint.SUBS;
    ASSERT_EQ(count, 6);
    for (int b = joint.SUBS; b < Coder(0).SUBS; ++b)
        joint.subbands[b].JOIN_SCALES[0] = -64;
    int best = 1 << 30, bestBook = -1;
    for (int book = 0; book < 5; ++book)
        if (count * scaleBooks.LengthIn(book, 128) < best) {
            best = count * scaleBooks.LengthIn(book, 128);
            bestBook = book;
        }
    EXPECT_EQ(e->JointScaleBits(), best);
    EXPECT_EQ(joint.JOIN_SHUFF[0], bestBook);
}

// Plain allocation indices of the extension are flagged by BHUFF 7 (no
// extension book has that number) and take extensionAbitsCodeWidth bits;
// counted and written bits agree.
TEST_F(CountStateTest, PlainExtensionAllocationIndicesAreFlaggedBySeven)
{
    Make({"-b1024000", "-l3/2/.1", "-y0"}, 6, k96k, 96000);
    ThrowingMessageSink sink;
    const CCmpCh core = *e->wordBuffer;
    e->EncodeExtension(2);
    *e->wordBuffer = core;
    const int ws = e->wordSize;
    const int start = ((core.wordIndex + 1) * ws - core.bitsLeft + ws - 1) / ws;
    harness::ExtensionScope scope(*e);
    abitsHuffmanSwitch = 0;
    int codes = 0;
    for (int ch = 0; ch < 5; ++ch)
        codes += Coder(ch).VQSUB - extensionFirstSubband;
    EXPECT_EQ(e->AbitsCodeBits(), extensionAbitsCodeWidth * codes * subframeCount);
    for (int ch = 0; ch < 5; ++ch)
        EXPECT_EQ(Coder(ch).BHUFF, 7);
    const int count = ExactCount(*e);
    e->WriteFrameHeader();
    e->WriteSubFrames();
    EXPECT_EQ(e->wordBuffer->BitsUsed() - (start + 1) / 2 * 2 * ws, count);
}

}  // namespace
