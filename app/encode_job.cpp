#include "app/encode_job.h"

#include "app/name_tables.h"
#include "app/ormalin_encoder.h"
#include "app/profile_keys.h"

#include <cmath>
#include <system_error>

uint32_t SampleFrameOf(uint32_t ms, int32_t rateHz)
{
    const double frames = std::trunc(static_cast<double>(ms) * 0.001 * static_cast<double>(rateHz));
    // A time beyond the 32-bit sample range (hours wrap only at 60) must not
    // overflow the conversion.
    if (!(frames > 0.0))
        return 0;
    if (frames >= 4294967295.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(frames);
}

int EncodeThreadProc(const EncodeJobParams& job) { return job.settings->RunEncode(job); }

EncodeJob::~EncodeJob()
{
    if (running_.load() && params_.settings)
        params_.settings->stopRequested.store(1);
    Join();
}

bool EncodeJob::Start(COrmalinEncoder& settings, uint32_t startMs, uint32_t endMs,
                      const std::array<CWaveFile*, 7>& readers)
{
    // The engine keeps its coding state engine-wide: one run at a time, and
    // the job block is not touched while a worker reads it.
    Join();

    params_.settings = &settings;
    params_.startMs = startMs;
    params_.endMs = endMs;
    params_.rateHz = SampleRates[static_cast<size_t>(
        ClampedSampleRateIndex(ReadOption(settings.profile(), Option::SamplingRate)))];
    params_.readers = readers;

    settings.encodeProgress.store(static_cast<int32_t>(SampleFrameOf(startMs, params_.rateHz)));
    settings.stopRequested.store(0);

    running_.store(true);
    try {
        worker_ = std::thread([this] {
            EncodeThreadProc(params_);
            running_.store(false);
        });
    } catch (const std::system_error&) {
        running_.store(false);
        return false;
    }
    return true;
}

void EncodeJob::Join()
{
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id())
        worker_.join();
}
