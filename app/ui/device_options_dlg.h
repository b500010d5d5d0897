// The Device Options dialog (template 132): which wave-out device plays the
// Lf/Rf, Ls/Rs and Center/LFE pairs of the sources, and which the encoded
// destination. It starts from the names saved in the profile; the command
// that runs it stores the names after OK.
#pragma once

#include "platform/profile.h"
#include "platform/wave_out.h"

#include <QDialog>

#include <string>

class QComboBox;

class CDeviceOptionsDlg : public QDialog {
    Q_OBJECT
public:
    // devices: the wave-out devices the lists offer; profile: where the
    // saved names are read. parent: the window the dialog is modal over.
    CDeviceOptionsDlg(WaveOut& devices, const Profile& profile, QWidget* parent = nullptr);

    // Runs the dialog modally; Res::IDOK or Res::IDCANCEL.
    int DoModal();

    // Reads the saved names and fills the four lists: "None", then every
    // device that answers; each list selects the device of its saved name.
    bool OnInitDialog();
    // From the dialog: each name is the text of its list's field, the
    // selected device or what the user typed. False, after the message and
    // with the focus on that list, for the first name longer than 80
    // characters.
    bool DoDataExchange();
    // Closes the dialog with OK once the exchange succeeded.
    void OnOK();

    QComboBox* m_cbCenterLfe = nullptr;
    QComboBox* m_cbSurround = nullptr;
    QComboBox* m_cbFront = nullptr;
    QComboBox* m_cbPreview = nullptr;
    std::string m_strSurround;   // "DEVICE2"
    std::string m_strCenterLfe;  // "DEVICE3"
    std::string m_strFront;      // "DEVICE1"
    std::string m_strPreview;    // "DEVICE4"

private:
    WaveOut& devices_;
    const Profile& profile_;
};
