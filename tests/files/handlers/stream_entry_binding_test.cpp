/*
 * Binds a stream supplied by the test to a FileEntry and uses it through a FileHandle. One test
 * hands the stream over, so closing the handle destroys it; the other keeps ownership and checks
 * that closing leaves the object alone.
 */
#include "files/handlers/stream_entry_binding.h"

#include <gtest/gtest.h>

#include "core/memory/labelled_new.h"
#include "files/file_handle.h"
#include "files/file_memory_labels.h"

namespace {

// A stream over a fixed text that counts its closes and says when it is destroyed.
class CountingStream : public FileStream {
public:
    // The destruction count lives outside the stream because it is read after the stream is gone.
    CountingStream(int& destroyed, bool closeAnswer) : destroyed(destroyed), closeAnswer(closeAnswer) {}
    ~CountingStream() override { ++destroyed; }
    bool IsValid() override { return true; }
    bool Close() override
    {
        ++closes;
        return closeAnswer;
    }
    bool Read(uint64_t size, void* destination, uint64_t& read) override
    {
        return ReadAt(position, size, destination, read);
    }
    bool ReadAt(uint64_t offset, uint64_t size, void* destination, uint64_t& read) override
    {
        // The comparison comes first because the subtraction is unsigned and would wrap for an
        // offset beyond the end. Offset 7 of 12 leaves 5 bytes.
        read = offset < text.size() ? std::min<uint64_t>(size, text.size() - offset) : 0;
        text.copy(static_cast<char*>(destination), read, offset);
        // Moves the position too, which is why Read can simply call this with the current
        // position.
        position = offset + read;
        return true;
    }
    bool Write(uint64_t, const void*, uint64_t&) override { return false; }
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t&) override { return false; }
    bool Seek(uint64_t offset, int32_t) override
    {
        // The origin is ignored: the offset counts from the start, which suits the one seek made
        // here.
        position = offset;
        return true;
    }
    uint64_t GetPosition() override { return position; }
    bool SetSize(uint64_t) override { return false; }
    uint64_t GetSize() override { return text.size(); }

    int& destroyed;
    bool closeAnswer;
    int closes = 0;
    uint64_t position = 0;
    std::string text = "stream bytes";
};

TEST(StreamEntryBindingTest, OpensOnceForwardsToTheStreamAndCloseDestroysAnOwnedStream)
{
    int destroyed = 0;
    auto* stream = NewLabelled<CountingStream>(LabelFileSystem, destroyed, true);
    FileEntry entry;
    BindStreamToEntry(entry, LabelFileSystem, stream, true);
    // A bound entry has no handler, so the operations on its path below find nobody to carry them
    // out and answer false.
    EXPECT_EQ(entry.handler, nullptr);
    EXPECT_FALSE(entry.Exists());
    EXPECT_FALSE(entry.CreateFile());
    EXPECT_FALSE(entry.Delete(false));

    FileHandle handle;
    ASSERT_TRUE(handle.Open(entry, FileOpenMode::Read, 0));
    EXPECT_EQ(handle.entry.openFile, stream);
    EXPECT_EQ(handle.GetSize(), 12u);
    EXPECT_TRUE(handle.Seek(7, FileSeekBegin));
    char buffer[16] = {};
    uint64_t read = 0;
    EXPECT_TRUE(handle.Read(sizeof(buffer), buffer, read));
    EXPECT_EQ(std::string(buffer, read), "bytes");
    EXPECT_EQ(handle.GetPosition(), 12u);

    EXPECT_TRUE(handle.Close());
    // The pointer held in stream is dangling from here on and must not be used again.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(handle.entry.accessor, nullptr);
    EXPECT_EQ(handle.entry.openFile, nullptr);
    // The close cleared the accessor, so a late read is refused instead of reaching the destroyed
    // stream.
    EXPECT_FALSE(handle.Read(sizeof(buffer), buffer, read));
}

TEST(StreamEntryBindingTest, CloseAnswersTheStreamsCloseAndLeavesAStreamItDoesNotOwn)
{
    int destroyed = 0;
    // Lives on the stack, so a binding that destroyed it would be an error. Its close answers
    // false, and the handle has to pass that on.
    CountingStream stream(destroyed, false);
    FileEntry entry;
    BindStreamToEntry(entry, LabelFileSystem, &stream, false);
    FileHandle handle;
    ASSERT_TRUE(handle.Open(entry, FileOpenMode::Read, 0));
    EXPECT_FALSE(handle.Close());
    EXPECT_EQ(stream.closes, 1);
    EXPECT_EQ(destroyed, 0);
}

}  // namespace
