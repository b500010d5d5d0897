/*
 * Checks the main window's menus, keys, title, recent-file list and help commands against the
 * running application that the fixture starts. Two tables hold the expected menu items and
 * accelerator keys, and the key table serves both the test of the handlers and the test of a
 * focused field. Key presses go through one helper, and a spy on the frame's commandHandled signal
 * tells which commands ran. The fixture's file dialogs and shell are scripted: answers are queued
 * before the command that takes them, and requests and opened addresses are read back afterwards.
 * What a test needs in the profile at startup has to be there before Start().
 */
#include "app/profile_keys.h"
#include "app/shell_targets.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/shell_open.h"
#include "res/resource_ids.h"
#include "tests/ui/ui_fixture.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Res;

namespace {

struct ExpectedItem {
    // Index of the top-level menu, from 0 to 2.
    int position;
    int command;  // 0: separator
    const char* text;
};

// Rows of one menu stand in the order of its items, because the test takes that menu's next action
// for each row. The separators count as items too.
const ExpectedItem kExpectedMenu[] = {
    {0, ID_FILE_NEW, "&New\tCtrl+N"},
    {0, ID_FILE_OPEN, "&Open...\tCtrl+O"},
    {0, ID_FILE_SAVE, "&Save\tCtrl+S"},
    {0, ID_FILE_SAVE_AS, "Save &As..."},
    {0, 0, ""},
    {0, 57616, "Recent File"},
    {0, 0, ""},
    {0, 57665, "E&xit"},
    {1, 32771, "&Device Options..."},
    {1, 32772, "&Encoder Options..."},
    {2, 32774, "&Ormalin Help\tF1"},
    {2, 0, ""},
    {2, 32773, "Ormalin &Web Site"},
    {2, 0, ""},
    {2, 32775, "&Legal"},
    {2, 57664, "&About Ormalin..."},
};

// Several keys may share one command: Ctrl+C and Ctrl+Insert both stand for 57634.
struct ExpectedKey {
    QKeySequence keys;
    int command;
    bool handled;  // a handler runs
};

// The order matters: row i is compared with the frame's accelerator action i.
const ExpectedKey kExpectedKeys[] = {
    {QKeySequence(Qt::CTRL | Qt::Key_C), 57634, false},
    {QKeySequence(Qt::CTRL | Qt::Key_N), 57600, true},
    {QKeySequence(Qt::CTRL | Qt::Key_O), 57601, true},
    {QKeySequence(Qt::CTRL | Qt::Key_S), 57603, true},
    {QKeySequence(Qt::CTRL | Qt::Key_V), 57637, false},
    {QKeySequence(Qt::ALT | Qt::Key_Backspace), 57643, false},
    {QKeySequence(Qt::SHIFT | Qt::Key_Delete), 57635, false},
    {QKeySequence(Qt::Key_F1), 32774, true},
    {QKeySequence(Qt::Key_F6), 57680, false},
    {QKeySequence(Qt::SHIFT | Qt::Key_F6), 57681, false},
    {QKeySequence(Qt::CTRL | Qt::Key_Insert), 57634, false},
    {QKeySequence(Qt::SHIFT | Qt::Key_Insert), 57637, false},
    {QKeySequence(Qt::Key_Space), 101, true},
    {QKeySequence(Qt::CTRL | Qt::Key_X), 57635, false},
    {QKeySequence(Qt::CTRL | Qt::Key_Z), 57643, false},
};

// The commands that reached a handler while the keys were pressed.
std::vector<int> Handled(const QSignalSpy& spy)
{
    // The first argument of each recorded signal is the command's number, and the order of the
    // signals is kept. A command that ran twice appears twice.
    std::vector<int> ids;
    for (const QList<QVariant>& call : spy)
        ids.push_back(call.at(0).toInt());
    return ids;
}

// Sends only the first key combination of the sequence, which is enough for the single-chord keys
// of the table. Pending events are processed before returning, so a caller can read its spy right
// away.
void Press(QWidget* target, const QKeySequence& keys)
{
    const QKeyCombination combination = keys[0];
    QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    QApplication::processEvents();
}

}  // namespace

// Compares every menu with the table item by item, then checks that no menu holds more than the
// table lists.
TEST_F(UiTest, MenuBarHoldsTheThreeMenusWithTheirItemsAndIds)
{
    Start();
    const QList<QAction*> top = frame().menuBar()->actions();
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0]->text(), "&Setup");
    EXPECT_EQ(top[1]->text(), "&Options");
    EXPECT_EQ(top[2]->text(), "&Help");
    std::vector<QList<QAction*>> items(3);
    for (int position = 0; position < 3; ++position)
        items[static_cast<size_t>(position)] = frame().TopMenu(position)->actions();
    // One cursor for each menu, so the rows of different menus advance independently. The row for
    // 32771 finds next[1] at 0, takes the first item of Options and leaves 1 for the row of 32772.
    std::vector<int> next(3, 0);
    for (const ExpectedItem& expected : kExpectedMenu) {
        QAction* action = items[static_cast<size_t>(expected.position)][next[static_cast<size_t>(expected.position)]++];
        if (expected.command == 0) {
            EXPECT_TRUE(action->isSeparator()) << expected.position;
            continue;
        }
        EXPECT_EQ(action->text().toStdString(), expected.text);
        // The lookup by number has to give this very action, not just one with an equal text.
        EXPECT_EQ(frame().MenuCommand(expected.command), action) << expected.text;
    }
    // The cursors end at 8, 2 and 6, separators included; an additional item in a menu would make
    // its size larger.
    for (int position = 0; position < 3; ++position)
        EXPECT_EQ(next[static_cast<size_t>(position)], items[static_cast<size_t>(position)].size());
}

TEST_F(UiTest, EachKeyReachesItsCommandAndOnlyHandledOnesRun)
{
    Start();
    const std::vector<QAction*>& keys = frame().AcceleratorActions();
    // Stops here on a different count, since the loop below uses the same index for both lists.
    ASSERT_EQ(keys.size(), std::size(kExpectedKeys));
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(keys[i]->shortcut(), kExpectedKeys[i].keys) << i;

    for (const ExpectedKey& expected : kExpectedKeys) {
        // A new spy for each key, so that the ids belong to this press alone.
        QSignalSpy handled(&frame(), &CMainFrame::commandHandled);
        Press(&form(), expected.keys);
        const std::vector<int> ids = Handled(handled);
        if (expected.handled)
            EXPECT_EQ(ids, std::vector<int>{expected.command}) << expected.keys.toString().toStdString();
        else
            EXPECT_TRUE(ids.empty()) << expected.keys.toString().toStdString();
    }
    // Ctrl+O and Ctrl+S asked for a file (the scripted picker cancelled).
    EXPECT_EQ(dialogs.openRequests.size(), 1u);
    EXPECT_EQ(dialogs.saveRequests.size(), 1u);
}

// A Qt button normally takes Space as a click and a text field takes it as a character. The play
// command has to get the key before either does.
TEST_F(UiTest, SpaceReachesThePlayToggleWhenAButtonOrAFieldHasTheFocus)
{
    Start();
    // Qt gives a widget the keyboard focus only while its window is active.
    frame().activateWindow();
    for (QWidget* focused : {static_cast<QWidget*>(form().m_btnEncode), static_cast<QWidget*>(form().m_editStartTime),
                             static_cast<QWidget*>(form().m_chkMuteCenter)}) {
        focused->setFocus();
        QSignalSpy handled(&frame(), &CMainFrame::commandHandled);
        // The start time field is no button, so the cast gives null for it and the spy watches the
        // Encode button instead.
        QSignalSpy clicked(qobject_cast<QAbstractButton*>(focused) ? qobject_cast<QAbstractButton*>(focused)
                                                                     : form().m_btnEncode,
                           &QAbstractButton::clicked);
        Press(focused, QKeySequence(Qt::Key_Space));
        EXPECT_EQ(Handled(handled), std::vector<int>{ID_PLAY_TOGGLE}) << focused->objectName().toStdString();
        EXPECT_EQ(clicked.count(), 0) << "the focused control took Space";
    }
}

// The keys of the commands without a handler do nothing in the main window,
// also where the focused field would copy, cut, paste or undo with them.
TEST_F(UiTest, KeysWithoutAHandlerLeaveAFocusedFieldAsItIs)
{
    Start();
    frame().activateWindow();
    // A source of 20 s: a paste into the start field would change its time.
    dialogs.openAnswers.push_back(FileDialogResult{MonoWav("mix C.wav", 20 * 48000), 1});
    // Takes the file answer queued above, so the answer must be pushed first.
    form().OnCenter();
    form().m_editDestination->SetWindowText("/out/film.dts");
    QClipboard* clipboard = QApplication::clipboard();
    for (CEdit* field : {form().m_editStartTime, form().m_editDestination}) {
        for (const ExpectedKey& key : kExpectedKeys) {
            if (key.handled)
                continue;
            const std::string what = field->objectName().toStdString() + " " + key.keys.toString().toStdString();
            field->setFocus();
            // Copy and cut act on a selection only; without one, those keys would change nothing
            // even if the field did handle them.
            field->selectAll();
            // Set again for each key, and different from the destination's text, so that a copy
            // shows in the clipboard and a paste shows in the field.
            clipboard->setText("/1a2");
            const std::string before = field->text().toStdString();
            QSignalSpy handled(&frame(), &CMainFrame::commandHandled);
            Press(field, key.keys);
            EXPECT_EQ(field->text().toStdString(), before) << what;
            EXPECT_EQ(clipboard->text().toStdString(), "/1a2") << what << ": nothing copied";
            EXPECT_EQ(QApplication::focusWidget(), field) << what;
            EXPECT_TRUE(Handled(handled).empty()) << what;
        }
    }
}

TEST_F(UiTest, GreyedMenusKeepNewOpenSaveAndHelpFromRunningByKey)
{
    Start();
    WriteOption(profile(), Option::WaveFile[kDestinationSlot], "/out/film.dts");
    // Greying menus that are already grey succeeds as well.
    EXPECT_TRUE(frame().EnableMenus(false));
    EXPECT_TRUE(frame().EnableMenus(false));
    for (int position = 0; position < 3; ++position)
        EXPECT_FALSE(frame().MenuEnabled(position));

    QSignalSpy handled(&frame(), &CMainFrame::commandHandled);
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_N), QKeySequence(Qt::CTRL | Qt::Key_O),
                                     QKeySequence(Qt::CTRL | Qt::Key_S), QKeySequence(Qt::Key_F1)})
        Press(&form(), keys);
    EXPECT_TRUE(Handled(handled).empty());
    EXPECT_TRUE(dialogs.openRequests.empty());
    EXPECT_TRUE(shell.urls.empty());
    // New did not run: it would have forgotten the destination.
    EXPECT_EQ(ReadOption(profile(), Option::WaveFile[kDestinationSlot]), "/out/film.dts");
    // Space is no menu command: it still toggles the preview.
    Press(&form(), QKeySequence(Qt::Key_Space));
    // The spy has been recording since before the blocked keys, so a single id also shows that
    // none of them ran late.
    EXPECT_EQ(Handled(handled), std::vector<int>{ID_PLAY_TOGGLE});

    // One call undoes the two that greyed the menus: the calls set a state and are not counted.
    EXPECT_TRUE(frame().EnableMenus(true));
    for (int position = 0; position < 3; ++position)
        EXPECT_TRUE(frame().MenuEnabled(position));
    Press(&form(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_FALSE(profile().Contains(kOptionsSection, Option::WaveFile[kDestinationSlot].name));
}

TEST_F(UiTest, TitleStaysDtsEncoderThroughNewOpenAndSaveAs)
{
    Start();
    EXPECT_EQ(frame().windowTitle(), "DTS Encoder");
    const std::string settingsFile = dir.file("mix.osf");
    dialogs.saveAnswers.push_back(FileDialogResult{settingsFile, 1});
    EXPECT_TRUE(frame().OnCommand(ID_FILE_SAVE_AS));
    EXPECT_EQ(frame().windowTitle(), "DTS Encoder");
    dialogs.openAnswers.push_back(FileDialogResult{settingsFile, 1});
    EXPECT_TRUE(frame().OnCommand(ID_FILE_OPEN));
    // Shows that Open really took the file; otherwise an unchanged title would prove nothing.
    EXPECT_EQ(app->Documents().PathName(), settingsFile);
    EXPECT_EQ(frame().windowTitle(), "DTS Encoder");
    EXPECT_TRUE(frame().OnCommand(ID_FILE_NEW));
    EXPECT_EQ(frame().windowTitle(), "DTS Encoder");
}

TEST_F(UiTest, RecentFileListShowsTheGreyedPlaceholderWhenEmpty)
{
    Start();
    QMenu* setup = frame().TopMenu(0);
    frame().UpdateRecentFileMenu();
    QAction* placeholder = frame().MenuCommand(57616);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_FALSE(placeholder->isEnabled());
    EXPECT_EQ(placeholder->text(), "Recent File");

    const std::string settingsFile = dir.file("mix.osf");
    dialogs.saveAnswers.push_back(FileDialogResult{settingsFile, 1});
    frame().OnCommand(ID_FILE_SAVE_AS);
    // The menu was not updated by hand after the save, so saving under a new name must itself
    // replace the placeholder.
    EXPECT_FALSE(placeholder->isVisible());
    QStringList entries;
    for (QAction* action : setup->actions())
        if (action->isVisible() && action->text().startsWith("&1 "))
            entries << action->text();
    EXPECT_EQ(entries, QStringList{QString("&1 ") + QString::fromStdString(settingsFile)});
}

// The recent files come from the profile: an entry that no file can have
// goes, and a long one shows its beginning and end around an ellipsis, as
// every name in a message does.
TEST_F(UiTest, RecentFileNamesAreReadableAndNoneIsLongerThanAPathMayBe)
{
    // A single name of 1,048,576 letters, far beyond what a file system accepts.
    const std::string huge = dir.file(std::string(1024 * 1024, 'h') + ".osf");
    // Each folder name has 200 characters, short enough for a file system, while the whole path is
    // too long to read in a menu.
    const std::string deep = dir.file(std::string(200, 'd') + "/" + std::string(200, 'e') + "/mix.osf");
    // The entries have to be in the profile before Start(), which reads the list from it.
    NewProfile();
    pendingProfile->SetString(kRecentFileSection, "File1", huge);
    pendingProfile->SetString(kRecentFileSection, "File2", deep);
    Start();
    EXPECT_EQ(app->Documents().RecentFiles(), std::vector<std::string>{deep});
    // Dropping the first entry moves the second up to File1, and the profile is rewritten to
    // match.
    EXPECT_FALSE(profile().Contains(kRecentFileSection, "File2"));
    EXPECT_EQ(profile().GetString(kRecentFileSection, "File1", ""), deep);

    QMenu* setup = frame().TopMenu(0);
    frame().UpdateRecentFileMenu();
    QStringList entries;
    for (QAction* action : setup->actions())
        if (action->isVisible() && action->text().startsWith("&1 "))
            entries << action->text();
    const std::string shown = ReadableName(deep);
    // Without a real shortening, the comparison with the menu would not tell the short name from
    // the full path.
    ASSERT_LT(shown.size(), deep.size());
    EXPECT_EQ(shown.substr(shown.size() - 8), "/mix.osf");
    EXPECT_EQ(entries, QStringList{QString("&1 ") + QString::fromStdString(shown)});
}

TEST_F(UiTest, HelpAndLegalOpenLocalFilesOfTheDataFolderAndTheWebOnlyWebAddresses)
{
    Start();
    frame().OnCommand(ID_HELP_MANUAL);
    frame().OnCommand(ID_LEGAL);
    const std::string data = InstalledDataDirectory();
    ASSERT_EQ(shell.urls.size(), 2u);
    EXPECT_EQ(shell.urls[0], LocalFileUrl(data + "/help/Ormalin DTS manual.html"));
    EXPECT_EQ(shell.urls[1], LocalFileUrl(data + "/SHRINK WRAP LICENSE.TXT"));
    // The spaces of the file name are percent-encoded in the address.
    EXPECT_NE(shell.urls[0].find("/help/Ormalin%20DTS%20manual.html"), std::string::npos);
    // The files are there in the build tree's data folder, as installed.
    EXPECT_TRUE(FileExists(data + kHelpManualSuffix));
    EXPECT_TRUE(FileExists(data + kLegalTextSuffix));

    shell.urls.clear();
    const struct {
        const char* address;
        bool opened;
    } kAddresses[] = {
        {"https://www.quillbrook-audio.example/ormalin/", true},
        {"HTTP://example.org/page", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https:///nohost", false},
        {"https://example.org/a b", false},
        {"/usr/bin/xterm", false},
    };
    // Grows only with accepted addresses: it reaches 2 after the second row and stays there for
    // the five refused ones.
    size_t opened = 0;
    for (const auto& entry : kAddresses) {
        WriteOption(profile(), Option::WebSite, entry.address);
        frame().OnCommand(ID_WEB_SITE);
        opened += entry.opened ? 1 : 0;
        // Has to stop the test on a mismatch, as back() below needs an entry that this row added.
        ASSERT_EQ(shell.urls.size(), opened) << entry.address;
        if (entry.opened) {
            // An accepted address is passed on unchanged, the capital letters of its scheme
            // included.
            EXPECT_EQ(shell.urls.back(), entry.address);
        }
    }
}
