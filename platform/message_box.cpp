/*
 * Routes message boxes to the installed service, or to standard error when there is none. The
 * service is a plain pointer that is not owned here, so whoever installs it must keep it alive
 * while boxes can be shown.
 */
#include "platform/message_box.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<MessageBoxService*> installedService{nullptr};

void WriteToStandardError(const std::string& text, const std::string& caption)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}
}  // namespace

void SetMessageBoxService(MessageBoxService* service) { installedService.store(service); }

MessageAnswer ShowMessageBox(const std::string& text, const std::string& caption,
                             MessageButtons buttons, MessageIcon icon)
{
    // Loaded once, so the test and the call use the same pointer even if another thread changes
    // the service.
    if (MessageBoxService* service = installedService.load())
        return service->Show(text, caption, buttons, icon);
    WriteToStandardError(text, caption);
    return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

void PostMessageBox(const std::string& text, const std::string& caption, MessageButtons buttons,
                    MessageIcon icon)
{
    if (MessageBoxService* service = installedService.load())
        service->Post(text, caption, buttons, icon);
    else
        WriteToStandardError(text, caption);
}
