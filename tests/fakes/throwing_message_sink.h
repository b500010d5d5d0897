// A message sink for engine tests: it records the box and throws, so that a
// test sees the box's text and the engine's release of what it built,
// instead of the end of the process.
#pragma once

#include "platform/message_sink.h"

#include <string>

struct EngineBoxShown {
    std::string caption;
    std::string text;
};

class ThrowingMessageSink : public MessageSink {
public:
    ThrowingMessageSink() { SetMessageSink(this); }
    ~ThrowingMessageSink() override { SetMessageSink(nullptr); }
    void ShowError(const std::string& caption, const std::string& text) override
    {
        throw EngineBoxShown{caption, text};
    }
};
