// LfeCoder: the low-frequency effects channel, low-pass filtered by a
// sixth-order IIR filter, decimated, and reduced to 8-bit samples with one
// scale code per subframe.
#pragma once

#include "engine/channel_coder.h"

#include <cstdint>
#include <vector>

// Elliptic low-pass filters for 48 kHz and 96 kHz: the gain, then c0..c3 of
// three second-order sections.
extern const double lfeFilter48[13];
extern const double lfeFilter96[13];

class LfeCoder : public PcmInput {
public:
    LfeCoder(int LFF, int fs);
    void EncodeFrame();

    int32_t decimation = 64;
    int32_t samplesPerSubframe = 0;
    int32_t scale[4] = {};
    int32_t sectionCount = 3;
    std::vector<float> samples;
    const double* coefficients = nullptr;
    std::vector<double> filterState;
    double gain = 0.0;
};
