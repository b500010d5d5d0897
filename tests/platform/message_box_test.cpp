#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// How a name is shown in a message: whole up to the readable length, else
// its beginning and end around an ellipsis, never more than the readable
// length and never cut inside a character.
TEST(ReadableNameTest, LongNamesKeepTheirEndsAroundAnEllipsis)
{
    const std::string ellipsis = "\u2026";
    struct Case {
        const char* what;
        std::string name;
        std::string unit;  // the character the name repeats after its first byte, if any
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"as long as is readable", std::string(kReadableNameLength, 'a'), "a"},
        {"a byte longer", std::string(kReadableNameLength + 1, 'a'), "a"},
        {"megabytes", "/" + std::string(8 * 1024 * 1024, 'm'), "m"},
        {"two-byte characters", "/" + [] { std::string s; for (int i = 0; i < 1000; ++i) s += "\u00e9"; return s; }(),
         "\u00e9"},
        {"four-byte characters",
         "/" + [] { std::string s; for (int i = 0; i < 1000; ++i) s += "\U0001F3B5"; return s; }(), "\U0001F3B5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shown = ReadableName(c.name);
        if (c.name.size() <= kReadableNameLength) {
            EXPECT_EQ(shown, c.name);
            continue;
        }
        ASSERT_LE(shown.size(), kReadableNameLength);
        const size_t at = shown.find(ellipsis);
        ASSERT_NE(at, std::string::npos);
        const std::string head = shown.substr(0, at);
        const std::string tail = shown.substr(at + ellipsis.size());
        EXPECT_GT(head.size(), kReadableNameLength / 4);
        EXPECT_GT(tail.size(), kReadableNameLength / 2) << "the end, where the file's name is, gets more room";
        EXPECT_EQ(c.name.rfind(head, 0), 0u);
        EXPECT_EQ(c.name.compare(c.name.size() - tail.size(), tail.size(), tail), 0);
        // Whole characters only: past the leading '/', the head and the
        // tail are made of whole repeated characters.
        EXPECT_EQ((head.size() - 1) % c.unit.size(), 0u);
        EXPECT_EQ(tail.size() % c.unit.size(), 0u);
    }
}

}  // namespace
