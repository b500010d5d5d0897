// Speed of the 32-band analysis filter bank and of the 96 kHz band split,
// in input samples per second per channel.
#include "engine/channel_coder.h"
#include "engine/coding_tables.h"
#include "engine/engine_globals.h"
#include "engine/filter_bank.h"
#include "engine/filter_tables_data.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

void BM_QmfAnalysis(benchmark::State& state)
{
    qmfInputScale = std::sqrt(32.0f);
    qmfAnalysisPrototype = state.range(0) ? perfectPrototype : nonPerfectPrototype;
    inputFrameSize = frameSize = 4096;
    subframeCount = 4;
    subsubframeCount = 4;
    auto channel = std::make_unique<ChannelCoder>();
    std::vector<float> input(4096);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(1e6 * std::sin(0.01 * static_cast<double>(i)));
    for (auto _ : state) {
        QmfFilterBank::Analyse(*channel, 128, input.data(), channel->analysisState);
        benchmark::DoNotOptimize(channel->subbands[3].samples[5]);
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_QmfAnalysis)->Arg(0)->Arg(1)->ArgName("perfect");

// One 96 kHz frame of 2048 samples: decimation to the core rate and the
// input delay (every frame), the interpolation back and the residual (the
// extension pass).
void BM_BandSplit(benchmark::State& state)
{
    samplingFrequency = 96000;
    frameSize = 1024;
    inputFrameSize = 2048;
    subframeCount = 1;
    subsubframeCount = 4;
    auto channel = std::make_unique<ChannelCoder>();
    for (int i = 0; i < inputFrameSize; ++i)
        channel->pcm[static_cast<size_t>(i)] = static_cast<int32_t>(4e6 * std::sin(0.37 * i) + 1e6 * std::sin(0.01 * i));
    for (auto _ : state) {
        channel->DecimateInput();
        channel->DelayInput();
        channel->InterpolateCore(channel->interpolatorStateA);
        channel->FormResidual();
        benchmark::DoNotOptimize(channel->extensionInput[100]);
    }
    state.SetItemsProcessed(state.iterations() * inputFrameSize);
}
BENCHMARK(BM_BandSplit);

}  // namespace
