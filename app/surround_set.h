// Surround sets: six mono files in one folder named by one base, a channel
// suffix and one extension ("Film L.wav", "Film R.wav", "Film Ls.wav",
// "Film Rs.wav", "Film C.wav", "Film LFE.wav").
#pragma once

#include <array>
#include <string>

// In channel-slot order; the destination (slot 6) has none.
extern const std::array<const char*, 7> ChannelSuffixes;

// The characters after the last folder separator; the whole path when it
// has none.
std::string FileNameOf(const std::string& path);

// The path up to and including its last separator; empty when it has none.
std::string FolderOf(const std::string& path);

// A file name split at its last ".": the stem before it and the extension
// from it ("Film L.wav" gives "Film L" and ".wav"; a name without "." is
// all stem).
struct StemAndExtension {
    std::string stem;
    std::string extension;
};
StemAndExtension SplitFileName(const std::string& fileName);

// True when the stem ends in " L" in any letter case: the name of a Left
// Front file of a set. The stem's last two characters are compared (the
// whole stem when it is shorter).
bool StemNamesLeftFront(const std::string& stem);

// The six paths of the set whose Left Front file is leftFrontPath, in slot
// order. Entry 0 is leftFrontPath itself: rebuilt from its parts it would
// read "film L.wav" for "film l.wav", another file where letter case
// counts. Only meaningful when the stem names a Left Front file.
std::array<std::string, 6> SurroundSetPaths(const std::string& leftFrontPath);

// True when the five siblings of the Left Front file exist as files.
bool SurroundSiblingsExist(const std::string& leftFrontPath);
