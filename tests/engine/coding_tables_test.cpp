// The coding tables: codebook and block-code files, the built-in Huffman
// books and the run-time text tables.
#include "engine/coding_tables.h"
#include "engine/engine_globals.h"
#include "tests/fakes/throwing_message_sink.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

// Loads small table files written to a temporary directory, and the tables the engine ships with,
// and compares what they hold and what their lookups return with values worked out by hand. The
// codebooks, block codes and Huffman books are globals, so the startup load has to come before the
// tests that read them. Failed loads go through BoxOf, which turns the engine's message box into a
// string that can be compared whole. Paths that begin with "Tables/" are relative, so the tests
// have to run from the directory that holds that folder.
class CodingTablesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadStartupTables(); }
    // The message text is global and outlives a test. Anything left in it would appear in front of
    // the next box's text and break the exact comparisons below.
    void SetUp() override { EngineMessage.clear(); }

    // Runs a load and returns the box text, or "" when it succeeded.
    template <typename F>
    std::string BoxOf(F load)
    {
        // The sink has to be in scope while the load runs: with it a box arrives here as an
        // exception, whereas an ordinary box ends the process.
        ThrowingMessageSink sink;
        try {
            load();
        } catch (const EngineBoxShown& box) {
            return box.text;
        }
        return "";
    }

    TempDir dir;
};

TEST_F(CodingTablesTest, StartupCodebooksHoldTheStandardsEntries)
{
    EXPECT_EQ(lpcCodebook.bottomCount, 4096);
    EXPECT_EQ(lpcCodebook.dimension, 4);
    // No remainder means that the bottom vectors divide evenly among the top ones.
    EXPECT_EQ(lpcCodebook.bottomCount % lpcCodebook.topCount, 0);
    EXPECT_EQ(hfCodebook.bottomCount, 1024);
    EXPECT_EQ(hfCodebook.dimension, 32);
    EXPECT_EQ(hfCodebook.bottomCount % hfCodebook.topCount, 0);
    // Vector 0 of the high-frequency book is all zeros.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(hfCodebook.bottom[static_cast<size_t>(i)], 0.0f);
    // Four samples share one code, so the width must hold levels^4 values: 3 levels give 81 codes,
    // which fit 7 bits (128), and 25 levels give 390625, which fit 19 bits (524288).
    for (int a = 0; a < 7; ++a) {
        EXPECT_EQ(blockCodes[a].count, 4);
        const int bits[7] = {7, 10, 12, 13, 15, 17, 19};
        EXPECT_EQ(blockCodes[a].bits, bits[a]);
    }
}

TEST_F(CodingTablesTest, PackedAndUnpackedCodebookFiles)
{
    // Packed: the low byte, then the second byte, each a signed 8-bit value.
    WriteFileText(dir.file("b.tbl"), "1 2 2 0\n33023 -1\n");
    // The header gives one vector (2^0) of two values, one value per integer, and a divisor of
    // 2^1.
    WriteFileText(dir.file("t.tbl"), "0 2 1 1\n4 -6\n");
    VqCodebook book;
    EXPECT_EQ(BoxOf([&] { book.Load(dir.file("b.tbl").c_str(), dir.file("t.tbl").c_str()); }), "");
    ASSERT_EQ(book.bottomCount, 2);
    EXPECT_EQ(book.bottom, (std::vector<float>{-1.0f, -128.0f, -1.0f, -1.0f}));  // 0x80FF and -1
    EXPECT_EQ(book.topCount, 1);
    EXPECT_EQ(book.top, (std::vector<float>{2.0f, -3.0f}));  // divided by 2^1
    // A header of k = 12 and D = 4 describes 16384 integers unpacked.
    std::string text = "12 4 1 13\n";
    for (int i = 0; i < 16384; ++i)
        text += "1 ";
    WriteFileText(dir.file("big.tbl"), text);
    // The bottom vectors have 4 values and the top ones 2, which is the mismatch reported. The
    // first pair of files differed in the other header fields and still loaded. The bottom book is
    // read before the comparison, so its contents can be checked after the box.
    EXPECT_EQ(BoxOf([&] { book.Load(dir.file("big.tbl").c_str(), dir.file("t.tbl").c_str()); }),
              "ERROR: Codebook levels do not match in file " + dir.file("t.tbl") + "\n");
    EXPECT_EQ(book.bottomCount, 4096);
    EXPECT_FLOAT_EQ(book.bottom[16383], 1.0f / 8192.0f);
}

TEST_F(CodingTablesTest, ShortAndMissingStartupFilesFail)
{
    // The header promises 2^2 vectors of 2 values, eight integers in all, but only three follow.
    WriteFileText(dir.file("short.tbl"), "2 2 1 0\n1 2 3\n");
    VqCodebook book;
    EXPECT_EQ(BoxOf([&] { book.Load(dir.file("short.tbl").c_str(), dir.file("short.tbl").c_str()); }),
              "ERROR: Codebook ends before all its entries in file " + dir.file("short.tbl") + "\n");
    EXPECT_EQ(BoxOf([&] { book.Load("Tables/none.tbl", "Tables/none.tbl"); }), "ERROR: Can not open file Tables/none.tbl\n");
    // Five weights are too few for four samples of three levels.
    WriteFileText(dir.file("v.blk"), "4 3 7\n0 1 2 0 3\n");
    BlockCodeTable block;
    EXPECT_EQ(BoxOf([&] { block.Load(dir.file("v.blk").c_str()); }),
              "ERROR: Block-code table ends before all its weights in file " + dir.file("v.blk") + "\n");
}

TEST_F(CodingTablesTest, BlockCodes)
{
    const BlockCodeTable& three = blockCodes[0];
    struct Case {
        int values[4];
        int code;
    };
    // A value is limited to -1..1, raised by 1 to a digit of 0..2 and weighted by 1, 3, 9 or 27
    // according to its position. All zeros give 1 + 3 + 9 + 27 = 40. The 5 is limited to 1, so its
    // digit is 2 and the code 41. In the last case -9 becomes digit 0 and 1 becomes digit 2: 0 + 6
    // + 9 + 27 = 42.
    const Case cases[] = {{{0, 0, 0, 0}, 40}, {{-1, -1, -1, -1}, 0}, {{1, 1, 1, 1}, 80}, {{5, 0, 0, 0}, 41}, {{-9, 1, 0, 0}, 42}};
    for (const Case& c : cases)
        EXPECT_EQ(three.Code(c.values), c.code);
    // 25 levels: the first sample is the least significant digit.
    const int values[4] = {1, 0, 0, 0};
    // With 25 levels the offset is 12, so 1 becomes digit 13 and 0 becomes digit 12, weighted by
    // powers of 25.
    EXPECT_EQ(blockCodes[6].Code(values), 13 + 12 * 25 + 12 * 625 + 12 * 15625);
}

TEST_F(CodingTablesTest, HuffmanEdgeCases)
{
    const int a5[3] = {0, 1, 2};
    BitField pairs[3];
    // The set remembers the selected book, and both Encode and Cost work with it, so the selection
    // comes first.
    quantBooks[1].Select(0);
    quantBooks[1].Encode(3, a5, pairs);
    EXPECT_EQ(pairs[0].bits, 1);
    EXPECT_EQ(pairs[0].value, 0);
    EXPECT_EQ(pairs[1].bits, 2);
    EXPECT_EQ(pairs[1].value, 2);
    EXPECT_EQ(pairs[2].bits, 3);
    EXPECT_EQ(pairs[2].value, 6);
    // The cost is the sum of the code lengths, 1 + 2 + 3, and must agree with what Encode
    // produced. No values cost no bits.
    EXPECT_EQ(quantBooks[1].Cost(a5, 3), 6);
    EXPECT_EQ(quantBooks[1].Cost(a5, 0), 0);

    tmodeBooks.Select(0);
    const int tmodes[4] = {0, 1, 2, 3};
    BitField t[4];
    tmodeBooks.Encode(4, tmodes, t);
    // Each entry is the length, then the code: 0, 10, 110 and 111 in binary.
    const BitField expected[4] = {{1, 0}, {2, 2}, {3, 6}, {3, 7}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(t[i].bits, expected[i].bits);
        EXPECT_EQ(t[i].value, expected[i].value);
    }
    abitsBooks.Select(0);
    // The book's first symbol stands for ABITS 1, so callers pass the value less one.
    const int abits[2] = {0, 11};  // ABITS 1 and 12
    BitField a[2];
    abitsBooks.Encode(2, abits, a);
    EXPECT_EQ(a[0].bits, 1);
    EXPECT_EQ(a[0].value, 0);
    EXPECT_EQ(a[1].bits, 9);
    EXPECT_EQ(a[1].value, 0x1F8);
}

// Every built-in book is a complete prefix code: its lengths satisfy the
// Kraft equality and no code word is a prefix of another.
TEST_F(CodingTablesTest, EveryBookIsACompletePrefixCode)
{
    std::vector<const HuffmanBookSet*> sets = {&tmodeBooks, &abitsBooks, &scaleBooks, &extensionAbitsBooks};
    for (const auto& q : quantBooks)
        sets.push_back(&q);
    int books = 0;
    for (const HuffmanBookSet* set : sets) {
        for (int b = 0; b < set->bookCount; ++b, ++books) {
            // Each book is stored as all its lengths followed by all its codes, so the next book
            // starts 2 * levels integers further on.
            const int32_t* lengths = set->base + b * 2 * set->levels;
            const int32_t* codes = lengths + set->levels;
            long double kraft = 0;
            std::set<std::string> words;
            for (int e = 0; e < set->levels; ++e) {
                ASSERT_GT(lengths[e], 0);
                // The shift below is on a 32-bit value and would be undefined for a length of 32.
                ASSERT_LE(lengths[e], 31);
                // The terms are powers of two no smaller than 2^-31, so the sum is exact and can
                // be compared with 1 without a tolerance. Lengths 1, 2, 3, 3 give 1/2 + 1/4 + 1/8
                // + 1/8 = 1.
                kraft += 1.0L / static_cast<long double>(1u << lengths[e]);
                std::string w;
                for (int bit = lengths[e] - 1; bit >= 0; --bit)
                    w += ((codes[e] >> bit) & 1) ? '1' : '0';
                words.insert(w);
            }
            EXPECT_EQ(kraft, 1.0L) << "set of " << set->levels << " levels, book " << b;
            // The set drops duplicates, so a smaller size means that two symbols share a code
            // word.
            ASSERT_EQ(words.size(), static_cast<size_t>(set->levels));
            // Neighbours are enough: if one word is a prefix of another, every word sorted between
            // them starts with it too, including the next one.
            for (auto it = words.begin(); std::next(it) != words.end(); ++it)
                EXPECT_NE(std::next(it)->rfind(*it, 0), 0u) << *it << " is a prefix";  // sorted: a prefix sorts first
        }
    }
    // Without the total, a set that reports too few books would pass with the rest unchecked.
    EXPECT_EQ(books, 3 + 5 + 5 + 7 + 1 + 3 * 4 + 7 * 5);
}

TEST_F(CodingTablesTest, ScaleTableLoadsAndLookups)
{
    struct Case {
        std::string file;
        bool asInt;
        std::vector<double> values;
    };
    // The header is the row count and an exponent; each row is divided by 2 to that exponent.
    // Integers are cut toward zero, so -2.9 gives -2 and 7 / 2 gives 3. The exponent may be a
    // fraction: 2 / 2^0.5 is the square root of 2.
    const Case cases[] = {
        {"2 0\n2.9\n-2.9\n", true, {2, -2}},
        {"1 1\n7\n", true, {3}},
        {"2 22\n6710886\n4194304\n", false, {6710886.0 / 4194304.0, 1.0}},
        {"1 0.5\n2\n", false, {2.0 / std::sqrt(2.0)}},
    };
    for (const Case& c : cases) {
        WriteFileText(dir.file("t.tbl"), c.file);
        CScaleTable t;
        EXPECT_EQ(BoxOf([&] {
                      if (c.asInt)
                          t.LoadInt(dir.file("t.tbl").c_str());
                      else
                          t.LoadFloat(dir.file("t.tbl").c_str());
                  }),
                  "");
        ASSERT_EQ(t.rowCount, static_cast<int>(c.values.size()));
        for (size_t i = 0; i < c.values.size(); ++i) {
            if (c.asInt) {
                EXPECT_EQ(t.IntAt(static_cast<int>(i)), static_cast<int>(c.values[i])) << c.file;
            } else {
                EXPECT_FLOAT_EQ(t.FloatAt(static_cast<int>(i)), static_cast<float>(c.values[i])) << c.file;
            }
        }
    }
    // Lookups: the first equal row; a miss sticks until the next load.
    WriteFileText(dir.file("f.tbl"), "3 0\n44100\n48000\n48000\n");
    CScaleTable f;
    f.LoadInt(dir.file("f.tbl").c_str());
    EXPECT_EQ(f.IndexOfInt(48000), 1);
    EXPECT_EQ(f.NotFound(), 0);
    // A miss returns 0, just like a hit on row 0, so only NotFound tells them apart. The hit on
    // 44100 that follows does not clear it.
    EXPECT_EQ(f.IndexOfInt(96000), 0);
    EXPECT_EQ(f.NotFound(), 1);
    EXPECT_EQ(f.IndexOfInt(44100), 0);
    EXPECT_EQ(f.NotFound(), 1);
    CScaleTable rates;
    rates.LoadFloat("Tables/BitRate.tbl");
    // 1411.2 has no exact binary form while 1536 has, and the lookup must find the rows of both.
    EXPECT_EQ(rates.IndexOfFloat(static_cast<float>(1411200 * 0.001)), 22);
    EXPECT_EQ(rates.IndexOfFloat(1536.0f), 24);
}

TEST_F(CodingTablesTest, FirstRowReachingAValue)
{
    // The first row whose value is at least the one asked for, against a
    // scan of the rows: on the real scale tables (rising, then zeros) and on
    // tables that rise and fall, repeat values and hold negative ones.
    std::vector<std::string> files = {"Tables/RMS6bit.dat", "Tables/RMS7bit.dat"};
    // These shapes defeat a plain binary search. In the last one row 0 holds 9, so asking for 6
    // must give row 0 although row 6 is also 6, and asking for 10 must give row 7.
    const char* const shapes[] = {"6 0\n1\n5\n3\n7\n0\n7\n", "5 0\n-4\n-9\n2\n2\n-1\n", "1 0\n0\n",
                                  "8 0\n9\n1\n2\n3\n4\n5\n6\n12\n"};
    for (int i = 0; i < 4; ++i) {
        files.push_back(dir.file("shape" + std::to_string(i) + ".tbl"));
        WriteFileText(files.back(), shapes[i]);
    }
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        CScaleTable t;
        t.LoadInt(file.c_str());
        // The extremes lie below and above the rows. NaN compares false with every row, so the
        // answer expected for it is -1, as for a value that is too large.
        std::vector<float> values = {-1e9f, -10.0f, -0.5f, 0.0f, 1e-3f, 1e12f, std::numeric_limits<float>::quiet_NaN()};
        // Each row's own value is tried along with values on both sides of it, where an error
        // between "at least" and "greater than" would show.
        for (int r = 0; r < t.rowCount; ++r)
            for (const float d : {-1.0f, -0.25f, 0.0f, 0.25f, 1.0f})
                values.push_back(static_cast<float>(t.IntAt(r)) + d);
        for (const float v : values) {
            int scanned = -1;
            for (int r = 0; r < t.rowCount && scanned < 0; ++r)
                if (static_cast<float>(t.IntAt(r)) >= v)
                    scanned = r;
            EXPECT_EQ(t.FirstIntAtLeast(v), scanned) << v;
        }
    }
}

TEST_F(CodingTablesTest, ScaleTableFailures)
{
    // Three rows are promised and two follow. The message counts rows from 0, so the missing one
    // is row 2.
    WriteFileText(dir.file("short.tbl"), "3 0\n1\n2\n");
    CScaleTable t;
    EXPECT_EQ(BoxOf([&] { t.LoadInt(dir.file("short.tbl").c_str()); }),
              "CScaleTable: end of file reached (row 2 of file '" + dir.file("short.tbl") + "').\n");
    EXPECT_EQ(BoxOf([&] { t.LoadInt("Tables/missing.tbl"); }), "ERROR: Can not open file Tables/missing.tbl for CScalarTable\n");
    WriteFileText(dir.file("empty.tbl"), "0 0\n");
    EXPECT_EQ(BoxOf([&] { t.LoadInt(dir.file("empty.tbl").c_str()); }),
              "CScaleTable: invalid header of file '" + dir.file("empty.tbl") + "'.\n");
}

TEST_F(CodingTablesTest, RunTimeTablesHoldWhatTheEngineNeeds)
{
    CScaleTable rms6, rms7, abits, steps;
    rms6.LoadInt("Tables/RMS6bit.dat");
    rms7.LoadInt("Tables/RMS7bit.dat");
    abits.LoadInt("Tables/ABITS.tbl");
    steps.LoadFloat("Tables/StepSizeLossy.tbl");
    EXPECT_EQ(rms6.rowCount, 64);
    EXPECT_EQ(rms7.rowCount, 128);
    EXPECT_GE(abits.rowCount, 25);
    EXPECT_GE(steps.rowCount, 25);
    // Non-decreasing valid entries (the smallest repeat), then the standard's
    // trailing zeros.
    for (int i = 1; i < 125; ++i)
        EXPECT_GE(rms7.IntAt(i), rms7.IntAt(i - 1));
    // Row 124 is the last valid one, which is why the loop above stops there: the drop to zero
    // would fail its comparison. The 6-bit table ends the same way at row 62, with the same
    // largest value.
    EXPECT_EQ(rms7.IntAt(125), 0);
    EXPECT_EQ(rms6.IntAt(63), 0);
    EXPECT_EQ(rms6.IntAt(62), rms7.IntAt(124));
    EXPECT_FLOAT_EQ(steps.FloatAt(1), 1.6f);
}

}  // namespace
