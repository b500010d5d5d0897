// ChannelCoder construction and the per-channel loops over its subbands.
#include "engine/channel_coder.h"

#include "engine/engine_globals.h"

#include <algorithm>

namespace {

// Energy rise that marks a transient, per subband (scaled by
// transientThresholdScale); above subband 19 a transient needs a rise of
// more than 249.75 times.
constexpr double kTransientRatioTable[32] = {4.00, 4.21, 4.42, 4.63, 4.84, 5.05, 5.26, 5.47, 5.68, 5.89, 6.11,
                                             6.32, 6.53, 6.74, 6.95, 7.16, 7.37, 7.58, 7.79, 8.00, 999,  999,
                                             999,  999,  999,  999,  999,  999,  999,  999,  999,  999};

}  // namespace

// Reads inputFrameSize, scaleIndexBits, abitsCodeWidth and transientThresholdScale, so CodingSetup
// has to set these before it creates the coders.
ChannelCoder::ChannelCoder()
{
    pcm.assign(static_cast<size_t>(inputFrameSize), 0);
    interpolatedCore.assign(8192, 0.0f);
    extensionInput.assign(8192, 0.0f);
    coreInput.assign(4096, 0.0f);
    inputHistory.assign(static_cast<size_t>(inputFrameSize + kInputDelay), 0);
    // SHUFF and BHUFF start at the values that mark plain codes, the same ones the bit counters
    // write.
    SHUFF = scaleIndexBits - 1;
    BHUFF = abitsCodeWidth + 1;
    std::fill(std::begin(JOIN_SHUFF), std::end(JOIN_SHUFF), scaleIndexBits - 1);
    std::fill(std::begin(psychoThresholds), std::end(psychoThresholds), 1e30f);
    for (int b = 0; b < 32; ++b)
        subbands[b].transientRatio = static_cast<float>(transientThresholdScale * kTransientRatioTable[b]);
    // These are shared by all coders and not members, so creating any coder resets them.
    firstSubband = 0;
    extensionFirstSubband = 14;
    extensionSubbands = 30;
}

void ChannelCoder::ComputeEnergies(int count)
{
    for (int b = firstSubband; b < count; ++b)
        subbands[b].ComputeEnergies();
}

// Runs to SUBS, while Quantise stops at VQSUB: the subbands above VQSUB send a scale index but no
// quantised samples.
void ChannelCoder::ChooseScaleIndices(const CScaleTable& table)
{
    for (int b = firstSubband; b < SUBS; ++b)
        subbands[b].ChooseScaleIndices(table);
}

void ChannelCoder::Quantise()
{
    for (int b = firstSubband; b < VQSUB; ++b)
        subbands[b].Quantise();
}

// Starts at subband 0 whatever firstSubband is. DynamicRange takes the result as the channel's
// level.
float ChannelCoder::SumPriorities(int sf) const
{
    double sum = 0.0;
    for (int b = 0; b < SUBS; ++b)
        sum += subbands[b].priority[sf];
    return static_cast<float>(sum);
}
