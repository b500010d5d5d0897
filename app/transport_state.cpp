#include "app/transport_state.h"

#include "app/text_case.h"

#include <cstdio>

std::string PlayTimeText(uint32_t seconds)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", (seconds / 3600) % 60, (seconds / 60) % 60, seconds % 60);
    return text;
}

uint32_t FastForwardLimit(uint32_t frames, int32_t rateHz)
{
    if (rateHz <= 0)
        return 0;
    // In 64 bits: a count near the 32-bit limit must not wrap to a few seconds.
    const uint64_t rate = static_cast<uint64_t>(rateHz);
    return static_cast<uint32_t>((static_cast<uint64_t>(frames) + rate - 1) / rate);
}

bool IsWaveFilePath(const std::string& path) { return EndsWithIgnoringCase(path, ".wav"); }

TransportEnabling EnablingFor(TransportEvent event)
{
    switch (event) {
    case TransportEvent::PlayStarts:
        // Play stays enabled: a second press does nothing.
        return {false, true, std::nullopt, false, false, false, false};
    case TransportEvent::PlayFails:
    case TransportEvent::Stopped:
        return {true, false, true, true, true, true, true};
    case TransportEvent::SeekStarts:
        return {false, true, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    }
    return {};
}
