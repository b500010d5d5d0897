// Per-subband work: subsubframe energies, transient position, scale-factor
// index choice and the quantiser with its ADPCM reconstruction.
#include "engine/subband_coder.h"

#include "engine/coding_tables.h"
#include "engine/engine_globals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

float predictionCoefficients[4] = {};

namespace {

// floor(x + 0.5) in double precision, clamped to the index range. The
// clamp happens in double so that a huge quotient cannot overflow the int.
inline int RoundIndex(double x, int lo, int hi)
{
    const double r = RoundHalfUp(x);
    return static_cast<int>(r < lo ? lo : (r > hi ? hi : r));
}

// Quantises the samples x[0 .. count-1] with the step D into q and their
// reconstructions into out (a loop the compiler runs several samples at a
// time).
inline void QuantiseRun(const float* x, int count, float D, int lo, int hi, int32_t* q, float* out)
{
    for (int i = 0; i < count; ++i) {
        const int index = RoundIndex(static_cast<double>(x[i]) / D, lo, hi);
        q[i] = index;
        out[i] = static_cast<float>(index) * D;
    }
}

}  // namespace

SubbandCoder::SubbandCoder()
{
    std::fill(std::begin(ABITS), std::end(ABITS), 1);
    std::fill(std::begin(HFREQ), std::end(HFREQ), 255);
    extensionPass = 0;
    corePredictionThreshold = static_cast<float>(std::pow(2.0, 24.0 / (8.0 * subsubframeCount)));
    extensionPredictionThreshold = static_cast<float>(std::pow(2.0, 24.0 / (16.0 * subsubframeCount)));
    predictionThreshold = corePredictionThreshold;
}

float* SubbandCoder::History() { return extensionPass ? extensionHistory : coreHistory; }

void SubbandCoder::ComputeEnergies()
{
    const int ssc = subsubframeCount;
    const int n = subsubframeSamples;
    const float* x = samples;
    for (int sf = 0; sf < subframeCount; ++sf) {
        double subframeSum = 0.0;
        for (int k = 0; k < ssc; ++k) {
            double sum = 0.0;
            for (int i = 0; i < n; ++i)
                sum += static_cast<double>(x[i]) * x[i];
            x += n;
            const float e = static_cast<float>(sum / n);
            energy[sf * ssc + k] = e;
            subframeSum += e;
        }
        priority[sf] = static_cast<float>(subframeSum / ssc);
        rms[2 * sf] = std::sqrt(priority[sf]);
        rms[2 * sf + 1] = 0.0f;
        SCALES[2 * sf] = SCALES[2 * sf + 1] = 0;
    }
}

void SubbandCoder::FindTransient(int sf)
{
    const int ssc = subsubframeCount;
    const float r = transientRatio;
    const float* E = energy + sf * ssc;
    TMODE[sf] = 0;
    const float previous = sf > 0 ? energy[sf * ssc - 1] : lastEnergy;
    // A rise at the subframe's start marks no transient.
    if (!(E[0] > r * previous)) {
        double d = E[0];
        for (int i = 1; i < ssc; ++i) {
            if (TMODE[sf] == 0 && E[i] > r * E[i - 1]) {
                TMODE[sf] = i;
                rms[2 * sf] = static_cast<float>(std::sqrt(d / i));
                d = E[i];
            } else {
                d += E[i];
            }
        }
        if (TMODE[sf] > 0)
            rms[2 * sf + 1] = static_cast<float>(std::sqrt(d / (ssc - TMODE[sf])));
    }
    lastEnergy = energy[(sf + 1) * ssc - 1];
}

int LargestValidScaleIndex(const CScaleTable& table)
{
    for (int i = table.rowCount - 1; i > 0; --i)
        if (table.IntAt(i) > 0)
            return i;
    return 0;
}

namespace {

// The first index whose scale value is at least the rms. When none is (a
// subband louder than the table's largest scale), the largest valid index:
// the smallest index would quantise a loud subband with a tiny step. The
// table's trailing zero entries are never chosen.
int ScaleIndexFor(const CScaleTable& table, float value)
{
    const int index = table.FirstIntAtLeast(value);
    return index >= 0 ? index : LargestValidScaleIndex(table);
}

}  // namespace

void SubbandCoder::ChooseScaleIndices(const CScaleTable& table)
{
    for (int sf = 0; sf < subframeCount; ++sf) {
        int index = ScaleIndexFor(table, rms[2 * sf]);
        SCALES[2 * sf] = index;
        rms[2 * sf] = static_cast<float>(table.IntAt(index));
        if (TMODE[sf] > 0) {
            index = ScaleIndexFor(table, rms[2 * sf + 1]);
            SCALES[2 * sf + 1] = index;
            rms[2 * sf + 1] = static_cast<float>(table.IntAt(index));
        }
    }
}

ROUNDING_CLONES void SubbandCoder::Quantise()
{
    const int L = std::max(7, huffmanAbitsLimit);
    const int ssc = subsubframeCount;
    const int n = subsubframeSamples * ssc;
    const float* history = History();
    for (int i = 0; i < 4; ++i)
        reconstructed[i] = history[i];

    for (int sf = 0, s = 0; sf < subframeCount; ++sf, s += n) {
        int a = ABITS[sf];
        if (extensionPass) {
            if (a == 0) {
                QuantiseExtensionVq(sf, 32);
                continue;
            }
            if (a == 1) {
                QuantiseExtensionVq(sf, 16);
                continue;
            }
            a -= 1;
        }
        if (a <= 0) {
            std::fill(quantised + s, quantised + s + n, 0);
            std::fill(reconstructed + 4 + s, reconstructed + 4 + s + n, 0.0f);
            continue;
        }
        int lo, hi;
        if (a <= L) {
            hi = maxQuantIndex[a - 1];
            lo = -hi;
        } else {
            hi = (1 << (a - 4)) - 1;
            lo = -(1 << (a - 4));
        }
        const float g = stepSizeTable->FloatAt(a);
        const float* x = samples + s;
        int32_t* q = quantised + s;
        float* out = reconstructed + 4 + s;

        if (PMODE[sf] == 0) {
            const int T = TMODE[sf] > 0 ? TMODE[sf] : ssc;
            const float D1 = g * rms[2 * sf];
            const float D2 = g * rms[2 * sf + 1];
            const int split = T * subsubframeSamples;
            QuantiseRun(x, split, D1, lo, hi, q, out);
            QuantiseRun(x + split, n - split, D2, lo, hi, q + split, out + split);
            continue;
        }

        // ADPCM: the residual of the prediction from the reconstruction is
        // quantised, exactly as the decoder reconstructs it.
        const float D = g * rms[2 * sf];
        const int pvq = PVQ[sf];
        if (pvq >= 0 && pvq < lpcCodebook.bottomCount) {
            const float* entry = &lpcCodebook.bottom[static_cast<size_t>(pvq) * static_cast<size_t>(lpcCodebook.dimension)];
            for (int j = 0; j < 4; ++j)
                predictionCoefficients[j] = entry[j];
        } else {
            std::printf("VQ lookup failure : Index=%d while TableSize=%d\n", pvq, lpcCodebook.bottomCount);
        }
        const float c[4] = {predictionCoefficients[0], predictionCoefficients[1], predictionCoefficients[2],
                            predictionCoefficients[3]};
        for (int i = 0; i < n; ++i) {
            const float P = PredictSample(c, out + i);  // out[i - 1] is the previous reconstruction
            const int index = RoundIndex((static_cast<double>(x[i]) - P) / D, lo, hi);
            q[i] = index;
            out[i] = static_cast<float>(index) * D + P;
        }
    }
}

void SubbandCoder::ClearHistory()
{
    float* history = History();
    std::fill(history, history + 4, 0.0f);
}

void SubbandCoder::KeepHistory()
{
    float* history = History();
    for (int i = 0; i < 4; ++i)
        history[i] = reconstructed[subbandFrameSamples + i];
}
