/*
 * Rebuilds the argument text from the split command line and looks in it for the mark of a
 * surround project.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cctype>

std::string CommandLineArgumentText(const std::vector<std::string>& arguments)
{
    std::string text;
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (i > 1)
            text += ' ';
        text += arguments[i];
    }
    return text;
}

bool NamesSurroundProject(const std::string& commandLineText)
{
    std::string lower = commandLineText;
    // Taking each byte as unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("l.wav") != std::string::npos;
}
