/*
 * Tests a buffer over one continuous array in its two forms: borrowed bytes, which have a fixed
 * size and remain the caller's, and owned bytes, which can grow and are freed with the buffer.
 */
#include "files/streams/byte_array_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "files/file_memory_labels.h"

TEST(ByteArrayBufferTest, BorrowedBytesAreNeverGrownAndWritesAreCutAtTheirEnd)
{
    char bytes[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    ByteArrayBuffer* buffer = NewLabelled<ByteArrayBuffer>(LabelFileSystem, LabelFileSystem, bytes, 8, false);
    EXPECT_TRUE(buffer->IsBorrowed());
    // Two bytes remain from offset 6 to 8, so the write is cut to "WX" and reported as 2, not
    // refused.
    EXPECT_EQ(buffer->WriteAt(6, 4, "WXYZ"), 2u);
    EXPECT_EQ(std::memcmp(bytes, "abcdefWX", 8), 0);
    EXPECT_EQ(buffer->WriteAt(8, 1, "Q"), 0u);
    EXPECT_EQ(buffer->WriteAt(0, 0, "Q"), 0u);
    EXPECT_FALSE(buffer->SetSize(9));
    EXPECT_EQ(buffer->GetSize(), 8u);
    char out[4];
    EXPECT_EQ(buffer->ReadAt(6, 4, out), 2u);
    EXPECT_EQ(buffer->ReadAt(8, 4, out), 0u);
    buffer->Release();  // the borrowed bytes are not freed (ASan would see a bad free)
}

TEST(ByteArrayBufferTest, OwnedBytesGrowAndAreFreedWithTheBuffer)
{
    // Allocated with the label that the buffer is also given, since passing true below hands the
    // memory over to it.
    void* owned = MemAlloc(4, 16, LabelFileSystem, 0);
    std::memcpy(owned, "abcd", 4);
    ByteArrayBuffer* buffer = NewLabelled<ByteArrayBuffer>(LabelFileSystem, LabelFileSystem, owned, 4, true);
    // Writing past the end grows the buffer to 13 and fills the gap, bytes 4 to 9, with zeros.
    EXPECT_EQ(buffer->WriteAt(10, 3, "xyz"), 3u);
    EXPECT_EQ(buffer->GetSize(), 13u);
    char out[13];
    EXPECT_EQ(buffer->ReadAt(0, 13, out), 13u);
    EXPECT_EQ(std::memcmp(out, "abcd\0\0\0\0\0\0xyz", 13), 0);

    SharedBuffer* copy = buffer->Clone();
    // Changes only the copy; the original must still begin with 'a'.
    copy->WriteAt(0, 1, "Z");
    buffer->ReadAt(0, 1, out);
    EXPECT_EQ(out[0], 'a');

    void* pointer = nullptr;
    ASSERT_TRUE(buffer->Map(pointer));
    EXPECT_EQ(std::memcmp(pointer, "abcd", 4), 0);
    buffer->Unmap(pointer);
    copy->Release();
    buffer->Release();
}
