// QMF analysis, the conversion of the frame's PCM into analysis input, and
// the band split of inputs above 48 kHz.
#include "engine/filter_bank.h"

#include "engine/channel_coder.h"
#include "engine/coding_tables.h"
#include "engine/engine_globals.h"
#include "engine/filter_tables_data.h"

#include <algorithm>

void QmfFilterBank::AnalyseBlock(const float* x, float* X, float* S)
{
    const double* P = qmfAnalysisPrototype;
    const double* C = qmfCosineTable;

    // The newest block at the top of the delay line, in time order.
    for (int j = 0; j < 32; ++j)
        X[480 + j] = qmfInputScale * x[j];

    // Windowing: 64 sums of 8 prototype taps each.
    float Z[64];
    for (int r = 0; r < 64; ++r) {
        float z = 0.0f;
        for (int k = 0; k < 8; ++k)
            z = static_cast<float>(z + P[r + 64 * k] * X[r + 64 * k]);
        Z[r] = z;
    }

    float u[32];
    for (int j = 0; j < 32; ++j)
        u[j] = (Z[j] - Z[31 - j]) - (Z[63 - j] + Z[32 + j]);

    // Fast cosine modulation: two sets of 16 partial sums.
    for (int m = 0; m < 16; ++m) {
        double a = 0.0;
        for (int i = 0; i < 16; ++i)
            a += static_cast<double>(u[2 * i] + u[2 * i + 1]) * C[16 * m + i];
        const float A = static_cast<float>(a);
        float B = static_cast<float>(static_cast<double>(u[0]) * C[256 + 16 * m]);
        for (int i = 1; i < 16; ++i)
            B = static_cast<float>(B + static_cast<double>(u[2 * i] + u[2 * i - 1]) * C[256 + 16 * m + i]);
        S[m] = static_cast<float>((A + B) * C[512 + m]);
        S[31 - m] = static_cast<float>((A - B) * C[528 + m]);
    }

    // The delay line moves down by one block.
    std::copy(X + 32, X + 512, X);
}

void QmfFilterBank::Analyse(ChannelCoder& channel, int blocks, const float* input, float* state)
{
    float S[32];
    for (int b = 0; b < blocks; ++b) {
        AnalyseBlock(input + 32 * b, state, S);
        for (int k = 0; k < 32; ++k)
            channel.subbands[k].samples[b] = S[k];
    }
}

void ChannelCoder::ConvertInput()
{
    for (int i = 0; i < frameSize; ++i)
        coreInput[static_cast<size_t>(i)] = static_cast<float>(pcm[static_cast<size_t>(i)]);
}

void ChannelCoder::DecimateInput()
{
    const int N = frameSize;
    const int N2 = inputFrameSize;
    // w[0 .. 255] is the previous frame's last 256 samples, w[256 + j] this
    // frame's sample j; only every other output is computed.
    static thread_local double w[kDecimatorHistory + 8192];
    std::copy(decimatorState, decimatorState + kDecimatorHistory, w);
    for (int j = 0; j < N2; ++j)
        w[kDecimatorHistory + j] = pcm[static_cast<size_t>(j)];
    for (int k = 0; k < N; ++k) {
        const double* x = w + kDecimatorHistory + 2 * k;
        double sum = 0.0;
        for (int t = 0; t <= 256; ++t)
            sum += decimationFilter[t] * x[-t];
        coreInput[static_cast<size_t>(k)] = static_cast<float>(sum);
    }
    std::copy(w + N2, w + N2 + kDecimatorHistory, decimatorState);
}

void ChannelCoder::DelayInput()
{
    const int N2 = inputFrameSize;
    std::copy(inputHistory.begin() + N2, inputHistory.begin() + N2 + kInputDelay, inputHistory.begin());
    std::copy(pcm.begin(), pcm.begin() + N2, inputHistory.begin() + kInputDelay);
}

void ChannelCoder::InterpolateCore(double* history)
{
    const int N = frameSize;
    static thread_local double v[kInterpolatorHistory + 4096];
    std::copy(history, history + kInterpolatorHistory, v);
    for (int k = 0; k < N; ++k)
        v[kInterpolatorHistory + k] = coreInput[static_cast<size_t>(k)];
    // Two output phases per core sample: 64 taps for the even output, 63
    // for the odd one (the zero-stuffed samples contribute nothing).
    for (int k = 0; k < N; ++k) {
        const double* x = v + kInterpolatorHistory + k;
        double even = 0.0, odd = 0.0;
        for (int m = 0; m < 64; ++m)
            even += interpolationFilter[2 * m] * x[-m];
        for (int m = 0; m < 63; ++m)
            odd += interpolationFilter[1 + 2 * m] * x[-m];
        interpolatedCore[static_cast<size_t>(2 * k)] = static_cast<float>(2.0 * even);
        interpolatedCore[static_cast<size_t>(2 * k + 1)] = static_cast<float>(2.0 * odd);
    }
    std::copy(v + N, v + N + kInterpolatorHistory, history);
}

void ChannelCoder::FormResidual()
{
    const int N2 = inputFrameSize;
    for (int n = 0; n < 480; ++n)
        extensionInput[static_cast<size_t>(n)] =
            static_cast<float>(inputHistory[static_cast<size_t>(n)] - residualDelay[n]);
    for (int n = 480; n < N2; ++n)
        extensionInput[static_cast<size_t>(n)] = static_cast<float>(
            inputHistory[static_cast<size_t>(n)] - static_cast<double>(interpolatedCore[static_cast<size_t>(n - 480)]));
    for (int i = 0; i < 480; ++i)
        residualDelay[i] = interpolatedCore[static_cast<size_t>(N2 - 480 + i)];
}
