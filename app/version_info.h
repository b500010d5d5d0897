// The program's own version information: a block of named values that the
// build embeds, read by name as the about box needs it.
//
// Block layout: a sequence of entries, each a 16-bit little-endian name
// length, the name, padding to a multiple of 4 bytes, a 16-bit value length,
// padding to a multiple of 4 bytes, and the value. The names are paths:
// "\VarFileInfo\Translation" holds the translation list (pairs of 16-bit
// language and code page), "\StringFileInfo\<language><code page>\<name>"
// a text ending in a zero byte, the language and code page as eight
// lower-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Builds a block from (name, value bytes) pairs.
std::vector<uint8_t> BuildVersionBlock(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries);

// The block embedded in this program: file version "1.0.29" (the project's
// version), one translation, language 0x0409 with code page 1200.
std::span<const uint8_t> ProgramVersionBlock();

class CVersionInfo {
public:
    // Reads the program's own block.
    CVersionInfo();
    // Reads the given block (empty: none).
    explicit CVersionInfo(std::span<const uint8_t> block);
    ~CVersionInfo() = default;
    CVersionInfo(const CVersionInfo&) = delete;
    CVersionInfo& operator=(const CVersionInfo&) = delete;

    // The text stored under "\StringFileInfo\<translation>\<name>". On
    // success *value points into the block (valid while the reader lives).
    bool QueryString(const char* name, const char** value) const;
    bool GetFileVersion(const char** value) const { return QueryString("FileVersion", value); }

private:
    // The value stored under the path, or nothing.
    bool Query(const std::string& path, uint8_t** value, size_t* size) const;

    // The first translation entry, rewritten in place so that the language
    // stands in the high 16 bits and the code page in the low 16 bits.
    // Valid only while m_pBlock is not null.
    uint32_t* m_pTranslation = nullptr;
    std::unique_ptr<uint8_t[]> m_pBlock;
    size_t m_blockSize = 0;
};

// "Ormalin DTS Version " followed by the file version (nothing when the
// version cannot be read), at most 255 characters.
std::string AboutVersionText(const CVersionInfo& info);
