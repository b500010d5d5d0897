#include "platform/chunk_file.h"

#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Header(const char* id, uint32_t size, bool bigEndian)
{
    Bytes out(id, id + 4);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(size >> (bigEndian ? 24 - 8 * i : 8 * i)));
    return out;
}

// Chunks "aaaa" (3 bytes + pad), "bbbb" (4 bytes), "cccc" (2 bytes),
// starting at offset 4 after a 4-byte prefix.
Bytes ThreeChunks(bool bigEndian)
{
    Bytes out = {'p', 'r', 'e', 'f'};
    for (auto [id, size] : {std::pair{"aaaa", 3u}, {"bbbb", 4u}, {"cccc", 2u}}) {
        Bytes h = Header(id, size, bigEndian);
        out.insert(out.end(), h.begin(), h.end());
        for (uint32_t i = 0; i < size; ++i)
            out.push_back(static_cast<uint8_t>(id[0]));
        if (size % 2)
            out.push_back(0);
    }
    return out;
}

class ChunkFileTest : public ::testing::Test {
protected:
    ChunkFile& OpenImage(const Bytes& image)
    {
        WriteFileBytes(dir.file("f"), image);
        EXPECT_TRUE(file.Open(dir.file("f")));
        return file;
    }

    TempDir dir;
    ChunkFile file;
};

TEST_F(ChunkFileTest, FindsChunksInEitherByteOrderAndAscendsPastPad)
{
    for (auto order : {ChunkByteOrder::LittleEndian, ChunkByteOrder::BigEndian}) {
        SCOPED_TRACE(order == ChunkByteOrder::LittleEndian ? "little" : "big");
        OpenImage(ThreeChunks(order == ChunkByteOrder::BigEndian));
        ASSERT_EQ(file.Seek(4, SeekOrigin::Begin), 4);
        ChunkInfo a, c;
        ASSERT_TRUE(file.Descend(a, FourCC("aaaa"), order));
        EXPECT_EQ(a.id, FourCC("aaaa"));
        EXPECT_EQ(a.size, 3u);
        EXPECT_EQ(a.dataOffset, 12);
        EXPECT_EQ(a.bytesInFile, 3u);
        EXPECT_EQ(file.Seek(0, SeekOrigin::Current), 12);
        ASSERT_TRUE(file.Ascend(a));
        EXPECT_EQ(file.Seek(0, SeekOrigin::Current), 16);  // past the pad byte
        // "cccc" lies beyond "bbbb": the walk skips it.
        ASSERT_TRUE(file.Descend(c, FourCC("cccc"), order));
        EXPECT_EQ(c.dataOffset, 16 + 12 + 8);
        uint8_t data[4] = {};
        EXPECT_EQ(file.Read(data, 4), 2);  // only two bytes left in the file
        EXPECT_EQ(data[0], 'c');
        // A chunk behind the position is not found; the position stays.
        ASSERT_EQ(file.Seek(20, SeekOrigin::Begin), 20);
        ChunkInfo missing;
        EXPECT_FALSE(file.Descend(missing, FourCC("aaaa"), order));
        EXPECT_EQ(file.Seek(0, SeekOrigin::Current), 20);
    }
}

TEST_F(ChunkFileTest, HugeSizesEndTheWalkAtTheEndOfTheFile)
{
    // Sizes that wrap a 32-bit offset back onto the chunk itself, and one
    // that points past the end.
    for (uint32_t size : {0xFFFFFFF8u, 0xFFFFFFF7u, 0xFFFFFFFFu, 1000u}) {
        SCOPED_TRACE(size);
        Bytes image = Header("huge", size, false);
        Bytes tail = Header("want", 2, false);
        image.insert(image.end(), tail.begin(), tail.end());
        image.push_back(1);
        image.push_back(2);
        OpenImage(image);
        ChunkInfo chunk;
        EXPECT_FALSE(file.Descend(chunk, FourCC("want")));
        // The huge chunk itself is found, with what the file holds of it.
        ASSERT_TRUE(file.Descend(chunk, FourCC("huge")));
        EXPECT_EQ(chunk.size, size);
        EXPECT_EQ(chunk.bytesInFile, 10u);
        ASSERT_TRUE(file.Ascend(chunk));
        EXPECT_EQ(file.Seek(0, SeekOrigin::Current), 18);  // the end of the file
        EXPECT_FALSE(file.Descend(chunk, FourCC("want")));
    }
}

TEST_F(ChunkFileTest, PartialHeaderAtTheEndIsNoChunk)
{
    Bytes image = Header("aaaa", 0, false);
    image.insert(image.end(), {'b', 'b', 'b', 'b', 0, 0, 0});
    OpenImage(image);
    ChunkInfo chunk;
    EXPECT_FALSE(file.Descend(chunk, FourCC("bbbb")));
    ASSERT_TRUE(file.Descend(chunk, FourCC("aaaa")));
    EXPECT_EQ(chunk.bytesInFile, 0u);
}

TEST_F(ChunkFileTest, OpensRegularFilesOnly)
{
    EXPECT_FALSE(file.Open(dir.file("absent")));
    EXPECT_FALSE(file.Open(dir.path()));
    EXPECT_FALSE(file.Open("/dev/null"));
    // A FIFO with no writer would block an ordinary open.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(file.Open(dir.file("fifo")));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Size(), -1);
    EXPECT_EQ(file.Seek(0, SeekOrigin::Begin), -1);
    uint8_t b;
    EXPECT_EQ(file.Read(&b, 1), -1);

    OpenImage({1, 2, 3});
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Size(), 3);
    EXPECT_EQ(file.Seek(-1, SeekOrigin::Begin), -1);
    EXPECT_EQ(file.Seek(2, SeekOrigin::Begin), 2);
    EXPECT_EQ(file.Read(&b, 1), 1);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(file.Read(&b, 1), 0);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
}

}  // namespace
