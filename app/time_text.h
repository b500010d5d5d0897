// The encode times of the main form: the text of the start and end fields
// (two digits each of hours, minutes, seconds and hundredths,
// "00:00:00.00") and its milliseconds, the encode position shown while an
// encode runs, and the length of the longest source in milliseconds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The reset text of both time fields.
inline constexpr const char* kTimeTextReset = "00:00:00.00";
// The fields hold 11 characters: hours at 0-1, ":" at 2, minutes at 3-4,
// ":" at 5, seconds at 6-7, "." at 8, hundredths at 9-10.
inline constexpr size_t kTimeTextLength = 11;

// Milliseconds of a time text: hours (the digits before the first ":")
// x 3600000 + minutes (the two characters after it) x 60000 + seconds (the
// two after the last ":") x 1000 + hundredths (the last two characters)
// x 10, in unsigned 32-bit arithmetic. Each part counts its leading digits
// only. 0 when the text starts with ":" or has no ":" at all.
uint32_t ParseTimeText(std::string_view text);

// "%02d:%02d:%02d.%02d" of a time in milliseconds; the hours wrap at 60 and
// the hundredths drop the last millisecond.
std::string FormatTimeText(uint32_t ms);

// The length of frames sample frames at rateHz in milliseconds, rounded
// upward; 0 when there are no frames or no rate.
uint32_t LongestSourceMs(uint32_t frames, int32_t rateHz);

// The time of an encode progress (a sample position) at rateHz, truncated
// to whole milliseconds and never beyond endMs.
uint32_t EncodePositionMs(uint32_t progress, int32_t rateHz, uint32_t endMs);
