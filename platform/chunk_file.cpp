/*
 * Reads chunked files through one POSIX descriptor, whose file position is the state that reading,
 * seeking and walking share. After a successful open, a caller descends to a chunk, reads its
 * data, then ascends past it so that the next descent starts at a chunk header. Sizes are taken
 * afresh from the system for each walk, so a file that grows is seen at its current length.
 * Failures are reported by return value, and nothing here throws by itself.
 */
#include "platform/chunk_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int64_t kChunkHeaderBytes = 8;

uint32_t LoadUint32(const uint8_t* p, ChunkByteOrder order)
{
    // Built from single bytes, so neither host byte order nor alignment matters: 10 00 00 00 (hex)
    // gives 16 little-endian and 0x10000000 big-endian.
    if (order == ChunkByteOrder::LittleEndian)
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return static_cast<uint32_t>(p[3]) | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[0]) << 24;
}

// Offset just past a chunk's data and its pad byte.
int64_t PaddedEnd(int64_t dataOffset, uint32_t size)
{
    // Data at offset 20 with size 5 ends at 26, pad byte included. The 64-bit sum cannot wrap even
    // for size 0xFFFFFFFF.
    return dataOffset + static_cast<int64_t>(size) + static_cast<int64_t>(size & 1u);
}

}  // namespace

ChunkFile::~ChunkFile() { Close(); }

bool ChunkFile::Open(const std::string& path)
{
    Close();
    // Non-blocking so that a FIFO given as a path cannot hang the open; the
    // flag is dropped again once the file is known to be a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    // Checks the descriptor, not the path, so the answer holds for the very file that was opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
    return true;
}

void ChunkFile::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::optional<FileIdentity> ChunkFile::Identity() const { return IdentityOfDescriptor(fd_); }

int64_t ChunkFile::Size() const
{
    if (fd_ < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

int64_t ChunkFile::Read(void* dst, int64_t bytes)
{
    if (fd_ < 0 || bytes < 0)
        return -1;
    auto* out = static_cast<uint8_t*>(dst);
    int64_t total = 0;
    while (total < bytes) {
        // read() moves at most about 2 GB at once; loop for the rest.
        size_t want = static_cast<size_t>(std::min<int64_t>(bytes - total, 1 << 30));
        ssize_t got = ::read(fd_, out + total, want);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Bytes already read have moved the position, so they are reported first; a lasting
            // error shows as -1 on the next call.
            return total > 0 ? total : -1;
        }
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

int64_t ChunkFile::Seek(int64_t offset, SeekOrigin origin)
{
    if (fd_ < 0)
        return -1;
    off_t result = ::lseek(fd_, static_cast<off_t>(offset),
                           origin == SeekOrigin::Begin ? SEEK_SET : SEEK_CUR);
    return result < 0 ? -1 : static_cast<int64_t>(result);
}

bool ChunkFile::Descend(ChunkInfo& chunk, uint32_t id, ChunkByteOrder order)
{
    const int64_t start = Seek(0, SeekOrigin::Current);
    const int64_t fileSize = Size();
    if (start < 0 || fileSize < 0)
        return false;
    int64_t pos = start;
    // Each step moves at least one header forward, so the walk ends.
    while (pos <= fileSize - kChunkHeaderBytes) {
        uint8_t header[kChunkHeaderBytes];
        if (Seek(pos, SeekOrigin::Begin) != pos || Read(header, kChunkHeaderBytes) != kChunkHeaderBytes)
            break;
        // The id ignores order, because FourCC puts the first character in the low byte for both
        // formats.
        const uint32_t chunkId = LoadUint32(header, ChunkByteOrder::LittleEndian);
        const uint32_t size = LoadUint32(header + 4, order);
        const int64_t dataOffset = pos + kChunkHeaderBytes;
        if (chunkId == id) {
            chunk.id = chunkId;
            chunk.size = size;
            chunk.dataOffset = dataOffset;
            // With 500 bytes in the file, dataOffset 44 and size 1000, this gives 456. The loop
            // condition keeps the difference from going negative.
            chunk.bytesInFile = static_cast<uint32_t>(
                std::min<int64_t>(size, fileSize - dataOffset));
            // Reading the header has already left the position at dataOffset.
            return true;
        }
        pos = PaddedEnd(dataOffset, size);
    }
    Seek(start, SeekOrigin::Begin);
    return false;
}

bool ChunkFile::Ascend(const ChunkInfo& chunk)
{
    const int64_t fileSize = Size();
    if (fileSize < 0)
        return false;
    // The clamp also covers a last chunk of odd size whose pad byte was never written.
    const int64_t end = std::min(PaddedEnd(chunk.dataOffset, chunk.size), fileSize);
    return Seek(end, SeekOrigin::Begin) == end;
}
