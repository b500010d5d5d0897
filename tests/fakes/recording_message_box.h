// A message-box service that records every box and answers from a script.
#pragma once

#include "platform/message_box.h"

#include <deque>
#include <string>
#include <vector>

class RecordingMessageBox : public MessageBoxService {
public:
    struct Box {
        std::string text;
        std::string caption;
        MessageButtons buttons;
        MessageIcon icon;
    };

    RecordingMessageBox() { SetMessageBoxService(this); }
    ~RecordingMessageBox() override { SetMessageBoxService(nullptr); }

    MessageAnswer Show(const std::string& text, const std::string& caption,
                       MessageButtons buttons, MessageIcon icon) override
    {
        boxes.push_back({text, caption, buttons, icon});
        if (!answers.empty()) {
            MessageAnswer a = answers.front();
            answers.pop_front();
            return a;
        }
        return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }

    std::vector<Box> boxes;
    std::deque<MessageAnswer> answers;  // answers to give, in order
};
