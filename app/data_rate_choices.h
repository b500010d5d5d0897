// The data rates the DTS Encode Options dialog offers at a sample rate, and
// the rules that tie the rear-attenuation switch to them.
#pragma once

#include <cstdint>
#include <vector>

struct DataRateEntry {
    const char* text;   // a DtsRateNames entry
    int32_t rateIndex;  // its "DTS BITRATE INDEX"
};

// At 44100 Hz the DTS CD rate alone; at any other rate the DVD rates 1.536
// Mbit/s and 768 kbit/s.
std::vector<DataRateEntry> DataRateEntries(int32_t rateHz);

// The index a rate starts from when the profile holds none: the DTS CD rate
// at 44100 Hz, 1.536 Mbit/s otherwise.
int32_t DefaultDataRateIndex(int32_t rateHz);

// The entry showing storedIndex, or the first entry when none does.
int DataRateSelection(const std::vector<DataRateEntry>& entries, int32_t storedIndex);

// The switch is usable on opening for a stored index of the three offered
// rates, and after a change of the data-rate selection for the two DVD rates.
bool AttenuationUsableForStoredIndex(int32_t storedIndex);
bool AttenuationUsableForSelectedRate(int32_t rateIndex);
