// The frame's option-dialog commands: Device Options and Encoder Options.
#include "app/ui/main_frame.h"

void CMainFrame::OnDeviceOptions() {}

void CMainFrame::OnEncoderOptions() {}
