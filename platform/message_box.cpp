/*
 * Passes each box to the one installed service, or prints it to standard error when there is none.
 * The service pointer is atomic, so one thread may install a service while another asks for a box.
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

std::string ReadableName(const std::string& name)
{
    if (name.size() <= kReadableNameLength)
        return name;
    const std::string ellipsis = "\u2026";
    // A UTF-8 continuation byte is never the first byte of a character.
    auto continuation = [&name](size_t at) { return (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80; };
    // With a three-byte ellipsis, room is 253: 84 bytes of head and 169 of tail. A 300-byte name
    // keeps bytes 0 to 83 and 131 to 299.
    const size_t room = kReadableNameLength - ellipsis.size();
    size_t headEnd = room / 3;
    // Both cuts move outwards to a character boundary, so the result can only get shorter than the
    // limit.
    while (headEnd > 0 && continuation(headEnd))
        --headEnd;
    size_t tailStart = name.size() - (room - room / 3);
    while (tailStart < name.size() && continuation(tailStart))
        ++tailStart;
    return name.substr(0, headEnd) + ellipsis + name.substr(tailStart);
}

// Only the pointer is kept: the service must outlive its use here.
void SetMessageBoxService(MessageBoxService* service) { installedService.store(service); }

MessageAnswer ShowMessageBox(const std::string& text, const std::string& caption,
                             MessageButtons buttons, MessageIcon icon)
{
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
