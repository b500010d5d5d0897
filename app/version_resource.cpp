// The version information the build embeds; ORMALIN_FILE_VERSION is the
// project's version as the build system states it.
#include "app/version_info.h"

#ifndef ORMALIN_FILE_VERSION
#error "the build defines ORMALIN_FILE_VERSION"
#endif

namespace {

std::vector<uint8_t> Text(const char* text)
{
    std::vector<uint8_t> bytes(text, text + std::char_traits<char>::length(text));
    bytes.push_back(0);
    return bytes;
}

}  // namespace

std::span<const uint8_t> ProgramVersionBlock()
{
    // Language 0x0409 (U.S. English), code page 1200 (0x04B0, UTF-16), as
    // two little-endian 16-bit words.
    static const std::vector<uint8_t> block = BuildVersionBlock({
        {"\\VarFileInfo\\Translation", {0x09, 0x04, 0xB0, 0x04}},
        {"\\StringFileInfo\\040904b0\\FileVersion", Text(ORMALIN_FILE_VERSION)},
        {"\\StringFileInfo\\040904b0\\ProductName", Text("Ormalin DVD-DTS")},
    });
    return block;
}
