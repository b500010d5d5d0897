// Operations across channels or on the whole frame: rear attenuation,
// sum/difference and joint-intensity coding of channel pairs, and the
// dynamic-range codes.
#include "engine/encoder.h"
#include "engine/engine_globals.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kRearAttenuation = 0.70710677f;  // 1/sqrt(2): 3 dB
// Level of 24-bit full scale in dB, the reference of the dynamic range.
constexpr float kFullScaleDb = 138.4738f;

// Works in place, so both inputs are read before either is overwritten. Halving keeps the results
// within the range of the inputs: 6 and 2 become 4 and 2, and their sum and difference give 6 and
// 2 back.
void SumAndDifference(ChannelCoder& first, ChannelCoder& second)
{
    for (int b = 0; b < 32; ++b) {
        float* a = first.subbands[b].samples;
        float* c = second.subbands[b].samples;
        for (int i = 0; i < subbandFrameSamples; ++i) {
            const float x = a[i], y = c[i];
            a[i] = (x + y) * 0.5f;
            c[i] = (x - y) * 0.5f;
        }
    }
}

}  // namespace

void CEncoder::AttenuateRear()
{
    // Only the layouts with a surround pair have channels to attenuate.
    if (leftSurround < 0 || rightSurround < 0)
        return;
    for (int ch : {leftSurround, rightSurround}) {
        std::vector<int32_t>& pcm = coders[static_cast<size_t>(ch)].pcm;
        // Adding 0.5 before the floor rounds negative samples to the nearest value too: 1000
        // becomes 707 and -1000 becomes -707.
        for (int i = 0; i < inputFrameSize; ++i)
            pcm[static_cast<size_t>(i)] =
                static_cast<int32_t>(std::floor(pcm[static_cast<size_t>(i)] * static_cast<double>(kRearAttenuation) + 0.5));
    }
}

void CEncoder::SumDifference()
{
    // In these layouts coder 0 is the centre, so the front pair sits at 1 and 2, matching the
    // order in WireChannels.
    const bool centreFirst = AMODE == 5 || AMODE == 7 || AMODE == 9;
    const int first = centreFirst ? 1 : 0;
    const int second = first + 1;
    // A front pair needs two front channels: with one primary channel there
    // is nothing to combine.
    if (SUMF == 1 && second < primaryChannels)
        SumAndDifference(coders[static_cast<size_t>(first)], coders[static_cast<size_t>(second)]);
    // The surround pair follows the front pair: coders 2 and 3 for AMODE 8, 3 and 4 for AMODE 9.
    if (SUMS == 1 && AMODE >= 8)
        SumAndDifference(coders[static_cast<size_t>(first + 2)], coders[static_cast<size_t>(second + 2)]);
}

// Mixes the upper subbands of a joint channel into its source and keeps only a level ratio per
// subframe. It needs the rms values of both channels beforehand and fills the JOIN_SCALES that
// JointScaleBits costs.
void CEncoder::JointIntensity()
{
    const int n = subsubframeCount * subsubframeSamples;
    for (int ch = 0; ch < primaryChannels; ++ch) {
        ChannelCoder& joint = coders[static_cast<size_t>(ch)];
        if (joint.JOINX <= 0)
            continue;
        ChannelCoder& source = coders[static_cast<size_t>(joint.JOINX - 1)];
        if (joint.SUBS >= source.SUBS)
            continue;
        for (int k = joint.SUBS; k < source.SUBS; ++k) {
            SubbandCoder& s = source.subbands[k];
            SubbandCoder& j = joint.subbands[k];
            for (int sf = 0; sf < subframeCount; ++sf) {
                const float Rs = s.rms[2 * sf];
                const float Rj = j.rms[2 * sf];
                float* xs = s.samples + sf * n;
                const float* xj = j.samples + sf * n;
                // Collects the energy of the mix, from which the gain g brings it back to the
                // source's rms. A source at 100 whose mix has rms 125 gets g = 0.8; a silent mix
                // gets 0, which avoids dividing by zero.
                double acc = 0.0;
                for (int i = 0; i < n; ++i) {
                    xs[i] = xs[i] + xj[i];
                    acc += static_cast<double>(xs[i]) * xs[i];
                }
                // The source keeps its own level while it carries both channels.
                const double g = acc == 0.0 ? 0.0 : Rs / std::sqrt(acc / n);
                for (int i = 0; i < n; ++i)
                    xs[i] = static_cast<float>(g * xs[i]);
                // The lowest index stands when either channel is silent, where the logarithm has
                // no usable value. Otherwise a step is half a dB: a joint channel at half the
                // source's level gives -12.
                int index = -64;
                if (Rs != 0.0f && Rj != 0.0f)
                    index = std::clamp(static_cast<int>(std::floor(40.0 * std::log10(static_cast<double>(Rj) / Rs) + 0.5)),
                                       -64, 61);
                j.JOIN_SCALES[sf] = index;
            }
        }
    }
}

// Takes the loudest channel of each subframe. The history carries over from one frame to the next,
// so subframes must be handled in time order.
void CEncoder::DynamicRange()
{
    for (int sf = 0; sf < subframeCount; ++sf) {
        float peak = 0.0f;
        for (int ch = 0; ch < primaryChannels; ++ch)
            peak = std::max(peak, coders[static_cast<size_t>(ch)].SumPriorities(sf));
        const float L = static_cast<float>(10.0 * std::log10(static_cast<double>(peak)));
        // The weights add up to 1, and the code counts quarter dB below full scale: an average of
        // 100 gives 154. A silent subframe has a level of minus infinity and gets 0, as do the two
        // after it, until it leaves the history.
        const float average = static_cast<float>(0.5 * L + 0.3 * rangeHistory[0] + 0.2 * rangeHistory[1]);
        rangeHistory[1] = rangeHistory[0];
        rangeHistory[0] = L;
        if (std::isinf(average) || std::isnan(average))
            RANGE[sf] = 0;
        else
            RANGE[sf] = std::clamp(static_cast<int>(std::floor(4.0 * (kFullScaleDb - average) + 0.5)), 0, 255);
    }
}
