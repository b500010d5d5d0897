#include "app/name_tables.h"

int32_t SampleRateNameToHz(std::string_view text)
{
    // Decimal arithmetic on the digits: a binary float of 44.1 times 1000 can
    // truncate to 44099.
    int64_t hz = 0;
    int fractionDigits = -1;  // -1 until the point is seen
    bool anyDigit = false;
    for (char c : text) {
        if (c == '.' && fractionDigits < 0) {
            fractionDigits = 0;
            continue;
        }
        if (c < '0' || c > '9')
            return 0;
        anyDigit = true;
        if (fractionDigits >= 3)
            continue;  // beyond 1 Hz: truncated
        hz = hz * 10 + (c - '0');
        if (fractionDigits >= 0)
            ++fractionDigits;
        if (hz > INT32_MAX)
            return 0;
    }
    if (!anyDigit)
        return 0;
    for (int scale = fractionDigits < 0 ? 0 : fractionDigits; scale < 3; ++scale)
        hz *= 10;
    return hz > INT32_MAX ? 0 : static_cast<int32_t>(hz);
}

int ClampedSampleRateIndex(int32_t index)
{
    return index >= 0 && index < static_cast<int32_t>(SampleRates.size()) ? index : 0;
}
