// Builds the bytes of a settings file for tests.
#pragma once

#include "platform/archive.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SettingsFileImage {
    std::string tag = "Ormalin";
    std::string version = "1.0";
    std::array<int32_t, 23> fields{};
    // "WAVEFILE1" to "WAVEFILE6", "WAVEFILELOCATION", "AC3FILELOCATION", "WAVEFILE7".
    std::array<std::string, 9> paths{};

    std::vector<uint8_t> Bytes() const
    {
        Archive archive;
        archive.WriteString(tag);
        archive.WriteString(version);
        for (int32_t value : fields)
            archive.WriteInt32(value);
        for (const std::string& path : paths)
            archive.WriteString(path);
        return archive.StoredBytes();
    }
};

// A complete file with distinct values everywhere.
inline SettingsFileImage DistinctSettingsFile()
{
    SettingsFileImage image;
    for (size_t i = 0; i < image.fields.size(); ++i)
        image.fields[i] = static_cast<int32_t>(100 + i);
    image.fields[20] = 1;  // samplingRate: 44.1 kHz
    image.paths = {"/src/a L.wav", "/src/a R.wav", "",           "/src/a Rs.wav", "/src/a C.wav",
                   "/src/a LFE.wav", "/src/",      "/dst/",      "/dst/a.dts"};
    return image;
}
