#include "app/name_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NameTablesTest, StoredDefaultsNameTheExpectedTexts)
{
    EXPECT_STREQ(DataRateNames[15], "448 kb/s");     // "DATA RATE" default
    EXPECT_STREQ(CodingModeNames[7], "3/2 (L, R, C, LFE, Ls, Rs)");  // "AUDIO CODE MODE" default
    EXPECT_STREQ(DataRateNames.front(), "32 kb/s");
    EXPECT_STREQ(DataRateNames.back(), "640 kb/s");
    EXPECT_STREQ(CodingModeNames.front(), "1+1 (L/Ch1, R/Ch2)");
}

TEST(NameTablesTest, SampleRateNamesGiveTheirRateInHz)
{
    for (size_t i = 0; i < SampleRateNames.size(); ++i)
        EXPECT_EQ(SampleRateNameToHz(SampleRateNames[i]), SampleRates[i]) << SampleRateNames[i];

    struct Case {
        const char* text;
        int32_t hz;
    } cases[] = {
        {"44.1", 44100},  // not 44099, as binary floating point would give
        {"48", 48000},
        {"96.0", 96000},
        {"22.05", 22050},
        {"44.1009", 44100},  // truncated below 1 Hz
        {"", 0},
        {".", 0},
        {"4x.1", 0},
        {"1.2.3", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SampleRateNameToHz(c.text), c.hz) << '"' << c.text << '"';
}

// Each name is "<number> kb/s" or "<number> mb/s"; the name and the rate of
// one index describe the same setting.
TEST(NameTablesTest, DtsRateNamesMatchDtsBitRates)
{
    for (size_t i = 1; i < DtsRateNames.size(); ++i) {
        std::string name = DtsRateNames[i];
        auto blank = name.find(' ');
        ASSERT_NE(blank, std::string::npos) << name;
        int64_t bitsPerSecond = SampleRateNameToHz(name.substr(0, blank));  // value x 1000
        if (name.substr(blank + 1) == "mb/s")
            bitsPerSecond *= 1000;
        else
            ASSERT_EQ(name.substr(blank + 1), "kb/s");
        EXPECT_EQ(bitsPerSecond, DtsBitRates[i]) << name;
    }
    // Index 0 is the DTS CD stream: about 1.234 Mbit/s of coded data carried
    // at the CD rate of 1411200 bit/s.
    EXPECT_STREQ(DtsRateNames[0], "1.234 mb/s");
    EXPECT_EQ(DtsBitRates[0], 1411200);
}

TEST(NameTablesTest, MinimumDataRatesAreDataRateIndices)
{
    for (int32_t index : MinDataRateByMode) {
        EXPECT_GE(index, 0);
        EXPECT_LT(index, static_cast<int32_t>(DataRateNames.size()));
    }
}

TEST(NameTablesTest, SampleRateIndexOutsideTheTableCountsAsZero)
{
    struct Case {
        int32_t stored;
        int index;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}, {5, 0}, {-1, 0}, {INT32_MIN, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ClampedSampleRateIndex(c.stored), c.index) << c.stored;
}

}  // namespace
