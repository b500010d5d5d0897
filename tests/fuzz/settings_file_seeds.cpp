// Writes the seed corpus of settings_file_fuzz: settings files as the
// application writes them, one with wide (UTF-16) strings and long paths,
// and a few that it refuses.
#include "tests/app/settings_file_image.h"
#include "tests/fuzz/fuzz_support.h"

#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv)
{
    using Bytes = std::vector<uint8_t>;
    SettingsFileImage longPaths = DistinctSettingsFile();
    longPaths.paths[0] = "/films/" + std::string(300, 'x') + " L.wav";
    longPaths.paths[8] = "/dst/" + std::string(70000, 'y') + ".dts";
    SettingsFileImage wrongTag = DistinctSettingsFile();
    wrongTag.tag = "Other";
    // A wide string: the marker 0xFF 0xFFFE, the length in characters, then
    // UTF-16LE ("Ormalin").
    Bytes wide = {0xFF, 0xFE, 0xFF, 7};
    for (char c : std::string("Ormalin")) {
        wide.push_back(static_cast<uint8_t>(c));
        wide.push_back(0);
    }
    Bytes wideFile = wide;
    const Bytes rest = SettingsFileImage().Bytes();
    wideFile.insert(wideFile.end(), rest.begin() + 8, rest.end());  // after the tag "Ormalin"
    Bytes cut = DistinctSettingsFile().Bytes();
    cut.resize(cut.size() / 2);
    const std::vector<std::pair<const char*, Bytes>> seeds = {
        {"default.osf", SettingsFileImage().Bytes()},
        {"distinct.osf", DistinctSettingsFile().Bytes()},
        {"long-paths.osf", longPaths.Bytes()},
        {"wide-tag.osf", wideFile},
        {"wrong-tag.osf", wrongTag.Bytes()},
        {"cut.osf", cut},
        {"empty.osf", Bytes()},
    };
    return fuzz::WriteSeeds(argc, argv, seeds);
}
