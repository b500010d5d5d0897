// Message boxes of the audio and application code. The application shows
// them with Qt on the user-interface thread; tests install a fake that
// records every box and answers from a script.
#pragma once

#include <cstddef>
#include <string>

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageAnswer { Ok, Yes, No };

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual MessageAnswer Show(const std::string& text, const std::string& caption,
                               MessageButtons buttons, MessageIcon icon) = 0;

    // Shows a box without waiting for it to be closed: a thread that must not
    // block (the wave-out callback thread, which holds the player's lock)
    // posts its box to the user-interface thread. A service that shows boxes
    // on the calling thread anyway may keep this default.
    virtual void Post(const std::string& text, const std::string& caption, MessageButtons buttons,
                      MessageIcon icon)
    {
        Show(text, caption, buttons, icon);
    }
};

// A name (of a file, a folder or a device) as a message shows it: whole up
// to kReadableNameLength bytes, else its beginning and its end, where a
// file's own name is, around an ellipsis, cut between characters. Names
// come from the profile and from settings files, which may hold anything;
// a box laid out around megabytes of name would hold the window for minutes.
inline constexpr size_t kReadableNameLength = 256;
std::string ReadableName(const std::string& name);

// The caption of most boxes of the user interface.
inline constexpr const char* kApplicationName = "Ormalin DVD-DTS";

void SetMessageBoxService(MessageBoxService* service);

// Shows a box through the installed service. Without one (a headless tool)
// the text goes to standard error and the answer is the default: Ok, or No
// for a question, so that nothing is created or overwritten unasked.
MessageAnswer ShowMessageBox(const std::string& text,
                             const std::string& caption = kApplicationName,
                             MessageButtons buttons = MessageButtons::Ok,
                             MessageIcon icon = MessageIcon::None);

// Posts a box through the installed service and returns at once; without a
// service the text goes to standard error.
void PostMessageBox(const std::string& text, const std::string& caption = kApplicationName,
                    MessageButtons buttons = MessageButtons::Ok, MessageIcon icon = MessageIcon::None);
