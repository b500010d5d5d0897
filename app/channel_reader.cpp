#include "app/channel_reader.h"

#include "app/encode_job.h"
#include "app/ormalin_encoder.h"
#include "audio/wave_file.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kEndOfEncode = 999;
constexpr int kSourceCount = 6;

// The value of the name's leading decimal digits, 0 when it has none; a
// long run of digits stays above every channel number.
int LeadingNumber(const char* name)
{
    int n = 0;
    for (const char* p = name; p && *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        if (n > kSourceCount)
            return kSourceCount + 1;
    }
    return n;
}

}  // namespace

int32_t ToPcm24(float sample)
{
    if (std::isnan(sample))
        return 0;
    const double scaled = std::trunc(static_cast<double>(sample) * 8388607.0);
    return static_cast<int32_t>(std::clamp(scaled, -8388608.0, 8388607.0));
}

ChannelReader::ChannelReader(const EncodeJobParams& job) : job_(job)
{
    formatTag = 1;
}

int ChannelReader::Open(const char* name)
{
    const int n = LeadingNumber(name);
    if (n < 1 || n > kSourceCount)
        return -1;
    channelIndex = n - 1;
    source = job_.readers[static_cast<size_t>(channelIndex)];

    const int32_t rate = job_.rateHz;
    // One channel always: a read fills one buffer with the source's own
    // channel, so the engine must wire exactly one coder to this input.
    channels = 1;
    dataSize = source && source->loaded ? source->DataBytes() : 0;
    sampleRate = rate;
    bitsPerSample = 24;
    blockAlign = 3;
    bytesPerSecond = static_cast<uint32_t>(3 * rate);

    position = SampleFrameOf(job_.startMs, rate);
    endSample = SampleFrameOf(job_.endMs, rate);

    MakeBufferList(channels);
    return rate;
}

void ChannelReader::Read(int count)
{
    if (channelIndex < 0 || buffers.empty() || buffersAdded == 0 || !buffers[0])
        return;
    COrmalinEncoder* settings = job_.settings;
    // A stop is honoured only where a frame begins: the engine reads the Left
    // Front input first in every frame and codes a frame once all its inputs
    // were read, so a frame that any input has begun is always written (it
    // may hold the end of the material).
    if (channelIndex == 0 && settings && settings->stopRequested.load() != 0)
        throw kEndOfEncode;
    if (position >= endSample)
        throw kEndOfEncode;

    const uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0;
    samples_.resize(n);
    uint32_t got = 0;
    if (source && source->loaded) {
        const int32_t k = source->ReadFloat(samples_.data(), position, n, -1);
        got = k > 0 ? std::min(static_cast<uint32_t>(k), n) : 0;
    }
    std::fill(samples_.begin() + got, samples_.end(), 0.0f);

    // Saturates: a position that wrapped would restart the range.
    position = n > UINT32_MAX - position ? UINT32_MAX : position + n;
    if (channelIndex == 0 && settings)
        settings->encodeProgress.store(static_cast<int32_t>(position));

    int32_t* out = buffers[0];
    for (uint32_t i = 0; i < n; ++i)
        out[i] = ToPcm24(samples_[i]);
}
