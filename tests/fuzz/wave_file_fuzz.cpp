// libFuzzer target: CWaveFile::Open on arbitrary bytes, as a source and as
// a destination, then reads of every channel from the first, middle, last
// and past-the-end frames, at every width, audible and muted.
#include "audio/wave_file.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Large enough that a read crosses a refill of the conversion buffers.
constexpr uint32_t kCount = 40000;

using fuzz::Check;

const fuzz::MemoryFile& Input()
{
    static const fuzz::MemoryFile file("wave-fuzz");
    return file;
}

// A read delivers at most what is asked and what is left of the data, and
// something wherever the channel has a frame: a file whose samples the
// reads cannot deliver does not open.
void CheckCount(int32_t n, uint32_t frame, uint32_t frames, bool channelExists)
{
    Check(n >= 0);
    Check(static_cast<uint32_t>(n) <= kCount);
    Check(frame < frames ? static_cast<uint32_t>(n) <= frames - frame : n == 0);
    Check(!channelExists || frame >= frames || n > 0);
}

void ReadEverything(CWaveFile& wave)
{
    static std::vector<int16_t> s16(kCount);
    static std::vector<int32_t> s32(kCount);
    static std::vector<float> f(kCount);
    const uint32_t frames = wave.Frames();
    const uint32_t starts[] = {0, frames / 2, frames ? frames - 1 : 0, frames, frames + 1, 0xFFFFFFFFu};
    for (uint32_t ch = 0; ch < wave.Channels() + 1 && ch < 4; ++ch) {
        const bool exists = ch < wave.Channels();
        for (uint32_t start : starts) {
            CheckCount(wave.Read16(s16.data(), start, kCount, static_cast<int32_t>(ch)), start, frames, exists);
            CheckCount(wave.Read32(s32.data(), start, kCount, static_cast<int32_t>(ch)), start, frames, exists);
            const int32_t n = wave.ReadFloat(f.data(), start, kCount, static_cast<int32_t>(ch));
            CheckCount(n, start, frames, exists);
            for (int32_t i = 0; i < n; ++i)
                Check(!std::isnan(f[i]));
        }
    }
    wave.SetMute(1);
    Check(wave.Read16(s16.data(), frames + 5, kCount) == static_cast<int32_t>(kCount));
    Check(s16[0] == 0 && s16[kCount - 1] == 0);
    wave.SetMute(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input().Store(data, size);
    for (bool bOutput : {false, true}) {
        CWaveFile wave;
        if (wave.Open(Input().path(), bOutput, true) != WaveOpenResult::Opened) {
            // A refused file leaves nothing to read.
            Check(wave.loaded == 0 && wave.Frames() == 0);
            int16_t sample;
            Check(wave.Read16(&sample, 0, 1) == -1);
            continue;
        }
        Check(wave.Channels() == (bOutput ? 2u : 1u));
        Check(wave.BytesPerSample() >= 2 && wave.BytesPerSample() <= 4);
        // The data never reaches past what the file holds.
        Check(wave.DataBytes() == 0 || uint64_t{wave.dataOffset} + wave.DataBytes() <= size);
        ReadEverything(wave);
    }
    if (size >= 10)
        (void)Extended80ToDouble(data);
    return 0;
}
