// ChannelReader: the engine input of this application. The engine opens one
// per input name; "1" to "6" select the job's source readers in channel
// order. Each read delivers the source's samples between the job's start
// and end times at 24-bit scale, zeros where the source has no data (no
// file, past its end, muted or silenced by another channel's Solo), and
// ends the encode by throwing the integer 999 at the end time or, at the
// Left Front input's read that begins a frame, on a stop request.
#pragma once

#include "engine/wave_files.h"

#include <cstdint>
#include <vector>

class CWaveFile;
struct EncodeJobParams;

class ChannelReader : public CStereo {
public:
    // The job must outlive the reader.
    explicit ChannelReader(const EncodeJobParams& job);

    // Returns the job's sample rate, or -1 (nothing changed) for a name
    // whose leading number is not 1..6. The reader is a one-channel 24-bit
    // input whatever the source's format.
    int Open(const char* name) override;

    // Fills the first attached buffer with the next count samples, or throws
    // 999. Without an attached buffer (or unopened) it does nothing. The
    // Left Front input publishes its position as the encode progress.
    void Read(int count) override;

    CWaveFile* source = nullptr;  // null until opened, or when the job has no reader there
    uint32_t position = 0;        // next sample frame of the source to deliver
    uint32_t endSample = 0;       // a read that would begin here or later ends the encode
    int32_t channelIndex = -1;    // channel 0..5, -1 until opened

private:
    const EncodeJobParams& job_;
    std::vector<float> samples_;  // one read's float samples, reused
};

// A float sample (full scale 1.0) as a 24-bit integer: times 8388607,
// truncated toward zero, limited to -8388608..8388607; NaN gives 0.
int32_t ToPcm24(float sample);
