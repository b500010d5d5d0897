#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <string_view>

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
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("l.wav") != std::string::npos;
}

std::string AbsoluteAgainst(const std::string& path, const std::string& directory)
{
    if (path.empty() || path.front() == '/' || directory.empty())
        return path;
    std::string_view relative = path;
    while (relative.size() > 2 && relative.substr(0, 2) == "./")
        relative.remove_prefix(2);
    std::string absolute = directory;
    if (absolute.back() != '/')
        absolute += '/';
    return absolute.append(relative);
}
