/*
 * Exercises the stored profiles through the Profile interface and, where the file format matters,
 * through the text of the file itself. The fixture gives each test a fresh INI file in its own
 * temporary folder. Values are found by section and key, and the getters return the caller's
 * default when there is nothing usable, so the tests pass defaults that differ from the expected
 * value. The last test covers the application profile, whose location comes from QSettings and not
 * from a given path.
 */
#include "platform/profile.h"
#include "tests/test_support.h"

#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// The order of the members matters. Each initializer uses the one before it, and destruction runs
// in reverse, so the profile is gone before its folder is.
class IniProfileTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string iniPath = dir.file("profile.ini");
    std::unique_ptr<Profile> profile = CreateIniFileProfile(iniPath);
};

TEST_F(IniProfileTest, AbsentAndEmptyStringsStayDistinct)
{
    EXPECT_FALSE(profile->Contains("OPTIONS", "WAVEFILE3"));
    EXPECT_EQ(profile->GetString("OPTIONS", "WAVEFILE3", "absent"), "absent");

    // An empty string is a stored value: the default stands in only for a missing key, never for
    // empty text.
    profile->SetString("OPTIONS", "WAVEFILE3", "");
    EXPECT_TRUE(profile->Contains("OPTIONS", "WAVEFILE3"));
    EXPECT_EQ(profile->GetString("OPTIONS", "WAVEFILE3", "absent"), "");

    profile->Remove("OPTIONS", "WAVEFILE3");
    EXPECT_FALSE(profile->Contains("OPTIONS", "WAVEFILE3"));
    EXPECT_EQ(profile->GetString("OPTIONS", "WAVEFILE3", "absent"), "absent");
    profile->Remove("OPTIONS", "WAVEFILE3");  // removing an absent value is harmless
}

TEST_F(IniProfileTest, IntegersRoundTripAndNonIntegersReadAsTheDefault)
{
    for (int32_t value : {0, 1, -27, INT32_MAX, INT32_MIN}) {
        profile->SetInt("OPTIONS", "DIALOG NORMALIZATION", value);
        EXPECT_EQ(profile->GetInt("OPTIONS", "DIALOG NORMALIZATION", 99), value);
    }
    EXPECT_EQ(profile->GetInt("OPTIONS", "ABSENT", 16), 16);
    profile->SetString("OPTIONS", "DEVICE1", "None");
    EXPECT_EQ(profile->GetInt("OPTIONS", "DEVICE1", 5), 5);
    // The largest unsigned 32-bit value reads as the signed number with the same bits, -1. The
    // text "None" above is no integer at all and gives the default 5.
    profile->SetString("OPTIONS", "BITLENGTH", "4294967295");
    EXPECT_EQ(profile->GetInt("OPTIONS", "BITLENGTH", 16), -1);
}

TEST_F(IniProfileTest, StringsComeBackExactly)
{
    // Each text holds something an INI file could alter: a comma can split a value into a list, a
    // semicolon can start a comment, outer spaces can be trimmed, and a leading @ introduces
    // QSettings' own encoded types. Quotes, backslashes and the line break need escaping.
    const std::string texts[] = {
        "/home/u/My Music/take 1, final.wav",
        "c:\\output.ac3",
        "  leading and trailing  ",
        "a=b;c#d\"e'f",
        "@Variant(not one)",
        "M\xC3\xBCller \xE2\x99\xAA",
        "line\nbreak",
    };
    for (const std::string& text : texts) {
        profile->SetString("OPTIONS", "WAVEFILE1", text);
        EXPECT_EQ(profile->GetString("OPTIONS", "WAVEFILE1", ""), text);
    }
}

TEST_F(IniProfileTest, SectionsAreSeparate)
{
    profile->SetString("Recent File List", "File1", "/x/a.osf");
    profile->SetString("OPTIONS", "File1", "other");
    profile->Remove("OPTIONS", "File1");
    EXPECT_EQ(profile->GetString("Recent File List", "File1", ""), "/x/a.osf");
}

// Written through: each change is in the file when the call returns.
TEST_F(IniProfileTest, EveryChangeReachesTheFileAtOnce)
{
    profile->SetInt("OPTIONS", "SAMPLING RATE", 1);
    profile->SetString("OPTIONS", "WAVEFILE7", "/out/x.dts");
    // Read while the profile is still open, so a write delayed until its destruction would fail
    // here. The space in the key appears in the file as %20.
    std::string text = ReadFileText(iniPath);
    EXPECT_NE(text.find("[OPTIONS]"), std::string::npos) << text;
    EXPECT_NE(text.find("SAMPLING%20RATE=1"), std::string::npos) << text;
    EXPECT_NE(text.find("WAVEFILE7=/out/x.dts"), std::string::npos) << text;

    profile->Remove("OPTIONS", "WAVEFILE7");
    EXPECT_EQ(ReadFileText(iniPath).find("WAVEFILE7"), std::string::npos);
}

TEST_F(IniProfileTest, ValuesWrittenByAnotherProgramAreRead)
{
    // The old profile is closed before the file is written behind its back, and a new one then
    // loads the text. The unquoted comma in DEVICE1 is list syntax to QSettings, yet GetString
    // must return it as the single string "a,b".
    profile.reset();
    WriteFileText(iniPath,
                  "[OPTIONS]\nSAMPLING%20RATE=1\nWAVEFILELOCATION=/music/\nDEVICE1=a,b\n");
    profile = CreateIniFileProfile(iniPath);
    EXPECT_EQ(profile->GetInt("OPTIONS", "SAMPLING RATE", 0), 1);
    EXPECT_EQ(profile->GetString("OPTIONS", "WAVEFILELOCATION", ""), "/music/");
    EXPECT_EQ(profile->GetString("OPTIONS", "DEVICE1", ""), "a,b");
}

TEST_F(IniProfileTest, ConcurrentWritersLoseNothing)
{
    // The threads share one Profile but no keys. Thread 2 stores 2007 under K2_7, and as k stays
    // below 1000 no two keys have the same value, so a mixed-up entry is noticed as well as a lost
    // one.
    constexpr int kThreads = 4;
    constexpr int kKeys = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < kKeys; ++k) {
                std::string key = "K" + std::to_string(t) + "_" + std::to_string(k);
                profile->SetInt("OPTIONS", key, t * 1000 + k);
                // The result is ignored. The call only mixes reads in among the writes of the
                // other threads.
                profile->GetString("OPTIONS", key, "");
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(profile->GetInt("OPTIONS", "K" + std::to_string(t) + "_" + std::to_string(k), -1),
                      t * 1000 + k);
}

// The application's profile lives under the organisation and application
// names; the user scope is moved to a temporary folder first, so the user's
// own profile is never touched.
TEST(ApplicationProfileTest, UsesTheOrganisationAndApplicationNames)
{
    TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    // Must come before the profile is created, because setPath does not affect QSettings objects
    // that already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir.path()));
    {
        // The inner scope destroys the profile before the file is checked.
        std::unique_ptr<Profile> profile = CreateApplicationProfile();
        profile->SetInt("OPTIONS", "PAD ZEROS", 0);
    }
    std::string expected = dir.file("Quillbrook Audio Software/Ormalin DVD-DTS.conf");
    ASSERT_TRUE(std::filesystem::exists(expected));
    EXPECT_NE(ReadFileText(expected).find("PAD%20ZEROS=0"), std::string::npos);
}

}  // namespace
