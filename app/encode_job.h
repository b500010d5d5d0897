// One encode run: the job block handed to the encode worker, the worker's
// procedure, and the starter that runs the worker on a thread of its own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

class COrmalinEncoder;
class CWaveFile;

// Written before the worker starts and only read while it runs.
struct EncodeJobParams {
    // The live settings object; its encodeProgress and stopRequested are the
    // two words shared with the user-interface thread.
    COrmalinEncoder* settings = nullptr;
    uint32_t startMs = 0;  // start of the encoded range
    uint32_t endMs = 0;    // end of the encoded range
    // The chosen sample rate in Hz, read from the profile once before the
    // worker starts: the form's sample-rate list stays live during an
    // encode, so the worker must not read the key again.
    int32_t rateHz = 0;
    // The form's readers in channel order: six sources, then the destination.
    std::array<CWaveFile*, 7> readers{};
};

// The sample frame of a time: trunc(ms x 0.001 x rate) in double precision,
// limited to the unsigned 32-bit range.
uint32_t SampleFrameOf(uint32_t ms, int32_t rateHz);

// The worker's procedure: runs the encode driver of job.settings; returns
// its result (0), the worker's exit code.
int EncodeThreadProc(const EncodeJobParams& job);

// Starts encodes on a worker thread, one at a time.
class EncodeJob {
public:
    EncodeJob() = default;
    // Asks a running worker to stop and waits for it.
    ~EncodeJob();
    EncodeJob(const EncodeJob&) = delete;
    EncodeJob& operator=(const EncodeJob&) = delete;

    // Waits for the worker of an earlier run, fills the job block (the rate
    // from the profile's "SAMPLING RATE"), then, before the worker exists,
    // sets the progress to the start position and clears the stop request,
    // so that a caller polling them from now on never sees a stale progress
    // and a stop requested from now on is never lost. Starts the worker.
    // False when no thread could be started; nothing runs then.
    bool Start(COrmalinEncoder& settings, uint32_t startMs, uint32_t endMs,
               const std::array<CWaveFile*, 7>& readers);

    // True from Start until the worker's procedure has returned.
    bool Running() const { return running_.load(); }

    // Waits until the worker has ended; returns at once when none runs.
    void Join();

    const EncodeJobParams& Params() const { return params_; }

private:
    EncodeJobParams params_;
    std::thread worker_;
    std::atomic<bool> running_{false};
};
