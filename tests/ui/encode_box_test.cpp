// The main form's Encode box: the checks before an encode, the controls an
// encode locks until its worker has ended, the progress tick, the time
// buttons and the masked time fields, and whole encodes from the form that
// an independent decoder (ffmpeg) plays back.
#include "app/channel_layout.h"
#include "app/profile_keys.h"
#include "app/surround_set.h"
#include "app/time_text.h"
#include "platform/message_box.h"
#include "app/ui/dialog_builder.h"
#include "res/resource_ids.h"
#include "tests/e2e/decoder_peer.h"
#include "tests/fakes/ordinary_user_file_access.h"
#include "tests/ui/ui_fixture.h"

#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>

using namespace Res;

namespace {

// Boxes of the encode worker as the application shows them: a box asked for
// on another thread is shown by the user-interface thread while the worker
// waits, or, held, keeps the worker waiting until the test releases it.
// Boxes of the user-interface thread are recorded and answered at once.
class WorkerBoxes : public QObject, public MessageBoxService {
public:
    explicit WorkerBoxes(MessageBoxService* previous, bool hold) : previous_(previous), hold_(hold)
    {
        SetMessageBoxService(this);
    }
    ~WorkerBoxes() override
    {
        Release();
        SetMessageBoxService(previous_);
    }

    MessageAnswer Show(const std::string& text, const std::string&, MessageButtons buttons, MessageIcon) override
    {
        if (QThread::currentThread() == thread()) {
            Record(text);
            return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
        }
        if (!hold_) {
            MessageAnswer answer = MessageAnswer::Ok;
            QMetaObject::invokeMethod(
                this, [&] { answer = Show(text, "", buttons, MessageIcon::None); }, Qt::BlockingQueuedConnection);
            return answer;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        texts_.push_back(text);
        released_.wait(lock, [this] { return !hold_; });
        return MessageAnswer::Ok;
    }

    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = false;
        released_.notify_all();
    }

    std::vector<std::string> Texts()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }

private:
    void Record(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.push_back(text);
    }

    MessageBoxService* previous_;
    bool hold_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::vector<std::string> texts_;
};

const std::array<const char*, 6> kSuffixes = {" L", " R", " Ls", " Rs", " C", " LFE"};
// Two tones per source; the LFE gets low tones.
const double kTones[6][2] = {{440.0, 1250.0}, {554.0, 2100.0}, {659.0, 3300.0},
                             {784.0, 4700.0}, {330.0, 880.0},  {45.0, 70.0}};
// Decoded channel order of ffmpeg's 5.1(side) layout, by slot.
const std::array<int, 6> kDecodedSlot = {SlotLeftFront, SlotRightFront, SlotCenter,
                                         SlotLfe,       SlotLeftSurround, SlotRightSurround};
constexpr double kFullBandFloorDb = 60.0;  // DVD 1536 kbit/s
constexpr double kLfeFloorDb = 12.0;

class EncodeBoxTest : public UiTest {
protected:
    static bool HaveFfmpeg() { return ProgramOnPath("ffmpeg") && ProgramOnPath("ffprobe"); }

    // A 5.1 surround set of two-tone mono 16-bit sources in a folder of its
    // own; returns the Left Front path. The sources are kept for comparing.
    std::string MakeSurroundSet(uint32_t frames)
    {
        const std::string folder = dir.file("set");
        std::filesystem::create_directories(folder);
        const double pi = std::acos(-1.0);
        for (size_t slot = 0; slot < 6; ++slot) {
            std::vector<int32_t> ints(frames);
            sources[slot].resize(frames);
            for (size_t i = 0; i < frames; ++i) {
                const double t = static_cast<double>(i) / 48000.0;
                const double v =
                    0.25 * std::sin(2 * pi * kTones[slot][0] * t) + 0.15 * std::sin(2 * pi * kTones[slot][1] * t);
                ints[i] = static_cast<int32_t>(std::lround(v * 32767.0));
                sources[slot][i] = ints[i] / 32768.0;
            }
            WritePcmWav(folder + "/Film" + kSuffixes[slot] + ".wav", 48000, 16, 1, ints);
        }
        return folder + "/Film L.wav";
    }

    void SetDestination(const std::string& path)
    {
        WriteOption(profile(), Option::WaveFile[kDestinationSlot], path);
        form().m_editDestination->SetWindowText(QString::fromStdString(path));
    }

    // Dispatches the user-interface thread's messages until done() holds;
    // false after the timeout.
    static bool DispatchUntil(const std::function<bool()>& done, int timeoutMs = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        return true;
    }

    // The run has ended in the form: worker gone, tick off, Encode back.
    bool RunEnded() { return !form().EncodeRunning() && !form().TimerActive(TIMER_ENCODE) && form().m_btnEncode->isEnabled(); }

    // The controls that a run locks, and those it leaves to the user.
    std::vector<QWidget*> LockedControls()
    {
        std::vector<QWidget*> controls = {form().m_btnPlay, form().m_btnRewind, form().m_btnFastForward,
                                          form().m_btnHome, form().m_btnStop,   form().m_btnEncode};
        for (const ChannelRow& row : kChannelRows)
            for (int id : {row.channelButton, row.clearButton, row.muteButton, row.soloButton})
                controls.push_back(form().GetDlgItem(id));
        return controls;
    }
    std::vector<QWidget*> FreeControls()
    {
        std::vector<QWidget*> controls;
        for (int id : {IDC_STOP_ENCODE, IDC_DESTINATION_BROWSE, IDC_SAMPLE_RATE, IDC_SOURCE_MODE, IDC_DESTINATION_MODE,
                       IDC_START_TIME, IDC_END_TIME, IDC_SET_START_FROM_PLAY, IDC_SET_END_FROM_PLAY, IDC_RESET_START,
                       IDC_RESET_END})
            controls.push_back(form().GetDlgItem(id));
        return controls;
    }
    void ExpectLocked(bool locked, const std::string& when)
    {
        for (QWidget* control : LockedControls())
            EXPECT_EQ(control->isEnabled(), !locked) << when << ": " << ControlId(control);
        for (QWidget* control : FreeControls())
            EXPECT_TRUE(control->isEnabled()) << when << ": " << ControlId(control);
        for (int menu = 0; menu < 3; ++menu)
            EXPECT_EQ(frame().MenuEnabled(menu), !locked) << when << ": menu " << menu;
    }

    // Whether each control a run locks or leaves free, and each menu, is
    // enabled.
    std::vector<bool> EnabledStates()
    {
        std::vector<bool> states;
        for (const auto& controls : {LockedControls(), FreeControls()})
            for (QWidget* control : controls)
                states.push_back(control->isEnabled());
        for (int menu = 0; menu < 3; ++menu)
            states.push_back(frame().MenuEnabled(menu));
        return states;
    }

    // Decodes the stream (a raw one, or the payload of a WAV destination)
    // and checks six channels of the given length, each source on its own
    // channel above the floors.
    void ExpectDecodes(const std::string& destination, size_t samples)
    {
        const DecodedStream decoded = DecodeEncoderOutput(destination);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.layout, "5.1(side)");
        EXPECT_EQ(decoded.sampleRate, 48000);
        ASSERT_EQ(decoded.channels, 6);
        EXPECT_EQ(decoded.samples[0].size(), samples) << "decoded length";
        std::printf("[ SNR      ] %-28s", FileNameOf(destination).c_str());
        for (size_t k = 0; k < 6; ++k) {
            const auto slot = static_cast<size_t>(kDecodedSlot[k]);
            std::vector<double> fed(samples, 0.0);
            std::copy_n(sources[slot].begin(), std::min(samples, sources[slot].size()), fed.begin());
            const Alignment a = BestAlignment(fed, decoded.samples[k], -200, 2000, 4800);
            std::printf(" %s %.1f dB", kSuffixes[slot] + 1, a.snrDb);
            EXPECT_GT(a.snrDb, slot == SlotLfe ? kLfeFloorDb : kFullBandFloorDb) << kSuffixes[slot];
        }
        std::printf("\n");
    }

    std::array<std::vector<double>, 6> sources;
};

}  // namespace

// Each case trips its own check and every later one it can: only the
// earliest check speaks, so the checks run in their order.
TEST_F(EncodeBoxTest, TheChecksBeforeAnEncodeInTheirOrder)
{
    struct Case {
        const char* what;
        bool source;  // a 48 kHz source in an enabled row
        std::function<void()> setUp;
        std::vector<MessageAnswer> answers;
        std::vector<std::string> boxes;  // "DEST" stands for the destination's path
        bool prepared;                   // the destination is prepared when it ends
    };
    // The later checks a case also trips.
    auto badEnd = [this] {
        form().m_editStartTime->SetWindowText("00:00:00.10");
        form().m_editEndTime->SetWindowText("00:00:00.10");
    };
    auto destinationIsASource = [this, badEnd] {
        SetDestination(dir.file("mix R.wav"));
        badEnd();
    };
    auto otherRate = [this, destinationIsASource] {
        dialogs.openAnswers.push_back(FileDialogResult{MonoWav("cd C.wav", 4800, 44100), 1});
        form().OnCenter();
        destinationIsASource();
    };
    const Case kCases[] = {
        {"no source, with a source at another rate in a row the layout leaves out", false,
         [this, otherRate] {
             form().m_pWave[SlotCenter]->enabled = 0;
             otherRate();
             form().m_pWave[SlotCenter]->enabled = 0;
         },
         {},
         {"At least one valid source file must be specified to encode."},
         false},
        {"a source at another rate", true, otherRate, {},
         {"Source file sample rates differ from encoding sample rate.  Cannot encode."}, false},
        {"a destination that is a source", true, destinationIsASource, {},
         {"Destination file DEST is one of the source files.  Cannot encode."}, false},
        {"an existing destination, not to be replaced", true,
         [this, badEnd] {
             MonoWav("DEST.dts");
             badEnd();
         },
         {MessageAnswer::No},
         {"Destination file DEST exists. Overwrite?"},
         false},
        {"a folder that does not exist, not to be made", true,
         [this, badEnd] {
             SetDestination(dir.file("new folder/out.dts"));
             badEnd();
         },
         {MessageAnswer::No},
         {"The directory " + std::string("NEWFOLDER") + " does not exist, would you like to create it?",
          "Invalid Wave File DEST.", "Cannot initialize destination file DEST."},
         false},
        {"an end time not after the start time", true, badEnd, {},
         {"Encode Stop Time must be > than Encode Start Time."}, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir.file("profile.ini"));
        std::filesystem::remove(dir.file("DEST.dts"));
        Start();
        dialogs.openAnswers.push_back(FileDialogResult{MonoWav("mix R.wav", 4800), 1});
        form().OnRightFront();
        if (!c.source)
            form().m_pWave[SlotRightFront]->enabled = 0;
        SetDestination(dir.file("DEST.dts"));
        c.setUp();
        const std::string destination = ReadOption(profile(), Option::WaveFile[kDestinationSlot]);
        boxes.boxes.clear();
        boxes.answers.assign(c.answers.begin(), c.answers.end());

        QTest::mouseClick(form().m_btnEncode, Qt::LeftButton);
        std::vector<std::string> expected;
        for (std::string text : c.boxes) {
            for (auto [token, value] : {std::pair<std::string, std::string>{"DEST", destination},
                                        {"NEWFOLDER", dir.file("new folder")}})
                if (const size_t at = text.find(token); at != std::string::npos)
                    text.replace(at, token.size(), value);
            expected.push_back(text);
        }
        EXPECT_EQ(BoxTexts(), expected);
        if (!boxes.boxes.empty() && c.answers.size() == 1 && expected.front().find("Overwrite") != std::string::npos) {
            EXPECT_EQ(boxes.boxes.front().buttons, MessageButtons::YesNo);
            EXPECT_EQ(boxes.boxes.front().caption, "Ormalin DVD-DTS");
        }
        EXPECT_FALSE(form().EncodeRunning());
        EXPECT_FALSE(form().TimerActive(TIMER_ENCODE));
        EXPECT_EQ(form().m_pWave[SlotDestination]->loaded != 0, c.prepared);
        if (c.source)
            ExpectLocked(false, "after the refusal");
        TearDown();
    }
}


// Destinations the encode must refuse in the Encode box, while the form can
// still say so: the engine would destroy a source it is reading, or fail (or
// block for ever) on an output it cannot write, and end the program. Every
// file that existed stays as it was, and the form is ready again.
TEST_F(EncodeBoxTest, DestinationsThatCannotBeWrittenAreRefusedBeforeAnything)
{
    namespace fs = std::filesystem;
    const std::string set = dir.file("set");
    const std::string source = set + "/Film C.wav";
    const std::string notes = set + "/notes.txt";  // a source whose name is a report's
    const std::string hidden = set + "/Film Rs.wav";  // in a row the layout leaves out
    const std::string kSourceOne = "is one of the source files.  Cannot encode.";
    auto invalid = [](const std::string& path) {
        return std::vector<std::string>{"Invalid Wave File " + path + ".",
                                        "Cannot initialize destination file " + path + "."};
    };
    // A folder that everyone may enter and none may add a file to.
    auto makeLockedFolder = [&] {
        fs::create_directory(dir.file("locked"));
        fs::permissions(dir.file("locked"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    };
    // An existing destination: the question, then the refusal.
    auto overwriteRefused = [&invalid](const std::string& path) {
        std::vector<std::string> texts = {"Destination file " + path + " exists. Overwrite?"};
        for (const std::string& text : invalid(path))
            texts.push_back(text);
        return texts;
    };
    // A chain of 41 links to a new file, one more than a lookup follows; in
    // a folder of its own, which the walks over dir below never see.
    TempDir chains;
    auto makeChain = [&] {
        fs::remove_all(chains.file("links"));
        fs::create_directory(chains.file("links"));
        for (int i = 0; i < 41; ++i)
            fs::create_symlink(i < 40 ? "link" + std::to_string(i + 1) : "../new.dts",
                               chains.file("links/link" + std::to_string(i)));
    };
    const std::string chained = chains.file("links/link0");
    struct Case {
        const char* what;
        std::string destination;
        std::function<void()> make;       // what stands at the destination
        std::vector<std::string> boxes;
        bool asOrdinaryUser = false;
    };
    const Case kCases[] = {
        {"a source", source, [] {}, {"Destination file " + source + " " + kSourceOne}},
        {"a source through ./", set + "/./Film C.wav", [] {},
         {"Destination file " + set + "/./Film C.wav " + kSourceOne}},
        {"a source through its folder's parent", set + "/../set/Film C.wav", [] {},
         {"Destination file " + set + "/../set/Film C.wav " + kSourceOne}},
        {"a symbolic link to a source", dir.file("link.wav"), [&] { fs::create_symlink(source, dir.file("link.wav")); },
         {"Destination file " + dir.file("link.wav") + " " + kSourceOne}},
        {"a hard link to a source", dir.file("hard.wav"), [&] { fs::create_hard_link(source, dir.file("hard.wav")); },
         {"Destination file " + dir.file("hard.wav") + " " + kSourceOne}},
        {"a source in a row the layout leaves out", hidden, [] {},
         {"Destination file " + hidden + " " + kSourceOne}},
        {"a report path that is a source", set + "/notes.dts", [] {},
         {"Report file " + notes + " of the destination " + kSourceOne}},
        {"a folder", dir.file("out.dts"), [&] { fs::create_directory(dir.file("out.dts")); },
         overwriteRefused(dir.file("out.dts"))},
        {"a read-only file", dir.file("kept.dts"),
         [&] {
             WriteFileText(dir.file("kept.dts"), "an earlier stream");
             fs::permissions(dir.file("kept.dts"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         overwriteRefused(dir.file("kept.dts")), true},
        {"a new file in a read-only folder", dir.file("locked/new.dts"),
         makeLockedFolder, invalid(dir.file("locked/new.dts")), true},
        {"a FIFO", dir.file("pipe.dts"), [&] { ASSERT_EQ(::mkfifo(dir.file("pipe.dts").c_str(), 0666), 0); },
         invalid(dir.file("pipe.dts"))},
        // The engine's open follows a link, and opens for reading and writing.
        {"a link to a new file in a read-only folder", dir.file("tolocked.dts"),
         [&] {
             makeLockedFolder();
             fs::create_symlink(dir.file("locked/new.dts"), dir.file("tolocked.dts"));
         },
         invalid(dir.file("tolocked.dts")), true},
        {"a file that may be written but not read", dir.file("writeonly.dts"),
         [&] {
             WriteFileText(dir.file("writeonly.dts"), "an earlier stream");
             fs::permissions(dir.file("writeonly.dts"),
                             fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
         },
         overwriteRefused(dir.file("writeonly.dts")), true},
        // The engine's open could not follow it and would end the program.
        {"a chain of 41 links to a new file", chained, makeChain, invalid(chained)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(set);
        fs::create_directories(set);
        for (const char* name :
             {"out.dts", "kept.dts", "pipe.dts", "link.wav", "hard.wav", "tolocked.dts", "writeonly.dts", "profile.ini"})
            fs::remove(dir.file(name));
        if (fs::exists(dir.file("locked"))) {
            fs::permissions(dir.file("locked"), fs::perms::owner_all);
            fs::remove_all(dir.file("locked"));
        }
        // An ordinary user must be able to reach the files.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        WritePcmWav(source, 48000, 16, 1, std::vector<int32_t>(4800, 700));
        WritePcmWav(notes, 48000, 16, 1, std::vector<int32_t>(4800, 900));
        WritePcmWav(hidden, 48000, 16, 1, std::vector<int32_t>(4800, 1100));
        c.make();
        NewProfile();
        // 3/1: the Right Surround row is disabled, its file loaded all the same.
        WriteOption(*pendingProfile, Option::AudioCodeMode, 5);
        WriteOption(*pendingProfile, Option::WaveFile[SlotCenter], source);
        WriteOption(*pendingProfile, Option::WaveFile[SlotRightFront], notes);
        WriteOption(*pendingProfile, Option::WaveFile[SlotRightSurround], hidden);
        Start();
        ASSERT_TRUE(form().m_pWave[SlotRightSurround]->loaded);
        ASSERT_FALSE(form().m_pWave[SlotRightSurround]->enabled);
        SetDestination(c.destination);
        std::map<std::string, std::vector<uint8_t>> before;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            if (entry.is_regular_file() && entry.path() != dir.file("profile.ini"))
                before[entry.path().string()] = ReadFileBytes(entry.path().string());
        boxes.boxes.clear();
        boxes.answers.assign({MessageAnswer::Yes});
        const std::vector<bool> ready = EnabledStates();

        {
            std::optional<OrdinaryUserFileAccess> ordinary;
            if (c.asOrdinaryUser)
                ordinary.emplace();
            QTest::mouseClick(form().m_btnEncode, Qt::LeftButton);
        }
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_FALSE(form().EncodeRunning());
        EXPECT_FALSE(form().TimerActive(TIMER_ENCODE));
        EXPECT_FALSE(form().m_pWave[SlotDestination]->loaded);
        EXPECT_EQ(EnabledStates(), ready) << "the form is not as ready as before";
        std::map<std::string, std::vector<uint8_t>> after;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            if (entry.is_regular_file() && entry.path() != dir.file("profile.ini"))
                after[entry.path().string()] = ReadFileBytes(entry.path().string());
        EXPECT_EQ(after, before) << "a file was created or changed";
        EXPECT_EQ(fs::is_directory(dir.file("out.dts")), c.destination == dir.file("out.dts"));
        EXPECT_EQ(fs::is_fifo(dir.file("pipe.dts")), c.destination == dir.file("pipe.dts"));
        EXPECT_FALSE(fs::exists(chains.file("new.dts")));
        TearDown();
    }
}

// A destination that is a link into a missing folder gets the question of a
// missing folder, about the folder the link leads to: answered no, nothing
// is made and the form stays; answered yes, the folder is made and the
// stream is written where the link leads.
TEST_F(EncodeBoxTest, ALinkIntoAMissingFolderGetsTheFoldersQuestion)
{
    namespace fs = std::filesystem;
    const std::string link = dir.file("link.dts");
    const std::string folder = dir.file("new folder");
    fs::create_symlink(folder + "/out.dts", link);
    const std::string question = "The directory " + folder + " does not exist, would you like to create it?";
    for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
        SCOPED_TRACE(answer == MessageAnswer::Yes ? "yes" : "no");
        NewProfile();
        WriteOption(*pendingProfile, Option::WaveFile[SlotCenter], MonoWav("mix C.wav", 9600));
        Start();
        SetDestination(link);
        boxes.boxes.clear();
        boxes.answers.assign({answer});
        form().OnStartEncode();
        if (answer == MessageAnswer::No) {
            EXPECT_EQ(BoxTexts(), (std::vector<std::string>{question, "Invalid Wave File " + link + ".",
                                                            "Cannot initialize destination file " + link + "."}));
            EXPECT_FALSE(form().EncodeRunning());
            EXPECT_FALSE(fs::exists(folder));
        } else {
            EXPECT_TRUE(DispatchUntil([this] { return RunEnded(); }));
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{question});
            EXPECT_EQ(ReadFileBytes(folder + "/out.dts").size(), 2048u * 20)
                << "200 ms and the filter bank's delay of 480 samples in 512-sample frames";
            EXPECT_TRUE(fs::is_symlink(link));
        }
        TearDown();
    }
}

// A write beyond the file-size limit fails, and the engine ends the program
// with its write-failure message and exit code, instead of the signal ending
// the window without a word.
TEST_F(EncodeBoxTest, AFileSizeLimitEndsTheRunWithTheEnginesMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Start();
            dialogs.openAnswers.push_back(FileDialogResult{MonoWav("mix C.wav", 10 * 48000), 1});
            form().OnCenter();
            SetDestination(dir.file("limited.dts"));
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 64 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            form().OnStartEncode();
            DispatchUntil([this] { return RunEnded(); });
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(255), "ERROR: write fail in CSTereo.");
}

// A source that no longer opens keeps its path in its reader; only what is
// loaded counts for the sample rates, so the other sources still encode.
TEST_F(EncodeBoxTest, ASourceThatNoLongerOpensDoesNotBlockTheEncode)
{
    const std::string gone = dir.file("gone L.wav");
    NewProfile();
    WriteOption(*pendingProfile, Option::WaveFile[SlotLeftFront], gone);
    WriteOption(*pendingProfile, Option::WaveFile[SlotRightFront], MonoWav("mix R.wav", 9600));
    WriteOption(*pendingProfile, Option::WaveFile[kDestinationSlot], dir.file("out.dts"));
    Start();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Invalid Wave File " + gone + "."});
    EXPECT_FALSE(profile().Contains(kOptionsSection, Option::WaveFile[SlotLeftFront].name));
    boxes.boxes.clear();

    form().OnStartEncode();
    EXPECT_TRUE(DispatchUntil([this] { return RunEnded(); }));
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;
    EXPECT_EQ(ReadFileBytes(dir.file("out.dts")).size(), 2048u * 20)
        << "200 ms and the filter bank's delay of 480 samples in 512-sample frames";
}

TEST_F(EncodeBoxTest, ARunLocksTheSourcesUntilItsWorkerHasEnded)
{
    Start();
    dialogs.openAnswers.push_back(FileDialogResult{MonoWav("mix L.wav", 72000), 1});
    form().OnLeftFront();
    RemoveOption(profile(), Option::WaveFile[kDestinationSlot]);
    form().m_editStartTime->SetWindowText("00:00:01.00");
    // The worker's box (no destination) holds it until the test lets it go.
    WorkerBoxes workerBoxes(&boxes, true);

    QTest::mouseClick(form().m_btnEncode, Qt::LeftButton);
    ASSERT_TRUE(DispatchUntil([&] { return !workerBoxes.Texts().empty(); }, 10000));
    EXPECT_TRUE(form().EncodeRunning());
    EXPECT_TRUE(form().TimerActive(TIMER_ENCODE));
    ExpectLocked(true, "running");

    // A rate chosen mid-run does not change the rate the progress is shown at.
    form().m_comboSampleRate->setCurrentIndex(1);
    emit form().m_comboSampleRate->activated(1);
    EXPECT_EQ(form().m_rateHz, 44100);
    form().OnEncodeTimer();
    EXPECT_EQ(form().m_editStartTime->text(), "00:00:01.00") << "48000 samples at 48 kHz";
    // So is the end of the material that caps the time fields.
    form().m_editEndTime->SetWindowText("00:59:00.00");
    EXPECT_EQ(form().m_editEndTime->text(), "00:00:01.50") << "72000 samples at 48 kHz";
    form().grab().save(QString(ORMALIN_BINARY_DIR) + "/ui-form-encoding.png");

    // Stop: the request is made, but nothing unlocks while the worker lives.
    QTest::mouseClick(form().m_btnStopEncode, Qt::LeftButton);
    EXPECT_EQ(form().m_settings.stopRequested.load(), 1);
    form().OnEncodeTimer();
    EXPECT_TRUE(form().EncodeRunning());
    ExpectLocked(true, "stopped, worker alive");

    workerBoxes.Release();
    EXPECT_TRUE(DispatchUntil([this] { return RunEnded(); }, 10000));
    ExpectLocked(false, "worker ended");
    EXPECT_EQ(workerBoxes.Texts(), (std::vector<std::string>{
                                       "No destination output file specified.",
                                       "Warning: Sample rate of wave file(s) does not match chosen sample rate"}));
}

// Closing the window while the worker waits for a box it shows through the
// user-interface thread: the form's destruction dispatches it and waits.
TEST_F(EncodeBoxTest, TheFormWaitsForAWorkerThatShowsABox)
{
    Start();
    dialogs.openAnswers.push_back(FileDialogResult{MonoWav("mix L.wav", 9600), 1});
    form().OnLeftFront();
    RemoveOption(profile(), Option::WaveFile[kDestinationSlot]);
    WorkerBoxes workerBoxes(&boxes, false);
    form().OnStartEncode();
    ASSERT_TRUE(form().EncodeRunning());
    app.reset();
    EXPECT_EQ(workerBoxes.Texts(), std::vector<std::string>{"No destination output file specified."});
}

TEST_F(EncodeBoxTest, TimeButtonsAndTypingGoThroughTheMask)
{
    Start();
    dialogs.openAnswers.push_back(FileDialogResult{MonoWav("mix C.wav", 20 * 48000 + 480), 1});
    form().OnCenter();
    CEdit& start = *form().m_editStartTime;
    CEdit& end = *form().m_editEndTime;
    EXPECT_EQ(end.text(), "00:00:20.01");

    form().m_editPlayTime->SetWindowText("00:00:07");
    QTest::mouseClick(static_cast<QPushButton*>(form().GetDlgItem(IDC_SET_START_FROM_PLAY)), Qt::LeftButton);
    EXPECT_EQ(start.text(), "00:00:07.00");
    form().OnSetEndFromPlay();
    EXPECT_EQ(end.text(), "00:00:07.00");
    form().OnResetEnd();
    EXPECT_EQ(end.text(), "00:00:20.01");
    form().OnResetStart();
    EXPECT_EQ(start.text(), "00:00:00.00");
    // Text the program sets is masked like typing: beyond the longest source
    // it becomes the longest source.
    end.SetWindowText("00:59:00.00");
    EXPECT_EQ(end.text(), "00:00:20.01");
    EXPECT_EQ(end.cursorPosition(), 1);

    start.setFocus();
    start.setCursorPosition(6);
    QTest::keyClicks(&start, "15");
    EXPECT_EQ(start.text(), "00:00:15.00");
    EXPECT_EQ(start.cursorPosition(), 9) << "the caret jumps the point";
    QTest::keyClicks(&start, "x2");
    EXPECT_EQ(start.text(), "00:00:15.20") << "digits only";
    QTest::keyClick(&start, Qt::Key_Backspace);
    EXPECT_EQ(start.text(), "00:00:15.00");
    EXPECT_EQ(start.cursorPosition(), 9);
    start.setCursorPosition(6);
    QTest::keyClicks(&start, "9");
    EXPECT_EQ(start.text(), "00:00:20.01") << "55 s is beyond the longest source";
    EXPECT_EQ(start.cursorPosition(), 1);

    end.setFocus();
    end.setCursorPosition(9);
    QTest::keyClick(&end, Qt::Key_Backspace);
    EXPECT_EQ(end.text(), "00:00:20.01");
    EXPECT_EQ(end.cursorPosition(), 8) << "the end field's caret stays in front of the point";
    QTest::keyClick(&end, Qt::Key_Backspace);
    QTest::keyClick(&end, Qt::Key_Backspace);
    EXPECT_EQ(end.text(), "00:00:00.01") << "the next Backspace resets the digit before the point";
    EXPECT_EQ(end.cursorPosition(), 6);
}

// The context menu's Paste inserts the digits of the clipboard's text only;
// the mask then repairs the field as it does after typing.
TEST_F(EncodeBoxTest, APasteIntoATimeFieldInsertsItsDigitsOnly)
{
    Start();
    dialogs.openAnswers.push_back(FileDialogResult{MonoWav("mix C.wav", 20 * 48000 + 480), 1});
    form().OnCenter();
    CEdit& start = *form().m_editStartTime;
    QApplication::clipboard()->setText("/1a2");
    start.setSelection(6, 5);  // the seconds and hundredths
    start.paste();
    EXPECT_EQ(start.text().toStdString(), "00:00:12.00");
    EXPECT_EQ(start.cursorPosition(), 9);
}

// A source that ends between two hundredths: the end field takes the next
// hundredth, so an encode to the end time keeps the last milliseconds.
TEST_F(EncodeBoxTest, TheEndTimeOfASourceEndingBetweenHundredthsKeepsItsEnd)
{
    Start();
    dialogs.openAnswers.push_back(FileDialogResult{MonoWav("mix C.wav", 48047), 1});  // 1000.98 ms
    form().OnCenter();
    EXPECT_EQ(form().m_editEndTime->text(), "00:00:01.01");
    form().m_editEndTime->SetWindowText("00:00:01.05");
    EXPECT_EQ(form().m_editEndTime->text(), "00:00:01.01") << "capped at the rounded-up end";
    EXPECT_GE(uint64_t{ParseTimeText(form().m_editEndTime->text().toStdString())} * 48, 48047u);
}

// A whole surround set through the form: loaded from its Left Front file,
// encoded to the end by itself, and every frame the sources reach is in the
// stream.
TEST_F(EncodeBoxTest, ASurroundSetEncodedFromTheFormDecodesWhole)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    // 4.01 s: a whole number of hundredths, the last frame only partly
    // filled by the material.
    constexpr uint32_t kFrames = 192480;
    Start();
    ASSERT_EQ(form().LoadLeftFront(MakeSurroundSet(kFrames)), 1);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(form().m_editEndTime->text(), "00:00:04.01");
    // An earlier, longer file of that name, to be replaced whole.
    const std::string destination = dir.file("film.dts");
    WriteFileBytes(destination, std::vector<uint8_t>(1000000, 0x55));
    SetDestination(destination);
    boxes.answers.push_back(MessageAnswer::Yes);

    QTest::mouseClick(form().m_btnEncode, Qt::LeftButton);
    EXPECT_TRUE(form().EncodeRunning());
    ASSERT_TRUE(DispatchUntil([this] { return RunEnded(); }));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Destination file " + destination + " exists. Overwrite?"});
    EXPECT_EQ(form().m_editStartTime->text(), "00:00:04.01") << "the last position shown is the end time";
    ExpectLocked(false, "after the run");
    form().grab().save(QString(ORMALIN_BINARY_DIR) + "/ui-form-encoded.png");

    // The material and the filter bank's delay of 480 samples after it.
    constexpr size_t kCodedFrames = (kFrames + 480 + 511) / 512;
    EXPECT_EQ(ReadFileBytes(destination).size(), 2048u * kCodedFrames) << "padded frames";
    ExpectDecodes(destination, 512 * kCodedFrames);
}

TEST_F(EncodeBoxTest, StopMidRunLeavesAShorterWholeStream)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    constexpr uint32_t kFrames = 8 * 48000;
    Start();
    ASSERT_EQ(form().LoadLeftFront(MakeSurroundSet(kFrames)), 1);
    const std::string destination = dir.file("stopped.wav");
    SetDestination(destination);

    QTest::mouseClick(form().m_btnEncode, Qt::LeftButton);
    ASSERT_TRUE(DispatchUntil([this] { return form().m_settings.encodeProgress.load() >= 48000 || RunEnded(); }));
    ASSERT_TRUE(form().EncodeRunning()) << "the run ended before Stop";
    QTest::mouseClick(form().m_btnStopEncode, Qt::LeftButton);
    ASSERT_TRUE(DispatchUntil([this] { return RunEnded(); }));
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;

    const size_t payload = ReadFileBytes(destination).size() - 44;
    EXPECT_EQ(payload % 2048, 0u) << "a partial frame";
    const size_t frames = payload / 2048;
    EXPECT_LT(frames * 512, kFrames) << "the stop was not seen";
    EXPECT_EQ(static_cast<size_t>(form().m_settings.encodeProgress.load()), frames * 512)
        << "a frame the inputs had begun was not written";
    ExpectDecodes(destination, 512 * frames);
}
