/*
 * Pins the stored form of integers and strings to literal bytes, then gives those bytes to a
 * second Archive to see that the same values come back. An Archive built without arguments stores,
 * one built from bytes loads, and neither can switch. Checking that BytesLeft() is 0 after a read
 * catches a reader that returns the right value but consumes the wrong number of bytes. Wide
 * strings are only read here, so their input is put together by hand with Utf16 and Concat.
 */
#include "platform/archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Stored(const std::string& text)
{
    Archive archive;
    archive.WriteString(text);
    return archive.StoredBytes();
}

Bytes Concat(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

Bytes Utf16(const std::u16string& text)
{
    Bytes bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

TEST(ArchiveTest, Int32IsLittleEndianAndRoundTrips)
{
    // Negative values are stored in two's complement: -27 is 0xFFFFFFE5, so E5 comes first.
    // INT32_MIN has only its top bit set, which lands in the last byte.
    struct Case {
        int32_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0, 0, 0, 0}},
        {27, {27, 0, 0, 0}},
        {-27, {0xE5, 0xFF, 0xFF, 0xFF}},
        {0x12345678, {0x78, 0x56, 0x34, 0x12}},
        {INT32_MIN, {0, 0, 0, 0x80}},
    };
    for (const Case& c : cases) {
        Archive out;
        out.WriteInt32(c.value);
        EXPECT_EQ(out.StoredBytes(), c.bytes) << c.value;
        Archive in(out.StoredBytes());
        EXPECT_EQ(in.ReadInt32(), c.value);
        EXPECT_EQ(in.BytesLeft(), 0u);
    }
}

// The prefix switches form where the 1-byte value 0xFF and the 16-bit values
// 0xFFFE (wide marker) and 0xFFFF (longer length) would be ambiguous.
TEST(ArchiveTest, StringLengthPrefixFormsAtTheirBoundaries)
{
    // Lengths on both sides of each switch. 254 still fits the single byte, while 255 needs FF and
    // a 16-bit length. 65533 is the last 16-bit length, and 65534 adds FF FF and a 32-bit one.
    // 70000 is 0x00011170, stored as 70 11 01 00.
    struct Case {
        size_t length;
        Bytes prefix;
    } cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {300, {0xFF, 0x2C, 0x01}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        std::string text(c.length, 'x');
        // Changing letters make a shifted or repeated stretch show up in the comparison, which a
        // run of one character would hide.
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>('a' + i % 26);
        Bytes bytes = Stored(text);
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(c.prefix.size())), c.prefix)
            << c.length;
        Archive in(bytes);
        EXPECT_EQ(in.ReadString(), text) << c.length;
        EXPECT_EQ(in.BytesLeft(), 0u) << c.length;
    }
}

TEST(ArchiveTest, StringsKeepTheirBytesUnchanged)
{
    // The NUL is added as a separate char because a literal converted to std::string ends at its
    // first NUL. The final 0xFF is not valid UTF-8, so the test fails if reading narrow strings
    // converts or validates them.
    std::string text = std::string("c:\\M\xC3\xBCller\\") + '\0' + "x\xFF";
    Bytes bytes = Stored(text);
    Archive in(bytes);
    EXPECT_EQ(in.ReadString(), text);
}

// FF FE FF marks a wide string, and a length in the same three forms follows. It counts UTF-16
// units, not bytes or characters: the surrogate pair has length 2 and yields one four-byte UTF-8
// character. A lone surrogate becomes U+FFFD and the unit after it is still read. That expected
// text is split into two literals because the A would otherwise be taken as another hex digit of
// the escape.
TEST(ArchiveTest, WideStringsAreReadAsUtf8)
{
    std::u16string longText(300, u'w');
    struct Case {
        const char* name;
        Bytes bytes;
        std::string expected;
    } cases[] = {
        {"empty", {0xFF, 0xFE, 0xFF, 0x00}, ""},
        {"latin", Concat({0xFF, 0xFE, 0xFF, 0x03}, Utf16(u"A\u00e9/")), "A\xC3\xA9/"},
        {"16-bit length", Concat({0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01}, Utf16(longText)),
         std::string(300, 'w')},
        {"32-bit length",
         Concat({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00}, Utf16(u"ab")), "ab"},
        {"surrogate pair", Concat({0xFF, 0xFE, 0xFF, 0x02}, Utf16(u"\U0001F600")), "\xF0\x9F\x98\x80"},
        {"lone surrogate", Concat({0xFF, 0xFE, 0xFF, 0x02}, {0x00, 0xD8, 0x41, 0x00}), "\xEF\xBF\xBD" "A"},
    };
    for (const Case& c : cases) {
        Archive in(c.bytes);
        EXPECT_EQ(in.ReadString(), c.expected) << c.name;
        EXPECT_EQ(in.BytesLeft(), 0u) << c.name;
    }
}

TEST(ArchiveTest, DataThatEndsInsideAValueIsAnArchiveError)
{
    // The wide string that is one byte short announces two units, so it needs four bytes and has
    // three. A second wide marker in place of the length is the one BadFormat case, since its data
    // does not run out before the marker is recognised.
    struct Case {
        const char* name;
        Bytes bytes;
        bool readString;
        ArchiveError::Cause cause;
    } cases[] = {
        {"no integer", {}, false, ArchiveError::Cause::EndOfData},
        {"three bytes of an integer", {1, 2, 3}, false, ArchiveError::Cause::EndOfData},
        {"no string", {}, true, ArchiveError::Cause::EndOfData},
        {"short characters", {5, 'a', 'b'}, true, ArchiveError::Cause::EndOfData},
        {"short 16-bit length", {0xFF, 0x2C}, true, ArchiveError::Cause::EndOfData},
        {"short 32-bit length", {0xFF, 0xFF, 0xFF, 0x01}, true, ArchiveError::Cause::EndOfData},
        // A length of nearly 4 GB with two bytes behind it must fail before
        // anything is allocated or read.
        {"huge length", {0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 'a', 'b'}, true,
         ArchiveError::Cause::EndOfData},
        {"huge wide length", {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}, true,
         ArchiveError::Cause::EndOfData},
        {"wide string one byte short", {0xFF, 0xFE, 0xFF, 0x02, 'A', 0, 'B'}, true,
         ArchiveError::Cause::EndOfData},
        {"wide marker twice", {0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x00}, true,
         ArchiveError::Cause::BadFormat},
    };
    for (const Case& c : cases) {
        Archive in(c.bytes);
        try {
            if (c.readString)
                in.ReadString();
            else
                in.ReadInt32();
            // Reached only when the read did not throw. An exception of another type passes the
            // handler below and fails the test as well.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ArchiveError& error) {
            EXPECT_EQ(error.cause(), c.cause) << c.name;
        }
    }
}

TEST(ArchiveTest, ValuesFollowEachOtherWithoutPadding)
{
    Archive out;
    out.WriteString("Ormalin");
    out.WriteInt32(-1);
    out.WriteString("");
    out.WriteInt32(7);
    // One length byte and seven letters, an integer, the lone length byte of the empty string, and
    // another integer.
    EXPECT_EQ(out.StoredBytes().size(), 8u + 4 + 1 + 4);

    Archive in(out.StoredBytes());
    EXPECT_EQ(in.ReadString(), "Ormalin");
    EXPECT_EQ(in.ReadInt32(), -1);
    EXPECT_EQ(in.ReadString(), "");
    EXPECT_EQ(in.ReadInt32(), 7);
    EXPECT_THROW(in.ReadInt32(), ArchiveError);
}

TEST(ArchiveTest, DirectionIsFixedAtConstruction)
{
    Archive out;
    EXPECT_TRUE(out.IsStoring());
    // Using the wrong direction is a std::logic_error, kept apart from the ArchiveError that
    // reports bad data.
    EXPECT_THROW(out.ReadInt32(), std::logic_error);
    Bytes bytes{0};
    Archive in(bytes);
    EXPECT_TRUE(in.IsLoading());
    EXPECT_THROW(in.WriteString("x"), std::logic_error);
}

}  // namespace
