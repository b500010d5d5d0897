/*
 * Covers the conversion between profile text and 32-bit integers, with no profile or file
 * involved.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

namespace {

// Text from 2147483648 to 4294967295 is taken as an unsigned word and wraps by 2^32, so 4294967269
// gives -27. Anything beyond that, or with a space, plus sign or trailing character, gives no
// value.
TEST(ProfileIntegerTextTest, ParsesSigned32BitAndWrapsTheUpperDwordRange)
{
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    } cases[] = {
        {"0", 0},
        {"-27", -27},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"4294967295", -1},           // a 32-bit word written as unsigned
        {"4294967269", -27},
        {"4294967296", std::nullopt},  // beyond 32 bits
        {"-2147483649", std::nullopt},
        {"", std::nullopt},
        {"12a", std::nullopt},
        {" 1", std::nullopt},
        {"+1", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseProfileInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(ProfileIntegerTextTest, FormattedIntegersParseBack)
{
    for (int32_t value : {0, 1, -1, -27, INT32_MAX, INT32_MIN})
        EXPECT_EQ(ParseProfileInteger(FormatProfileInteger(value)), value);
}

}  // namespace
