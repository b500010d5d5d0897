// The lists of the Device Options dialog, from the machine's wave-out
// devices and the four names saved in the profile ("DEVICE1" to "DEVICE4":
// Lf/Rf, Ls/Rs, Center/LFE, Preview).
#pragma once

#include "platform/wave_out.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

// The longest device name the dialog stores.
inline constexpr size_t kMaxDeviceNameLength = 80;

struct DeviceChoices {
    // "None", then the name of every device that answers, in device order
    // (two devices of one name both appear).
    std::vector<std::string> entries;
    // Per saved name, the entry selected: the last device whose name equals
    // it exactly (letter case counts), or 0 ("None") when none does.
    std::array<int, 4> selected{};
};

DeviceChoices ListDeviceChoices(WaveOut& devices, const std::array<std::string, 4>& savedNames);
