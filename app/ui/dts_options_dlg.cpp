/*
 * Offers the DTS data rate, the sample rate and the rear attenuation switch. The data rates on
 * offer depend on the sample rate, so OnInitDialog and each change of the sample rate refill that
 * list through FillDataRates. The selected data rate in turn decides whether the switch is
 * enabled. The public members hold the choices, the data rate and the switch being taken over in
 * OnOK; the profile is only read.
 */
#include "app/ui/dts_options_dlg.h"

#include "app/data_rate_choices.h"
#include "app/name_tables.h"
#include "app/profile_keys.h"
#include "app/ui/dialog_builder.h"
#include "res/resource_ids.h"
#include "res/templates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

using namespace Res;

CDtsOptionsDlg::CDtsOptionsDlg(const Profile& profile, QWidget* parent) : QDialog(parent), profile_(profile)
{
    const BuiltControls built = BuildDialog(kDtsOptionsDialog, this);
    m_cbDataRate = qobject_cast<QComboBox*>(built.byId.at(IDC_DATA_RATE));
    sampleRates_ = qobject_cast<QComboBox*>(built.byId.at(IDC_DTS_SAMPLE_RATE));
    attenuateRear_ = qobject_cast<QCheckBox*>(built.byId.at(IDC_ATTENUATE_REAR));
    // Only a choice of the user's is a selection change; refilling a list
    // is not.
    connect(m_cbDataRate, &QComboBox::activated, this, &CDtsOptionsDlg::OnDataRateChange);
    connect(sampleRates_, &QComboBox::activated, this, &CDtsOptionsDlg::OnSampleRateChange);
    connect(qobject_cast<QPushButton*>(built.byId.at(IDOK)), &QPushButton::clicked, this, &CDtsOptionsDlg::OnOK);
    connect(qobject_cast<QPushButton*>(built.byId.at(IDCANCEL)), &QPushButton::clicked, this, &QDialog::reject);
    // Needs the three control pointers, so it follows their lookup.
    OnInitDialog();
}

int CDtsOptionsDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

bool CDtsOptionsDlg::OnInitDialog()
{
    // Clamping keeps a stored value outside the table from indexing past SampleRates below.
    m_nSampleRateIndex = ClampedSampleRateIndex(ReadOption(profile_, Option::SamplingRate));
    sampleRates_->clear();
    for (const char* name : SampleRateNames)
        sampleRates_->addItem(name);
    sampleRates_->setCurrentIndex(m_nSampleRateIndex);
    FillDataRates(SampleRates[static_cast<size_t>(m_nSampleRateIndex)]);
    m_bAttenuateRear = ReadOption(profile_, Option::SurroundDownmix);
    // At the start the stored index decides, not the list's selection; OnDataRateChange later asks
    // by the selected rate.
    attenuateRear_->setEnabled(AttenuationUsableForStoredIndex(m_nDataRateIndex));
    attenuateRear_->setChecked(m_bAttenuateRear != 0);
    return true;
}

// The profile's index is used when there is one, otherwise the default for this sample rate. It is
// read afresh on each call.
void CDtsOptionsDlg::FillDataRates(int32_t rateHz)
{
    m_nDataRateIndex = profile_.GetInt(kOptionsSection, Option::DtsBitrateIndex.name, DefaultDataRateIndex(rateHz));
    const std::vector<DataRateEntry> entries = DataRateEntries(rateHz);
    m_cbDataRate->clear();
    // Each row carries its rate index as item data, because the row number need not equal that
    // index.
    for (const DataRateEntry& entry : entries)
        m_cbDataRate->addItem(entry.text, entry.rateIndex);
    m_cbDataRate->setCurrentIndex(DataRateSelection(entries, m_nDataRateIndex));
}

void CDtsOptionsDlg::OnDataRateChange()
{
    // With nothing selected, currentData() would be invalid and read as index 0, so the switch is
    // left alone.
    if (m_cbDataRate->currentIndex() >= 0)
        attenuateRear_->setEnabled(AttenuationUsableForSelectedRate(m_cbDataRate->currentData().toInt()));
}

void CDtsOptionsDlg::OnSampleRateChange()
{
    m_nSampleRateIndex = sampleRates_->currentIndex();
    FillDataRates(SampleRates[static_cast<size_t>(ClampedSampleRateIndex(m_nSampleRateIndex))]);
}

void CDtsOptionsDlg::OnOK()
{
    // Without a selection the index set by FillDataRates stands.
    if (m_cbDataRate->currentIndex() >= 0)
        m_nDataRateIndex = m_cbDataRate->currentData().toInt();
    // The switch's state counts also while it is disabled.
    m_bAttenuateRear = attenuateRear_->isChecked() ? 1 : 0;
    accept();
}
