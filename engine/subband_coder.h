// SubbandCoder: one QMF subband of one channel, with the frame's samples and
// everything decided about them per subframe.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

// Frames hold at most 128 samples per subband and at most four subframes.
inline constexpr int kMaxSubbandSamples = 128;
inline constexpr int kMaxSubframes = 4;

// Largest quantiser index of ABITS 1..10 where the samples may be Huffman or
// block coded.
inline constexpr int maxQuantIndex[10] = {1, 2, 3, 4, 6, 7, 11, 16, 32, 64};

class SubbandCoder {
public:
    SubbandCoder();
    SubbandCoder(const SubbandCoder&) = delete;
    SubbandCoder& operator=(const SubbandCoder&) = delete;

    void ComputeEnergies();
    void FindTransient(int sf);
    // Chooses a scale index per subframe (and per transient part) from a table
    // of integer scale values and replaces rms by the chosen value.
    void ChooseScaleIndices(const class CScaleTable& table);
    void Quantise();
    void ClearHistory();
    void KeepHistory();

    // Prediction analysis and vector quantisation.
    void AnalysePrediction(int sf);
    void QuantiseHfVq();
    // The two halves of the high-frequency VQ of subframe sf, for searches
    // of many targets at once: the normalised samples (8 SSC values) to
    // search for, and the index found with its reconstruction (v is the
    // target, and on a lookup failure what is reconstructed).
    void HfVqTarget(int sf, float* v) const;
    void ApplyHfVq(int sf, int index, float* v);
    void QuantiseExtensionVq(int sf, int length);

    // The four values before the frame's first sample, directly followed by
    // the frame's samples, so that both read as one array of 4 + 128.
    float analysisInput[4 + kMaxSubbandSamples] = {};
    float* const analysisHistory = analysisInput;
    float* const samples = analysisInput + 4;

    int32_t quantised[kMaxSubbandSamples] = {};
    float reconstructed[4 + kMaxSubbandSamples] = {};
    float coreHistory[4] = {};
    float extensionHistory[4] = {};
    float priority[kMaxSubframes] = {};
    float rms[2 * kMaxSubframes] = {};
    float lastEnergy = 0.0f;
    int32_t PMODE[kMaxSubframes] = {};
    int32_t PVQ[kMaxSubframes] = {};
    int32_t TMODE[kMaxSubframes] = {};
    int32_t SCALES[2 * kMaxSubframes] = {};
    int32_t ABITS[kMaxSubframes];
    int32_t JOIN_SCALES[kMaxSubframes] = {};
    float transientRatio = 0.0f;
    float predictionGain[8] = {};
    float energy[16] = {};
    int32_t HFREQ[kMaxSubframes];

private:
    // The reconstruction history of the current pass.
    float* History();
};

// The prediction coefficients in use: set by the prediction analysis and by
// every coefficient lookup of the quantisers, read by the quantisers.
extern float predictionCoefficients[4];

// floor(x + 0.5) in double precision: halves round up.
inline double RoundHalfUp(double x) { return std::floor(x + 0.5); }

// The functions that round in their inner loops are also built for SSE4.1,
// chosen at run time, where floor is one instruction instead of a library
// call; both builds compute the same values. Clang (the fuzz build) does not
// resolve clones of member functions at link time, so it builds the
// portable form only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ROUNDING_CLONES __attribute__((target_clones("sse4.1", "default")))
#else
#define ROUNDING_CLONES
#endif

// The ADPCM prediction of a sample from the four values before it
// (past[-1] the latest) with the coefficients c: floor(sum + 0.5) in double
// precision, held within the 24-bit sample range.
inline float PredictSample(const float* c, const float* past)
{
    const float P = static_cast<float>(RoundHalfUp(static_cast<double>(c[0]) * past[-1] + static_cast<double>(c[1]) * past[-2] +
                                                   static_cast<double>(c[2]) * past[-3] + static_cast<double>(c[3]) * past[-4]));
    return P < -8388608.0f ? -8388608.0f : (P > 8388607.0f ? 8388607.0f : P);
}

// Two-level codebook search: the nearest top entry over the first m values,
// then the nearest entry of its block. Returns the bottom index.
int TwoLevelSearch(const class VqCodebook& book, const float* target, int m);
// The same for `count` targets, target k at targets + k * stride, into out[k].
void TwoLevelSearchEach(const class VqCodebook& book, const float* targets, std::ptrdiff_t stride, int count, int m,
                        int* out);

// The rms (per subframe) above which no value of a scale table lies picks
// the table's largest valid (non-zero) entry; this returns that index.
int LargestValidScaleIndex(const class CScaleTable& table);
