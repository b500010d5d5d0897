/*
 * Builds one shared list of device names and, in the same pass, finds each saved name's entry in
 * it.
 */
#include "app/device_choices.h"

#include "audio/wave_player.h"

DeviceChoices ListDeviceChoices(WaveOut& devices, const std::array<std::string, 4>& savedNames)
{
    DeviceChoices choices;
    choices.entries.push_back(CWavePlayer::kNoDevice);
    const uint32_t count = devices.DeviceCount();
    for (uint32_t id = 0; id < count; ++id) {
        std::string name;
        // A device whose name cannot be read is left out.
        if (devices.DeviceName(id, name) != kWaveOutOk)
            continue;
        choices.entries.push_back(name);
        // Taken from the list's size, not from id: "None" holds entry 0 and skipped devices leave
        // no gap.
        const int entry = static_cast<int>(choices.entries.size()) - 1;
        for (size_t list = 0; list < savedNames.size(); ++list)
            if (savedNames[list] == name)
                choices.selected[list] = entry;
    }
    return choices;
}
