/*
 * Checks how a launch turns its command line into a loaded set of six wave files and stored
 * profile paths. The text after the program name is joined, tested for naming a Left Front file
 * and made absolute; the start then loads the file and its siblings. The launch tests fill a
 * pending profile first, call Start, and compare the form, the recorded boxes and the profile.
 * Tests that loop over launches call TearDown themselves between passes.
 */
#include "app/command_line.h"
#include "app/profile_keys.h"
#include "tests/ui/ui_fixture.h"

#include <filesystem>

TEST(CommandLineTest, TheArgumentPartIsTakenAndOnlyTheTestIsInLowerCase)
{
    EXPECT_EQ(CommandLineArgumentText({"/usr/bin/ormalin"}), "");
    EXPECT_EQ(CommandLineArgumentText({"/usr/bin/ormalin", "/mix/Film L.WAV"}), "/mix/Film L.WAV");
    // A shell splits an unquoted path at its space, so the arguments are joined with one space
    // again: "/mix/Film" and "L.wav" give "/mix/Film L.wav".
    EXPECT_EQ(CommandLineArgumentText({"ormalin", "/mix/Film", "L.wav"}), "/mix/Film L.wav");
    EXPECT_TRUE(NamesSurroundProject("/mix/Film L.WAV"));
    // The L needs no space before it.
    EXPECT_TRUE(NamesSurroundProject("/mix/FilmL.wav"));
    EXPECT_FALSE(NamesSurroundProject("/mix/Film L.aif"));
    EXPECT_FALSE(NamesSurroundProject(""));
}

// Seeds a profile with two loaded slots and checks after a launch that both survived, in the form
// and in the profile.
class SurroundProjectTest : public UiTest {
protected:
    // A previous run's sources, which a launch must not lose by mistake.
    void PreviousRun()
    {
        NewProfile();
        // MonoWav returns the path of the file it writes, which is what gets stored. Left Front
        // stays empty, so a test can tell a newly loaded file from an old one.
        WriteOption(*pendingProfile, Option::WaveFile[SlotRightFront], MonoWav("old R.wav"));
        WriteOption(*pendingProfile, Option::WaveFile[SlotLfe], MonoWav("old LFE.wav"));
    }

    void ExpectPreviousRunKept()
    {
        EXPECT_TRUE(form().m_pWave[SlotRightFront]->loaded);
        EXPECT_TRUE(form().m_pWave[SlotLfe]->loaded);
        EXPECT_EQ(ReadOption(profile(), Option::WaveFile[SlotRightFront]), dir.file("old R.wav"));
        EXPECT_EQ(ReadOption(profile(), Option::WaveFile[SlotLfe]), dir.file("old LFE.wav"));
        EXPECT_EQ(form().m_editNameRightFront->text(), "old R.wav");
    }
};

TEST_F(SurroundProjectTest, APlainLaunchOrAnotherFileClearsNothing)
{
    // No notes.txt is created, yet no box is expected: a name that fails the test is passed over
    // without a complaint.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"ormalin"}, std::vector<std::string>{"ormalin", dir.file("notes.txt")}}) {
        PreviousRun();
        Start(arguments);
        ExpectPreviousRunKept();
        EXPECT_TRUE(boxes.boxes.empty());
        TearDown();
    }
}

TEST_F(SurroundProjectTest, AMixedCaseSetLoadsOnACaseSensitiveFileSystem)
{
    const std::string folder = dir.file("Film Mix");
    std::filesystem::create_directory(folder);
    // In slot order, since the index below serves as the slot number; the fields array must keep
    // the same order.
    const char* kNames[] = {"Reel 1 L.WAV", "Reel 1 R.WAV", "Reel 1 Ls.WAV", "Reel 1 Rs.WAV", "Reel 1 C.WAV",
                            "Reel 1 LFE.WAV"};
    for (const char* name : kNames)
        WritePcmWav(folder + "/" + name, 48000, 16, 1, std::vector<int32_t>(4800, 500));
    // A lower-cased path names nothing here.
    ASSERT_FALSE(std::filesystem::exists(folder + "/reel 1 l.wav"));
    // Fills two slots that the set also has, so the set must replace the old R and LFE files.
    PreviousRun();
    Start({"ormalin", folder + "/Reel 1 L.WAV"});

    EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : boxes.boxes.front().text);
    const std::array<CEdit*, 6> fields = {form().m_editNameLeftFront, form().m_editNameRightFront,
                                          form().m_editNameLeftRear,  form().m_editNameRightRear,
                                          form().m_editNameCenter,    form().m_editNameSubBass};
    for (int slot = 0; slot < 6; ++slot) {
        EXPECT_TRUE(form().m_pWave[static_cast<size_t>(slot)]->loaded) << slot;
        EXPECT_EQ(fields[static_cast<size_t>(slot)]->text().toStdString(), kNames[slot]);
        EXPECT_EQ(ReadOption(profile(), Option::WaveFile[static_cast<size_t>(slot)]), folder + "/" + kNames[slot]);
    }
    // PreviousRun writes neither of these options.
    EXPECT_EQ(ReadOption(profile(), Option::LfeChannelOn), 1);
    EXPECT_EQ(ReadOption(profile(), Option::LfeFilter), 1);
}

TEST_F(SurroundProjectTest, AFileThatDoesNotLoadLosesNothing)
{
    // A missing Left Front file, and one whose siblings are missing.
    MonoWav("lonely L.wav");
    const struct {
        std::string argument;
        std::vector<std::string> boxes;
    } kCases[] = {
        {dir.file("gone L.wav"),
         {"Invalid Wave File " + dir.file("gone L.wav") + ".", "Unable to open surround project"}},
        {dir.file("lonely L.wav"), {"Unable to open surround project"}},
    };
    for (const auto& entry : kCases) {
        // Both passes record into the same list, and the texts are compared whole and in order.
        boxes.boxes.clear();
        PreviousRun();
        Start({"ormalin", entry.argument});
        EXPECT_EQ(BoxTexts(), entry.boxes) << entry.argument;
        ExpectPreviousRunKept();
        // This holds for "lonely L.wav" too, although that file exists: a set without its siblings
        // leaves nothing behind.
        EXPECT_FALSE(form().m_pWave[SlotLeftFront]->loaded);
        TearDown();
    }
}

// A path typed in a terminal is relative to the folder the program started
// in; stored as given, the next start from another folder would load other
// files, or none. It is stored in its plain form: through a folder that is
// later removed ("sub/../Mix") it would name nothing at the next start.
TEST_F(SurroundProjectTest, ARelativePathIsStoredAbsolute)
{
    namespace fs = std::filesystem;
    const std::string folder = dir.file("Mix");
    fs::create_directory(folder);
    for (const char* suffix : {" L", " R", " Ls", " Rs", " C", " LFE"})
        WritePcmWav(folder + "/Film" + suffix + ".wav", 48000, 16, 1, std::vector<int32_t>(4800, 500));
    // The temporary folder may itself be reached through a symbolic link, so the expected paths
    // are built from its resolved form.
    const std::string plain = fs::canonical(folder).string();
    const fs::path before = fs::current_path();
    // From "sub/deeper", "../.././Mix/../Mix/Film L.wav" climbs two folders to the temporary one,
    // enters Mix, leaves it and enters it again, which comes to "Mix/Film L.wav".
    const struct {
        std::string startedIn;  // under the temporary folder, made for the start and removed after it
        std::string argument;
    } kCases[] = {
        {"Mix", "Film L.wav"},
        {"Mix", "./Film L.wav"},
        {"sub", "../Mix/Film L.wav"},
        {"sub/deeper", "../.././Mix/../Mix/Film L.wav"},
        {"sub", dir.file("sub") + "/../Mix/./Film L.wav"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.argument);
        const std::string start = dir.file(c.startedIn);
        fs::create_directories(start);
        // The working folder belongs to the whole process and must be set before Start, which
        // resolves the argument against it.
        fs::current_path(start);
        NewProfile();
        Start({"ormalin", c.argument});
        // Restored before "sub" is removed, so that the process never sits in a deleted folder.
        fs::current_path(before);
        EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : boxes.boxes.front().text);
        EXPECT_EQ(ReadOption(profile(), Option::WaveFile[SlotLeftFront]), plain + "/Film L.wav");
        EXPECT_EQ(ReadOption(profile(), Option::WaveFile[SlotLfe]), plain + "/Film LFE.wav");
        TearDown();

        // The next start, from elsewhere and with the folder it started in
        // gone, finds the whole set.
        if (c.startedIn != "Mix")
            fs::remove_all(dir.file("sub"));
        // Reopens the same profile file instead of making a new one; with no argument given, the
        // stored paths are all this start has to find the six files.
        pendingProfile = CreateIniFileProfile(profilePath);
        Start();
        EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : boxes.boxes.front().text);
        for (int slot = 0; slot < 6; ++slot)
            EXPECT_TRUE(form().m_pWave[static_cast<size_t>(slot)]->loaded) << slot;
        TearDown();
    }
}

TEST(CommandLineTest, APathIsMadeAbsoluteAgainstTheStartUpFolder)
{
    EXPECT_EQ(AbsoluteAgainst("Film L.wav", "/home/me/mix"), "/home/me/mix/Film L.wav");
    // A trailing slash on the folder gives no double slash, and leading "./" parts drop out.
    EXPECT_EQ(AbsoluteAgainst("././Film L.wav", "/home/me/mix/"), "/home/me/mix/Film L.wav");
    // The root has no parent, so ".." stays at "/".
    EXPECT_EQ(AbsoluteAgainst("../Film L.wav", "/"), "/Film L.wav");
    EXPECT_EQ(AbsoluteAgainst("/mix/Film L.wav", "/home/me"), "/mix/Film L.wav");
    // With no folder to resolve against, the path comes back as given.
    EXPECT_EQ(AbsoluteAgainst("Film L.wav", ""), "Film L.wav");
    // Folders that do not exist are made plain by their spelling.
    EXPECT_EQ(AbsoluteAgainst("../set/./Film L.wav", "/home/me/mix/sub"), "/home/me/mix/set/Film L.wav");
    // An absolute path ignores the folder but is still made plain: "/mix/.." collapses to "/",
    // leaving "/set/Film L.wav".
    EXPECT_EQ(AbsoluteAgainst("/mix/../set/Film L.wav", "/home/me"), "/set/Film L.wav");
}
