/*
 * Lets the user pick four wave-out devices and turns the picks into names. The constructor builds
 * the controls from the template, then reads the saved names and fills the lists so that each
 * selects its own. OK copies the list texts into the name members and closes only if each fits the
 * length limit; Cancel copies nothing. The profile is only read here, so the caller takes the
 * results from the members.
 */
#include "app/ui/device_options_dlg.h"

#include "app/device_choices.h"
#include "app/profile_keys.h"
#include "app/ui/dialog_builder.h"
#include "platform/message_box.h"
#include "res/resource_ids.h"
#include "res/templates.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>

using namespace Res;

namespace {

// A missing id makes at() throw std::out_of_range; a control that is not a combo box comes back as
// null.
QComboBox* List(const BuiltControls& built, int id) { return qobject_cast<QComboBox*>(built.byId.at(id)); }

}  // namespace

CDeviceOptionsDlg::CDeviceOptionsDlg(WaveOut& devices, const Profile& profile, QWidget* parent)
    : QDialog(parent), devices_(devices), profile_(profile)
{
    const BuiltControls built = BuildDialog(kDeviceOptionsDialog, this);
    m_cbCenterLfe = List(built, IDC_DEVICE_CENTER_LFE);
    m_cbSurround = List(built, IDC_DEVICE_SURROUND);
    m_cbFront = List(built, IDC_DEVICE_FRONT);
    m_cbPreview = List(built, IDC_DEVICE_PREVIEW);
    connect(qobject_cast<QPushButton*>(built.byId.at(IDOK)), &QPushButton::clicked, this, &CDeviceOptionsDlg::OnOK);
    connect(qobject_cast<QPushButton*>(built.byId.at(IDCANCEL)), &QPushButton::clicked, this, &QDialog::reject);
    // Runs last because it fills the lists through the pointers set above.
    OnInitDialog();
}

int CDeviceOptionsDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

bool CDeviceOptionsDlg::OnInitDialog()
{
    m_strFront = ReadOption(profile_, Option::Device[0]);
    m_strSurround = ReadOption(profile_, Option::Device[1]);
    m_strCenterLfe = ReadOption(profile_, Option::Device[2]);
    m_strPreview = ReadOption(profile_, Option::Device[3]);

    // The names go in as front, surround, center/LFE, preview, and selected[k] is used in that
    // order, so this call, the lists array and the Option::Device reads must agree.
    const DeviceChoices choices = ListDeviceChoices(devices_, {m_strFront, m_strSurround, m_strCenterLfe, m_strPreview});
    QComboBox* const lists[4] = {m_cbFront, m_cbSurround, m_cbCenterLfe, m_cbPreview};
    for (size_t k = 0; k < 4; ++k) {
        QComboBox* list = lists[k];
        list->clear();
        for (const std::string& entry : choices.entries)
            list->addItem(QString::fromStdString(entry));
        list->setCurrentIndex(choices.selected[k]);
        // The open list is wide enough for the longest device name.
        list->view()->setMinimumWidth(list->view()->sizeHintForColumn(0) + list->view()->verticalScrollBar()->sizeHint().width());
    }
    return true;
}

bool CDeviceOptionsDlg::DoDataExchange()
{
    struct Exchange {
        QComboBox* list;
        std::string* name;
    };
    // This order decides which overlong name is reported first; the names before it are already
    // stored when the exchange stops.
    const Exchange order[] = {
        {m_cbSurround, &m_strSurround},
        {m_cbCenterLfe, &m_strCenterLfe},
        {m_cbFront, &m_strFront},
        {m_cbPreview, &m_strPreview},
    };
    for (const Exchange& exchange : order) {
        const QString text = exchange.list->currentText();
        // size() counts UTF-16 units, not UTF-8 bytes; a text of exactly the limit passes.
        if (static_cast<size_t>(text.size()) > kMaxDeviceNameLength) {
            ShowMessageBox("Please enter no more than " + std::to_string(kMaxDeviceNameLength) + " characters.",
                           kApplicationName, MessageButtons::Ok, MessageIcon::Warning);
            exchange.list->setFocus();
            return false;
        }
        *exchange.name = text.toStdString();
    }
    return true;
}

void CDeviceOptionsDlg::OnOK()
{
    if (DoDataExchange())
        accept();
}
