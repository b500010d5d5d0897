/*
 * Fixed tables tie the six channels to their dialog controls and to the eight coding modes, and
 * small lookups read them by mode. Control rows, captions and enable flags share one slot order,
 * so an index found in one array names the same channel in the others. The lookups differ at mode
 * 0: captions give it a row of its own, while the after-run flags first turn it into 7.
 */
#include "app/channel_layout.h"

#include "res/resource_ids.h"

using namespace Res;

// The values follow the field order of ChannelRow: slot, channel, mute, solo, name, clear. The
// five control ids are plain ints, so a swapped pair still compiles.
const std::array<ChannelRow, 6> kChannelRows = {{
    {SlotLeftFront, IDC_LEFT_FRONT, IDC_MUTE_LEFT_FRONT, IDC_SOLO_LEFT_FRONT, IDC_NAME_LEFT_FRONT,
     IDC_CLEAR_LEFT_FRONT},
    {SlotRightFront, IDC_RIGHT_FRONT, IDC_MUTE_RIGHT_FRONT, IDC_SOLO_RIGHT_FRONT, IDC_NAME_RIGHT_FRONT,
     IDC_CLEAR_RIGHT_FRONT},
    {SlotLeftSurround, IDC_LEFT_REAR, IDC_MUTE_LEFT_REAR, IDC_SOLO_LEFT_REAR, IDC_NAME_LEFT_REAR,
     IDC_CLEAR_LEFT_REAR},
    {SlotRightSurround, IDC_RIGHT_REAR, IDC_MUTE_RIGHT_REAR, IDC_SOLO_RIGHT_REAR, IDC_NAME_RIGHT_REAR,
     IDC_CLEAR_RIGHT_REAR},
    {SlotCenter, IDC_CENTER, IDC_MUTE_CENTER, IDC_SOLO_CENTER, IDC_NAME_CENTER, IDC_CLEAR_CENTER},
    {SlotLfe, IDC_SUB_BASS, IDC_MUTE_SUB_BASS, IDC_SOLO_SUB_BASS, IDC_NAME_SUB_BASS, IDC_CLEAR_SUB_BASS},
}};

namespace {

constexpr std::string_view kLeftFront = "Left Front...";
constexpr std::string_view kRightFront = "Right Front...";
// Modes 4 and 5 have a single surround channel; it takes the Left Rear row and Right Rear stays
// off.
constexpr std::string_view kSurround = "Surround...";
constexpr std::string_view kLeftSurround = "Left Surr...";
constexpr std::string_view kRightSurround = "Right Surr...";
constexpr std::string_view kCenter = "Center...";
constexpr std::string_view kSubBass = "SubBass LFE...";
// An empty optional rather than an empty text, so that a channel out of use can be told from one
// with a caption.
constexpr std::optional<std::string_view> kOff;

using Captions = std::array<std::optional<std::string_view>, 6>;

// Rows in slot order: Left Front, Right Front, Left Rear, Right Rear,
// Center, Sub Bass.
const std::array<Captions, 8> kCaptionsByMode = {{
    {kLeftFront, kRightFront, kOff, kOff, kOff, kOff},                          // 1+1
    {kOff, kOff, kOff, kOff, kCenter, kOff},                                    // 1/0
    {kLeftFront, kRightFront, kOff, kOff, kOff, kOff},                          // 2/0
    {kLeftFront, kRightFront, kOff, kOff, kCenter, kSubBass},                   // 3/0
    {kLeftFront, kRightFront, kSurround, kOff, kOff, kSubBass},                 // 2/1
    {kLeftFront, kRightFront, kSurround, kOff, kCenter, kSubBass},              // 3/1
    {kLeftFront, kRightFront, kLeftSurround, kRightSurround, kOff, kSubBass},   // 2/2
    {kLeftFront, kRightFront, kLeftSurround, kRightSurround, kCenter, kSubBass},  // 3/2
}};

// The channel and Clear buttons a finished preview or encode enables again.
// Modes 0 to 2 include Sub Bass, which their layout leaves without a caption.
const std::array<std::array<bool, 6>, 8> kEnabledAfterRun = {{
    {true, true, false, false, false, true},
    {false, false, false, false, true, true},
    {true, true, false, false, false, true},
    {true, true, false, false, true, true},
    {true, true, true, false, false, true},
    {true, true, true, false, true, true},
    {true, true, true, true, false, true},
    {true, true, true, true, true, true},
}};

}  // namespace

int32_t EffectiveCodingMode(int32_t storedMode)
{
    // Mode 2 stays 2, while 0, -1 and 9 all give 7.
    return storedMode >= 1 && storedMode <= 7 ? storedMode : kDefaultCodingMode;
}

std::array<std::optional<std::string_view>, 6> ChannelCaptionsForMode(int32_t& mode)
{
    // Here 0 passes and selects the 1+1 row. The caller's variable is corrected before the lookup,
    // so -1 comes back as 7.
    if (mode < 0 || mode > 7)
        mode = kDefaultCodingMode;
    return kCaptionsByMode[static_cast<size_t>(mode)];
}

std::array<bool, 6> ChannelsEnabledAfterRun(int32_t storedMode)
{
    return kEnabledAfterRun[static_cast<size_t>(EffectiveCodingMode(storedMode))];
}
