/*
 * Compares the tables IntegerOptions and StringOptions with two hand-written maps, then sends each
 * option through a profile. The maps are the reference for both halves: the first test checks
 * names and defaults with no profile involved, the parameterized one reads, writes and looks up
 * each option on a MemoryProfile and on a profile from CreateIniFileProfile. A null default stands
 * for whatever DefaultFolder returns, so that function has a test of its own. An option added to
 * either table must be added to its map too, or the tests fail.
 */
#include "app/profile_keys.h"
#include "tests/fakes/memory_profile.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

// The key table as the settings documentation gives it; a null string default
// is the default folder.
const std::map<std::string, int32_t> kIntegerKeys = {
    {"SAMPLING RATE", 0},       {"AUDIO CODE MODE", 7},  {"DATA RATE", 15},
    {"BIT STREAM MODE", 0},     {"DIALOG NORMALIZATION", -27}, {"AUDIO PRODUCTION", 0},
    {"MIXING LEVEL", 25},       {"ROOM TYPE", 2},        {"COPYRIGHT", 1},
    {"ORIGINAL", 1},            {"DOLBY SURROUND MODE", 0}, {"CENTER DOWNMIX", 0},
    {"SURROUND DOWNMIX", 0},    {"DYNAMIC COMPRESS", 1}, {"PHASE SHIFT", 1},
    {"LFE FILTER", 1},          {"3dB ATTENUATION", 0},  {"BANDWIDTH FILTER", 1},
    {"DC FILTER", 1},           {"RF FILTER", 1},        {"LFE CHANNEL ON", 0},
    {"DEEMPHASIS", 0},          {"DTS BITRATE INDEX", 0}, {"PAD ZEROS", 1},
    {"LASTFILTERINDEX", 0},     {"BITLENGTH", 16},
};
// Empty and null are different defaults: WAVEFILE1 must read as "", WAVEFILELOCATION as the result
// of DefaultFolder().
const std::map<std::string, const char*> kStringKeys = {
    {"DEVICE1", "None"},  {"DEVICE2", "None"},  {"DEVICE3", "None"},  {"DEVICE4", "None"},
    {"WAVEFILE1", ""},    {"WAVEFILE2", ""},    {"WAVEFILE3", ""},    {"WAVEFILE4", ""},
    {"WAVEFILE5", ""},    {"WAVEFILE6", ""},    {"WAVEFILE7", ""},
    {"WAVEFILELOCATION", nullptr}, {"AC3FILELOCATION", nullptr},
    {"WEB SITE", "https://www.quillbrook-audio.example/ormalin/"},
};

TEST(ProfileKeysTest, TheTableHoldsEveryKeyWithItsTypeAndDefault)
{
    std::map<std::string, int32_t> integers;
    for (const IntegerOption& option : IntegerOptions)
        integers[option.name] = option.defaultValue;
    // Comparing whole maps catches a missing key, an extra key and a wrong default alike; the
    // order of the table does not matter.
    EXPECT_EQ(integers, kIntegerKeys);

    std::set<std::string> strings;
    for (const StringOption& option : StringOptions) {
        strings.insert(option.name);
        auto expected = kStringKeys.find(option.name);
        // Must be an ASSERT, since the next lines dereference the iterator.
        ASSERT_NE(expected, kStringKeys.end()) << option.name;
        if (expected->second)
            EXPECT_STREQ(option.defaultValue, expected->second) << option.name;
        else
            EXPECT_EQ(option.defaultValue, nullptr) << option.name;
    }
    // Each name was found in kStringKeys above, so equal sizes mean that none of its 14 keys is
    // absent from the table.
    EXPECT_EQ(strings.size(), kStringKeys.size());
}

TEST(ProfileKeysTest, DefaultFolderIsTheHomeFolderWithASeparator)
{
    std::string folder = DefaultFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
}

// Every key, on the in-memory profile and on the INI-backed one: absent it
// reads as its default; written it reads back; an empty string is a value.
class ProfileKeysRoundTripTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam())
            profile = CreateIniFileProfile(dir.file("profile.ini"));
        else
            profile = std::make_unique<MemoryProfile>();
    }
    // Declared before profile, so it is destroyed after it and the folder outlives the profile
    // that uses a file in it.
    TempDir dir;
    std::unique_ptr<Profile> profile;
};

TEST_P(ProfileKeysRoundTripTest, EveryKeyReadsItsDefaultThenWhatWasWritten)
{
    for (const IntegerOption& option : IntegerOptions) {
        EXPECT_EQ(ReadOption(*profile, option), kIntegerKeys.at(option.name)) << option.name;
        // Lies below every default, the lowest being -27, so a read that still gives the default
        // shows. "ORIGINAL" has 8 characters and gets -1008.
        int32_t value = -1000 - static_cast<int32_t>(std::string(option.name).size());
        WriteOption(*profile, option, value);
        EXPECT_EQ(ReadOption(*profile, option), value) << option.name;
        EXPECT_TRUE(profile->Contains(kOptionsSection, option.name));
    }
    for (const StringOption& option : StringOptions) {
        const char* expected = kStringKeys.at(option.name);
        EXPECT_EQ(ReadOption(*profile, option), expected ? expected : DefaultFolder()) << option.name;
        std::string value = std::string("/value of ") + option.name;
        WriteOption(*profile, option, value);
        EXPECT_EQ(ReadOption(*profile, option), value) << option.name;
        // For DEVICE1 a profile that took empty for absent would give "None" here.
        WriteOption(*profile, option, "");
        EXPECT_EQ(ReadOption(*profile, option), "") << option.name;
        RemoveOption(*profile, option);
        EXPECT_FALSE(profile->Contains(kOptionsSection, option.name)) << option.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, ProfileKeysRoundTripTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "IniFile" : "Memory";
                         });

}  // namespace
