// The main form's files: a channel at a time from its button, a whole
// surround set from its Left Front file, Clear, the destination picker, the
// sample rate and the warnings over the loaded files.
#include "app/channel_layout.h"
#include "app/profile_keys.h"
#include "app/surround_set.h"
#include "audio/wave_player.h"
#include "platform/paths.h"
#include "res/resource_ids.h"
#include "platform/message_box.h"
#include "tests/app/settings_file_image.h"
#include "tests/audio/wave_images.h"
#include "tests/ui/ui_fixture.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <filesystem>

namespace {

// Indexed by slot, in the same order as NameFields(), so one index gives a channel's suffix,
// field, wave and key.
const std::array<const char*, 6> kSuffixes = {" L", " R", " Ls", " Rs", " C", " LFE"};

// Adds to UiTest a way to queue picker answers and to look at the six channels by slot. The tests
// drive the form through its buttons or handlers, then compare message boxes, name fields, loaded
// flags and profile keys.
class ChannelFilesTest : public UiTest {
protected:
    // Only queues an answer, so it has to come before the call that opens the picker. A handler
    // that runs with nothing queued sees a cancel.
    void Pick(const std::string& path, int filter = 1) { dialogs.openAnswers.push_back(FileDialogResult{path, filter}); }

    // The order must follow kSuffixes: the tests index this array with the same slot numbers as
    // m_pWave and Option::WaveFile.
    std::array<CEdit*, 6> NameFields()
    {
        return {form().m_editNameLeftFront, form().m_editNameRightFront, form().m_editNameLeftRear,
                form().m_editNameRightRear, form().m_editNameCenter,     form().m_editNameSubBass};
    }

    std::vector<bool> Loaded()
    {
        std::vector<bool> loaded;
        for (int slot = 0; slot < 6; ++slot)
            loaded.push_back(form().m_pWave[static_cast<size_t>(slot)]->loaded != 0);
        return loaded;
    }

    // Asks whether the key is there at all and not what it holds, since a refused or cleared file
    // has to take its key with it.
    bool HasKey(const StringOption& option) { return profile().Contains(kOptionsSection, option.name); }
};

}  // namespace

// Each row makes a folder of files and a new profile, starts the form, picks the Left Front file
// and checks what came along. In the table, a missing sibling keeps the whole set out, while a
// sibling that is there but refused leaves out only itself and the result is still 1.
TEST_F(ChannelFilesTest, ALeftFrontFileBringsItsSurroundSet)
{
    struct Case {
        const char* what;
        const char* folder;
        const char* base;       // of the files made
        const char* extension;
        const char* picked;     // the Left Front name chosen
        int missingSlot;        // -1: none
        int stereoSlot;         // -1: none
        bool rightFrontInUse;   // another source is loaded already
        int32_t mode;
        int result;
        std::vector<bool> loaded;
        std::vector<std::string> boxes;
    };
    const std::vector<bool> all(6, true), leftOnly = {true, false, false, false, false, false};
    // Rows that should load the left file alone still have siblings on disk, so it is the rule
    // named in the row that stops them. "FilmL.wav", for example, lies beside "Film R.wav" and the
    // others, and only the blank before the L is lacking.
    const Case kCases[] = {
        {"a whole set", "Mix", "Film", ".wav", "Film L.wav", -1, -1, false, 7, 1, all, {}},
        {"a lower-case l", "Mix", "film", ".wav", "film l.wav", -1, -1, false, 7, 1, all, {}},
        {"no blank before L", "Mix", "Film", ".wav", "FilmL.wav", -1, -1, false, 7, 0, leftOnly, {}},
        {"a name that is only L", "Mix", "", ".wav", "L.wav", -1, -1, false, 7, 0, leftOnly, {}},
        {"a missing sibling", "Mix", "Film", ".wav", "Film L.wav", 4, -1, false, 7, 0, leftOnly, {}},
        {"a sibling that is not mono", "Mix", "Film", ".wav", "Film L.wav", -1, 3, false, 7, 1,
         {true, true, true, false, true, true}, {"Only mono input files may be specified."}},
        {"names without an extension", "Mix", "Film", "", "Film L", -1, -1, false, 7, 1, all, {}},
        {"dots in the folder and the base", "my.mix.v2", "Reel.1", ".wav", "Reel.1 L.wav", -1, -1, false, 7, 1, all, {}},
        {"another source in use", "Mix", "Film", ".wav", "Film L.wav", -1, -1, true, 7, 0,
         {true, true, false, false, false, false}, {}},
        {"a layout without all six", "Mix", "Film", ".wav", "Film L.wav", -1, -1, false, 6, 0, leftOnly, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir.file(c.folder);
        // Most rows share the folder "Mix". Without this, the "Film C.wav" of the first row would
        // still be there for the row that needs it missing.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::array<std::string, 6> paths;
        for (int slot = 0; slot < 6; ++slot) {
            // Slot 0 takes the picked name as it is, so a row can spell it differently from its
            // siblings. The others are put together: "Reel.1", " Ls" and ".wav" give "Reel.1
            // Ls.wav".
            paths[static_cast<size_t>(slot)] =
                folder + "/" + (slot == 0 ? std::string(c.picked) : c.base + std::string(kSuffixes[static_cast<size_t>(slot)]) + c.extension);
            if (slot == c.missingSlot)
                continue;
            // The mono files hold 9600 frames, as does other.wav below, so no warning about
            // different lengths gets into the expected boxes. The stereo sibling has 4800 frames
            // but is refused.
            WritePcmWav(paths[static_cast<size_t>(slot)], 48000, 16, slot == c.stereoSlot ? 2 : 1,
                        std::vector<int32_t>(9600, 100));
        }
        // The checks below look for absent keys as well as present ones, so keys left by the row
        // before would spoil them.
        std::filesystem::remove(dir.file("profile.ini"));
        NewProfile();
        WriteOption(*pendingProfile, Option::AudioCodeMode, c.mode);
        const std::string other = MonoWav("other.wav", 9600);
        if (c.rightFrontInUse)
            WriteOption(*pendingProfile, Option::WaveFile[SlotRightFront], other);
        Start();
        // From here on BoxTexts() holds only what the pick itself brings up, not messages from the
        // start.
        boxes.boxes.clear();
        // Kept for comparison after the load, which must leave the process's current directory as
        // it was.
        const std::string directory = CurrentDirectory();

        Pick(paths[0]);
        // 1 means that the siblings were taken on, 0 that the left file was loaded alone; the left
        // file itself loads in every row.
        EXPECT_EQ(form().LoadLeftFront(""), c.result);
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_EQ(Loaded(), c.loaded);
        EXPECT_EQ(CurrentDirectory(), directory);
        for (int slot = 0; slot < 6; ++slot) {
            const auto s = static_cast<size_t>(slot);
            // In that row the slot belongs to other.wav, loaded from the profile at the start, so
            // paths[1] says nothing about its field or key.
            if (c.rightFrontInUse && slot == SlotRightFront)
                continue;
            const bool loaded = c.loaded[s];
            EXPECT_EQ(NameFields()[s]->text().toStdString(), loaded ? FileNameOf(paths[s]) : "") << slot;
            EXPECT_EQ(HasKey(Option::WaveFile[s]), loaded) << slot;
            if (loaded) {
                EXPECT_EQ(ReadOption(profile(), Option::WaveFile[s]), paths[s]) << slot;
            }
        }
        // Both LFE keys follow the LFE slot. The default of 0 makes an absent key count as off,
        // which is right for the rows that load no LFE file.
        const int32_t lfeKeys = c.loaded[SlotLfe] ? 1 : 0;
        EXPECT_EQ(profile().GetInt(kOptionsSection, Option::LfeChannelOn.name, 0), lfeKeys);
        EXPECT_EQ(profile().GetInt(kOptionsSection, Option::LfeFilter.name, 0), lfeKeys);
        // Called by hand so that the next row can start a new form. The test framework calls it
        // once more after the last row, so it has to bear a second call.
        TearDown();
    }
}

// Follows one channel through a good pick, a refused one and a cancelled one. The requests
// recorded by the scripted dialogs show what each picker was opened with.
TEST_F(ChannelFilesTest, TheSourcePickerAndAFailedOrCancelledLoad)
{
    const std::string good = MonoWav("mix C.wav");
    const std::string stereo = dir.file("stereo.wav");
    WritePcmWav(stereo, 48000, 16, 2, std::vector<int32_t>(200, 0));
    Start();

    // Filter 2 differs from Pick's default of 1, so finding it in the profile and in the next
    // request shows that the choice was carried over.
    Pick(good, 2);
    // The click goes through the button's own connection; the later steps call the handlers
    // directly.
    QTest::mouseClick(form().m_btnCenter, Qt::LeftButton);
    ASSERT_EQ(dialogs.openRequests.size(), 1u);
    EXPECT_EQ(dialogs.openRequests[0].title, "Select a File");
    EXPECT_EQ(dialogs.openRequests[0].initialFolder, DefaultFolder());
    EXPECT_TRUE(form().m_pWave[SlotCenter]->loaded);
    EXPECT_EQ(form().m_editNameCenter->text(), "mix C.wav");
    EXPECT_EQ(ReadOption(profile(), Option::WaveFile[SlotCenter]), good);
    // The folder is stored with its closing slash.
    EXPECT_EQ(ReadOption(profile(), Option::WaveFileLocation), dir.path() + "/");
    EXPECT_EQ(ReadOption(profile(), Option::LastFilterIndex), 2);

    // A stereo file: refused, the key goes, the field empties.
    Pick(stereo);
    form().OnCenter();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Only mono input files may be specified."});
    EXPECT_FALSE(form().m_pWave[SlotCenter]->loaded);
    EXPECT_FALSE(HasKey(Option::WaveFile[SlotCenter]));
    EXPECT_EQ(form().m_editNameCenter->text(), "");
    EXPECT_EQ(dialogs.openRequests[1].filterIndex, 2) << "the filter chosen last";

    // A cancelled picker changes nothing, the profile included.
    Pick(good);
    form().OnCenter();
    // Comparing the whole text of the profile file shows a change to any key, not just to the ones
    // of the two cancelled channels.
    const auto keys = ReadFileText(profilePath);
    form().OnRightFront();  // the script is empty: a cancel
    form().OnLeftFront();
    EXPECT_EQ(ReadFileText(profilePath), keys);
    EXPECT_FALSE(form().m_pWave[SlotRightFront]->loaded);
    EXPECT_FALSE(form().m_pWave[SlotLeftFront]->loaded);
}

// A failed pick over a loaded channel closes the channel's file: its field
// must not go on naming it, or the next encode writes that channel as
// silence while the form shows a source.
TEST_F(ChannelFilesTest, AFailedPickOverALoadedChannelEmptiesItsField)
{
    const std::string stereo = dir.file("stereo.wav");
    WritePcmWav(stereo, 48000, 16, 2, std::vector<int32_t>(200, 0));
    const std::string eightBit = dir.file("eight.wav");
    WritePcmWav(eightBit, 48000, 8, 1, std::vector<int32_t>(200, 10));
    const std::string unreadable = dir.file("notes.wav");
    WriteFileText(unreadable, "not a wave file");
    // 24-bit samples in 4-byte blocks, which format 1 cannot place.
    const std::string wideBlocks = dir.file("wide.wav");
    {
        using namespace wave_images;
        // 800 bytes make 200 whole blocks of 4, so the refusal comes from the format and not from
        // data cut short.
        WriteFileBytes(wideBlocks, Riff({Chunk("fmt ", FmtBody(1, 1, 48000, 24, 4)), Chunk("data", Bytes(800, 0x40))}));
    }
    struct Case {
        const char* what;
        std::string path;
        std::string box;
    };
    const Case kCases[] = {
        {"a stereo file", stereo, "Only mono input files may be specified."},
        {"a file that is no wave file", unreadable, "Invalid Wave File " + unreadable + "."},
        {"an 8-bit file", eightBit, "Invalid Wave File " + eightBit + "."},
        {"samples in wider blocks", wideBlocks, "Invalid Wave File " + wideBlocks + "."},
    };
    Start();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The two slots take different ways: OnLeftFront also deals with surround sets, OnCenter
        // loads a single file. Both have to clean up after a failure.
        for (const ChannelSlot slot : {SlotCenter, SlotLeftFront}) {
            SCOPED_TRACE(slot);
            Pick(MonoWav("loaded.wav"));
            slot == SlotCenter ? form().OnCenter() : form().OnLeftFront();
            // Stops here if the good file did not load, since the checks after the failed pick
            // would pass on a slot that was empty all along.
            ASSERT_TRUE(form().m_pWave[slot]->loaded);
            ASSERT_EQ(NameFields()[slot]->text(), "loaded.wav");
            boxes.boxes.clear();

            Pick(c.path);
            slot == SlotCenter ? form().OnCenter() : form().OnLeftFront();
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box});
            EXPECT_FALSE(form().m_pWave[slot]->loaded);
            EXPECT_EQ(NameFields()[slot]->text(), "");
            EXPECT_FALSE(HasKey(Option::WaveFile[slot]));
        }
    }
}

// The two LFE keys must agree with the slot: a load sets both to 1, and a failed load or Clear
// puts both back to 0.
TEST_F(ChannelFilesTest, SubBassSetsAndClearResetsTheLfeKeys)
{
    const std::string lfe = MonoWav("mix LFE.wav");
    // Never created, so that opening it fails.
    const std::string missing = dir.file("gone LFE.wav");
    Start();
    Pick(lfe);
    form().OnSubBass();
    EXPECT_EQ(ReadOption(profile(), Option::LfeChannelOn), 1);
    EXPECT_EQ(ReadOption(profile(), Option::LfeFilter), 1);
    Pick(missing);
    form().OnSubBass();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Invalid Wave File " + missing + "."});
    EXPECT_EQ(ReadOption(profile(), Option::LfeChannelOn), 0);
    EXPECT_EQ(ReadOption(profile(), Option::LfeFilter), 0);

    // Loads the file again, as the failed pick emptied the slot and set the keys to 0; Clear would
    // otherwise have nothing to undo.
    Pick(lfe);
    form().OnSubBass();
    QTest::mouseClick(form().m_btnClearSubBass, Qt::LeftButton);
    EXPECT_FALSE(form().m_pWave[SlotLfe]->loaded);
    EXPECT_EQ(form().m_editNameSubBass->text(), "");
    EXPECT_FALSE(HasKey(Option::WaveFile[SlotLfe]));
    EXPECT_EQ(ReadOption(profile(), Option::LfeChannelOn), 0);
    EXPECT_EQ(ReadOption(profile(), Option::LfeFilter), 0);

    // Clear on a slot without a file only empties its field.
    WriteOption(profile(), Option::WaveFile[SlotLeftSurround], "/kept/by/the/profile.wav");
    // The key was written after the start, so the profile names a file that the slot has not
    // loaded. Clear must empty the stale text and leave that key alone.
    form().m_editNameLeftRear->SetWindowText("stale");
    form().OnClear(SlotLeftSurround);
    EXPECT_EQ(form().m_editNameLeftRear->text(), "");
    EXPECT_EQ(ReadOption(profile(), Option::WaveFile[SlotLeftSurround]), "/kept/by/the/profile.wav");
}

// The wave files stay on disk, so a key that outlived ClearAllChannels would load its file at the
// second start and show up in Loaded().
TEST_F(ChannelFilesTest, AClearedSetIsNotReloadedAtTheNextStart)
{
    Start();
    Pick(MonoWav("a R.wav"));
    form().OnRightFront();
    Pick(MonoWav("a C.wav"));
    form().OnCenter();
    form().ClearAllChannels();
    EXPECT_EQ(Loaded(), std::vector<bool>(6, false));
    TearDown();

    // Opens the profile of the first run again, so the second start reads what the first one left
    // behind.
    pendingProfile = CreateIniFileProfile(profilePath);
    Start();
    EXPECT_EQ(Loaded(), std::vector<bool>(6, false));
    EXPECT_TRUE(boxes.boxes.empty());
}

// The three files differ in rate or length: 44100 frames at 44.1 kHz, then 2 seconds and a tenth
// of a second at 48 kHz. Warnings do not refuse a file; the channel stays loaded.
TEST_F(ChannelFilesTest, WarningsForTheRateAndTheLengthThenTheEndTimeIsReset)
{
    const std::string cd = MonoWav("cd C.wav", 44100, 44100);
    const std::string longer = MonoWav("long L.wav", 96000);
    const std::string shorter = MonoWav("short R.wav", 4800);
    Start();

    Pick(cd);
    form().OnCenter();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Warning: Sample rate of wave file " + cd +
                                                   " is 44100 and does not match chosen sample rate of 48000"});
    EXPECT_TRUE(form().m_pWave[SlotCenter]->loaded);
    // The end time is reckoned at the chosen rate. At the file's own rate the same frames would
    // last exactly one second.
    EXPECT_EQ(form().m_editEndTime->text(), "00:00:00.92") << "44100 frames at 48 kHz: 919 ms, up to the next hundredth";

    boxes.boxes.clear();
    // Takes the 44.1 kHz file out first, so that the length warning that follows comes from the
    // other two files alone.
    form().OnClear(SlotCenter);
    Pick(longer);
    form().OnLeftFront();
    Pick(shorter);
    form().OnRightFront();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Warning: Wave files have different data lengths"});
    // The longest source sets the end time: 96000 frames at 48000 a second are 2 seconds, and the
    // shorter file loaded later does not lower it.
    EXPECT_EQ(form().m_editEndTime->text(), "00:00:02.00");

    // A longer source loaded after a shorter one gives no warning.
    boxes.boxes.clear();
    // Leaves the short file in Right Front as the only source, so the long one now comes second.
    form().OnClear(SlotLeftFront);
    Pick(longer);
    form().OnCenter();
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ChannelFilesTest, TheDestinationPickerStoresPathFolderAndPadding)
{
    NewProfile();
    WriteOption(*pendingProfile, Option::WaveFile[kDestinationSlot], "/out/Film.CPT");
    Start();
    form().m_editPlayTime->SetWindowText("00:01:07");

    dialogs.saveAnswers.push_back(FileDialogResult{"/out/New.dts", 2});
    QTest::mouseClick(static_cast<QPushButton*>(form().GetDlgItem(Res::IDC_DESTINATION_BROWSE)), Qt::LeftButton);
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    // The stored name ends in .CPT, in capitals, and is expected to choose filter 2. The picker
    // then gets the path without its extension, "/out/Film".
    EXPECT_EQ(dialogs.saveRequests[0].filterIndex, 2);
    EXPECT_EQ(dialogs.saveRequests[0].initialPath, "/out/Film");
    EXPECT_EQ(form().m_editDestination->text(), "/out/New.dts");
    EXPECT_EQ(ReadOption(profile(), Option::WaveFile[kDestinationSlot]), "/out/New.dts");
    EXPECT_EQ(ReadOption(profile(), Option::Ac3FileLocation), "/out/");
    EXPECT_EQ(ReadOption(profile(), Option::PadZeros), 1);

    // Cancel changes nothing; an empty field opens on the WAV filter.
    form().m_editDestination->SetWindowText("");
    // No answer is queued, so this is a cancel. The field stays empty while the profile keeps the
    // path of the last accepted pick.
    form().OnDestination();
    EXPECT_EQ(dialogs.saveRequests[1].filterIndex, 3);
    EXPECT_EQ(dialogs.saveRequests[1].initialPath, "");
    EXPECT_EQ(form().m_editDestination->text(), "");
    EXPECT_EQ(ReadOption(profile(), Option::WaveFile[kDestinationSlot]), "/out/New.dts");
}

// One change of rate has to reach the form, the profile, the list and the wave player. The profile
// holds the list index, 0 for 48000 and 1 for 44100, not the rate in hertz.
TEST_F(ChannelFilesTest, TheSampleRateGoesToTheProfileThePlayerAndTheWarning)
{
    Start();
    Pick(MonoWav("mix LFE.wav"));
    form().OnSubBass();
    ASSERT_TRUE(boxes.boxes.empty());

    form().m_comboSampleRate->setCurrentIndex(1);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
    // sends it itself.
    emit form().m_comboSampleRate->activated(1);
    EXPECT_EQ(form().m_rateHz, 44100);
    EXPECT_EQ(ReadOption(profile(), Option::SamplingRate), 1);
    ASSERT_NE(theWavePlayer, nullptr);
    EXPECT_EQ(theWavePlayer->sampleRate, 44100u);
    // Changing the rate gives one general message for the loaded files; the message that names a
    // file and its rate belongs to loading.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Warning: Sample rate of wave file(s) does not match chosen sample rate"});

    // From the options dialog: the list follows, no warning when asked for none.
    boxes.boxes.clear();
    form().SetSampleRate(0, true, false);
    EXPECT_EQ(form().m_comboSampleRate->currentIndex(), 0);
    EXPECT_EQ(form().m_rateHz, 48000);
    EXPECT_EQ(theWavePlayer->sampleRate, 48000u);
    EXPECT_TRUE(boxes.boxes.empty());
}

// Sources of 4800 and 9600 frames stand against a destination of 1200, so each expected number
// tells which file was measured.
TEST_F(ChannelFilesTest, TheLongestFileIsTheDestinationWhenThePlayerPlaysIt)
{
    Start();
    EXPECT_EQ(form().LongestSourceFrames(true), 0u);
    EXPECT_EQ(form().LongestSourceFrames(false), 0u);
    Pick(MonoWav("a C.wav", 4800));
    form().OnCenter();
    Pick(MonoWav("a R.wav", 9600));
    form().OnRightFront();
    const std::string destination = dir.file("out.wav");
    // The samples are interleaved, so 2 * 1200 values in two channels are 1200 frames, the unit
    // that LongestSourceFrames counts in.
    WritePcmWav(destination, 48000, 16, 2, std::vector<int32_t>(2 * 1200, 0));
    ASSERT_EQ(form().m_pWave[SlotDestination]->Open(destination, true, true), WaveOpenResult::Opened);

    EXPECT_EQ(form().LongestSourceFrames(false), 9600u);
    theWavePlayer->SetPreview(1);
    EXPECT_EQ(form().LongestSourceFrames(false), 1200u);
    // With true the sources are measured even during the preview; with false the destination takes
    // their place, although it is shorter.
    EXPECT_EQ(form().LongestSourceFrames(true), 9600u);
    theWavePlayer->SetPreview(0);
}

// A name that no file can have, longer than the system's path limit (a
// damaged or hostile profile or settings file, a command line, a name typed
// into a picker), is refused at once with the message of a file that does
// not open, which shows only a readable part of it; the name leaves the
// profile, and a refused pick changes nothing.
TEST_F(ChannelFilesTest, ANameNoFileCanHaveIsRefusedAtOnce)
{
    // Two million characters are far beyond any path the system accepts. The ending " L.wav" also
    // gives it the form of a Left Front name.
    const std::string huge = dir.file(std::string(2 * 1024 * 1024, 'n') + " L.wav");
    const std::string refusal = "Invalid Wave File " + ReadableName(huge) + ".";
    // Shows that ReadableName shortens the name; the full one would put megabytes into a message
    // box.
    ASSERT_LT(refusal.size(), 300u);
    const std::string kept = MonoWav("kept R.wav");
    // Sets up a profile with a good Right Front file and a destination, as an earlier run would
    // leave it. It has to run before Start, which loads from it.
    auto previousRun = [&] {
        std::filesystem::remove(dir.file("profile.ini"));
        NewProfile();
        WriteOption(*pendingProfile, Option::WaveFile[SlotRightFront], kept);
        WriteOption(*pendingProfile, Option::WaveFile[kDestinationSlot], dir.file("out.dts"));
    };
    // Checks the source and the destination in the form as well as in the profile, for the two
    // cases where a refused name must leave both as they were.
    auto expectKept = [&] {
        EXPECT_TRUE(form().m_pWave[SlotRightFront]->loaded);
        EXPECT_EQ(ReadOption(profile(), Option::WaveFile[SlotRightFront]), kept);
        EXPECT_EQ(form().m_editDestination->text().toStdString(), dir.file("out.dts"));
        EXPECT_EQ(ReadOption(profile(), Option::WaveFile[kDestinationSlot]), dir.file("out.dts"));
    };
    {
        SCOPED_TRACE("a source and the destination in the profile");
        NewProfile();
        WriteOption(*pendingProfile, Option::WaveFile[SlotCenter], huge);
        WriteOption(*pendingProfile, Option::WaveFile[kDestinationSlot], huge);
        Start();
        // One message for the source and one for the destination.
        EXPECT_EQ(BoxTexts(), (std::vector<std::string>{refusal, refusal}));
        EXPECT_FALSE(form().m_pWave[SlotCenter]->loaded);
        EXPECT_FALSE(HasKey(Option::WaveFile[SlotCenter]));
        EXPECT_FALSE(HasKey(Option::WaveFile[kDestinationSlot]));
        EXPECT_EQ(form().m_editNameCenter->text(), "");
        EXPECT_EQ(form().m_editDestination->text(), "");
        TearDown();
    }
    {
        SCOPED_TRACE("a settings file");
        SettingsFileImage image = DistinctSettingsFile();
        image.fields[20] = 0;
        // Index 1 is the Right Front slot. Four entries are too long but two messages are
        // expected, one for the source and one for the destination; the stored folders are covered
        // by the picker checks below.
        image.paths = {"", huge, "", "", "", "", huge, huge, huge};
        const std::string settingsFile = dir.file("damaged.osf");
        WriteFileBytes(settingsFile, image.Bytes());
        previousRun();
        Start();
        boxes.boxes.clear();
        // The document counts as opened although two of its names are refused. Its settings
        // replace the earlier ones, so the good file and destination of previousRun are gone as
        // well.
        ASSERT_TRUE(app->Documents().OpenDocumentFile(settingsFile));
        EXPECT_EQ(BoxTexts(), (std::vector<std::string>{refusal, refusal}));
        EXPECT_FALSE(HasKey(Option::WaveFile[SlotRightFront]));
        EXPECT_FALSE(HasKey(Option::WaveFile[kDestinationSlot]));
        EXPECT_EQ(form().m_editDestination->text(), "");
        // The pickers start in the default folder instead of the stored ones.
        boxes.boxes.clear();
        // Both pickers end in a cancel, as nothing is queued; only the folders they were opened
        // with matter here.
        form().OnCenter();
        form().OnDestination();
        ASSERT_EQ(dialogs.openRequests.size(), 1u);
        ASSERT_EQ(dialogs.saveRequests.size(), 1u);
        EXPECT_EQ(dialogs.openRequests[0].initialFolder, DefaultFolder());
        EXPECT_EQ(dialogs.saveRequests[0].initialFolder, DefaultFolder());
        TearDown();
    }
    {
        SCOPED_TRACE("the command line");
        previousRun();
        Start({"ormalin", huge});
        // The name is first refused as a file, then the project is reported as not opened. The
        // sources of the profile are loaded all the same.
        EXPECT_EQ(BoxTexts(), (std::vector<std::string>{refusal, "Unable to open surround project"}));
        expectKept();
        TearDown();
    }
    {
        SCOPED_TRACE("names typed into the pickers");
        previousRun();
        Start();
        boxes.boxes.clear();
        // Right Front already holds a good file. A stereo or damaged file would empty the slot,
        // but this name must be turned down before the loaded file is touched.
        Pick(huge);
        form().OnRightFront();
        dialogs.saveAnswers.push_back(FileDialogResult{huge, 1});
        form().OnDestination();
        EXPECT_EQ(BoxTexts(), (std::vector<std::string>{refusal, refusal}));
        expectKept();
        // An accepted pick stores the folder of its file; after these refusals both folders must
        // still be the default one.
        EXPECT_EQ(ReadOption(profile(), Option::WaveFileLocation), DefaultFolder());
        EXPECT_EQ(ReadOption(profile(), Option::Ac3FileLocation), DefaultFolder());
        TearDown();
    }
}
