#include "platform/wait_cursor.h"

#include <atomic>

namespace {
std::atomic<WaitCursorService*> installedService{nullptr};
}

void SetWaitCursorService(WaitCursorService* service) { installedService.store(service); }

// The service that began the cursor ends it, even if another was installed
// in between.
WaitCursor::WaitCursor() : service_(installedService.load())
{
    if (service_)
        service_->Begin();
}

WaitCursor::~WaitCursor()
{
    if (service_)
        service_->End();
}
