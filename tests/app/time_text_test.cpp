// The encode times: time texts to milliseconds and back, the longest
// source in milliseconds and the encode position shown while a run goes.
#include "app/time_text.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(TimeTextTest, ParsingCountsEachPartsLeadingDigits)
{
    const struct {
        const char* text;
        uint32_t ms;
    } kCases[] = {
        {"00:01:30.50", 90500},
        {"12:34:56.78", 12u * 3600000 + 34u * 60000 + 56u * 1000 + 780},
        {"00:00:00.00", 0},
        {":12:34:56.78", 0},  // starts with ":"
        {"", 0},
        {"12345678", 0},       // no ":" at all
        {"123:00:00.00", 123u * 3600000},
        {"1:2", 3600000 + 120000 + 2000},  // minutes and seconds both "2", hundredths ":2" count 0
        {"ab:cd:ef.gh", 0},
        {"00:00:00", 0},       // the play-time text: its last two characters are seconds
        {"01:02:03.4x", 3600000 + 120000 + 3000 + 40},
        // Unsigned 32-bit arithmetic: 1200 hours wrap.
        {"1200:00:00.00", static_cast<uint32_t>(1200ull * 3600000 % 4294967296ull)},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ParseTimeText(c.text), c.ms) << c.text;
}

TEST(TimeTextTest, FormattingWrapsHoursAtSixtyAndCutsTheLastMillisecond)
{
    const struct {
        uint32_t ms;
        const char* text;
    } kCases[] = {
        {0, "00:00:00.00"},
        {90500, "00:01:30.50"},
        {1001, "00:00:01.00"},
        {59u * 3600000 + 59u * 60000 + 59999u, "59:59:59.99"},
        {60u * 3600000, "00:00:00.00"},
        {UINT32_MAX, "53:02:47.29"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(FormatTimeText(c.ms), c.text) << c.ms;
        EXPECT_EQ(ParseTimeText(FormatTimeText(c.ms)) / 10, (c.ms % (60u * 3600000)) / 10) << c.ms;
    }
}

TEST(TimeTextTest, TheLongestSourceIsRoundedUpToWholeMilliseconds)
{
    const struct {
        uint32_t frames;
        int32_t rate;
        uint32_t ms;
    } kCases[] = {
        {48000, 48000, 1000}, {48001, 48000, 1001}, {0, 48000, 0},     {1, 44100, 1},
        {44100, 44100, 1000}, {44101, 44100, 1001}, {100, 0, 0},
        {UINT32_MAX, 48000, 89478486},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(LongestSourceMs(c.frames, c.rate), c.ms) << c.frames << " at " << c.rate;
}

TEST(TimeTextTest, TheEncodePositionIsTruncatedAndStopsAtTheEndTime)
{
    const struct {
        uint32_t progress;
        int32_t rate;
        uint32_t endMs;
        uint32_t ms;
    } kCases[] = {
        {60 * 48000, 48000, 120000, 60000},
        {60 * 48000, 48000, 30000, 30000},  // past the end time
        {48047, 48000, 5000, 1000},
        {44100 * 2, 44100, 5000, 2000},
        {48000, 0, 5000, 0},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(EncodePositionMs(c.progress, c.rate, c.endMs), c.ms) << c.progress;
}
