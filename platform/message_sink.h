// The engine's fatal-error box. The engine composes its text and hands it to
// the sink that the host installed; after the sink returns the process ends
// with exit code -1 (without running static destructors, so that a worker
// thread elsewhere cannot observe half-destroyed globals).
#pragma once

#include <string>

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Shows one modal message; returns when the user has closed it.
    virtual void ShowError(const std::string& caption, const std::string& text) = 0;
};

// The sink used by the engine. The command-line encoder's default writes to
// standard error; the application installs a sink that shows a box on the
// user-interface thread.
void SetMessageSink(MessageSink* sink);
MessageSink& CurrentMessageSink();

// Writes "caption: text" to standard error.
class StderrMessageSink : public MessageSink {
public:
    void ShowError(const std::string& caption, const std::string& text) override;
};

// Shows text under the caption through the current sink, flushes every open
// stdio stream and ends the process with exit code -1.
[[noreturn]] void ShowFatalBoxAndExit(const std::string& caption, const std::string& text);
