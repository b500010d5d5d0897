// File-name tests that ignore letter case, as the names of file types are
// compared (".wav", ".WAV" and ".Wav" are one type).
#pragma once

#include <cctype>
#include <string_view>

// True when text ends in lowerTail with its letters in any case; lowerTail
// is given in lower case.
inline bool EndsWithIgnoringCase(std::string_view text, std::string_view lowerTail)
{
    if (text.size() < lowerTail.size())
        return false;
    const std::string_view tail = text.substr(text.size() - lowerTail.size());
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != lowerTail[i])
            return false;
    return true;
}
