// Speed of the 32-band analysis filter bank, in input samples per second
// per channel.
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

}  // namespace
