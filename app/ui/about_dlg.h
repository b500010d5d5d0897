// The about box (dialog 212): the program's icon, its version line and OK.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    // about: the version line.
    explicit CAboutDlg(const QString& about, QWidget* parent = nullptr);

    // Puts the version line into static 1123; returns true.
    bool OnInitDialog();

    QString m_strVersion;

private:
    QLabel* versionLine_ = nullptr;
};
