// Texts and numbers behind the small enumerations of the settings. Each table
// is indexed by the value the profile stores for its setting, so a text, its
// number and its stored index always correspond.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Index: "DATA RATE" (default 15, "448 kb/s"). Carried in settings files only.
inline constexpr std::array<const char*, 19> DataRateNames = {
    "32 kb/s",  "40 kb/s",  "48 kb/s",  "56 kb/s",  "64 kb/s",  "80 kb/s",  "96 kb/s",
    "112 kb/s", "128 kb/s", "160 kb/s", "192 kb/s", "224 kb/s", "256 kb/s", "320 kb/s",
    "384 kb/s", "448 kb/s", "512 kb/s", "576 kb/s", "640 kb/s",
};

// Index: "AUDIO CODE MODE" (default 7).
inline constexpr std::array<const char*, 8> CodingModeNames = {
    "1+1 (L/Ch1, R/Ch2)",
    "1/0 (C)",
    "2/0 (L, R)",
    "3/0 (L, R, C, LFE)",
    "2/1 (L, R, LFE, S)",
    "3/1 (L, R, C, LFE, S)",
    "2/2 (L, R, LFE, Ls, Rs)",
    "3/2 (L, R, C, LFE, Ls, Rs)",
};

inline constexpr std::array<const char*, 3> DownmixLevelNames = {
    "0.707 (-3.0 dB)",
    "0.596 (-4.5 dB)",
    "0.500 (-6.0 dB)",
};

// Index: "SAMPLING RATE". Each text is also the rate in kHz.
inline constexpr std::array<const char*, 2> SampleRateNames = {"48.0", "44.1"};

// Index: "DTS BITRATE INDEX"; entry i names DtsBitRates[i]. Entry 0 is the
// DTS CD stream, about 1.234 Mbit/s of coded data carried at 1411200 bit/s.
inline constexpr std::array<const char*, 5> DtsRateNames = {
    "1.234 mb/s", "1.536 mb/s", "768 kb/s", "512 kb/s", "384 kb/s",
};

// Index: "SAMPLING RATE"; Hz.
inline constexpr std::array<int32_t, 2> SampleRates = {48000, 44100};

// Index: "DTS BITRATE INDEX"; bit/s.
inline constexpr std::array<int32_t, 5> DtsBitRates = {1411200, 1536000, 768000, 512000, 384000};

// Index: "AUDIO CODE MODE"; each entry is a DataRateNames index.
inline constexpr std::array<int32_t, 8> MinDataRateByMode = {6, 3, 6, 8, 8, 10, 10, 11};

static_assert(DtsRateNames.size() == DtsBitRates.size());
static_assert(SampleRateNames.size() == SampleRates.size());
static_assert(MinDataRateByMode.size() == CodingModeNames.size());

// The rate in Hz that a SampleRateNames text stands for: its decimal value
// times 1000, truncated, computed exactly so that "44.1" gives 44100.
// Returns 0 for text that is not a decimal number.
int32_t SampleRateNameToHz(std::string_view text);

// A "SAMPLING RATE" index as the readers that clamp see it: a value outside
// 0..1 counts as 0 (48000 Hz).
int ClampedSampleRateIndex(int32_t index);
