/*
 * Shows Qt's open and save pickers for a request that uses only standard types. Both public calls
 * go through Ask, which sets up a dialog, runs it modally and returns the chosen path and filter
 * index, or nothing if the user cancels. The owner is held in a QPointer, so once that window is
 * destroyed the dialog simply opens without a parent.
 */
#include "app/ui/qt_file_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

std::optional<FileDialogResult> QtFileDialogs::AskOpenFile(const FileDialogRequest& request)
{
    return Ask(request, false);
}

std::optional<FileDialogResult> QtFileDialogs::AskSaveFile(const FileDialogRequest& request)
{
    return Ask(request, true);
}

namespace {

// The toolkit reads a filter's names from the parentheses that end its text;
// names given apart follow the text in parentheses of their own, which the
// picker then does not show.
QString ToolkitFilter(const std::string& text, const std::string& patterns)
{
    // Qt separates patterns with spaces, so "Sound" with "*.wav;*.aif" becomes "Sound (*.wav
    // *.aif)".
    if (patterns.empty())
        return QString::fromStdString(text);
    return QString::fromStdString(text) + " (" + QString::fromStdString(patterns).replace(';', ' ') + ")";
}

}  // namespace

std::optional<FileDialogResult> QtFileDialogs::Ask(const FileDialogRequest& request, bool save)
{
    QFileDialog dialog(owner_.data());
    dialog.setWindowTitle(request.title.empty() ? QString(save ? "Save As" : "Open")
                                                : QString::fromStdString(request.title));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save && !request.confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    QStringList filters;
    // The pattern list may be shorter than the filter list; the remaining filters keep their text
    // unchanged.
    for (size_t i = 0; i < request.filters.size(); ++i)
        filters << ToolkitFilter(request.filters[i],
                                 i < request.filterPatterns.size() ? request.filterPatterns[i] : std::string());
    if (!request.filterPatterns.empty())
        dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // Turns the index from 1 into a list position. With two filters, 2 selects position 1,
        // while 0 or 3 falls back to the first.
        const int index = request.filterIndex >= 1 && request.filterIndex <= filters.size()
                              ? request.filterIndex - 1
                              : 0;
        dialog.selectNameFilter(filters[index]);
    }
    if (!request.defaultExtension.empty())
        dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    if (!request.initialFolder.empty() && QFileInfo(QString::fromStdString(request.initialFolder)).isDir())
        dialog.setDirectory(QString::fromStdString(request.initialFolder));
    // Applied after the initial folder, so a path that is itself a folder replaces it.
    if (!request.initialPath.empty()) {
        const QString initial = QString::fromStdString(request.initialPath);
        const QFileInfo info(initial);
        if (info.isDir())
            dialog.setDirectory(initial);
        else
            dialog.selectFile(initial);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    FileDialogResult result;
    result.path = dialog.selectedFiles().front().toStdString();
    // indexOf gives -1 when nothing matches, so the result is then 0; the second filter gives 2.
    result.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return result;
}
