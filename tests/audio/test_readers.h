// The seven readers of a project (ChannelSlot order) over WAV files that a
// test writes to a temporary folder.
#pragma once

#include "audio/wave_file.h"
#include "tests/test_support.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TestReaders {
public:
    TestReaders()
    {
        for (int k = 0; k < kChannelSlotCount; ++k) {
            owned_[k] = std::make_unique<CWaveFile>();
            pointers[k] = owned_[k].get();
        }
    }

    // Loads slot from integer samples and enables it: a mono file as a
    // source, a stereo one (interleaved samples) as the destination.
    CWaveFile& Load(int slot, const std::vector<int32_t>& samples, int bits = 16, int channels = 1,
                    int rate = 48000)
    {
        const std::string path = dir_.file("slot" + std::to_string(slot) + ".wav");
        WritePcmWav(path, rate, bits, channels, samples);
        CWaveFile& reader = *owned_[slot];
        const bool destination = channels == 2;
        if (reader.Open(path, destination, true) != WaveOpenResult::Opened)
            throw std::runtime_error("cannot open " + path);
        reader.enabled = 1;
        return reader;
    }

    // A reader that claims a file which cannot be opened: every read is -1.
    CWaveFile& Unreadable(int slot, uint32_t frames)
    {
        CWaveFile& reader = *owned_[slot];
        reader.path = dir_.file("missing.wav");
        reader.channels = 1;
        reader.bitsPerSample = 16;
        reader.bytesPerSample = 2;
        reader.dataBytes = frames * 2;
        reader.loaded = 1;
        reader.enabled = 1;
        return reader;
    }

    CWaveFile& operator[](int slot) { return *owned_[slot]; }

    CWaveFile* pointers[kChannelSlotCount];

private:
    TempDir dir_;
    std::array<std::unique_ptr<CWaveFile>, kChannelSlotCount> owned_;
};

// Samples n, n + step, ... of a ramp that every slot offsets differently, so
// that a mix shows which reader went where.
inline std::vector<int32_t> Ramp(size_t count, int32_t first, int32_t step)
{
    std::vector<int32_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = first + static_cast<int32_t>(i) * step;
    return samples;
}
