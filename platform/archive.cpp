/*
 * Turns integers and byte strings into the archive's byte format and back. One object works in one
 * direction for its whole life: a storing archive appends to stored_, a loading archive advances
 * position_ through loaded_, and a public read or write call in the wrong direction throws
 * std::logic_error. Loading goes through the Get helpers, which call Need before they touch the
 * buffer. The data carries no type tags, so values must be read in the order in which they were
 * written.
 */
#include "platform/archive.h"

namespace {

// Length prefix values that are not lengths.
constexpr uint8_t kLongerLength8 = 0xFF;
constexpr uint16_t kWideMarker = 0xFFFE;
constexpr uint16_t kLongerLength16 = 0xFFFF;

// Expects a code point that is not a surrogate, which Utf16ToUtf8 ensures. U+20AC, for example,
// takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// UTF-16 units to UTF-8; a surrogate without its partner becomes U+FFFD.
std::string Utf16ToUtf8(const std::vector<uint16_t>& units)
{
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            uint32_t low = units[++i];
            // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The low half is
            // already consumed by the ++i above.
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace

Archive::Archive() : storing_(true) {}

Archive::Archive(std::span<const uint8_t> data) : storing_(false), loaded_(data) {}

void Archive::RequireStoring() const
{
    if (!storing_)
        throw std::logic_error("write to a loading archive");
}

void Archive::RequireLoading() const
{
    if (storing_)
        throw std::logic_error("read from a storing archive");
}

void Archive::Need(size_t count) const
{
    // Comparing count with the bytes left, instead of adding it to position_, cannot overflow
    // however large count is.
    if (count > BytesLeft())
        throw ArchiveError(ArchiveError::Cause::EndOfData, "unexpected end of archive data");
}

void Archive::PutUInt16(uint16_t value)
{
    stored_.push_back(static_cast<uint8_t>(value));
    stored_.push_back(static_cast<uint8_t>(value >> 8));
}

void Archive::PutUInt32(uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        stored_.push_back(static_cast<uint8_t>(value >> shift));
}

uint8_t Archive::GetUInt8()
{
    Need(1);
    return loaded_[position_++];
}

uint16_t Archive::GetUInt16()
{
    Need(2);
    uint16_t value = static_cast<uint16_t>(loaded_[position_] | (loaded_[position_ + 1] << 8));
    position_ += 2;
    return value;
}

uint32_t Archive::GetUInt32()
{
    Need(4);
    // Built from the highest byte down: 78 56 34 12 becomes 0x12345678.
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | loaded_[position_ + static_cast<size_t>(i)];
    position_ += 4;
    return value;
}

void Archive::WriteInt32(int32_t value)
{
    RequireStoring();
    PutUInt32(static_cast<uint32_t>(value));
}

void Archive::WriteString(std::string_view text)
{
    RequireStoring();
    size_t length = text.size();
    // A length of 300 is stored as FF 2C 01. A length of 65534 would read back as the wide marker
    // in 16 bits, so it already takes the 32-bit form.
    if (length < kLongerLength8) {
        stored_.push_back(static_cast<uint8_t>(length));
    } else if (length < kWideMarker) {
        stored_.push_back(kLongerLength8);
        PutUInt16(static_cast<uint16_t>(length));
    } else if (length <= UINT32_MAX) {
        stored_.push_back(kLongerLength8);
        PutUInt16(kLongerLength16);
        PutUInt32(static_cast<uint32_t>(length));
    } else {
        // No byte has been appended on this path, so the throw leaves stored_ as it was.
        throw ArchiveError(ArchiveError::Cause::BadFormat, "string too long for the archive");
    }
    stored_.insert(stored_.end(), text.begin(), text.end());
}

int32_t Archive::ReadInt32()
{
    RequireLoading();
    return static_cast<int32_t>(GetUInt32());
}

// The caller must set *wide to false first. The result counts bytes while *wide stays false and
// UTF-16 units once it is true.
uint32_t Archive::ReadStringLength(bool* wide)
{
    uint8_t length8 = GetUInt8();
    if (length8 < kLongerLength8)
        return length8;
    uint16_t length16 = GetUInt16();
    if (length16 == kWideMarker) {
        // One marker only: writers put the wide marker before the length.
        if (*wide)
            throw ArchiveError(ArchiveError::Cause::BadFormat, "repeated wide-string marker");
        *wide = true;
        // The length proper follows in the same three forms, so FF FE FF 03 means 3 units. With
        // *wide now set, a second marker throws, which limits the recursion to one level.
        return ReadStringLength(wide);
    }
    if (length16 < kLongerLength16)
        return length16;
    return GetUInt32();
}

std::string Archive::ReadString()
{
    RequireLoading();
    bool wide = false;
    uint32_t length = ReadStringLength(&wide);
    // The length is checked against the data left before anything is
    // allocated, so a damaged prefix cannot ask for gigabytes.
    if (!wide) {
        Need(length);
        std::string text(reinterpret_cast<const char*>(loaded_.data() + position_), length);
        position_ += length;
        return text;
    }
    // Halving the bytes left avoids computing 2 * length, which could overflow a 32-bit size_t.
    if (length > BytesLeft() / 2)
        throw ArchiveError(ArchiveError::Cause::EndOfData, "unexpected end of archive data");
    std::vector<uint16_t> units(length);
    for (uint16_t& unit : units)
        unit = GetUInt16();
    return Utf16ToUtf8(units);
}
