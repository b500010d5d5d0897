/*
 * Builds the requests for the source and destination pickers from the profile and turns the user's
 * choice back into profile values. The two sides meet in the profile: the folder and source filter
 * that a Remember function writes are what the next request starts from. A destination choice goes
 * through ChosenDestination before RememberDestinationPick, because the padding setting is derived
 * from the finished path's extension.
 */
#include "app/file_picks.h"

#include "app/profile_keys.h"
#include "app/surround_set.h"
#include "platform/paths.h"

#include <array>
#include <cctype>

namespace {

constexpr const char* kPickerTitle = "Select a File";

struct Filter {
    const char* text;
    const char* patterns;
    const char* extension;  // what a name typed without one gets
};

const std::array<Filter, 3> kSourceFilters = {{
    {"Audio Files (*.wav,*.aif,*.aiff)", "*.wav;*.aif;*.aiff", ""},
    {"Wave Files (*.wav)", "*.wav", ""},
    {"AIFF Files (*.aif,*.aiff)", "*.aif;*.aiff", ""},
}};

// In the order of the stream-type filter indices 1 to 3.
const std::array<Filter, 3> kDestinationFilters = {{
    {"DTS Padded (*.dts)", "*.dts", ".dts"},
    {"DTS Compact (*.cpt)", "*.cpt", ".cpt"},
    {"DTS WAV (*.wav)", "*.wav", ".wav"},
}};

// One-based positions in kDestinationFilters; reordering that table means changing these too.
constexpr int kPaddedFilter = 1;
constexpr int kCompactFilter = 2;
constexpr int kWavFilter = 3;

template <size_t N>
void AddFilters(FileDialogRequest& request, const std::array<Filter, N>& filters)
{
    // Both lists grow together, so entry i of filterPatterns belongs to entry i of filters.
    for (const Filter& filter : filters) {
        request.filters.emplace_back(filter.text);
        request.filterPatterns.emplace_back(filter.patterns);
    }
}

// True when the text's last three characters are the lower-case tail in any
// letter case.
bool EndsWithAnyCase(const std::string& text, const char (&tail)[4])
{
    if (text.size() < 3)
        return false;
    // Only the text is lowered, so an upper-case letter in tail would never match. The cast keeps
    // bytes above 127 from reaching tolower as negative values, which is undefined.
    for (size_t i = 0; i < 3; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - 3 + i])) != tail[i])
            return false;
    return true;
}

// The path without its file name's extension; a "." in a folder name is
// part of the folder.
std::string WithoutExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    // For "/a.b/film" the last dot is at 2 and the folder "/a.b/" has 5 characters, so the path is
    // returned whole.
    if (dot == std::string::npos || dot < FolderOf(path).size())
        return path;
    return path.substr(0, dot);
}

// The folder a picker starts in. A stored name that no folder can have (a
// damaged profile or settings file) counts as none.
std::string StartFolder(const Profile& profile, const StringOption& option)
{
    std::string folder = ReadOption(profile, option);
    return NameTooLong(folder) ? DefaultFolder() : folder;
}

}  // namespace

FileDialogRequest SourceFileRequest(const Profile& profile)
{
    FileDialogRequest request;
    request.title = kPickerTitle;
    AddFilters(request, kSourceFilters);
    request.filterIndex = ReadOption(profile, Option::LastFilterIndex);
    request.initialFolder = StartFolder(profile, Option::WaveFileLocation);
    return request;
}

void RememberSourcePick(Profile& profile, const FileDialogResult& choice)
{
    WriteOption(profile, Option::WaveFileLocation, FolderOf(choice.path));
    WriteOption(profile, Option::LastFilterIndex, choice.filterIndex);
}

FileDialogRequest DestinationFileRequest(const Profile& profile, const std::string& destinationField)
{
    FileDialogRequest request;
    request.title = kPickerTitle;
    AddFilters(request, kDestinationFilters);
    // The tail is compared without its dot, and an empty field falls through to the WAV filter.
    request.filterIndex = EndsWithAnyCase(destinationField, "dts")   ? kPaddedFilter
                          : EndsWithAnyCase(destinationField, "cpt") ? kCompactFilter
                                                                     : kWavFilter;
    // With the extension gone, the filter selected in the picker decides the new one:
    // "/out/film.cpt" starts as "/out/film", and choosing filter 1 ends in "/out/film.dts".
    request.initialPath = WithoutExtension(destinationField);
    request.initialFolder = StartFolder(profile, Option::Ac3FileLocation);
    request.confirmOverwrite = false;
    return request;
}

std::string ChosenDestination(const FileDialogResult& choice)
{
    const std::string name = FileNameOf(choice.path);
    // The index is checked before 1 is subtracted, since 0 would become a huge size_t. Filter 3
    // reads entry 2, ".wav".
    if (name.empty() || name.find('.') != std::string::npos || choice.filterIndex < 1 ||
        choice.filterIndex > static_cast<int>(kDestinationFilters.size()))
        return choice.path;
    return choice.path + kDestinationFilters[static_cast<size_t>(choice.filterIndex - 1)].extension;
}

void RememberDestinationPick(Profile& profile, const std::string& path)
{
    WriteOption(profile, Option::Ac3FileLocation, FolderOf(path));
    WriteOption(profile, Option::WaveFile[kDestinationSlot], path);
    // Follows the path's ending, not the filter selected: "film.cpt" typed under the WAV filter
    // still stores 0.
    WriteOption(profile, Option::PadZeros, IsCompactDestination(path) ? 0 : 1);
}

bool IsCompactDestination(const std::string& path) { return EndsWithAnyCase(path, "cpt"); }
