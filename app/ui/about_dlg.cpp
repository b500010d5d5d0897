#include "app/ui/about_dlg.h"

#include "app/ui/bitmaps.h"
#include "app/ui/dialog_builder.h"
#include "res/resource_ids.h"
#include "res/templates.h"

#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(const QString& about, QWidget* parent) : QDialog(parent), m_strVersion(about)
{
    const Res::DialogTemplate& dialog = Res::kAboutBox;
    setWindowTitle(QString::fromUtf8(dialog.caption.data(), static_cast<qsizetype>(dialog.caption.size())));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(DialogFont(dialog.fontFace, dialog.fontPoints));
    setFixedSize(Res::DluToPixelsX(dialog.cx), Res::DluToPixelsY(dialog.cy));
    const BuiltControls built = BuildControls(dialog, this);
    versionLine_ = qobject_cast<QLabel*>(built.byId.at(Res::IDC_VERSION_TEXT));
    auto* ok = qobject_cast<QPushButton*>(built.byId.at(Res::IDOK));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    const QIcon icon = ApplicationIcon();
    if (!icon.isNull())
        setWindowIcon(icon);
    OnInitDialog();
}

bool CAboutDlg::OnInitDialog()
{
    versionLine_->setText(m_strVersion);
    return true;
}
