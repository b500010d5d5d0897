// Read access to RIFF and IFF chunk files (WAV, AIFF): open, read, seek, and
// the walk over chunk headers that finds a chunk by its four-character id.
//
// Chunk sizes are 32-bit unsigned numbers taken from the file, so nothing in
// them is trusted: every position is a 64-bit offset, a walk ends at the end
// of the file, and each step moves forward by at least one header, so a walk
// always ends.
#pragma once

#include "platform/paths.h"

#include <cstdint>
#include <optional>
#include <string>

// Four-character chunk id with the first character in the low byte, the
// order in which the id bytes appear in the file.
constexpr uint32_t FourCC(const char (&id)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(id[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(id[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(id[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(id[3])) << 24;
}

// RIFF files store chunk sizes little-endian, IFF files (AIFF) big-endian.
enum class ChunkByteOrder { LittleEndian, BigEndian };

enum class SeekOrigin { Begin, Current };

struct ChunkInfo {
    uint32_t id = 0;           // FourCC of the chunk
    uint32_t size = 0;         // data size as the header states it
    int64_t dataOffset = 0;    // file offset of the first data byte
    uint32_t bytesInFile = 0;  // the part of size that the file really holds
};

class ChunkFile {
public:
    ChunkFile() = default;
    ~ChunkFile();
    ChunkFile(const ChunkFile&) = delete;
    ChunkFile& operator=(const ChunkFile&) = delete;

    // Opens a regular file for reading; other processes may go on reading
    // and writing it. Closes any file opened before. False when it cannot
    // be opened or is not a regular file.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The identity of the open file, whatever has become of its path since;
    // nothing when no file is open.
    std::optional<FileIdentity> Identity() const;

    // Current size of the file in bytes; -1 when no file is open.
    int64_t Size() const;

    // Reads up to bytes bytes at the current position; returns the number
    // read (fewer only at the end of the file), -1 on failure.
    int64_t Read(void* dst, int64_t bytes);

    // Moves the position; returns the new position, -1 on failure (a
    // negative target among them).
    int64_t Seek(int64_t offset, SeekOrigin origin);

    // Walks the chunk headers from the current position, with no parent
    // chunk, to the first chunk with this id. On success the position is the
    // chunk's first data byte and chunk describes it; a chunk whose header
    // lies wholly in the file is found even when its data is cut short. On
    // failure (end of file reached) the position is where it was.
    bool Descend(ChunkInfo& chunk, uint32_t id,
                 ChunkByteOrder order = ChunkByteOrder::LittleEndian);

    // Moves to the end of the chunk and its pad byte (chunks start at even
    // offsets), or to the end of the file when the chunk runs past it.
    bool Ascend(const ChunkInfo& chunk);

private:
    int fd_ = -1;
};
