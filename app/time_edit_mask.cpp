#include "app/time_edit_mask.h"

#include "app/time_text.h"

#include <algorithm>

namespace {

// The longest text the field can hold: 11 characters and one just typed.
constexpr size_t kTypedLength = kTimeTextLength + 1;

bool OnSeparator(int position) { return position == 2 || position == 5 || position == 8; }

// Just behind a separator: a character typed there landed on it.
bool BehindSeparator(int position) { return position == 3 || position == 6 || position == 9; }

}  // namespace

TimeMaskResult ApplyTimeMask(TimeField field, std::string_view line, int selStart, int selEnd, uint32_t longestMs)
{
    std::string text(line.substr(0, std::min(line.size(), kTypedLength)));
    const int n = static_cast<int>(text.size());
    const int s = std::clamp(std::min(selStart, selEnd), 0, n);
    const int e = std::clamp(std::max(selStart, selEnd), 0, n);
    int caret = s;

    if (n < static_cast<int>(kTimeTextLength)) {
        // Characters were removed: what follows the caret moves back to its
        // place at the end, and the gap takes the reset text's characters.
        const size_t gap = kTimeTextLength - static_cast<size_t>(n);
        text.insert(static_cast<size_t>(s), std::string_view(kTimeTextReset).substr(static_cast<size_t>(s), gap));
    } else if (n == static_cast<int>(kTypedLength) && s == e && s > 0) {
        if (BehindSeparator(s)) {
            // Typed where a separator stands: the character is dropped and
            // the caret passes the separator.
            text.erase(static_cast<size_t>(s - 1), 1);
            caret = s + 1;
        } else {
            // Typing overwrites the character after the caret; at the end of
            // the field the typed character itself is dropped.
            if (s < n)
                text.erase(static_cast<size_t>(s), 1);
            if (field == TimeField::End && OnSeparator(caret))
                ++caret;
        }
        text.resize(kTimeTextLength);
    }

    if (field == TimeField::Start && OnSeparator(caret))
        ++caret;

    for (size_t tens : {size_t{3}, size_t{6}})
        if (text[tens] > '5')
            text[tens] = '5';
    text[2] = ':';
    text[5] = ':';
    text[8] = '.';

    if (ParseTimeText(text) > longestMs) {
        text = FormatTimeText(longestMs);
        caret = 1;
    }
    return {text, std::clamp(caret, 0, static_cast<int>(text.size()))};
}
