// The main form's preview control: the transport buttons, the Space key's
// play toggle, the Source and Destination switches, Mute and Solo, and the
// form's timers.
#include "app/ui/ormalin_dlg.h"
#include "res/resource_ids.h"

void COrmalinDlg::OnHome() {}
void COrmalinDlg::OnRewind() {}
void COrmalinDlg::OnFastForward() {}
void COrmalinDlg::OnPlay() {}
void COrmalinDlg::OnStopPlay() {}
void COrmalinDlg::OnPlayStopToggle() {}
void COrmalinDlg::OnSourceMode() {}
void COrmalinDlg::OnDestinationMode() {}
void COrmalinDlg::OnMute(ChannelSlot) {}
void COrmalinDlg::OnSolo(ChannelSlot) {}
bool COrmalinDlg::AnySoloChecked() const { return false; }
void COrmalinDlg::UpdateSoloState() {}
void COrmalinDlg::RefreshMuteSoloImages() {}

void COrmalinDlg::OnTimer(int id)
{
    // The encode tick belongs to the Encode box; timers 100 to 102 follow
    // the preview.
    if (id == Res::TIMER_ENCODE) {
        OnEncodeTimer();
        return;
    }
}
