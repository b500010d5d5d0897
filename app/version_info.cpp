/*
 * Builds and reads a block of named values, and forms the about text from it. The reader keeps its
 * own copy of the block and on construction looks up the translation, whose value becomes part of
 * the path of each text it is later asked for. Lookups walk the entries from the start, using the
 * same alignment as the builder.
 */
#include "app/version_info.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kTranslationPath = "\\VarFileInfo\\Translation";
constexpr size_t kMaxAboutText = 255;

// Rounds up to a multiple of 4: 26 becomes 28, and 28 stays.
size_t Aligned(size_t offset) { return (offset + 3) & ~size_t{3}; }

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Only the low 16 bits are kept, so names and values must not exceed 65535 bytes.
void AppendU16(std::vector<uint8_t>& out, size_t value)
{
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

}  // namespace

// For the 24-character translation path, the name fills bytes 2 to 25, its value length stands at
// 28, the 4-byte value at 32, and the next entry starts at 36.
std::vector<uint8_t> BuildVersionBlock(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
{
    std::vector<uint8_t> block;
    for (const auto& [name, value] : entries) {
        AppendU16(block, name.size());
        block.insert(block.end(), name.begin(), name.end());
        block.resize(Aligned(block.size()), 0);
        AppendU16(block, value.size());
        block.resize(Aligned(block.size()), 0);
        block.insert(block.end(), value.begin(), value.end());
        block.resize(Aligned(block.size()), 0);
    }
    return block;
}

CVersionInfo::CVersionInfo() : CVersionInfo(ProgramVersionBlock()) {}

CVersionInfo::CVersionInfo(std::span<const uint8_t> block)
{
    if (block.empty())
        return;
    m_blockSize = block.size();
    m_pBlock = std::make_unique<uint8_t[]>(m_blockSize);
    std::memcpy(m_pBlock.get(), block.data(), m_blockSize);

    uint8_t* translation = nullptr;
    size_t size = 0;
    // Without a translation no text path can be formed, so the block is dropped and QueryString's
    // null test covers this case too.
    if (!Query(kTranslationPath, &translation, &size) || size < sizeof(uint32_t)) {
        m_pBlock.reset();
        m_blockSize = 0;
        return;
    }
    // Values start on 4-byte boundaries of a block that new[] aligned.
    m_pTranslation = reinterpret_cast<uint32_t*>(translation);
    // Bytes 09 04 B0 04 read as 0x04B00409; swapping the halves gives 0x040904B0, which
    // QueryString prints as 040904b0.
    const uint32_t stored = static_cast<uint32_t>(translation[0]) | (static_cast<uint32_t>(translation[1]) << 8) |
                            (static_cast<uint32_t>(translation[2]) << 16) |
                            (static_cast<uint32_t>(translation[3]) << 24);
    *m_pTranslation = (stored << 16) | (stored >> 16);
}

bool CVersionInfo::Query(const std::string& path, uint8_t** value, size_t* size) const
{
    size_t offset = 0;
    while (offset + 2 <= m_blockSize) {
        const size_t nameLength = ReadU16(&m_pBlock[offset]);
        const size_t nameStart = offset + 2;
        const size_t lengthAt = Aligned(nameStart + nameLength);
        // Both lengths come from the block, so each is checked against its size before the bytes
        // behind it are read.
        if (lengthAt + 2 > m_blockSize)
            return false;
        const size_t valueLength = ReadU16(&m_pBlock[lengthAt]);
        const size_t valueStart = Aligned(lengthAt + 2);
        if (valueStart + valueLength > m_blockSize)
            return false;
        if (nameLength == path.size() && std::memcmp(&m_pBlock[nameStart], path.data(), nameLength) == 0) {
            *value = &m_pBlock[valueStart];
            *size = valueLength;
            return true;
        }
        offset = Aligned(valueStart + valueLength);
    }
    return false;
}

bool CVersionInfo::QueryString(const char* name, const char** value) const
{
    if (!m_pBlock)
        return false;
    char path[256];
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%08lx\\%s", static_cast<unsigned long>(*m_pTranslation),
                  name);
    uint8_t* text = nullptr;
    size_t size = 0;
    // A stored text ends in a zero byte; one without it is not a text.
    if (!Query(path, &text, &size) || size == 0 || text[size - 1] != 0)
        return false;
    *value = reinterpret_cast<const char*>(text);
    return true;
}

std::string AboutVersionText(const CVersionInfo& info)
{
    std::string version;
    const char* value = nullptr;
    if (info.GetFileVersion(&value))
        version = value;
    std::string text = "Ormalin DTS Version " + version;
    // The fixed words take 20 characters, leaving 235 for the version.
    if (text.size() > kMaxAboutText)
        text.resize(kMaxAboutText);
    return text;
}
