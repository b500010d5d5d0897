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
        bool posted = false;  // shown without waiting (Post)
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

    // Records the box as posted; a posted box gives no answer.
    void Post(const std::string& text, const std::string& caption, MessageButtons buttons,
              MessageIcon icon) override
    {
        boxes.push_back({text, caption, buttons, icon, true});
    }

    // The texts of the boxes, in order.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const Box& box : boxes)
            texts.push_back(box.text);
        return texts;
    }

    std::vector<Box> boxes;
    std::deque<MessageAnswer> answers;  // answers to give, in order
};
