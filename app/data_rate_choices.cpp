/*
 * Ties data-rate indices to the sample rate: 44100 Hz uses index 0, other rates use 1 and 2.
 */
#include "app/data_rate_choices.h"

#include "app/name_tables.h"

namespace {

constexpr int32_t kCdRate = 44100;

}  // namespace

std::vector<DataRateEntry> DataRateEntries(int32_t rateHz)
{
    if (rateHz == kCdRate)
        return {{DtsRateNames[0], 0}};
    return {{DtsRateNames[1], 1}, {DtsRateNames[2], 2}};
}

int32_t DefaultDataRateIndex(int32_t rateHz) { return rateHz == kCdRate ? 0 : 1; }

int DataRateSelection(const std::vector<DataRateEntry>& entries, int32_t storedIndex)
{
    // Turns a rate index into a list position: among the entries 1 and 2, a stored 2 gives
    // position 1.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].rateIndex == storedIndex)
            return static_cast<int>(i);
    return 0;
}

bool AttenuationUsableForStoredIndex(int32_t storedIndex) { return storedIndex >= 0 && storedIndex <= 2; }

bool AttenuationUsableForSelectedRate(int32_t rateIndex) { return rateIndex == 1 || rateIndex == 2; }
