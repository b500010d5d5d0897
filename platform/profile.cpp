/*
 * Converts profile integers to and from decimal text, and holds the process-wide profile pointer,
 * which is atomic so that one thread can install it while others read it.
 */
#include "platform/profile.h"

#include <atomic>
#include <charconv>
#include <cstdint>

namespace {
std::atomic<Profile*> installedProfile{nullptr};
}

std::string FormatProfileInteger(int32_t value) { return std::to_string(value); }

std::optional<int32_t> ParseProfileInteger(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(first, last, value);
    // Anything left after the digits, as in "12x", rejects the whole text.
    if (ec != std::errc() || end != last)
        return std::nullopt;
    if (value < INT32_MIN || value > static_cast<int64_t>(UINT32_MAX))
        return std::nullopt;
    // 4294967295 passes the range check and becomes -1 here.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

void SetApplicationProfile(Profile* profile) { installedProfile.store(profile); }

Profile* ApplicationProfile() { return installedProfile.load(); }
