// The archive encoding of settings files: little-endian 32-bit integers and
// length-prefixed strings. A storing archive collects bytes in memory; a
// loading archive reads from a byte buffer that the caller keeps alive and
// throws ArchiveError when the data ends before a value does.
//
// String form: a length n below 255 is one byte n; 255..65533 is the byte
// 0xFF and n as a 16-bit value; longer is 0xFF, the 16-bit value 0xFFFF and n
// as a 32-bit value. The characters follow without a terminator. Reading also
// accepts the wide form: 0xFF, the 16-bit value 0xFFFE, then the length in
// characters in the same three forms and 2n bytes of UTF-16LE.
//
// Strings are byte strings, UTF-8 on this platform; wide strings are
// converted to UTF-8 on reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class ArchiveError : public std::runtime_error {
public:
    enum class Cause {
        EndOfData,  // the data ended inside a value, or a length exceeds what is left
        BadFormat,  // a length prefix that no writer produces
    };
    ArchiveError(Cause cause, const std::string& what) : std::runtime_error(what), cause_(cause) {}
    Cause cause() const { return cause_; }

private:
    Cause cause_;
};

class Archive {
public:
    // A storing archive.
    Archive();
    // A loading archive over data, which must outlive it.
    explicit Archive(std::span<const uint8_t> data);

    bool IsStoring() const { return storing_; }
    bool IsLoading() const { return !storing_; }

    void WriteInt32(int32_t value);
    void WriteString(std::string_view text);

    int32_t ReadInt32();
    std::string ReadString();

    // What a storing archive has collected.
    const std::vector<uint8_t>& StoredBytes() const { return stored_; }
    // What a loading archive has not read yet.
    size_t BytesLeft() const { return loaded_.size() - position_; }

private:
    void RequireStoring() const;
    void RequireLoading() const;
    void Need(size_t count) const;
    void PutUInt16(uint16_t value);
    void PutUInt32(uint32_t value);
    uint8_t GetUInt8();
    uint16_t GetUInt16();
    uint32_t GetUInt32();
    uint32_t ReadStringLength(bool* wide);

    bool storing_;
    std::vector<uint8_t> stored_;
    std::span<const uint8_t> loaded_;
    size_t position_ = 0;
};
