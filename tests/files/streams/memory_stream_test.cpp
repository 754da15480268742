/*
 * Tests a stream with a position over a memory buffer, then the same memory served as a file
 * through FileHandle. Reads are cut at the size, seeks past either end are refused without moving,
 * and the mode given at construction decides which calls succeed.
 */
#include "files/streams/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/labelled_new.h"
#include "files/file_handle.h"
#include "files/file_memory_labels.h"

TEST(MemoryStreamTest, ReadsAndSeeksStopAtTheSize)
{
    MemoryStream stream(LabelFileSystem, nullptr, MemoryStreamMode::ReadWrite);
    uint64_t done = 0;
    ASSERT_TRUE(stream.Write(5, "hello", done));
    EXPECT_EQ(done, 5u);
    char out[8];
    // Starts at 99 so that the 0 below must have been stored by the call: a read at the end
    // succeeds with no bytes.
    uint64_t read = 99;
    EXPECT_TRUE(stream.ReadAt(5, 3, out, read));
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(stream.ReadAt(3, 8, out, read));
    EXPECT_EQ(read, 2u);
    // Still where the write left it: ReadAt doesn't move the position.
    EXPECT_EQ(stream.GetPosition(), 5u);

    struct Case {
        uint64_t offset;
        int32_t origin;
        bool accepted;
        uint64_t position;
    };
    // The rows share one stream, so each starts where the one before ended. Offsets from the end
    // count backwards: 5 from the end is position 0. From there the current-relative steps go 0,
    // 2, 5, and one more is refused. An unknown origin such as 99 counts from the beginning,
    // giving 1.
    const Case cases[] = {
        {5, FileSeekBegin, true, 5},   {6, FileSeekBegin, false, 5}, {0, FileSeekEnd, true, 5},
        {5, FileSeekEnd, true, 0},     {6, FileSeekEnd, false, 0},   {2, FileSeekCurrent, true, 2},
        {3, FileSeekCurrent, true, 5}, {1, FileSeekCurrent, false, 5}, {1, 99, true, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stream.Seek(c.offset, c.origin), c.accepted) << c.offset << " " << c.origin;
        EXPECT_EQ(stream.GetPosition(), c.position) << c.offset << " " << c.origin;
    }
}

TEST(MemoryStreamTest, ModesRefuseWhatTheyDoNotAllow)
{
    MemoryStream readOnly(LabelFileSystem, nullptr, MemoryStreamMode::ReadOnly);
    uint64_t done = 0;
    char out[4];
    EXPECT_FALSE(readOnly.Write(1, "x", done));
    EXPECT_FALSE(readOnly.WriteAt(0, 1, "x", done));
    EXPECT_FALSE(readOnly.SetSize(4));
    EXPECT_TRUE(readOnly.Read(4, out, done));

    MemoryStream writeOnly(LabelFileSystem, nullptr, MemoryStreamMode::WriteOnly);
    EXPECT_TRUE(writeOnly.Write(1, "x", done));
    EXPECT_FALSE(writeOnly.ReadAt(0, 1, out, done));
    EXPECT_TRUE(writeOnly.SetSize(3));
    EXPECT_EQ(writeOnly.GetSize(), 3u);

    // After closing, the size reads 0 although 3 bytes were set, and writes fail.
    ASSERT_TRUE(writeOnly.Close());
    EXPECT_FALSE(writeOnly.IsValid());
    EXPECT_EQ(writeOnly.GetSize(), 0u);
    EXPECT_FALSE(writeOnly.Write(1, "x", done));
}

TEST(MemoryStreamTest, MemoryFileServesFileHandleReadsOfTheBytes)
{
    char bytes[] = "archive bytes";
    FileEntry entry;
    MakeMemoryFile(entry, LabelFileSystem, MemoryStreamMode::ReadOnly, bytes, sizeof bytes, false);
    FileHandle handle;
    ASSERT_TRUE(handle.Open(entry, FileOpenMode::Read, 0));
    EXPECT_EQ(handle.GetSize(), sizeof bytes);
    char out[sizeof bytes] = {};
    uint64_t read = 0;
    // "archive " takes 8 of the 14 bytes, so 6 are left; the last is the terminating null, which
    // lets the result be compared as a string.
    ASSERT_TRUE(handle.ReadAt(8, 100, out, read));
    EXPECT_EQ(read, sizeof bytes - 8);
    EXPECT_STREQ(out, "bytes");
    uint64_t written = 0;
    EXPECT_FALSE(handle.Write(1, "x", written));
    EXPECT_TRUE(handle.Close());
}
