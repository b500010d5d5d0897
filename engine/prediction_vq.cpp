// Prediction analysis and vector quantisation: order-4 ADPCM coefficients
// from the prediction codebook with the decision whether prediction pays,
// the high-frequency VQ of the subbands above VQSUB, and the extension band's
// VQ of its lowest allocation classes.
#include "engine/coding_tables.h"
#include "engine/engine_globals.h"
#include "engine/subband_coder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Looks up a codebook entry; false (with the guard message) when the index
// lies outside the bottom level.
const float* Entry(const VqCodebook& book, int index)
{
    if (index < 0 || index >= book.bottomCount) {
        std::printf("VQ lookup failure : Index=%d while TableSize=%d\n", index, book.bottomCount);
        return nullptr;
    }
    return &book.bottom[static_cast<size_t>(index) * static_cast<size_t>(book.dimension)];
}

bool LoadCoefficients(int index)
{
    const float* entry = Entry(lpcCodebook, index);
    if (!entry)
        return false;
    for (int j = 0; j < 4; ++j)
        predictionCoefficients[j] = entry[j];
    return true;
}

}  // namespace

int TwoLevelSearch(const VqCodebook& book, const float* target, int m)
{
    const int blockSize = book.bottomCount / book.topCount;
    // A book whose levels were set without arranging them is searched
    // exhaustively (with the same result).
    if (!book.topSearch.Holds(1, book.topCount, book.dimension) ||
        !book.bottomSearch.Holds(book.topCount, blockSize, book.dimension)) {
        const int t = ExhaustiveNearest(book.top.data(), book.topCount, book.dimension, target, m);
        const float* block = book.bottom.data() + static_cast<size_t>(t) * blockSize * book.dimension;
        return t * blockSize + ExhaustiveNearest(block, blockSize, book.dimension, target, m);
    }
    const int t = book.topSearch.Nearest(0, target, m);
    return t * blockSize + book.bottomSearch.Nearest(t, target, m);
}

void TwoLevelSearchEach(const VqCodebook& book, const float* targets, ptrdiff_t stride, int count, int m, int* out)
{
    // With a single top entry (every target's, the only candidate) all
    // targets search the one block, together.
    if (book.topCount == 1 && book.bottomSearch.Holds(1, book.bottomCount, book.dimension)) {
        book.bottomSearch.NearestEach(0, targets, stride, count, m, out);
        return;
    }
    for (int k = 0; k < count; ++k)
        out[k] = TwoLevelSearch(book, targets + k * stride, m);
}

ROUNDING_CLONES void SubbandCoder::AnalysePrediction(int sf)
{
    const int n = subsubframeSamples * subsubframeCount;
    const int s0 = n * sf;
    if (sf == 0) {
        const float* history = History();
        std::copy(history, history + 4, analysisHistory);
    }
    // y(0 .. n+3): the four values before the subframe, then its samples.
    const float* y = analysisInput + s0;

    // Autocorrelation r(k), each sum in ascending i as the definition runs
    // it; the five sums advance together (they do not wait for one another),
    // first over the positions all of them have, then each over its rest.
    double correlation[5] = {};
    for (int i = 0; i < n; ++i)
        for (int k = 0; k <= 4; ++k)
            correlation[k] += static_cast<double>(y[i]) * y[i + k];
    float r[5];
    for (int k = 0; k <= 4; ++k) {
        for (int i = n; i <= n + 3 - k; ++i)
            correlation[k] += static_cast<double>(y[i]) * y[i + k];
        r[k] = static_cast<float>(correlation[k]);
    }

    // Levinson-Durbin recursion of order 4. Once the prediction error E
    // reaches zero (a reflection coefficient of magnitude 1) the signal is
    // fully predicted by the coefficients so far: the recursion stops and
    // the remaining coefficients stay 0.
    float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float E = r[0];
    for (int i = 0; i < 4; ++i) {
        if (!(E > 0.0f))
            break;
        float acc = r[i + 1];
        for (int j = 0; j < i; ++j)
            acc -= c[j] * r[i - j];
        const float k = acc / E;
        if (!std::isfinite(k))
            break;
        float previous[4];
        std::copy(c, c + 4, previous);
        c[i] = k;
        for (int j = 0; j < i; ++j)
            c[j] = previous[j] - k * previous[i - 1 - j];
        E = E * (1.0f - k * k);
    }

    const int index = TwoLevelSearch(lpcCodebook, c, 4);
    PVQ[sf] = index;
    if (!LoadCoefficients(index))
        std::copy(c, c + 4, predictionCoefficients);

    // The residual with the coefficients in use (read from a local copy).
    const float coefficients[4] = {predictionCoefficients[0], predictionCoefficients[1], predictionCoefficients[2],
                                   predictionCoefficients[3]};
    float sum = 0.0f;
    for (int t = 0; t < n; ++t) {
        const float d = PredictSample(coefficients, y + t + 4) - y[t + 4];
        sum += d * d;
    }
    const float R = sum / static_cast<float>(n);
    predictionGain[sf] = R != 0.0f ? priority[sf] / R : 0.0f;
    if (predictionThreshold * R < priority[sf]) {
        PMODE[sf] = 1;
        priority[sf] = R;
        rms[2 * sf] = std::sqrt(R);
    } else {
        PMODE[sf] = 0;
    }
}

void SubbandCoder::HfVqTarget(int sf, float* v) const
{
    const int n = 8 * subsubframeCount;
    const float g = rms[2 * sf];
    for (int i = 0; i < n; ++i)
        v[i] = samples[n * sf + i] / g;
}

void SubbandCoder::ApplyHfVq(int sf, int index, float* v)
{
    const int n = 8 * subsubframeCount;
    const int s0 = n * sf;
    const float g = rms[2 * sf];
    HFREQ[sf] = index;
    if (const float* entry = Entry(hfCodebook, index))
        std::copy(entry, entry + n, v);
    for (int i = 0; i < n; ++i)
        reconstructed[4 + s0 + i] = g * v[i];
}

void SubbandCoder::QuantiseHfVq()
{
    float v[kMaxSubbandSamples];
    for (int sf = 0; sf < subframeCount; ++sf) {
        HfVqTarget(sf, v);
        ApplyHfVq(sf, TwoLevelSearch(hfCodebook, v, 8 * subsubframeCount), v);
    }
}

void SubbandCoder::QuantiseExtensionVq(int sf, int m)
{
    const int n = 16 * subsubframeCount;
    const int s0 = n * sf;
    const float g = rms[2 * sf];
    float v[kMaxSubbandSamples];
    float* R = reconstructed + 4 + s0;  // R[-1 .. -4]: history or the previous subframe
    const bool predicted = PMODE[sf] == 1;

    if (!predicted) {
        for (int i = 0; i < n; ++i)
            v[i] = samples[s0 + i] / g;
    } else {
        if (sf == 0)
            std::copy(extensionHistory, extensionHistory + 4, reconstructed);
        LoadCoefficients(PVQ[sf]);
        const float c0 = predictionCoefficients[0], c1 = predictionCoefficients[1];
        const float c2 = predictionCoefficients[2], c3 = predictionCoefficients[3];
        std::copy(samples + s0, samples + s0 + n, R);
        for (int i = 0; i < n; ++i)
            v[i] = (samples[s0 + i] - (c0 * R[i - 1] + c1 * R[i - 2] + c2 * R[i - 3] + c3 * R[i - 4])) / g;
    }

    // Whole vectors of m values, then a last vector of what remains.
    const int whole = n / m;
    const int rest = n % m;
    for (int w = 0; w <= whole; ++w) {
        const int length = w < whole ? m : rest;
        if (length == 0)
            break;
        float* target = v + w * m;
        const int index = TwoLevelSearch(hfCodebook, target, length);
        quantised[s0 + w] = index;
        const float* entry = Entry(hfCodebook, index);
        for (int i = 0; i < length; ++i)
            R[w * m + i] = g * (entry ? entry[i] : target[i]);
    }

    if (predicted) {
        const float c0 = predictionCoefficients[0], c1 = predictionCoefficients[1];
        const float c2 = predictionCoefficients[2], c3 = predictionCoefficients[3];
        for (int i = 0; i < n; ++i)
            R[i] += c0 * R[i - 1] + c1 * R[i - 2] + c2 * R[i - 3] + c3 * R[i - 4];
    }
}
