/*
 * Turns one frame of low-frequency channel PCM into a few scaled samples and one scale code per
 * subframe. The constructor picks the filter and decimation from the sampling rate and sizes the
 * buffers; EncodeFrame then filters, decimates and normalises. Filter state carries over from
 * frame to frame, so frames must be encoded in order.
 */
#include "engine/lfe_coder.h"

#include "engine/engine_globals.h"

#include <algorithm>
#include <cmath>

const double lfeFilter48[13] = {3.102837678156222e-05,
                                -0.9698530866436986, 1.96960407249979,  0.9999999999999996, -1.964335822149963,
                                -0.9787938538720836, 1.978554576467962, 1.000000000000002,  -1.995184724925547,
                                -0.9925096137076496, 1.99227870892631,  1.0,                -1.997418059349576};

const double lfeFilter96[13] = {3.123993956700388e-05,
                                -0.9848136316893916, 1.984750921273622, 1.000000000000002, -1.991026629835454,
                                -0.9893415308912534, 1.989281408069053, 1.000000000000001, -1.998795456177858,
                                -0.9962481817797963, 1.996190362179198, 1.0,               -1.999354396683194};

LfeCoder::LfeCoder(int /*LFF*/, int fs)
{
    pcm.assign(static_cast<size_t>(inputFrameSize), 0);
    decimation = 64;
    // Computed before the factor doubles below: above 48 kHz each subframe keeps its sample count
    // but consumes twice the PCM.
    samplesPerSubframe = subframePcmSamples / decimation;
    samples.assign(static_cast<size_t>(samplesPerSubframe * subframeCount), 0.0f);
    if (fs > 48000) {
        coefficients = lfeFilter96;
        decimation *= 2;
    } else {
        coefficients = lfeFilter48;
    }
    sectionCount = 3;
    gain = coefficients[0];
    filterState.assign(static_cast<size_t>(2 * sectionCount), 0.0);
}

void LfeCoder::EncodeFrame()
{
    // Neither index restarts per subframe, so pcm must hold subframeCount * samplesPerSubframe *
    // decimation values.
    size_t in = 0, out = 0;
    for (int sf = 0; sf < subframeCount; ++sf) {
        double sum = 0.0;
        const size_t first = out;
        for (int s = 0; s < samplesPerSubframe; ++s) {
            double y = 0.0;
            for (int d = 0; d < decimation; ++d) {
                y = pcm[in++] * gain;
                for (int m = 0; m < sectionCount; ++m) {
                    const double* c = coefficients + 1 + 4 * m;
                    double& s1 = filterState[static_cast<size_t>(2 * m)];
                    double& s2 = filterState[static_cast<size_t>(2 * m + 1)];
                    // s2 is the newest state and s1 the one before it, so c[0] and c[2] weight the
                    // older value.
                    const double w = y + c[0] * s1 + c[1] * s2;
                    y = w + c[2] * s1 + c[3] * s2;
                    s1 = s2;
                    s2 = w;
                }
            }
            // Only the group's last filter output is kept.
            samples[out++] = static_cast<float>(y);
            sum += y * y;
        }
        const double rms = std::sqrt(sum / samplesPerSubframe);
        int code = 0;
        // Quieter subframes, silence included, keep code 0, which also keeps log10 away from zero.
        if (rms >= 1.258925412)  // 2 dB
            code = static_cast<int>(std::floor((20.0 * std::log10(rms) - 2.0) * 0.9090909090909091 + 0.5));
        scale[sf] = code;
        // Codes step by 1.1 dB from 2 dB: rms 1000 (60 dB) gives code 53, Q 1035 and step 36.225.
        const double Q = std::floor(std::pow(10.0, (1.1 * code + 2.0) * 0.05) + 0.5);
        const double step = Q * 0.035;
        // Values stay fractional here; WriteSubFrames rounds them.
        for (size_t i = first; i < out; ++i)
            samples[i] = static_cast<float>(std::clamp(samples[i] / step, -128.0, 127.0));
    }
}
