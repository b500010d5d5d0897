// The engine's one process-wide message text and the four ways a message
// ends: a box and the end of the process, a thrown -1, a thrown text, or a
// note that is only appended.
#pragma once

#include <string>

// A text that pieces are appended to, each append returning the text itself
// so that the pieces of one message chain: EngineMessage << "x = " << x.
class EngineText {
public:
    EngineText& operator<<(const char* piece);
    EngineText& operator<<(const std::string& piece);
    EngineText& operator<<(char piece);
    EngineText& operator<<(int value);
    EngineText& operator<<(long value);
    EngineText& operator<<(unsigned value);
    EngineText& operator<<(double value);

    // Replaces the whole text by a printf-style formatted one.
    void Format(const char* pattern, ...) __attribute__((format(printf, 2, 3)));

    const std::string& str() const { return text_; }
    // The engine itself never clears the text; its callers may, once they
    // have shown it (tests, and the command line, which prints the notes as
    // they come).
    void clear() { text_.clear(); }

private:
    std::string text_;
};

extern EngineText EngineMessage;

// The caption of the engine's message box.
inline constexpr const char* kEngineBoxCaption = "DTS Encoder Error";

// The text thrown when construction fails after its inputs were opened.
inline constexpr const char* kInitFailedText = "Encoder initialization failed.";

// The text the engine's own WAV input throws at the end of its data.
inline constexpr const char* kEndOfInputText = "End of input audio file reached.";

// Shows all of EngineMessage in the engine's box, then ends the process with
// exit code -1.
[[noreturn]] void EngineBox();
