// The Qt file pickers, owned by the main window.
#pragma once

#include "app/file_dialogs.h"

#include <QPointer>
#include <QWidget>

// Filter indices count from 1 (the first filter), as the settings store
// them; 0 also selects the first filter.
class QtFileDialogs : public FileDialogs {
public:
    void SetOwner(QWidget* owner) { owner_ = owner; }

    std::optional<FileDialogResult> AskOpenFile(const FileDialogRequest& request) override;
    std::optional<FileDialogResult> AskSaveFile(const FileDialogRequest& request) override;

private:
    std::optional<FileDialogResult> Ask(const FileDialogRequest& request, bool save);

    QPointer<QWidget> owner_;
};
