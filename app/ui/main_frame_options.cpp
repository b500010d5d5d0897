// The frame's option-dialog commands: Device Options and Encoder Options.
#include "app/ui/main_frame.h"

#include "app/profile_keys.h"
#include "app/ui/device_options_dlg.h"
#include "app/ui/dts_options_dlg.h"
#include "app/ui/ormalin_app.h"
#include "app/ui/ormalin_dlg.h"
#include "audio/wave_player.h"
#include "platform/wait_cursor.h"
#include "res/resource_ids.h"

void CMainFrame::OnDeviceOptions()
{
    WaveOut* devices = app_.WaveOutDevices();
    if (!devices)
        return;
    CDeviceOptionsDlg dialog(*devices, app_.profile(), this);
    if (dialog.DoModal() != Res::IDOK)
        return;
    // The busy cursor is for the work after OK, not for the user's choosing.
    WaitCursor wait;
    Profile& profile = app_.profile();
    WriteOption(profile, Option::Device[0], dialog.m_strFront);
    WriteOption(profile, Option::Device[1], dialog.m_strSurround);
    WriteOption(profile, Option::Device[2], dialog.m_strCenterLfe);
    WriteOption(profile, Option::Device[3], dialog.m_strPreview);
    if (theWavePlayer) {
        theWavePlayer->LoadConfig();
        theWavePlayer->Configure();
    }
}

void CMainFrame::OnEncoderOptions()
{
    CDtsOptionsDlg dialog(app_.profile(), this);
    if (dialog.DoModal() != Res::IDOK)
        return;
    Profile& profile = app_.profile();
    WriteOption(profile, Option::DtsBitrateIndex, dialog.m_nDataRateIndex);
    WriteOption(profile, Option::SurroundDownmix, dialog.m_bAttenuateRear);
    // "SAMPLING RATE" is stored by the form, with the rate of the form and
    // the player.
    if (dialog.m_nSampleRateIndex != profile.GetInt(kOptionsSection, Option::SamplingRate.name, 0))
        if (COrmalinDlg* form = GetActiveView())
            form->SetSampleRate(dialog.m_nSampleRateIndex, true, true);
}
