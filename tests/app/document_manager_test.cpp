/*
 * Runs DocumentManager through new, open, save and recent-file commands and checks what reaches
 * the disk, the profile, the view and the message boxes. Scripted dialogs supply the user's
 * answers, and the fakes record the effects, so no test needs a screen. The document, the encoder
 * settings and the manager share one in-memory profile, which is how a loaded file shows up in the
 * settings and how the recent-file list outlives a manager. Tests that need a titled document
 * first queue a save answer and call SaveDocumentAs.
 */
#include "app/document_manager.h"
#include "app/ormalin_encoder.h"
#include "app/profile_keys.h"
#include "tests/app/settings_file_image.h"
#include "tests/fakes/memory_profile.h"
#include "tests/fakes/recording_document_view.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/fakes/scripted_file_dialogs.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Call = MemoryProfile::Call;

// Members are built in declaration order, so the profile, document and dialogs must stay above the
// manager that is constructed from them.
class DocumentManagerTest : public ::testing::Test {
protected:
    // The view is attached before the first NewDocument, so it receives the start-up's initial
    // update. Each test body therefore begins with initialUpdates at 1, not 0.
    DocumentManagerTest()
    {
        doc.AddView(&view);
        EXPECT_TRUE(manager.NewDocument());  // start-up
    }

    std::string WriteFile(const std::string& name, const Bytes& bytes)
    {
        std::string path = dir.file(name);
        WriteFileBytes(path, bytes);
        return path;
    }

    // Queues one answer for one save dialog. A dialog that finds the queue empty counts as
    // cancelled, which tests use to prove that a save did or did not ask.
    void AnswerSave(const std::string& path) { dialogs.saveAnswers.push_back(FileDialogResult{path, 0}); }

    TempDir dir;
    MemoryProfile profile;
    COrmalinEncoder settings{profile};
    COrmalinDoc doc{profile, "/a/"};
    RecordingDocumentView view;
    // Handed to nobody, yet the boxes raised during a test are recorded here, so it has to exist
    // while the manager runs.
    RecordingMessageBox boxes;
    ScriptedFileDialogs dialogs;
    DocumentManager manager{doc, profile, dialogs};
};

TEST_F(DocumentManagerTest, StartUpIsAnUntitledDocumentWithItsInitialUpdate)
{
    EXPECT_EQ(manager.PathName(), "");
    EXPECT_EQ(view.initialUpdates, 1);
    // The first NewDocument sends no hint, unlike a later one, which sends kHintSettingsReplaced.
    EXPECT_TRUE(view.hints.empty());
}

TEST_F(DocumentManagerTest, SavingAnUntitledDocumentAsksForAName)
{
    EXPECT_FALSE(manager.SaveDocument());  // cancelled
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    const FileDialogRequest& request = dialogs.saveRequests[0];
    EXPECT_EQ(request.initialPath, "Ormalin.osf");
    EXPECT_EQ(request.filters, std::vector<std::string>{"Ormalin Settings File (*.osf)"});
    EXPECT_EQ(request.defaultExtension, "osf");
    EXPECT_EQ(manager.PathName(), "");

    std::string path = dir.file("one.osf");
    AnswerSave(path);
    EXPECT_TRUE(manager.SaveDocument());
    EXPECT_EQ(ReadFileBytes(path).size(), 132u);
    EXPECT_EQ(manager.PathName(), path);
    EXPECT_EQ(manager.RecentFiles(), std::vector<std::string>{path});
    EXPECT_EQ(profile.Stored(kRecentFileSection, "File1"), path);

    // Now titled: Save writes the same file without asking.
    profile.SetString(kOptionsSection, "WAVEFILE1", "/m/a L.wav");
    EXPECT_TRUE(manager.SaveDocument());
    // Still the cancelled request and the answered one; the titled save added none.
    EXPECT_EQ(dialogs.saveRequests.size(), 2u);
    // "/m/a L.wav" has ten characters and the file grows by exactly ten bytes, so the string is
    // stored without terminator or padding.
    EXPECT_EQ(ReadFileBytes(path).size(), 132u + 10);
}

TEST_F(DocumentManagerTest, OpeningAFileLoadsItAndMakesItTheDocumentsFile)
{
    std::string path = WriteFile("set.osf", DistinctSettingsFile().Bytes());
    dialogs.openAnswers.push_back(FileDialogResult{path, 0});
    // Starts at -1 so that a callback that never ran differs from one that ran before any hint
    // (0).
    int hintsSeenAtInitialUpdate = -1;
    view.onInitialUpdate = [&] { hintsSeenAtInitialUpdate = static_cast<int>(view.hints.size()); };

    EXPECT_TRUE(manager.OpenDocument());
    EXPECT_EQ(dialogs.openRequests.at(0).filters, std::vector<std::string>{"Ormalin Settings File (*.osf)"});
    EXPECT_EQ(manager.PathName(), path);
    EXPECT_EQ(manager.RecentFiles().front(), path);
    EXPECT_EQ(profile.Stored(kOptionsSection, "WAVEFILE7"), "/dst/a.dts");
    // The settings object shares only the profile with the document, so this value arrived through
    // the profile.
    EXPECT_EQ(settings.samplingRate, 1);
    // The hint comes first, then the initial update.
    EXPECT_EQ(view.hints, std::vector<long>{kHintSettingsReplaced});
    EXPECT_EQ(hintsSeenAtInitialUpdate, 1);
}

TEST_F(DocumentManagerTest, AnEmptyFileOpensWithoutBeingRead)
{
    std::string path = WriteFile("empty.osf", {});
    // Drops the accesses made at start-up, so the loop below judges the open alone.
    profile.ClearLog();
    EXPECT_TRUE(manager.OpenDocumentFile(path));
    EXPECT_EQ(manager.PathName(), path);
    // Only writes and removals in the options section are forbidden. Reads are fine, and so are
    // writes elsewhere, since opening the file also updates the recent-file list.
    for (const MemoryProfile::Access& access : profile.Log())
        EXPECT_TRUE(access.section != kOptionsSection ||
                    (access.call != Call::SetInt && access.call != Call::SetString &&
                     access.call != Call::Remove))
            << access.key;
    EXPECT_TRUE(view.hints.empty());
    // One update from start-up and one from this open, even though nothing was loaded.
    EXPECT_EQ(view.initialUpdates, 2);
    EXPECT_TRUE(boxes.boxes.empty());
}

// A refused or damaged file does not become the document's file: the
// previous file stays current, and a later Save goes there, not over the
// file that was refused.
TEST_F(DocumentManagerTest, AFileThatFailsToOpenChangesNothing)
{
    std::string own = dir.file("own.osf");
    AnswerSave(own);
    ASSERT_TRUE(manager.SaveDocumentAs());

    SettingsFileImage foreign = DistinctSettingsFile();
    foreign.tag = "Other";
    Bytes truncated = DistinctSettingsFile().Bytes();
    // 120 bytes is less than the 132 that a settings file takes with no paths in it, so the data
    // must run out.
    truncated.resize(120);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"foreign.osf", foreign.Bytes(), "Invalid Ormalin settings file format."},
        {"truncated.osf", truncated, "Unexpected file format."},
    };
    for (const Case& c : cases) {
        std::string path = WriteFile(c.name, c.bytes);
        // Covers the whole profile, the recent-file list included, so a refused file may not leave
        // an entry there either.
        auto before = profile.Snapshot();
        boxes.boxes.clear();
        int initialUpdates = view.initialUpdates;

        EXPECT_FALSE(manager.OpenDocumentFile(path)) << c.name;
        ASSERT_EQ(boxes.boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes.boxes[0].text, c.message);
        EXPECT_EQ(manager.PathName(), own);
        EXPECT_EQ(manager.RecentFiles(), std::vector<std::string>{own});
        EXPECT_EQ(profile.Snapshot(), before);
        EXPECT_EQ(view.initialUpdates, initialUpdates);

        // No save answer is queued, so this succeeds only if the document still has own.osf as its
        // file.
        EXPECT_TRUE(manager.SaveDocument());
        EXPECT_EQ(ReadFileBytes(path), c.bytes) << c.name;
    }
}

TEST_F(DocumentManagerTest, AMissingFileIsReported)
{
    EXPECT_FALSE(manager.OpenDocumentFile(dir.file("gone.osf")));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find("Cannot find this file."), std::string::npos);
    EXPECT_EQ(manager.PathName(), "");
}

// A FIFO given as a settings file, from File Open or from the recent-file
// list, is refused at once instead of waiting for a writer, and changes
// nothing but the list, which loses the entry that does not open.
TEST_F(DocumentManagerTest, AFifoIsRefusedWithoutWaitingForAWriter)
{
    // A regular file is opened first to get the path into the recent-file list, because a FIFO
    // would be refused and never listed. The FIFO then takes over the same name.
    const std::string fifo = WriteFile("pipe.osf", {});
    ASSERT_TRUE(manager.OpenDocumentFile(fifo));
    const std::string own = dir.file("own.osf");
    AnswerSave(own);
    ASSERT_TRUE(manager.SaveDocumentAs());
    ASSERT_EQ(manager.RecentFiles(), (std::vector<std::string>{own, fifo}));
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    // Compares the options section only, as the recent-file list is expected to change.
    auto options = [this] {
        auto snapshot = profile.Snapshot();
        std::erase_if(snapshot, [](const auto& entry) { return entry.first.first != kOptionsSection; });
        return snapshot;
    };
    const auto before = options();
    const int initialUpdates = view.initialUpdates;
    // The order matters: the recent-list pass removes the entry at index 1, so the File Open pass
    // has to come first and leave it there.
    for (bool fromRecentList : {false, true}) {
        SCOPED_TRACE(fromRecentList ? "recent-file list" : "File Open");
        boxes.boxes.clear();
        bool opened;
        {
            // Opening a FIFO for reading normally blocks until a writer appears. The watchdog must
            // be running before the open, or a regression would hang the test instead of failing
            // it.
            FifoWatchdog watchdog(fifo, FifoEnd::Read);
            opened = fromRecentList ? manager.OpenRecentFile(1) : manager.OpenDocumentFile(fifo);
            EXPECT_FALSE(watchdog.Stop()) << "the open waited for a writer";
        }
        EXPECT_FALSE(opened);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text,
                  "An unexpected error occurred while reading " + fifo + ".\nIt is not a regular file.");
        EXPECT_EQ(manager.PathName(), own);
        EXPECT_EQ(options(), before);
        EXPECT_EQ(view.initialUpdates, initialUpdates);
    }
    EXPECT_EQ(manager.RecentFiles(), std::vector<std::string>{own});
}

TEST_F(DocumentManagerTest, AFailedSaveKeepsTheDocumentAsItWas)
{
    AnswerSave(dir.file("no/such/folder/x.osf"));
    EXPECT_FALSE(manager.SaveDocumentAs());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find("x.osf"), std::string::npos);
    // The path is taken over only once the write has succeeded.
    EXPECT_EQ(manager.PathName(), "");
    EXPECT_TRUE(manager.RecentFiles().empty());
}

TEST_F(DocumentManagerTest, FileNewForgetsTheDocumentsFile)
{
    AnswerSave(dir.file("one.osf"));
    ASSERT_TRUE(manager.SaveDocumentAs());
    EXPECT_TRUE(manager.NewDocument());
    EXPECT_EQ(manager.PathName(), "");
    EXPECT_EQ(view.hints, std::vector<long>{kHintSettingsReplaced});
    EXPECT_EQ(manager.RecentFiles().size(), 1u);  // the list stays
    // The single queued answer was used by SaveDocumentAs, so this dialog is cancelled and the
    // save returns false.
    EXPECT_FALSE(manager.SaveDocument());          // asks for a name again
    EXPECT_EQ(dialogs.saveRequests.size(), 2u);
}

TEST_F(DocumentManagerTest, RecentFilesKeepFourMostRecentFirstAndPersist)
{
    std::vector<std::string> paths;
    // Five files, one more than the list holds, so opening them in order pushes out paths[0].
    for (int i = 0; i < 5; ++i)
        paths.push_back(WriteFile("f" + std::to_string(i) + ".osf", {}));
    for (const std::string& path : paths)
        ASSERT_TRUE(manager.OpenDocumentFile(path));
    EXPECT_EQ(manager.RecentFiles(), (std::vector<std::string>{paths[4], paths[3], paths[2], paths[1]}));

    // The index counts from zero: in {4, 3, 2, 1}, index 2 is paths[2]. The profile keys count
    // from one, so index 0 is stored as "File1".
    ASSERT_TRUE(manager.OpenRecentFile(2));  // paths[2] moves to the front
    EXPECT_EQ(manager.RecentFiles(), (std::vector<std::string>{paths[2], paths[4], paths[3], paths[1]}));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(profile.Stored(kRecentFileSection, "File" + std::to_string(i + 1)), manager.RecentFiles()[i]);

    // An entry that no longer opens leaves the list.
    std::filesystem::remove(paths[3]);
    // After the move the list is {2, 4, 3, 1}, so index 2 now means the deleted paths[3].
    EXPECT_FALSE(manager.OpenRecentFile(2));
    EXPECT_EQ(manager.RecentFiles(), (std::vector<std::string>{paths[2], paths[4], paths[1]}));
    // The shorter list must also remove its last key, or a later run would read paths[1] twice.
    EXPECT_FALSE(profile.Stored(kRecentFileSection, "File4"));

    // A later run finds the same list.
    DocumentManager later(doc, profile, dialogs);
    EXPECT_EQ(later.RecentFiles(), manager.RecentFiles());
}

TEST_F(DocumentManagerTest, PathsAreKeptInFullForm)
{
    std::string path = WriteFile("rel.osf", {});
    std::string roundabout = dir.path() + "/./sub/../rel.osf";
    // The folder has to exist before the open, since the system walks through "sub" before it
    // follows "..".
    std::filesystem::create_directory(dir.file("sub"));
    ASSERT_TRUE(manager.OpenDocumentFile(roundabout));
    EXPECT_EQ(manager.PathName(), path);
}

}  // namespace
