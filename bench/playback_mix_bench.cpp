// Speed of the preview mixer: one 4096-frame wave-out buffer (85 ms of sound
// at 48 kHz) mixed from six mono sources on one device, Center and LFE on
// both sides (eight reads a buffer), as the callback thread refills it.
#include "audio/playback_device.h"
#include "tests/test_support.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kBufferFrames = 4096;
constexpr uint32_t kSourceFrames = 30 * 48000;

// Six 30-second sources of the given width in a temporary folder, routed as
// the player routes them onto a single device.
struct SixSources {
    explicit SixSources(int bits)
    {
        for (int slot = 0; slot < 6; ++slot) {
            const std::string path = dir.file("source" + std::to_string(slot) + ".wav");
            WritePcmWav(path, 48000, bits, 1, SineSamples(kSourceFrames, 48000, 220.0 * (slot + 1), 0.4, bits));
            readers[slot] = std::make_unique<CWaveFile>();
            readers[slot]->Open(path, false, true);
            readers[slot]->enabled = 1;
        }
        const int left[] = {SlotLeftFront, SlotLeftSurround, SlotCenter, SlotLfe};
        const int right[] = {SlotRightFront, SlotRightSurround, SlotCenter, SlotLfe};
        for (int slot : left)
            device.AddSource(0, readers[slot].get());
        for (int slot : right)
            device.AddSource(1, readers[slot].get());
        device.Start(0);
    }

    TempDir dir;
    std::array<std::unique_ptr<CWaveFile>, 6> readers;
    PlaybackDevice device{"bench"};
};

template <typename Sample>
void MixBuffers(benchmark::State& state, int sourceBits)
{
    SixSources sources(sourceBits);
    std::vector<Sample> buffer(2 * kBufferFrames);
    const auto bytes = static_cast<uint32_t>(buffer.size() * sizeof(Sample));
    for (auto _ : state) {
        if (sources.device.position + kBufferFrames > kSourceFrames)
            sources.device.Start(0);
        const int32_t frames = sizeof(Sample) == 2 ? sources.device.Mix16(buffer.data(), bytes, 0)
                                                   : sources.device.Mix32(buffer.data(), bytes, 0);
        benchmark::DoNotOptimize(frames);
        benchmark::DoNotOptimize(buffer.data());
    }
    // Time is per buffer; items are frames.
    state.SetItemsProcessed(state.iterations() * kBufferFrames);
}

// 16-bit sources are copied straight from the file; 24-bit ones convert.
void BM_Mix16SixSources16Bit(benchmark::State& state) { MixBuffers<int16_t>(state, 16); }
void BM_Mix16SixSources24Bit(benchmark::State& state) { MixBuffers<int16_t>(state, 24); }
void BM_Mix32SixSources24Bit(benchmark::State& state) { MixBuffers<int32_t>(state, 24); }
void BM_Mix32SixSources16Bit(benchmark::State& state) { MixBuffers<int32_t>(state, 16); }
BENCHMARK(BM_Mix16SixSources16Bit);
BENCHMARK(BM_Mix16SixSources24Bit);
BENCHMARK(BM_Mix32SixSources24Bit);
BENCHMARK(BM_Mix32SixSources16Bit);

}  // namespace
