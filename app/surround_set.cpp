/*
 * Works out the file names of a surround set by cutting up the Left Front path, and looks at the
 * disk only when the siblings are tested. SurroundSetPaths drops the last two characters of the
 * stem unseen, so StemNamesLeftFront has to hold for the path first.
 */
#include "app/surround_set.h"

#include "platform/paths.h"

#include <cctype>

const std::array<const char*, 7> ChannelSuffixes = {" L", " R", " Ls", " Rs", " C", " LFE", ""};

namespace {

constexpr char kSeparator = '/';
constexpr size_t kLeftFrontSuffixLength = 2;  // " L"

}  // namespace

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.rfind(kSeparator);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind(kSeparator);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

StemAndExtension SplitFileName(const std::string& fileName)
{
    // Expects a name without its folder: in "/a.b/film" the last dot belongs to the folder.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return {fileName, ""};
    return {fileName.substr(0, dot), fileName.substr(dot)};
}

bool StemNamesLeftFront(const std::string& stem)
{
    const std::string tail =
        stem.size() < kLeftFrontSuffixLength ? stem : stem.substr(stem.size() - kLeftFrontSuffixLength);
    if (tail.size() != kLeftFrontSuffixLength)
        return false;
    // The cast matters for bytes above 127, since tolower is undefined for negative values other
    // than EOF.
    return tail[0] == ' ' && std::tolower(static_cast<unsigned char>(tail[1])) == 'l';
}

std::array<std::string, 6> SurroundSetPaths(const std::string& leftFrontPath)
{
    const std::string folder = FolderOf(leftFrontPath);
    const StemAndExtension parts = SplitFileName(FileNameOf(leftFrontPath));
    // For "/m/Film L.wav" the base is "Film", so slot 2 becomes "/m/Film Ls.wav". Without the
    // length test a one-character stem would wrap the count and be kept whole.
    const std::string base = parts.stem.size() >= kLeftFrontSuffixLength
                                 ? parts.stem.substr(0, parts.stem.size() - kLeftFrontSuffixLength)
                                 : std::string();
    std::array<std::string, 6> paths;
    paths[0] = leftFrontPath;
    for (size_t slot = 1; slot < paths.size(); ++slot)
        paths[slot] = folder + base + ChannelSuffixes[slot] + parts.extension;
    return paths;
}

bool SurroundSiblingsExist(const std::string& leftFrontPath)
{
    const std::array<std::string, 6> paths = SurroundSetPaths(leftFrontPath);
    // Starts at 1, so the Left Front file itself is not tested.
    for (size_t slot = 1; slot < paths.size(); ++slot)
        if (!FileExists(paths[slot]))
            return false;
    return true;
}
