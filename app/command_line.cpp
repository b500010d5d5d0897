#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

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

std::string AbsoluteAgainst(const std::string& path, const std::string& directory)
{
    namespace fs = std::filesystem;
    if (path.empty() || (path.front() != '/' && directory.empty()))
        return path;
    const fs::path absolute = path.front() == '/' ? fs::path(path) : fs::path(directory) / path;
    // The folder as the file system resolves it: a "." or ".." after a
    // symbolic link is resolved where the link leads, as an open would. The
    // file's own name is kept, so that its siblings are found by it.
    const fs::path name = absolute.filename();
    if (!name.empty() && name != "." && name != "..") {
        if (char* folder = ::realpath(absolute.parent_path().c_str(), nullptr)) {
            const fs::path plain = fs::path(folder) / name;
            std::free(folder);
            return plain.string();
        }
    }
    // A folder that does not exist (the load will say so) is made plain by
    // its spelling alone.
    return absolute.lexically_normal().string();
}
