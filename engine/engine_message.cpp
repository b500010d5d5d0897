/*
 * Builds the shared message text piece by piece and hands it to the fatal box; appended pieces
 * accumulate until Format or clear replaces them.
 */
#include "engine/engine_message.h"

#include "platform/message_sink.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

EngineText EngineMessage;

EngineText& EngineText::operator<<(const char* piece)
{
    text_ += piece;
    return *this;
}

EngineText& EngineText::operator<<(const std::string& piece)
{
    text_ += piece;
    return *this;
}

EngineText& EngineText::operator<<(char piece)
{
    text_ += piece;
    return *this;
}

EngineText& EngineText::operator<<(int value)
{
    text_ += std::to_string(value);
    return *this;
}

EngineText& EngineText::operator<<(long value)
{
    text_ += std::to_string(value);
    return *this;
}

EngineText& EngineText::operator<<(unsigned value)
{
    text_ += std::to_string(value);
    return *this;
}

EngineText& EngineText::operator<<(double value)
{
    char buf[64];
    // %g keeps six significant digits: 44100.0 gives 44100, 1234567.0 gives 1.23457e+06.
    std::snprintf(buf, sizeof buf, "%g", value);
    text_ += buf;
    return *this;
}

void EngineText::Format(const char* pattern, ...)
{
    va_list args;
    va_start(args, pattern);
    // Measuring consumes an argument list, so it runs on a copy and leaves args for the real
    // formatting.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, pattern, copy);
    va_end(copy);
    // One more than the measured length, for the terminator; a failed measurement leaves a single
    // zero byte and so an empty text.
    std::vector<char> buf(n > 0 ? static_cast<size_t>(n) + 1 : 1);
    std::vsnprintf(buf.data(), buf.size(), pattern, args);
    va_end(args);
    text_.assign(buf.data());
}

void EngineBox() { ShowFatalBoxAndExit(kEngineBoxCaption, EngineMessage.str()); }
