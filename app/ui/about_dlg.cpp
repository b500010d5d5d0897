/*
 * Builds the box from its template, ties OK to accept and shows the version text. OnInitDialog
 * runs last in the constructor because it writes to the label found during the build.
 */
#include "app/ui/about_dlg.h"

#include "app/ui/dialog_builder.h"
#include "res/resource_ids.h"
#include "res/templates.h"

#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(const QString& about, QWidget* parent) : QDialog(parent), m_strVersion(about)
{
    const BuiltControls built = BuildDialog(Res::kAboutBox, this);
    versionLine_ = qobject_cast<QLabel*>(built.byId.at(Res::IDC_VERSION_TEXT));
    auto* ok = qobject_cast<QPushButton*>(built.byId.at(Res::IDOK));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    OnInitDialog();
}

bool CAboutDlg::OnInitDialog()
{
    versionLine_->setText(m_strVersion);
    return true;
}
