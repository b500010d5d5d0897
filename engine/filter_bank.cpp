// QMF analysis, the conversion of the frame's PCM into analysis input, and
// the band split of inputs above 48 kHz.
#include "engine/filter_bank.h"

#include "engine/channel_coder.h"
#include "engine/coding_tables.h"
#include "engine/engine_globals.h"
#include "engine/filter_tables_data.h"

#include <algorithm>
#include <cstring>

namespace {

// The 512-sample windows of four consecutive blocks side by side: every
// value of the cosine modulation below holds one block in each lane (the
// compiler's vector extension; SSE on x86-64).
using Lanes = float __attribute__((vector_size(16)));
constexpr int kLanes = 4;

constexpr int kHistory = 480;

struct Twiddle {
    float re, im;
};

// exp(-i pi (4n + 1) / 128), n = 0..15.
constexpr Twiddle kPreTwiddle[16] = {
    {9.996988177e-01f, -2.454122901e-02f}, {9.924795628e-01f, -1.224106774e-01f}, {9.757021070e-01f, -2.191012353e-01f},
    {9.495281577e-01f, -3.136817515e-01f}, {9.142097831e-01f, -4.052413106e-01f}, {8.700869679e-01f, -4.928981960e-01f},
    {8.175848126e-01f, -5.758081675e-01f}, {7.572088242e-01f, -6.531728506e-01f}, {6.895405650e-01f, -7.242470980e-01f},
    {6.152315736e-01f, -7.883464098e-01f}, {5.349976420e-01f, -8.448535800e-01f}, {4.496113360e-01f, -8.932242990e-01f},
    {3.598950505e-01f, -9.329928160e-01f}, {2.667127550e-01f, -9.637760520e-01f}, {1.709618866e-01f, -9.852776527e-01f},
    {7.356456667e-02f, -9.972904325e-01f},
};

// 0.25 exp(-i pi k / 32), k = 0..15: the last twiddle with the output scale.
constexpr Twiddle kPostTwiddle[16] = {
    {2.500000000e-01f, 0.0f},              {2.487961799e-01f, -2.450428531e-02f}, {2.451963127e-01f, -4.877258092e-02f},
    {2.392350882e-01f, -7.257116586e-02f}, {2.309698761e-01f, -9.567085654e-02f}, {2.204803228e-01f, -1.178491861e-01f},
    {2.078673989e-01f, -1.388925612e-01f}, {1.932526082e-01f, -1.585983187e-01f}, {1.767766923e-01f, -1.767766923e-01f},
    {1.585983187e-01f, -1.932526082e-01f}, {1.388925612e-01f, -2.078673989e-01f}, {1.178491861e-01f, -2.204803228e-01f},
    {9.567085654e-02f, -2.309698761e-01f}, {7.257116586e-02f, -2.392350882e-01f}, {4.877258092e-02f, -2.451963127e-01f},
    {2.450428531e-02f, -2.487961799e-01f},
};

// exp(-2 pi i q / 16), q = 0..9.
constexpr Twiddle kRoot16[10] = {
    {1.0f, 0.0f},
    {9.238795042e-01f, -3.826834261e-01f},
    {7.071067691e-01f, -7.071067691e-01f},
    {3.826834261e-01f, -9.238795042e-01f},
    {0.0f, -1.0f},
    {-3.826834261e-01f, -9.238795042e-01f},
    {-7.071067691e-01f, -7.071067691e-01f},
    {-9.238795042e-01f, -3.826834261e-01f},
    {-1.0f, 0.0f},
    {-9.238795042e-01f, 3.826834261e-01f},
};

struct ComplexLanes {
    Lanes re, im;
};

inline ComplexLanes Times(ComplexLanes a, Twiddle w)
{
    return {a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re};
}

// Four-point forward DFT of a[0], a[s], a[2s], a[3s], in place.
inline void Dft4(ComplexLanes* a, int s)
{
    const ComplexLanes a0 = a[0], a1 = a[s], a2 = a[2 * s], a3 = a[3 * s];
    const Lanes t0r = a0.re + a2.re, t0i = a0.im + a2.im, t1r = a0.re - a2.re, t1i = a0.im - a2.im;
    const Lanes t2r = a1.re + a3.re, t2i = a1.im + a3.im, t3r = a1.re - a3.re, t3i = a1.im - a3.im;
    a[0] = {t0r + t2r, t0i + t2i};
    a[s] = {t1r + t3i, t1i - t3r};
    a[2 * s] = {t0r - t2r, t0i - t2i};
    a[3 * s] = {t1r - t3i, t1i + t3r};
}

// S[k] = 0.25 * sum over j of u[j] cos((2k + 1)(2j + 1) pi / 128): the
// cosine modulation of the bank, a 32-point type-IV cosine transform,
// computed through a 16-point complex FFT (radix 4 by 4) between two
// twiddle steps.
void CosineModulate(const Lanes* u, Lanes* S)
{
    // x[n] = (u[2n] + i u[31 - 2n]) exp(-i pi (4n + 1) / 128), placed so
    // that x[q + 4r] sits at y[4q + r].
    ComplexLanes y[16];
    for (int n = 0; n < 16; ++n)
        y[4 * (n % 4) + n / 4] = Times({u[2 * n], u[31 - 2 * n]}, kPreTwiddle[n]);
    // For each q the DFT over r, the twiddle exp(-2 pi i q p / 16), then
    // for each p the DFT over q: X[p + 4s] at y[4s + p].
    for (int q = 0; q < 4; ++q)
        Dft4(y + 4 * q, 1);
    for (int q = 1; q < 4; ++q)
        for (int p = 1; p < 4; ++p)
            y[4 * q + p] = Times(y[4 * q + p], kRoot16[q * p]);
    for (int p = 0; p < 4; ++p)
        Dft4(y + p, 4);
    for (int k = 0; k < 16; ++k) {
        const ComplexLanes z = Times(y[k], kPostTwiddle[k]);
        S[2 * k] = z.re;
        S[31 - 2 * k] = -z.im;
    }
}

// The prototype in single precision; rebuilt when the engine switches to
// the other one.
const float* SinglePrecisionPrototype()
{
    static const double* source = nullptr;
    static float taps[512];
    if (source != qmfAnalysisPrototype) {
        source = qmfAnalysisPrototype;
        for (int i = 0; i < 512; ++i)
            taps[i] = static_cast<float>(source[i]);
    }
    return taps;
}

// Windowing of one block's 512 samples (time order) with the prototype,
// then folding into the 32 inputs of the cosine modulation. Also built for
// AVX2, chosen at run time: eight sums side by side instead of four, each
// formed by the same operations in the same order (GCC builds only, as the
// rounding loops).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void WindowAndFold(const float* X, const float* P, float* u)
{
    float Z[64] = {};
    for (int k = 0; k < 8; ++k)
        for (int r = 0; r < 64; ++r)
            Z[r] += P[64 * k + r] * X[64 * k + r];
    for (int j = 0; j < 32; ++j)
        u[j] = (Z[j] - Z[31 - j]) - (Z[63 - j] + Z[32 + j]);
}

// Up to four consecutive blocks whose windows start at window, 32 samples
// apart: lane l of S[k] is block l's sample of subband k.
void AnalyseGroup(const float* window, int count, Lanes* S)
{
    const float* P = SinglePrecisionPrototype();
    Lanes u[32] = {};
    for (int l = 0; l < count; ++l) {
        float folded[32];
        WindowAndFold(window + 32 * l, P, folded);
        for (int j = 0; j < 32; ++j)
            u[j][l] = folded[j];
    }
    CosineModulate(u, S);
}

// After the blocks of a call the delay line holds the last 480 samples and
// then the newest block once more, as moving it down block by block leaves it.
void KeepHistory(const float* newest480, float* state)
{
    std::copy(newest480, newest480 + kHistory, state);
    std::copy(state + kHistory - 32, state + kHistory, state + kHistory);
}

}  // namespace

void QmfFilterBank::AnalyseBlock(const float* x, float* X, float* S)
{
    // The newest block at the top of the delay line, in time order.
    for (int j = 0; j < 32; ++j)
        X[480 + j] = qmfInputScale * x[j];
    Lanes out[32];
    AnalyseGroup(X, 1, out);
    for (int k = 0; k < 32; ++k)
        S[k] = out[k][0];
    KeepHistory(X + 32, X);
}

void QmfFilterBank::Analyse(ChannelCoder& channel, int blocks, const float* input, float* state)
{
    // The delay line's history and the scaled input as one array in time
    // order, so that every block's window is a slice of it. (A frame has at
    // most 128 blocks, as many as a subband coder holds samples.)
    float buffer[kHistory + 32 * kMaxSubbandSamples];
    std::copy(state, state + kHistory, buffer);
    for (int i = 0; i < 32 * blocks; ++i)
        buffer[kHistory + i] = qmfInputScale * input[i];
    for (int b = 0; b < blocks; b += kLanes) {
        const int n = std::min(kLanes, blocks - b);
        Lanes S[32];
        AnalyseGroup(buffer + 32 * b, n, S);
        for (int k = 0; k < 32; ++k)
            std::memcpy(channel.subbands[k].samples + b, &S[k], sizeof(float) * static_cast<size_t>(n));
    }
    KeepHistory(buffer + 32 * blocks, state);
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
