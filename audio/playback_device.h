// One stereo wave-out output of the preview player: which readers feed its
// left and its right channel, the play position, and the mixer that fills a
// wave-out buffer with the saturated sum of each side's readers.
#pragma once

#include "audio/wave_file.h"
#include "platform/wave_out.h"

#include <atomic>
#include <cstdint>
#include <string>

class PlaybackDevice {
public:
    // The most readers one side can list.
    static constexpr int kMaxSources = kChannelSlotCount;
    // The frames one mix reads per reader at a time; a larger buffer is
    // mixed in pieces of this size.
    static constexpr uint32_t kMixFrames = 8192;

    explicit PlaybackDevice(std::string deviceName);
    virtual ~PlaybackDevice() = default;
    PlaybackDevice(const PlaybackDevice&) = delete;
    PlaybackDevice& operator=(const PlaybackDevice&) = delete;

    // Stores the open device's handle and sets the position to 0; returns 1.
    int32_t SetHandle(WaveOutHandle waveOutHandle);

    void ClearSources();
    // Lists reader on side 0 (left) or 1 (right). 0 for a reader that is not
    // loaded or not enabled (or none) and for any other side; 1 otherwise,
    // also when the side already lists kMaxSources readers and this one is
    // not added.
    int32_t AddSource(int32_t side, CWaveFile* reader);

    // Makes the device active at frame; its length becomes that of the
    // longest listed reader.
    void Start(uint32_t frame);
    void Stop();
    // 1 while active with data left; the first call after the position has
    // reached the length makes the device idle and returns 0.
    int32_t IsActive();

    // Fill bytes bytes of dst with interleaved frames, left first: signed
    // 16-bit (Mix16, 4 bytes a frame) or 32-bit (Mix32, 8 bytes a frame)
    // samples in the machine's byte order, each side the sum of its readers
    // from the position on, saturated. The right side reads channel 1 of its
    // readers when rightReadsChannel1 is set (the stereo destination).
    // Returns the frames of the buffer and advances the position by them, or
    // returns -1 without advancing when a reader cannot be read.
    int32_t Mix16(void* dst, uint32_t bytes, int32_t rightReadsChannel1);
    int32_t Mix32(void* dst, uint32_t bytes, int32_t rightReadsChannel1);

    const std::string& Name() const { return name; }

    int32_t leftRoute[kChannelSlotCount] = {};   // by ChannelSlot: feeds the left channel
    int32_t rightRoute[kChannelSlotCount] = {};  // by ChannelSlot: feeds the right channel
    int32_t leftCount = 0;
    int32_t rightCount = 0;
    std::string name;
    WaveOutHandle handle = nullptr;
    CWaveFile* leftSources[kMaxSources] = {};
    CWaveFile* rightSources[kMaxSources] = {};
    // Read by the user-interface thread while the callback thread mixes.
    std::atomic<uint32_t> position{0};  // frame index of the next frame to mix
    uint32_t length = 0;                // frames of the longest listed reader
    std::atomic<int32_t> active{0};

private:
    template <typename Sample, typename Sum>
    int32_t Mix(void* dst, uint32_t bytes, int32_t rightReadsChannel1);
};
