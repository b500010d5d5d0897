/*
 * Adds up the readers listed for each side of a stereo output and writes the clipped sums as
 * interleaved samples. A caller lists readers with AddSource, then calls Start, which takes the
 * length from those lists, and then Mix16 or Mix32 once per buffer. Both run the same template,
 * which works through the buffer in pieces and has SumSide gather one side before StoreSide writes
 * it. The position links the calls: mixing moves it on, and IsActive compares it with the length.
 */
#include "audio/playback_device.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

int32_t ReadSamples(CWaveFile* reader, int16_t* dst, uint32_t frame, uint32_t count, int32_t channel)
{
    return reader->Read16(dst, frame, count, channel);
}

int32_t ReadSamples(CWaveFile* reader, int32_t* dst, uint32_t frame, uint32_t count, int32_t channel)
{
    return reader->Read32(dst, frame, count, channel);
}

// Sums one side's readers over count frames from frame into sums; false
// when a reader cannot be read. Samples a reader does not deliver (past its
// end) add nothing.
template <typename Sample, typename Sum>
bool SumSide(CWaveFile* const* sources, int32_t sourceCount, uint32_t frame, uint32_t count,
             int32_t channel, Sample* samples, Sum* sums)
{
    std::fill_n(sums, count, Sum{0});
    for (int32_t i = 0; i < sourceCount; ++i) {
        // Each reader overwrites samples, so its values must be added to sums before the next one
        // is read.
        const int32_t delivered = ReadSamples(sources[i], samples, frame, count, channel);
        if (delivered < 0)
            return false;
        for (int32_t k = 0; k < delivered; ++k)
            sums[k] += samples[k];
    }
    return true;
}

// Clips only the finished sum, so readers may cancel out: in 16 bits 30000 + 10000 - 20000 stores
// 20000, while 30000 + 10000 stores 32767. The index 2 * k + side leaves the other side's samples
// untouched.
template <typename Sample, typename Sum>
void StoreSide(const Sum* sums, uint32_t count, Sample* frames, int side)
{
    constexpr Sum kLowest = std::numeric_limits<Sample>::min();
    constexpr Sum kHighest = std::numeric_limits<Sample>::max();
    for (uint32_t k = 0; k < count; ++k)
        frames[2 * k + side] = static_cast<Sample>(std::clamp(sums[k], kLowest, kHighest));
}

}  // namespace

PlaybackDevice::PlaybackDevice(std::string deviceName) : name(std::move(deviceName)) {}

int32_t PlaybackDevice::SetHandle(WaveOutHandle waveOutHandle)
{
    handle = waveOutHandle;
    position = 0;
    return 1;
}

void PlaybackDevice::ClearSources()
{
    leftCount = 0;
    rightCount = 0;
    std::fill(std::begin(leftSources), std::end(leftSources), nullptr);
    std::fill(std::begin(rightSources), std::end(rightSources), nullptr);
}

int32_t PlaybackDevice::AddSource(int32_t side, CWaveFile* reader)
{
    if (!reader || !reader->enabled || !reader->loaded || side < 0 || side > 1)
        return 0;
    CWaveFile** sources = side == 0 ? leftSources : rightSources;
    int32_t& count = side == 0 ? leftCount : rightCount;
    if (count < kMaxSources)
        sources[count++] = reader;
    return 1;
}

// Readers must be listed first; a device without any gets length 0 and goes idle at the next
// IsActive.
void PlaybackDevice::Start(uint32_t frame)
{
    position = frame;
    length = 0;
    for (int32_t i = 0; i < leftCount; ++i)
        length = std::max(length, leftSources[i]->Frames());
    for (int32_t i = 0; i < rightCount; ++i)
        length = std::max(length, rightSources[i]->Frames());
    active = 1;
}

void PlaybackDevice::Stop() { active = 0; }

int32_t PlaybackDevice::IsActive()
{
    if (active != 1)
        return 0;
    if (position < length)
        return 1;
    active = 0;
    return 0;
}

int32_t PlaybackDevice::Mix16(void* dst, uint32_t bytes, int32_t rightReadsChannel1)
{
    // 16-bit samples of up to seven readers cannot overflow 32 bits.
    return Mix<int16_t, int32_t>(dst, bytes, rightReadsChannel1);
}

int32_t PlaybackDevice::Mix32(void* dst, uint32_t bytes, int32_t rightReadsChannel1)
{
    // Seven 32-bit samples add up to at most 35 bits, so a 64-bit sum cannot overflow.
    return Mix<int32_t, int64_t>(dst, bytes, rightReadsChannel1);
}

template <typename Sample, typename Sum>
int32_t PlaybackDevice::Mix(void* dst, uint32_t bytes, int32_t rightReadsChannel1)
{
    constexpr uint32_t kFrameBytes = 2 * sizeof(Sample);
    const uint32_t frames = bytes / kFrameBytes;
    // Clears the whole buffer, since a side without readers is not stored and bytes beyond the
    // last whole frame are not mixed.
    std::memset(dst, 0, bytes);
    // Scratch for one reader and the running sums of one side: on the stack,
    // so that a mix allocates nothing.
    Sample samples[kMixFrames];
    Sum sums[kMixFrames];
    auto* out = static_cast<Sample*>(dst);
    const uint32_t start = position;
    const int32_t rightChannel = rightReadsChannel1 ? 1 : -1;
    for (uint32_t done = 0; done < frames;) {
        // A buffer of 20000 frames is mixed as 8192, 8192 and 3616.
        const uint32_t count = std::min(frames - done, kMixFrames);
        Sample* piece = out + 2 * static_cast<size_t>(done);
        const uint32_t frame = start + done;
        if (leftCount > 0) {
            if (!SumSide(leftSources, leftCount, frame, count, -1, samples, sums))
                return -1;
            StoreSide(sums, count, piece, 0);
        }
        if (rightCount > 0) {
            if (!SumSide(rightSources, rightCount, frame, count, rightChannel, samples, sums))
                return -1;
            StoreSide(sums, count, piece, 1);
        }
        done += count;
    }
    // Stored only after every piece succeeded, so the early returns leave the position where it
    // was.
    position = start + frames;
    return static_cast<int32_t>(frames);
}
