// Speed of the LFE coder's filter and decimation, in input samples per
// second: its sixth-order filter runs on every input sample.
#include "engine/engine_globals.h"
#include "engine/lfe_coder.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void BM_LfeEncodeFrame(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    samplingFrequency = rate;
    frameSize = 512;
    inputFrameSize = rate > 48000 ? 1024 : 512;
    subframeCount = 1;
    subframePcmSamples = 512;
    LfeCoder lfe(2, rate);
    for (int i = 0; i < inputFrameSize; ++i)
        lfe.pcm[static_cast<size_t>(i)] = static_cast<int32_t>(2e6 * std::sin(2 * 3.141592653589793 * 50.0 * i / rate));
    for (auto _ : state) {
        lfe.EncodeFrame();
        benchmark::DoNotOptimize(lfe.samples[3]);
    }
    state.SetItemsProcessed(state.iterations() * inputFrameSize);
}
BENCHMARK(BM_LfeEncodeFrame)->Arg(48000)->Arg(96000)->ArgName("rate");

}  // namespace
