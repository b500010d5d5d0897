// The six channel rows of the main form and which of them a coding mode
// uses: the captions the channel buttons show, and the buttons enabled
// again after a preview or an encode.
#pragma once

#include "audio/wave_file.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The controls of one channel row.
struct ChannelRow {
    ChannelSlot slot;
    int channelButton;
    int muteButton;
    int soloButton;
    int nameField;
    int clearButton;
};

// In channel-slot order: Left Front, Right Front, Left Rear, Right Rear,
// Center, Sub Bass.
extern const std::array<ChannelRow, 6> kChannelRows;

inline constexpr int kDefaultCodingMode = 7;  // 3/2 with LFE

// A stored coding mode as the form lays it out: a value outside 1 to 7
// counts as 7 (so a stored 0, which only a settings file can give, is laid
// out as 3/2 with LFE as well).
int32_t EffectiveCodingMode(int32_t storedMode);

// The caption of each channel button in a coding mode, in slot order;
// nothing where the channel takes no part. A mode outside 0 to 7 is
// replaced by 7 through the reference.
std::array<std::optional<std::string_view>, 6> ChannelCaptionsForMode(int32_t& mode);

// Which channel and Clear buttons are enabled again after a preview or an
// encode, in slot order, for a mode stored in the profile (read through
// EffectiveCodingMode).
std::array<bool, 6> ChannelsEnabledAfterRun(int32_t storedMode);
