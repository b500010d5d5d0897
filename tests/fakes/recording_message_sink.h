// A message sink that records what the engine would have shown.
#pragma once

#include "platform/message_sink.h"

#include <string>
#include <vector>

class RecordingMessageSink : public MessageSink {
public:
    struct Box {
        std::string caption;
        std::string text;
    };
    void ShowError(const std::string& caption, const std::string& text) override
    {
        boxes.push_back({caption, text});
    }
    std::vector<Box> boxes;
};

// Installs a sink for the life of the object and restores the default after.
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(MessageSink* sink) { SetMessageSink(sink); }
    ~ScopedMessageSink() { SetMessageSink(nullptr); }
};
