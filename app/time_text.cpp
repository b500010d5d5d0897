/*
 * Converts between time text, milliseconds and sample positions. Text is read leniently, part by
 * part, with no range check on the parts, while sample counts are divided as doubles. A rate of
 * zero or less returns 0 before it can become a divisor.
 */
#include "app/time_text.h"

#include <cmath>
#include <cstdio>

namespace {

// The value of the leading decimal digits of a part, in unsigned 32-bit
// arithmetic; 0 when it starts with no digit.
uint32_t LeadingValue(std::string_view part)
{
    uint32_t value = 0;
    for (char c : part) {
        if (c < '0' || c > '9')
            break;
        value = value * 10u + static_cast<uint32_t>(c - '0');
    }
    return value;
}

// Up to count characters from at; nothing beyond the text.
std::string_view Part(std::string_view text, size_t at, size_t count)
{
    return at >= text.size() ? std::string_view() : text.substr(at, count);
}

}  // namespace

uint32_t ParseTimeText(std::string_view text)
{
    const size_t first = text.find(':');
    const size_t last = text.rfind(':');
    if (first == std::string_view::npos || first == 0 || last == 0)
        return 0;
    const uint32_t hours = LeadingValue(text.substr(0, first));
    const uint32_t minutes = LeadingValue(Part(text, first + 1, 2));
    const uint32_t seconds = LeadingValue(Part(text, last + 1, 2));
    const uint32_t hundredths = LeadingValue(text.size() >= 2 ? text.substr(text.size() - 2) : text);
    // "01:02:03.45" gives 3600000 + 120000 + 3000 + 450 = 3723450.
    return hours * 3600000u + minutes * 60000u + seconds * 1000u + hundredths * 10u;
}

std::string FormatTimeText(uint32_t ms)
{
    char text[16];
    // The remainders keep each part to two digits, so 11 characters and the terminator fit the
    // buffer.
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", (ms / 3600000u) % 60u, (ms / 60000u) % 60u,
                  (ms / 1000u) % 60u, (ms % 1000u) / 10u);
    return text;
}

uint32_t LongestSourceMs(uint32_t frames, int32_t rateHz)
{
    if (rateHz <= 0)
        return 0;
    const double perMs = rateHz * 0.001;
    double ms = std::trunc(frames / perMs);
    // Rounds up when the whole milliseconds cover too few frames: 100 frames at 44100 Hz give 2
    // ms, which covers only 88, so the result is 3.
    if (std::trunc(ms * perMs) < frames)
        ms += 1.0;
    // Low rates can exceed 32 bits, and converting such a double would be undefined.
    return ms >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(ms);
}

uint32_t EncodePositionMs(uint32_t progress, int32_t rateHz, uint32_t endMs)
{
    if (rateHz <= 0)
        return 0;
    const double ms = std::trunc(progress / (rateHz * 0.001));
    // Compared as doubles before the cast, so the converted value always fits.
    return ms > endMs ? endMs : static_cast<uint32_t>(ms);
}
