// The DTS Encode Options dialog (template 170): the DTS data rate, the
// sample rate and whether the rear channels are attenuated by 3 dB. It
// starts from the profile; the command that runs it stores the choices after
// OK and passes a changed sample rate to the main form.
#pragma once

#include "platform/profile.h"

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;

class CDtsOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CDtsOptionsDlg(const Profile& profile, QWidget* parent = nullptr);

    // Runs the dialog modally; Res::IDOK or Res::IDCANCEL.
    int DoModal();

    bool OnInitDialog();
    // Refills the data-rate list for a sample rate in Hz, starting again
    // from the profile's data rate (a rate picked before is forgotten).
    void FillDataRates(int32_t rateHz);
    // Selection changes of the data-rate and the sample-rate lists.
    void OnDataRateChange();
    void OnSampleRateChange();
    // Takes the selected data rate and the switch's state and closes with OK.
    void OnOK();

    QComboBox* m_cbDataRate = nullptr;
    int32_t m_nDataRateIndex = 0;    // "DTS BITRATE INDEX"
    int32_t m_nSampleRateIndex = 0;  // "SAMPLING RATE": 0 is 48000 Hz, 1 is 44100 Hz
    int32_t m_bAttenuateRear = 0;    // "SURROUND DOWNMIX"

private:
    const Profile& profile_;
    QComboBox* sampleRates_ = nullptr;
    QCheckBox* attenuateRear_ = nullptr;
};
