// The psychoacoustic model: with the psychoacoustic switch on, every
// subband's allocation priority becomes a signal-to-mask ratio computed from
// a 1024-point spectrum per subframe.
#pragma once

#include <cstdint>

struct PsychoacousticModel {
    static constexpr int kMaxPartitions = 80;

    // Builds the engine-wide tables for the sampling frequency fs in Hz.
    static void Setup(int fs);
    // Threshold in quiet in dB at frequency f in Hz.
    static double QuietThreshold(double f);

    static int32_t partitionCount;
    static int32_t partitionStart[kMaxPartitions + 1];
    static float toneMaskingOffset[kMaxPartitions];
    static float minimumSnr[kMaxPartitions];
    static double quietThreshold[kMaxPartitions];
    static float spreading[kMaxPartitions][kMaxPartitions];
    static float spreadingNorm[kMaxPartitions];
    static float analysisWindow[1024];
};
