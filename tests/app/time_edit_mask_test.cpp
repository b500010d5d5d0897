// The mask of the encode time fields, driven as the field drives it: each
// key changes the field's text as an edit control does, and the mask
// repairs the result.
#include "app/time_edit_mask.h"
#include "app/time_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kNoLimit = UINT32_MAX;

struct Field {
    std::string text;
    int caret;
};

// One key on the field, then the mask: a digit is inserted in front of the
// caret, 'B' is Backspace, 'D' is Delete, 'X' selects all and deletes it.
Field Press(TimeField kind, Field field, char key, uint32_t longestMs)
{
    std::string line = field.text;
    int caret = field.caret;
    switch (key) {
    case 'B':
        if (caret == 0)
            return field;  // nothing changes, no notification
        line.erase(static_cast<size_t>(--caret), 1);
        break;
    case 'D':
        if (caret >= static_cast<int>(line.size()))
            return field;
        line.erase(static_cast<size_t>(caret), 1);
        break;
    case 'X':
        line.clear();
        caret = 0;
        break;
    default:
        if (line.size() >= 12)
            return field;  // the field takes at most 12 characters
        line.insert(static_cast<size_t>(caret++), 1, key);
        break;
    }
    const TimeMaskResult repaired = ApplyTimeMask(kind, line, caret, caret, longestMs);
    return {repaired.text, repaired.caret};
}

struct MaskCase {
    const char* what;
    TimeField field;
    const char* text;
    int caret;
    const char* keys;
    uint32_t longestMs;
    std::vector<int> carets;  // after each key
    const char* result;
};

const MaskCase kCases[] = {
    {"typing from the start", TimeField::Start, kTimeTextReset, 0, "12345678", kNoLimit,
     {1, 3, 4, 6, 7, 9, 10, 11}, "12:34:56.78"},
    {"typing from the start", TimeField::End, kTimeTextReset, 0, "12345678", kNoLimit,
     {1, 3, 4, 6, 7, 9, 10, 11}, "12:34:56.78"},
    {"a ninth digit at the end is dropped", TimeField::Start, "12:34:56.78", 11, "9", kNoLimit, {11}, "12:34:56.78"},
    {"tens of minutes stay at most 5", TimeField::Start, kTimeTextReset, 3, "9", kNoLimit, {4}, "00:50:00.00"},
    {"tens of seconds stay at most 5", TimeField::End, kTimeTextReset, 6, "9", kNoLimit, {7}, "00:00:50.00"},
    {"a digit typed in front of a separator is dropped", TimeField::End, "12:34:56.78", 2, "7", kNoLimit, {4},
     "12:34:56.78"},
    {"Backspace behind a separator", TimeField::Start, "12:34:56.78", 3, "BB", kNoLimit, {3, 3}, "12:34:56.78"},
    {"Backspace behind a separator", TimeField::End, "12:34:56.78", 3, "BB", kNoLimit, {2, 1}, "10:34:56.78"},
    {"Backspace resets the digit before the caret", TimeField::Start, "12:34:56.78", 5, "B", kNoLimit, {4},
     "12:30:56.78"},
    {"Delete resets the digit after the caret", TimeField::End, "12:34:56.78", 0, "D", kNoLimit, {0},
     "02:34:56.78"},
    {"select all and Delete", TimeField::Start, "12:34:56.78", 4, "X", kNoLimit, {0}, kTimeTextReset},
    {"the longest source caps the time", TimeField::Start, kTimeTextReset, 0, "1", 90500, {1}, "00:01:30.50"},
    {"with no source every nonzero time is reset", TimeField::End, kTimeTextReset, 9, "5", 0, {1}, kTimeTextReset},
    {"a time equal to the longest source stays", TimeField::End, "00:01:30.40", 10, "B5", 90500, {9, 10},
     "00:01:30.50"},
};

}  // namespace

TEST(TimeEditMaskTest, KeysOnEitherField)
{
    for (const MaskCase& c : kCases) {
        SCOPED_TRACE(std::string(c.what) + (c.field == TimeField::Start ? " (start)" : " (end)"));
        Field field{c.text, c.caret};
        std::vector<int> carets;
        for (const char* key = c.keys; *key; ++key) {
            field = Press(c.field, field, *key, c.longestMs);
            carets.push_back(field.caret);
        }
        EXPECT_EQ(field.text, c.result);
        EXPECT_EQ(carets, c.carets);
    }
}

TEST(TimeEditMaskTest, TextTheProgramSetsKeepsItsCaretAndGetsItsSeparators)
{
    const struct {
        TimeField field;
        const char* line;
        int caret;
        const char* text;
        int caretAfter;
    } kCases[] = {
        {TimeField::Start, "00:01:30.50", 0, "00:01:30.50", 0},
        {TimeField::End, "00-01-30,50", 0, "00:01:30.50", 0},
        {TimeField::Start, "00:01:30.50", 2, "00:01:30.50", 3},  // a caret on a separator moves on
        {TimeField::End, "00:01:30.50", 2, "00:01:30.50", 2},
        {TimeField::Start, "00:01:7", 7, "00:01:50.00", 7},  // filled up to "00:01:70.00", then the 5 rule
    };
    for (const auto& c : kCases) {
        const TimeMaskResult repaired = ApplyTimeMask(c.field, c.line, c.caret, c.caret, kNoLimit);
        EXPECT_EQ(repaired.text, c.text) << c.line;
        EXPECT_EQ(repaired.caret, c.caretAfter) << c.line;
    }
}
