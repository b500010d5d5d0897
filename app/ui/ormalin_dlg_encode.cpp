// The main form's Encode box: encode start and stop, the progress tick and
// the start and end times.
#include "app/ui/ormalin_dlg.h"

void COrmalinDlg::OnStartEncode() {}
void COrmalinDlg::OnStopEncode() {}
void COrmalinDlg::OnEncodeTimer() {}
void COrmalinDlg::OnSetStartFromPlay() {}
void COrmalinDlg::OnSetEndFromPlay() {}
void COrmalinDlg::OnResetStart() {}
void COrmalinDlg::OnResetEnd() {}
void COrmalinDlg::OnStartTimeUpdate() {}
void COrmalinDlg::OnEndTimeUpdate() {}

bool COrmalinDlg::EncodeRunning() const { return m_pEncodeThread && m_pEncodeThread->Running(); }
