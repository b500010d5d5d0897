#include "platform/message_sink.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
StderrMessageSink defaultSink;
std::atomic<MessageSink*> installedSink{nullptr};
}  // namespace

void SetMessageSink(MessageSink* sink) { installedSink.store(sink); }

MessageSink& CurrentMessageSink()
{
    MessageSink* sink = installedSink.load();
    return sink ? *sink : defaultSink;
}

void StderrMessageSink::ShowError(const std::string& caption, const std::string& text)
{
    std::fprintf(stderr, "%s: %s", caption.c_str(), text.c_str());
    if (text.empty() || text.back() != '\n')
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

void ShowFatalBoxAndExit(const std::string& caption, const std::string& text)
{
    CurrentMessageSink().ShowError(caption, text);
    // The output file is consistent up to its last whole frame once its
    // buffers reach the disk; static destructors are skipped on purpose.
    std::fflush(nullptr);
    std::_Exit(-1);
}
