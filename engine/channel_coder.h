// ChannelCoder: one primary channel with its 32 subband coders, its input
// buffers, the band-split and filter-bank state and the psychoacoustic state.
#pragma once

#include "engine/subband_coder.h"

#include <cstdint>
#include <vector>

// The channel's frame of 24-bit PCM, filled by the input reader wired to it.
class PcmInput {
public:
    std::vector<int32_t> pcm;
};

class ChannelCoder : public PcmInput {
public:
    ChannelCoder();
    ChannelCoder(const ChannelCoder&) = delete;
    ChannelCoder& operator=(const ChannelCoder&) = delete;

    void ComputeEnergies(int count);
    void ChooseScaleIndices(const class CScaleTable& table);
    void Quantise();
    float SumPriorities(int sf) const;

    // Input conversion and band split.
    void ConvertInput();
    void DecimateInput();
    void DelayInput();
    void InterpolateCore(double* history);
    void FormResidual();

    // Psychoacoustic analysis of one subframe.
    void WindowInput(int sf);
    void AnalyseMasking(int sf);

    int32_t SEL[10] = {1, 3, 3, 3, 3, 7, 7, 7, 7, 7};
    int32_t ADJ[10] = {};
    int32_t SUBS = 32;
    int32_t VQSUB = 32;
    int32_t JOINX = 0;
    int32_t THUFF = 3;
    int32_t SHUFF = 0;
    int32_t BHUFF = 0;
    int32_t JOIN_SHUFF[kMaxSubframes] = {};
    int32_t DOWNMIX[2] = {32, 64};
    std::vector<float> interpolatedCore;   // 8192
    std::vector<float> extensionInput;     // 8192
    std::vector<float> coreInput;          // 4096
    std::vector<int32_t> inputHistory;     // inputFrameSize + 672
    int32_t extensionSUBS = 30;
    int32_t extensionJOINX = 0;
    double residualDelay[480] = {};
    double interpolatorStateA[63] = {};
    SubbandCoder subbands[32];
    float analysisState[512] = {};
    float extensionAnalysisState[512] = {};
    double decimatorState[256] = {};
    float psychoTail[256] = {};
    double fftBuffer[1024] = {};
    float psychoArrayA[1024] = {};
    float psychoArrayB[1024] = {};
    float psychoThresholds[80];
    // The most recent core-rate input, newest last: the earlier samples of
    // the analysis window when a frame is shorter than the window.
    float psychoHistory[1024] = {};
};

// Band-split lengths: decimator history, interpolator history, input delay.
inline constexpr int kDecimatorHistory = 256;
inline constexpr int kInterpolatorHistory = 63;
inline constexpr int kInputDelay = 672;  // (256 + 1) / 2 + 63 + 481
