/*
 * Checks how CCmpCh packs bit fields into 14- or 16-bit words kept sign-extended in 32-bit
 * integers, and how it aligns, bounds, pads and repairs the result. The tests take a freshly reset
 * packer from the fixture, feed it through PutBits and compare its words and counters with values
 * worked out by hand. The word being filled is pending until Flush or AlignWords stores it, so the
 * tests call one of them before reading it. Capacity follows the global inputFrameSize, which the
 * fixture sets before each test.
 */
#include "engine/engine_globals.h"
#include <algorithm>
#include "engine/word_packer.h"
#include "tests/fakes/throwing_message_sink.h"

#include <gtest/gtest.h>

namespace {

class WordPackerTest : public ::testing::Test {
protected:
    void SetUp() override { inputFrameSize = 16; }  // 32 words
    CCmpCh Packer(int wordSize)
    {
        CCmpCh p;
        p.Init(wordSize);
        p.Reset();
        return p;
    }
    // Drops the sign extension so that a word compares as its 16-bit form: 0xFFFF8001 becomes
    // 0x8001.
    static uint32_t Low16(int32_t w) { return static_cast<uint32_t>(w) & 0xFFFF; }
};

TEST_F(WordPackerTest, SyncWordIn16BitWordsStaysCurrentUntilFlushed)
{
    CCmpCh p = Packer(16);
    p.PutBits(16, 0x7FFE);
    p.PutBits(16, 0x8001);
    // A word filled exactly does not advance the index, yet BitsUsed counts it in full: 16 + 16 =
    // 32.
    EXPECT_EQ(p.wordIndex, 1);
    EXPECT_EQ(p.bitsLeft, 0);
    EXPECT_EQ(Low16(p.words[0]), 0x7FFEu);
    EXPECT_EQ(p.BitsUsed(), 32);
    p.Flush();
    EXPECT_EQ(Low16(p.words[1]), 0x8001u);
    EXPECT_EQ(p.words[1], static_cast<int32_t>(0xFFFF8001));  // sign-extended word form
}

// 0x7FFE gives 0x1FFF and leaves the bits 10; with the top 12 bits of 0x8001 they make 0x2800,
// sign-extended to 0xE800. The remaining 0001, then 1 and 11111, fill the top ten bits of the
// third word, giving 0x07F0.
TEST_F(WordPackerTest, SyncWordIn14BitWords)
{
    CCmpCh p = Packer(14);
    p.PutBits(16, 0x7FFE);
    p.PutBits(16, 0x8001);
    p.PutBits(1, 1);   // FTYPE
    p.PutBits(5, 31);  // SHORT
    p.Flush();
    EXPECT_EQ(Low16(p.words[0]), 0x1FFFu);
    EXPECT_EQ(Low16(p.words[1]), 0xE800u);
    EXPECT_EQ(Low16(p.words[2]) & 0xFFF0u, 0x07F0u);
    EXPECT_EQ(p.BitsUsed(), 38);
}

TEST_F(WordPackerTest, FourteenBitWordsAreSignExtended)
{
    struct Case {
        uint32_t streamBits;
        uint32_t fileWord;
    };
    const Case cases[] = {{0x2001, 0xE001}, {0x1FFF, 0x1FFF}, {0x0000, 0x0000}, {0x3FFF, 0xFFFF}};
    for (const Case& c : cases) {
        CCmpCh p = Packer(14);
        p.PutBits(14, static_cast<int32_t>(c.streamBits));
        p.Flush();
        EXPECT_EQ(Low16(p.words[0]), c.fileWord) << std::hex << c.streamBits;
        const uint32_t w = Low16(p.words[0]);
        // Bit 13 is repeated in bits 14 and 15, so a valid word is at most 0x1FFF or at least
        // 0xE000.
        EXPECT_FALSE(w >= 0x2000 && w <= 0xDFFF);
    }
}

TEST_F(WordPackerTest, ThirtyTwoBitFieldAfterAlignSpansThreeFourteenBitWords)
{
    CCmpCh p = Packer(14);
    p.PutBits(3, 5);
    p.AlignWords();
    EXPECT_EQ(p.wordIndex, 2);  // partial word at index 0, then the skipped word 1
    EXPECT_EQ(p.words[1], 0);
    // The field splits 14 + 14 + 4 over words 2, 3 and 4, hence the shifts by 18, 4 and 10 when it
    // is joined again.
    p.PutBits(32, static_cast<int32_t>(0x1D95F262u));
    EXPECT_EQ(p.wordIndex, 4);
    EXPECT_EQ(p.bitsLeft, 10);  // 4 bits in the third word
    p.Flush();
    // Reassemble the 32 bits from the 14-bit words.
    uint64_t bits = (static_cast<uint64_t>(p.words[2] & 0x3FFF) << 18) | (static_cast<uint64_t>(p.words[3] & 0x3FFF) << 4) |
                    (static_cast<uint64_t>(p.words[4] & 0x3FFF) >> 10);
    EXPECT_EQ(bits, 0x1D95F262u);
}

TEST_F(WordPackerTest, AlignWordsCases)
{
    {
        CCmpCh p = Packer(16);
        p.PutBits(16, 0x1234);
        p.PutBits(16, 0x5678);  // full current word at index 1
        // The next index, 2, is already even, so no word is skipped. words[1] is read without a
        // Flush, so AlignWords itself must store it.
        p.AlignWords();
        EXPECT_EQ(p.wordIndex, 2);
        EXPECT_EQ(p.words[1], 0x5678);
    }
    {
        CCmpCh p = Packer(16);
        p.PutBits(16, 0x1234);
        p.PutBits(16, 0x5678);
        p.PutBits(4, 0xF);  // word 2 partial -> 3 is odd -> 4
        p.AlignWords();
        EXPECT_EQ(p.wordIndex, 4);
        EXPECT_EQ(Low16(p.words[2]), 0xF000u);
        EXPECT_EQ(p.words[3], 0);
    }
    {
        CCmpCh p = Packer(16);  // on a boundary at an even index: nothing moves
        p.AlignWords();
        EXPECT_EQ(p.wordIndex, 0);
        EXPECT_EQ(p.bitsLeft, 16);
    }
}

TEST_F(WordPackerTest, BufferLimitIsExact)
{
    ThrowingMessageSink sink;
    CCmpCh p = Packer(16);
    for (int i = 0; i < 32; ++i)
        p.PutBits(16, i);
    EXPECT_EQ(p.BitsUsed(), 16 * 32);
    // Bit 513 must not raise anything here; the overrun is reported by BitsUsed, where the sink
    // turns the box into an exception.
    p.PutBits(1, 1);
    try {
        p.BitsUsed();
        FAIL() << "no buffer-limit box";
    } catch (const EngineBoxShown& box) {
        EXPECT_EQ(box.caption, "DTS Encoder Error");
        EXPECT_NE(box.text.find("\nCCmpCh::BitsUsed(): Buffer limit exceeded\n        Bits used   = 513\n"
                                "        Buffer size = 512 bits\n"),
                  std::string::npos);
    }
}

TEST_F(WordPackerTest, ZeroFillKeepsWrittenWords)
{
    CCmpCh p = Packer(16);
    for (int i = 0; i < 32; ++i)
        p.words[static_cast<size_t>(i)] = 0x5555;
    // Reset must leave the 0x5555 markers in place, as the checks below use them to tell untouched
    // words from cleared ones.
    p.Reset();
    p.PutBits(16, 0x1111);
    p.PutBits(4, 0xA);
    p.Flush();
    p.ZeroFill(1);  // nothing: n <= wordIndex + 1
    EXPECT_EQ(p.words[2], 0x5555);
    p.ZeroFill(6);
    EXPECT_EQ(Low16(p.words[1]), 0xA000u);  // the partial word keeps its free bits at 0
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(p.words[static_cast<size_t>(i)], 0);
    EXPECT_EQ(p.words[6], 0x5555);
}

// The pattern at index 0 is the frame's own sync and must survive, as the 14-bit case shows; a
// later one counts only if its third word also lies below n. The repair flips the lowest bit of
// the middle word, for example 0x8001 to 0x8000.
TEST_F(WordPackerTest, FalseSyncDetectionAndRepair)
{
    struct Case {
        int wordSize;
        std::vector<uint32_t> words;
        int n;
        bool found;
        std::vector<int> changed;  // middle words that change
    };
    const std::vector<Case> cases = {
        {16, {0x7FFE, 0x8001, 0x7FFE, 0x8001, 0xFC00}, 5, true, {3}},      // at index 2
        {16, {0x7FFE, 0x8001, 0x7FFE, 0x8001, 0xFC00}, 4, false, {}},      // third word beyond n
        {16, {0x7FFE, 0x8001, 0x0000, 0x7FFE, 0x8001, 0xFFFF, 0x7FFE, 0x8001, 0xFC01}, 9, true, {4, 7}},
        {16, {0x7FFE, 0x8001, 0x0000, 0x7FFE, 0x8001, 0xFBFF}, 6, false, {}},  // top six bits not all set
        {14, {0x1FFF, 0xE800, 0x07F5, 0x1FFF, 0xE800, 0x07FF}, 6, true, {4}},
    };
    for (const Case& c : cases) {
        CCmpCh p = Packer(c.wordSize);
        for (uint32_t w : c.words)
            p.PutBits(c.wordSize, static_cast<int32_t>(w));
        p.Flush();
        EXPECT_EQ(p.HasFalseSync(c.n), c.found ? 1 : 0);
        std::vector<int32_t> before(p.words.begin(), p.words.end());
        p.FixFalseSync(c.n);
        for (size_t i = 0; i < c.words.size(); ++i) {
            const bool shouldChange = std::find(c.changed.begin(), c.changed.end(), static_cast<int>(i)) != c.changed.end();
            if (shouldChange)
                EXPECT_EQ(p.words[i], before[i] ^ 1) << i;
            else
                EXPECT_EQ(p.words[i], before[i]) << i;
        }
        EXPECT_EQ(p.HasFalseSync(c.n), 0);
    }
}

TEST_F(WordPackerTest, WordsAfterTheCurrentOneCountAsPadding)
{
    CCmpCh p = Packer(16);
    // The stale word at index 5 would complete the pattern that starts at index 3, and n = 8
    // reaches it, so a detector that read it would report a false sync.
    for (int i = 0; i < 8; ++i)
        p.words[static_cast<size_t>(i)] = static_cast<int32_t>(0xFFFFFC00);  // stale data of an earlier frame
    p.Reset();
    p.PutBits(16, 0x7FFE);
    p.PutBits(16, 0x8001);
    p.PutBits(16, 0x0);
    p.PutBits(16, 0x7FFE);
    p.PutBits(16, 0x8001);  // current word: index 4; index 5 reads as 0
    p.Flush();
    EXPECT_EQ(p.HasFalseSync(8), 0);
}

}  // namespace
