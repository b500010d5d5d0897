// The mask of the encode start and end fields: every change of a field's
// text (typing, deleting, pasting, or text the program sets) is repaired
// into the form "00:00:00.00" and limited to the length of the longest
// source. Typing overwrites, a separator cannot be typed over, deleted
// digits come back as "0", tens of minutes and of seconds stay at most 5.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The two fields differ in where the caret goes: the start field moves a
// caret that lands on a separator (position 2, 5 or 8) one place on after
// every change, the end field only after a typed character.
enum class TimeField { Start, End };

struct TimeMaskResult {
    std::string text;  // what the field shows now
    int caret = 0;     // where its caret goes
};

// The repaired text of a field whose new text is line (as the control
// holds it, at most 12 characters are looked at) with the selection from
// selStart to selEnd after the change, and where the caret goes. A time
// beyond longestMs becomes longestMs, with the caret at 1.
TimeMaskResult ApplyTimeMask(TimeField field, std::string_view line, int selStart, int selEnd, uint32_t longestMs);
