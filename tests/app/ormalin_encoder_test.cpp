/*
 * Checks how the settings object carries its 23 fields between memory, the profile and an archive.
 * Reading the profile fills the fields with defaults for absent keys, and writing stores 22 keys
 * in a fixed order, as the coding mode is held twice but stored once. Storing to an archive
 * rereads the profile first, so the profile decides and not the fields in memory. Loading takes
 * all 23 integers before it changes a field or a key. The recording profile lets the tests compare
 * the order of calls as well as the values.
 */
#include "app/ormalin_encoder.h"
#include "app/profile_keys.h"
#include "tests/fakes/memory_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Fields = COrmalinEncoder::SettingsFields;
using Keys = std::vector<std::string>;

// In file order.
const Fields kReadDefaults = {1, 1, 0, 1, 1, 1, 0, 1, 1, 0, 0, 0, 15, 0, 0, 1, 27, 0, 0, 0, 0, 7, 7};
// Not the same as the read defaults: indices 0, 1, 2 and 5 differ. A reset profile therefore reads
// differently from an empty one.
const Fields kResetValues = {0, 0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 15, 0, 0, 1, 27, 0, 0, 0, 0, 7, 7};

// "MIXING LEVEL" and "ROOM TYPE" are missing because they are read only when "AUDIO PRODUCTION" is
// not 0.
const Keys kReadOrderWithoutProduction = {
    "SAMPLING RATE", "AUDIO CODE MODE", "DATA RATE", "BIT STREAM MODE", "DIALOG NORMALIZATION",
    "AUDIO PRODUCTION", "COPYRIGHT", "ORIGINAL", "DOLBY SURROUND MODE", "CENTER DOWNMIX",
    "SURROUND DOWNMIX", "DYNAMIC COMPRESS", "PHASE SHIFT", "LFE FILTER", "3dB ATTENUATION",
    "BANDWIDTH FILTER", "DC FILTER", "RF FILTER", "LFE CHANNEL ON", "DEEMPHASIS",
};

// Differs from the read order: the coding mode and sampling rate are read first but written last.
// Writing has no gate, so all 22 keys appear whatever their values.
const Keys kWriteOrder = {
    "DATA RATE", "BIT STREAM MODE", "DIALOG NORMALIZATION", "DYNAMIC COMPRESS", "CENTER DOWNMIX",
    "SURROUND DOWNMIX", "AUDIO PRODUCTION", "MIXING LEVEL", "ROOM TYPE", "COPYRIGHT", "ORIGINAL",
    "PHASE SHIFT", "LFE FILTER", "3dB ATTENUATION", "BANDWIDTH FILTER", "DC FILTER",
    "DOLBY SURROUND MODE", "RF FILTER", "LFE CHANNEL ON", "DEEMPHASIS", "AUDIO CODE MODE",
    "SAMPLING RATE",
};

// Profile integers are kept as text. A missing key becomes "absent", which doesn't parse, and so
// gives -9999; a key that was never written can't pass for a stored 0.
int32_t Stored(const MemoryProfile& profile, const char* key)
{
    return ParseProfileInteger(profile.Stored(kOptionsSection, key).value_or("absent")).value_or(-9999);
}

// The profile comes first so that it outlives the settings object built on it.
class COrmalinEncoderTest : public ::testing::Test {
protected:
    MemoryProfile profile;
    COrmalinEncoder settings{profile};
};

TEST(COrmalinEncoderLifetimeTest, GetSettingsReturnsTheLiveObjectWhileItExists)
{
    MemoryProfile profile;
    EXPECT_EQ(COrmalinEncoder::GetSettings(), nullptr);
    {
        // The constructor makes the object reachable through GetSettings and the destructor ends
        // that. The inner block exists to run the destructor before the last check.
        COrmalinEncoder settings(profile);
        EXPECT_EQ(COrmalinEncoder::GetSettings(), &settings);
        EXPECT_EQ(settings.spareWord, 0);
        EXPECT_EQ(settings.encodeProgress.load(), 0);
        EXPECT_EQ(settings.stopRequested.load(), 0);
    }
    EXPECT_EQ(COrmalinEncoder::GetSettings(), nullptr);
}

TEST_F(COrmalinEncoderTest, ReadsAnEmptyProfileAsTheReadDefaultsInTheDocumentedOrder)
{
    settings.ReadFromProfile();
    EXPECT_EQ(settings.Fields(), kReadDefaults);
    // With "AUDIO PRODUCTION" 0 the mixing level and room type are not read.
    EXPECT_EQ(profile.KeysOf(MemoryProfile::Call::GetInt), kReadOrderWithoutProduction);
    // Defaults are filled in while reading and not written back, so absent keys stay absent.
    EXPECT_EQ(profile.Size(), 0u);
}

TEST_F(COrmalinEncoderTest, AudioProductionGatesMixingLevelAndRoomType)
{
    profile.SetInt(kOptionsSection, "MIXING LEVEL", 30);
    profile.SetInt(kOptionsSection, "ROOM TYPE", 1);
    settings.ReadFromProfile();
    // The stored 30 and 1 are passed over and the fields are set to 0.
    EXPECT_EQ(settings.mixingLevel, 0);
    EXPECT_EQ(settings.roomType, 0);

    profile.SetInt(kOptionsSection, "AUDIO PRODUCTION", 1);
    profile.ClearLog();
    settings.ReadFromProfile();
    EXPECT_EQ(settings.mixingLevel, 30);
    EXPECT_EQ(settings.roomType, 1);
    Keys expected = kReadOrderWithoutProduction;
    // Position 6 is just after "AUDIO PRODUCTION" at index 5: the gate has to be read before the
    // two values that depend on it.
    expected.insert(expected.begin() + 6, {"MIXING LEVEL", "ROOM TYPE"});
    EXPECT_EQ(profile.KeysOf(MemoryProfile::Call::GetInt), expected);

    // Absent, they read as their own defaults.
    profile.Remove(kOptionsSection, "MIXING LEVEL");
    profile.Remove(kOptionsSection, "ROOM TYPE");
    settings.ReadFromProfile();
    // 25 and 2 are the defaults for an open gate with absent keys, as opposed to the 0 and 0 of a
    // closed one.
    EXPECT_EQ(settings.mixingLevel, 25);
    EXPECT_EQ(settings.roomType, 2);
}

// The profile holds -27 where the field holds 27. INT32_MIN has no positive counterpart in 32 bits
// and must map to itself; a plain signed negation of it would be undefined.
TEST_F(COrmalinEncoderTest, DialogNormalizationIsNegatedBetweenProfileAndField)
{
    struct Case {
        int32_t stored;
        int32_t field;
    } cases[] = {{-27, 27}, {-31, 31}, {5, -5}, {0, 0}, {INT32_MIN, INT32_MIN}};
    for (const Case& c : cases) {
        profile.SetInt(kOptionsSection, "DIALOG NORMALIZATION", c.stored);
        settings.ReadFromProfile();
        EXPECT_EQ(settings.dialogNormalization, c.field) << c.stored;
        settings.WriteToProfile();
        EXPECT_EQ(Stored(profile, "DIALOG NORMALIZATION"), c.stored);
    }
}

TEST_F(COrmalinEncoderTest, WritesTwentyTwoKeysInTheDocumentedOrder)
{
    // Each field holds its index plus one, so a stored value tells which field it came from: 19
    // under "MIXING LEVEL" is index 18, and -17 is index 16 with its sign turned.
    Fields fields{};
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i] = static_cast<int32_t>(i + 1);
    fields[22] = 99;  // the second copy of the coding mode is never stored
    settings.ApplyLoadedFields(fields);

    EXPECT_EQ(profile.KeysOf(MemoryProfile::Call::SetInt), kWriteOrder);
    EXPECT_EQ(profile.Size(), 22u);
    EXPECT_EQ(Stored(profile, "PHASE SHIFT"), 1);
    EXPECT_EQ(Stored(profile, "AUDIO PRODUCTION"), 7);
    EXPECT_EQ(Stored(profile, "MIXING LEVEL"), 19);  // written whatever production holds
    EXPECT_EQ(Stored(profile, "DIALOG NORMALIZATION"), -17);
    EXPECT_EQ(Stored(profile, "SAMPLING RATE"), 21);
    EXPECT_EQ(Stored(profile, "AUDIO CODE MODE"), 22);
}

TEST_F(COrmalinEncoderTest, ProfileRoundTripKeepsEveryField)
{
    // Values of 10 x index + 3 are all different and none is 0. That matters at index 6, "AUDIO
    // PRODUCTION": its 63 opens the gate, without which mixing level and room type would read back
    // as 0.
    Fields fields{};
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i] = static_cast<int32_t>(10 * i + 3);
    fields[22] = fields[21];  // read back, both copies hold the coding mode
    settings.ApplyLoadedFields(fields);

    // A second object has none of the applied fields, so what it returns can have come only from
    // the profile.
    COrmalinEncoder other(profile);
    other.ReadFromProfile();
    EXPECT_EQ(other.Fields(), fields);
}

TEST_F(COrmalinEncoderTest, ResetDefaultsStoresTheResetValues)
{
    settings.ReadFromProfile();
    settings.ResetDefaults();
    EXPECT_EQ(settings.Fields(), kResetValues);
    EXPECT_EQ(Stored(profile, "PHASE SHIFT"), 0);
    EXPECT_EQ(Stored(profile, "LFE FILTER"), 0);
    EXPECT_EQ(Stored(profile, "3dB ATTENUATION"), 1);
    EXPECT_EQ(Stored(profile, "RF FILTER"), 0);
    EXPECT_EQ(Stored(profile, "DIALOG NORMALIZATION"), -27);
    EXPECT_EQ(Stored(profile, "SAMPLING RATE"), 0);
    EXPECT_EQ(Stored(profile, "AUDIO CODE MODE"), 7);
    EXPECT_EQ(profile.KeysOf(MemoryProfile::Call::SetInt), kWriteOrder);
}

TEST_F(COrmalinEncoderTest, StoringTakesTheProfileValuesNotTheStaleFields)
{
    settings.ReadFromProfile();
    // Changed behind the object's back, after its fields were filled.
    profile.SetInt(kOptionsSection, "SAMPLING RATE", 1);
    profile.SetInt(kOptionsSection, "SURROUND DOWNMIX", 1);

    Archive archive;
    settings.Serialize(archive);
    Fields expected = kReadDefaults;
    expected[20] = 1;
    expected[14] = 1;
    Archive in(archive.StoredBytes());
    // 23 integers of 4 bytes. The settings object writes no tag or version of its own.
    ASSERT_EQ(in.BytesLeft(), 92u);
    EXPECT_EQ(COrmalinEncoder::ReadFields(in), expected);
    // Storing also brings the object's own fields up to date with the profile.
    EXPECT_EQ(settings.Fields(), expected);
}

TEST_F(COrmalinEncoderTest, LoadingStoresTheFieldsInTheProfile)
{
    Archive out;
    for (int32_t i = 0; i < 23; ++i)
        out.WriteInt32(i == 20 ? 1 : 50 + i);
    Archive in(out.StoredBytes());
    settings.Serialize(in);
    EXPECT_EQ(settings.samplingRate, 1);
    // Index 22 gives 50 + 22 = 72. The object keeps this second copy as loaded although no key
    // stores it.
    EXPECT_EQ(settings.audioCodeModeCopy, 72);
    EXPECT_EQ(Stored(profile, "SAMPLING RATE"), 1);
    EXPECT_EQ(profile.KeysOf(MemoryProfile::Call::SetInt), kWriteOrder);
}

TEST_F(COrmalinEncoderTest, AShortArchiveChangesNothing)
{
    settings.ReadFromProfile();
    Archive out;
    // One integer too few, so it is the last read that throws. Fields assigned one by one while
    // reading would already have changed by then.
    for (int32_t i = 0; i < 22; ++i)
        out.WriteInt32(500 + i);
    Archive in(out.StoredBytes());
    EXPECT_THROW(settings.Serialize(in), ArchiveError);
    EXPECT_EQ(settings.Fields(), kReadDefaults);
    EXPECT_EQ(profile.Size(), 0u);
}

}  // namespace
