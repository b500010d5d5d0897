// The Qt pickers behind the form's file dialogs: what they show for the
// requests of the source and destination pickers.
#include "app/file_picks.h"
#include "app/profile_keys.h"
#include "app/ui/qt_file_dialogs.h"
#include "tests/fakes/memory_profile.h"
#include "tests/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// Runs the picker and hands its window to look at; the look accepts it or
// leaves it to be cancelled.
std::optional<FileDialogResult> Inspect(const std::function<std::optional<FileDialogResult>()>& ask,
                                        const std::function<void(QFileDialog&)>& look)
{
    // The zero-delay timer is queued before ask() blocks, so it fires inside the modal event loop
    // the picker runs, when the picker is the active modal widget. The captured references stay
    // valid because ask() returns only after that loop has ended.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        look(*dialog);
        // A look that accepted the dialog has already hidden it. Otherwise the rejection here ends
        // the modal loop, and ask() returns without a path.
        if (dialog->isVisible())
            dialog->reject();
    });
    return ask();
}

// The names the picker lists in its folder, once it has read the folder.
QStringList ListedNames(QFileDialog& dialog, int expected)
{
    QStringList names;
    auto* list = dialog.findChild<QListView*>("listView");
    // Without the widget dialog's list the result is empty, so the caller's comparison with the
    // expected names fails instead of a null list being read.
    if (!list)
        return names;
    // Qt's file system model reads a folder in the background and adds rows through events, so
    // they must be processed before rows can appear. The count of rounds bounds the wait when
    // fewer than expected arrive.
    for (int wait = 0; wait < 500 && list->model()->rowCount(list->rootIndex()) < expected; ++wait)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
        const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
        // An entry that the name filter only greys out cannot be picked, so it does not count as
        // listed.
        if (index.flags() & Qt::ItemIsEnabled)
            names << index.data().toString();
    }
    // Sorting makes the comparison independent of the order in the view.
    names.sort();
    return names;
}

QStringList ShownFilters(QFileDialog& dialog)
{
    QStringList shown;
    if (auto* types = dialog.findChild<QComboBox*>("fileTypeCombo"))
        for (int i = 0; i < types->count(); ++i)
            shown << types->itemText(i);
    return shown;
}

}  // namespace

TEST(QtFileDialogsTest, TheDestinationPickerShowsItsFiltersFolderAndName)
{
    TempDir dir;
    // The folder has a dot in its own name. If the whole path were searched for an extension,
    // "out.d/New" would seem to have one and would not get its ".cpt".
    std::filesystem::create_directories(dir.file("out.d"));
    MemoryProfile profile;
    WriteOption(profile, Option::Ac3FileLocation, dir.file("out.d") + "/");
    QtFileDialogs dialogs;
    // The capital extension must still select the compact filter, and the name field shows "Film"
    // without it.
    const FileDialogRequest request = DestinationFileRequest(profile, dir.file("out.d/Film.CPT"));
    const auto answer = Inspect([&] { return dialogs.AskSaveFile(request); },
                                [&](QFileDialog& dialog) {
                                    EXPECT_EQ(dialog.windowTitle(), "Select a File");
                                    EXPECT_EQ(ShownFilters(dialog), (QStringList{"DTS Padded (*.dts)",
                                                                                "DTS Compact (*.cpt)",
                                                                                "DTS WAV (*.wav)"}));
                                    EXPECT_EQ(dialog.directory().absolutePath().toStdString(), dir.file("out.d"));
                                    if (auto* name = dialog.findChild<QLineEdit*>("fileNameEdit"))
                                        EXPECT_EQ(name->text(), "Film");
                                    EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
                                    dialog.grab().save(QString(ORMALIN_BINARY_DIR) + "/ui-destination-picker.png");
                                    dialog.selectFile("New");
                                    // accept() is protected in QFileDialog but public in QDialog.
                                    // The call is virtual, so the cast still runs the file
                                    // dialog's own version.
                                    static_cast<QDialog&>(dialog).accept();
                                });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->path, dir.file("out.d/New"));
    // Filter indexes count from 1: padded is 1, compact 2 and WAV 3.
    EXPECT_EQ(answer->filterIndex, 2) << "the filter selected at first";
    // The name was entered without an extension, so index 2 supplies it: "New" becomes "New.cpt".
    EXPECT_EQ(ChosenDestination(*answer), dir.file("out.d/New.cpt"));
}

TEST(QtFileDialogsTest, TheSourcePickerListsAudioFilesOfAnyCase)
{
    TempDir dir;
    // Four names match the audio filter, one of them only when case is ignored; "notes.txt" must
    // stay out.
    for (const char* name : {"a L.wav", "b R.WAV", "c C.aif", "d.aiff", "notes.txt"})
        WriteFileText(dir.file(name), "x");
    MemoryProfile profile;
    WriteOption(profile, Option::WaveFileLocation, dir.path() + "/");
    QtFileDialogs dialogs;
    const auto answer = Inspect([&] { return dialogs.AskOpenFile(SourceFileRequest(profile)); },
                                [&](QFileDialog& dialog) {
                                    EXPECT_EQ(ShownFilters(dialog), (QStringList{"Audio Files (*.wav,*.aif,*.aiff)",
                                                                                "Wave Files (*.wav)",
                                                                                "AIFF Files (*.aif,*.aiff)"}));
                                    EXPECT_EQ(dialog.directory().absolutePath().toStdString(), dir.path());
                                    EXPECT_EQ(ListedNames(dialog, 4),
                                              (QStringList{"a L.wav", "b R.WAV", "c C.aif", "d.aiff"}));
                                    dialog.grab().save(QString(ORMALIN_BINARY_DIR) + "/ui-source-picker.png");
                                });
    // The look never accepts the dialog, so Inspect cancels it and no answer comes back.
    EXPECT_FALSE(answer);
}
