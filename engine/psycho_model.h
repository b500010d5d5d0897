// The psychoacoustic model: with the psychoacoustic switch on, every
// subband's allocation priority becomes a signal-to-mask ratio computed from
// a 1024-point spectrum per subframe.
#pragma once

#include <cstdint>

class ChannelCoder;

struct PsychoacousticModel {
    static constexpr int kMaxPartitions = 80;
    // Level in dB, in the units of the threshold in quiet, of the spectral
    // line of a full-scale sine: digital full scale is taken to play at
    // 96 dB SPL.
    static constexpr double kFullScaleSineDb = 96.0;

    // Builds the engine-wide tables for the input sampling frequency fs in
    // Hz; above 48 kHz for fs / 2, the core rate of the analysed spectra.
    static void Setup(int fs);
    // Threshold in quiet in dB at frequency f in Hz.
    static double QuietThreshold(double f);
    // Merges a joint channel's transform with its source's in the subbands
    // from the joint channel's SUBS to the source's SUBS - 1, keeping the
    // joint channel's energy per subband; the source is not changed.
    static void MergeJointSpectrum(ChannelCoder& joint, const ChannelCoder& source);

    static int32_t partitionCount;
    static int32_t partitionStart[kMaxPartitions + 1];
    static float toneMaskingOffset[kMaxPartitions];
    static float minimumSnr[kMaxPartitions];
    static double quietThreshold[kMaxPartitions];
    static float spreading[kMaxPartitions][kMaxPartitions];
    static float spreadingNorm[kMaxPartitions];
    static float analysisWindow[1024];
};
