// What the main form's two file pickers start from and what the profile
// keeps of a choice.
#include "app/file_picks.h"
#include "app/profile_keys.h"
#include "tests/fakes/memory_profile.h"

#include <gtest/gtest.h>

namespace {

// Filters and patterns run in parallel: entry i of one list belongs to entry i of the other. A
// filterIndex counts these entries from 1, so source index 3 is the AIFF entry, and 0 means that
// no filter has been chosen.
const std::vector<std::string> kSourceFilters = {"Audio Files (*.wav,*.aif,*.aiff)", "Wave Files (*.wav)",
                                                 "AIFF Files (*.aif,*.aiff)"};
const std::vector<std::string> kSourcePatterns = {"*.wav;*.aif;*.aiff", "*.wav", "*.aif;*.aiff"};
const std::vector<std::string> kDestinationFilters = {"DTS Padded (*.dts)", "DTS Compact (*.cpt)",
                                                      "DTS WAV (*.wav)"};
const std::vector<std::string> kDestinationPatterns = {"*.dts", "*.cpt", "*.wav"};

}  // namespace

TEST(FilePicksTest, TheSourcePickerStartsWhereTheLastSourceWasChosen)
{
    MemoryProfile profile;
    FileDialogRequest request = SourceFileRequest(profile);
    EXPECT_EQ(request.title, "Select a File");
    EXPECT_EQ(request.filters, kSourceFilters);
    EXPECT_EQ(request.filterPatterns, kSourcePatterns);
    EXPECT_EQ(request.filterIndex, 0);
    EXPECT_EQ(request.initialFolder, DefaultFolder());
    EXPECT_EQ(request.initialPath, "");
    EXPECT_EQ(request.defaultExtension, "");

    // The folder kept is everything up to and including the last slash. Neither the "." in
    // "reel.2" nor the blank in the file name may cut it short.
    RememberSourcePick(profile, {"/mix/reel.2/Film L.wav", 3});
    EXPECT_EQ(ReadOption(profile, Option::WaveFileLocation), "/mix/reel.2/");
    EXPECT_EQ(ReadOption(profile, Option::LastFilterIndex), 3);
    request = SourceFileRequest(profile);
    EXPECT_EQ(request.filterIndex, 3);
    EXPECT_EQ(request.initialFolder, "/mix/reel.2/");
}

TEST(FilePicksTest, TheDestinationPickerStartsFromTheDestinationField)
{
    // The extension in the field picks the filter, whatever its case: .dts gives 1, .cpt gives 2,
    // anything else or none gives 3. The proposed name loses its last extension only, so
    // "/out/a.b.DtS" becomes "/out/a.b".
    const struct {
        const char* field;
        int filter;
        const char* name;
    } kCases[] = {
        {"/out/Film.CPT", 2, "/out/Film"},
        {"/out/Film.dts", 1, "/out/Film"},
        {"/out/a.b.DtS", 1, "/out/a.b"},
        {"/out/Film.wav", 3, "/out/Film"},
        {"/out/Film.ac3", 3, "/out/Film"},
        {"", 3, ""},
        // A "." in a folder name is not the file's extension.
        {"/my.dir/out", 3, "/my.dir/out"},
        {"film.dts", 1, "film"},
    };
    MemoryProfile profile;
    // No case uses this folder, so finding it in each request shows that the starting folder comes
    // from the profile even when the field names another one.
    WriteOption(profile, Option::Ac3FileLocation, "/streams/");
    for (const auto& c : kCases) {
        const FileDialogRequest request = DestinationFileRequest(profile, c.field);
        EXPECT_EQ(request.title, "Select a File");
        EXPECT_EQ(request.filters, kDestinationFilters);
        EXPECT_EQ(request.filterPatterns, kDestinationPatterns);
        EXPECT_EQ(request.filterIndex, c.filter) << c.field;
        EXPECT_EQ(request.initialPath, c.name) << c.field;
        EXPECT_EQ(request.initialFolder, "/streams/");
        EXPECT_FALSE(request.confirmOverwrite) << "the encode asks before it replaces a file";
    }
}

TEST(FilePicksTest, AChosenDestinationSetsItsFolderPathAndPadding)
{
    // An extension already typed wins over the filter: "/out/New.dts" with filter 2 stays a padded
    // .dts. Filter 0 has no extension to add, so the bare path is kept and counts as padded.
    const struct {
        FileDialogResult choice;
        const char* path;
        int32_t padZeros;
    } kCases[] = {
        {{"/out/New.dts", 2}, "/out/New.dts", 1},
        {{"/out/New.CPT", 1}, "/out/New.CPT", 0},
        {{"/out/New.wav", 3}, "/out/New.wav", 1},
        // A name typed without an extension takes the chosen filter's.
        {{"/out/New", 2}, "/out/New.cpt", 0},
        {{"/my.dir/New", 3}, "/my.dir/New.wav", 1},
        {{"/out/New", 0}, "/out/New", 1},
    };
    for (const auto& c : kCases) {
        // A new profile for each case keeps one case's padding from passing for the next one's.
        MemoryProfile profile;
        const std::string path = ChosenDestination(c.choice);
        EXPECT_EQ(path, c.path);
        RememberDestinationPick(profile, path);
        EXPECT_EQ(ReadOption(profile, Option::WaveFile[kDestinationSlot]), c.path);
        // Character 1 follows the leading slash, which is enough to tell "/my.dir/" from "/out/".
        EXPECT_EQ(ReadOption(profile, Option::Ac3FileLocation), c.path[1] == 'm' ? "/my.dir/" : "/out/");
        EXPECT_EQ(ReadOption(profile, Option::PadZeros), c.padZeros) << c.path;
        EXPECT_EQ(IsCompactDestination(path), c.padZeros == 0);
    }
}
