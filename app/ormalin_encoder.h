// The live encoder settings: a copy of 23 integer settings, 22 of them
// mirrored in the profile section "OPTIONS", and the two words the encode
// worker shares with the user-interface thread. The copy matches the profile
// only right after ReadFromProfile, WriteToProfile or ResetDefaults; code
// that needs a setting's current value reads the profile.
//
// One instance exists, the main form's; GetSettings returns it.
#pragma once

#include "platform/archive.h"
#include "platform/profile.h"

#include <array>
#include <atomic>
#include <cstdint>

struct EncodeJobParams;

class COrmalinEncoder {
public:
    static constexpr size_t kSettingsFieldCount = 23;
    // The 23 settings in the order of the settings file.
    using SettingsFields = std::array<int32_t, kSettingsFieldCount>;

    explicit COrmalinEncoder(Profile& profile);
    ~COrmalinEncoder();
    COrmalinEncoder(const COrmalinEncoder&) = delete;
    COrmalinEncoder& operator=(const COrmalinEncoder&) = delete;

    // The live settings object, or null when none exists.
    static COrmalinEncoder* GetSettings();

    // Fields 1 to 23 from the profile; absent keys give the read defaults.
    void ReadFromProfile();
    // Fields 1 to 22 to the profile; the second copy of the coding mode is
    // not stored.
    void WriteToProfile();
    // Fields 1 to 23 := their reset values, then WriteToProfile.
    void ResetDefaults();

    // Storing: refreshes the fields from the profile and writes the 23
    // integers. Loading: reads the 23 integers and stores them in the fields
    // and the profile; a short archive throws before anything changes.
    void Serialize(Archive& archive);

    // The loading half in two steps, for a caller that must check a whole
    // file before it changes anything.
    static SettingsFields ReadFields(Archive& archive);
    void ApplyLoadedFields(const SettingsFields& fields);  // fields, then WriteToProfile

    SettingsFields Fields() const;
    Profile& profile() const { return profile_; }

    // The encode driver (encode_driver.cpp), run on the encode worker: builds
    // the engine's argument vector from the profile and the job, returns to
    // the start-up directory and runs one engine; shows its own messages.
    // Returns 0.
    int RunEncode(const EncodeJobParams& job);

    // In the order of the settings file. The read defaults and the reset
    // values differ for phaseShift, lfeFilter, attenuation3dB, rfFilter,
    // mixingLevel and roomType.
    int32_t phaseShift = 0;
    int32_t lfeFilter = 0;
    int32_t attenuation3dB = 0;
    int32_t bandwidthFilter = 0;
    int32_t dcFilter = 0;
    int32_t rfFilter = 0;
    int32_t audioProduction = 0;
    int32_t copyrightBit = 0;
    int32_t originalBit = 0;
    int32_t dolbySurroundMode = 0;
    int32_t lfeChannelOn = 0;
    int32_t deemphasis = 0;
    int32_t dataRate = 0;
    int32_t centerDownmix = 0;
    int32_t surroundDownmix = 0;
    int32_t dynamicCompress = 0;
    int32_t dialogNormalization = 0;  // positive; the profile holds it negated
    int32_t bitStreamMode = 0;
    int32_t mixingLevel = 0;
    int32_t roomType = 0;
    int32_t samplingRate = 0;
    int32_t audioCodeMode = 0;
    int32_t audioCodeModeCopy = 0;  // read with audioCodeMode, never stored
    int32_t spareWord = 0;

    // Shared with the encode worker, one atomic load or store per access:
    // the Left Front input writes the sample position, the form's timer reads
    // it; the form sets stopRequested to 1; the encode job's starter sets
    // both before the worker starts.
    std::atomic<int32_t> encodeProgress{0};
    std::atomic<int32_t> stopRequested{0};

private:
    Profile& profile_;
};
