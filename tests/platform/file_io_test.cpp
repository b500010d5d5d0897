/*
 * Exercises replacing a file's contents, reading a whole file up to a size limit, and asking
 * whether a path can be written, on real files in a temporary folder. The replace and read calls
 * return 0 or an errno value, so the tests compare error codes directly. After a replacement the
 * tests look at the folder as well as the bytes, since a leftover temporary file shows only there.
 */
#include "platform/file_io.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Sorted because directory iteration has no fixed order; names starting with a dot are listed too.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReplaceFileContentsTest, CreatesAndReplacesLeavingNoTemporaryFile)
{
    TempDir dir;
    std::string path = dir.file("a.osf");
    EXPECT_EQ(ReplaceFileContents(path, Bytes{1, 2, 3}), 0);
    EXPECT_EQ(ReadFileBytes(path), (Bytes{1, 2, 3}));
    // One byte over three: a leftover tail of the old contents would show in the next read.
    EXPECT_EQ(ReplaceFileContents(path, Bytes{9}), 0);
    EXPECT_EQ(ReadFileBytes(path), Bytes{9});
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"a.osf"});
}

TEST(ReplaceFileContentsTest, KeepsPermissionsAndFollowsSymbolicLinks)
{
    TempDir dir;
    std::string target = dir.file("real.osf");
    std::string link = dir.file("link.osf");
    WriteFileBytes(target, Bytes{1});
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    std::filesystem::create_symlink(target, link);

    // Renaming a new file over the link's own path would turn the link into a regular file and
    // leave the target at its old byte.
    EXPECT_EQ(ReplaceFileContents(link, Bytes{7, 7}), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(target), (Bytes{7, 7}));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ReplaceFileContentsTest, ReportsAMissingFolder)
{
    TempDir dir;
    EXPECT_EQ(ReplaceFileContents(dir.file("no/such/a.osf"), Bytes{1}), ENOENT);
    EXPECT_EQ(ReplaceFileContents(dir.path(), Bytes{1}), EISDIR);
}

// A write that fails halfway (here the file-size limit of the process) must
// leave the old file whole and no temporary file behind.
TEST(ReplaceFileContentsDeathTest, AFailedWriteLeavesTheOldFileWhole)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    std::string path = dir.file("a.osf");
    Bytes old(200, 0xAB);
    WriteFileBytes(path, old);
    // The limit is lowered in a child process, so the test process keeps its own. With SIGXFSZ
    // ignored, writing past 64 bytes fails with EFBIG instead of killing the child; 1000 bytes
    // cannot fit.
    EXPECT_EXIT(
        {
            struct rlimit limit {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 64;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, SIG_IGN);
            int error = ReplaceFileContents(path, Bytes(1000, 0x11));
            std::_Exit(error == EFBIG ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"a.osf"});
}

TEST(ReadWholeFileTest, ReadsRefusesOversizeAndReportsErrors)
{
    TempDir dir;
    std::string path = dir.file("a.osf");
    WriteFileBytes(path, Bytes{1, 2, 3, 4});
    Bytes bytes{42};
    // The limit is inclusive: four bytes pass at 4 and give EFBIG at 3.
    EXPECT_EQ(ReadWholeFile(path, bytes, 4), 0);
    EXPECT_EQ(bytes, (Bytes{1, 2, 3, 4}));

    // Shared by each failing read below, so the last check covers them all.
    Bytes untouched{42};
    EXPECT_EQ(ReadWholeFile(path, untouched, 3), EFBIG);
    EXPECT_EQ(ReadWholeFile(dir.file("missing"), untouched, 100), ENOENT);
    EXPECT_EQ(ReadWholeFile(dir.path(), untouched, 100), EISDIR);
    EXPECT_EQ(ReadWholeFile("/dev/zero", untouched, 100), EOPNOTSUPP);
    // A FIFO without a writer: refused at once, not waited on.
    const std::string fifo = dir.file("pipe.osf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        FifoWatchdog watchdog(fifo, FifoEnd::Read);
        EXPECT_EQ(ReadWholeFile(fifo, untouched, 100), EOPNOTSUPP);
        EXPECT_FALSE(watchdog.Stop()) << "the read waited for a writer";
    }
    EXPECT_EQ(untouched, Bytes{42});
}

TEST(FileIsWritableTest, MissingFilesCanBeWritten)
{
    TempDir dir;
    EXPECT_TRUE(FileIsWritable(dir.file("new.osf")));
    WriteFileBytes(dir.file("old.osf"), Bytes{1});
    EXPECT_TRUE(FileIsWritable(dir.file("old.osf")));
}

}  // namespace
