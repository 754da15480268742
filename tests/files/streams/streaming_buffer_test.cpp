/*
 * Tests a buffer that one thread fills while another reads, where each side can wait for the
 * other. Readers wait until enough whole blocks have arrived, and a limited buffer makes the
 * writer wait until Discard gives a block back. SetBlocking(false) releases waiting threads with
 * what has been done so far, and Finish makes the last partial block readable.
 */
#include "files/streams/streaming_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/memory/labelled_new.h"
#include "files/file_memory_labels.h"

namespace {

constexpr uint32_t Block = StreamingBuffer::BlockSize;

// Releases the buffer at the end of the test. The threads use it, so they are joined before the
// holder goes.
struct BufferHolder {
    StreamingBuffer* buffer = NewLabelled<StreamingBuffer>(LabelFileSystem, LabelFileSystem);
    ~BufferHolder() { buffer->Release(); }
};

std::vector<uint8_t> Pattern(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(i * 7 + seed);
    return bytes;
}

}  // namespace

TEST(StreamingBufferTest, ReaderWaitsUntilAnAppendFillsABlock)
{
    BufferHolder holder;
    const std::vector<uint8_t> bytes = Pattern(Block, 3);
    // A value no read can return, so an untouched result stands out.
    std::atomic<uint64_t> delivered{~0ull};
    std::vector<uint8_t> out(100);
    std::thread reader([&] { delivered = holder.buffer->ReadAt(Block - 100, 100, out.data()); });
    // Less than a block is not readable yet: the reader keeps waiting.
    holder.buffer->Append(Block - 1, bytes.data());
    // End counts only what can be read, so Block - 1 appended bytes still give 0; the one byte
    // that follows fills the block and wakes the reader.
    EXPECT_EQ(holder.buffer->End(), 0u);
    holder.buffer->Append(1, bytes.data() + Block - 1);
    reader.join();
    EXPECT_EQ(delivered.load(), 100u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.end() - 100));
}

TEST(StreamingBufferTest, SwitchingBlockingOffWakesAReaderWithWhatIsThere)
{
    BufferHolder holder;
    const std::vector<uint8_t> bytes = Pattern(Block, 5);
    holder.buffer->Append(Block, bytes.data());
    std::atomic<uint64_t> delivered{~0ull};
    std::vector<uint8_t> out(Block + 10);
    std::thread reader([&] { delivered = holder.buffer->ReadAt(0, out.size(), out.data()); });
    // The reader may be waiting already or may not have started yet. Both orders give the same
    // result: the one block that is there.
    holder.buffer->SetBlocking(false);
    reader.join();
    EXPECT_EQ(delivered.load(), uint64_t(Block));

    // Switched on again, a finished buffer answers a read past its end without waiting.
    holder.buffer->SetBlocking(true);
    holder.buffer->Append(10, bytes.data());
    holder.buffer->Finish();
    // Finish makes the 10 bytes of the unfilled block readable, so the whole Block + 10 arrives
    // even though blocking is on again.
    EXPECT_EQ(holder.buffer->ReadAt(0, out.size(), out.data()), uint64_t(Block + 10));
    EXPECT_EQ(holder.buffer->Append(5, bytes.data()), 0u);
    EXPECT_EQ(holder.buffer->End(), uint64_t(Block + 10));
}

TEST(StreamingBufferTest, AtItsLimitAppendWaitsUntilDiscardReturnsABlock)
{
    BufferHolder holder;
    holder.buffer->SetUnlimited(false);
    const std::vector<uint8_t> bytes = Pattern(5 * Block, 9);
    // Exactly four blocks reach the limit without going over it, so this call doesn't wait; the
    // producer's fifth block does.
    holder.buffer->Append(4 * Block, bytes.data());
    EXPECT_EQ(holder.buffer->AllocatedBlockCount(), 4u);

    std::atomic<uint64_t> taken{~0ull};
    std::thread producer([&] { taken = holder.buffer->Append(Block, bytes.data() + 4 * Block); });
    // Nothing below offset Block + 1 lies wholly before it except block 0.
    holder.buffer->Discard(Block + 1);
    producer.join();
    EXPECT_EQ(taken.load(), uint64_t(Block));
    // One block was given back and one was added, so the total stays at the limit.
    EXPECT_EQ(holder.buffer->AllocatedBlockCount(), 4u);
    EXPECT_EQ(holder.buffer->End(), uint64_t(5 * Block));

    // Discarded bytes are gone; the rest reads back in order.
    std::vector<uint8_t> out(4 * Block);
    // Returns 0 at once although blocking is on, because the bytes before Block will not come
    // back.
    EXPECT_EQ(holder.buffer->ReadAt(0, 10, out.data()), 0u);
    EXPECT_EQ(holder.buffer->ReadAt(Block, out.size(), out.data()), out.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + Block));

    // Released writers do not wait: the append ends early.
    holder.buffer->SetBlocking(false);
    // The buffer is still at its limit, so without waiting not a single byte can be taken.
    EXPECT_EQ(holder.buffer->Append(2 * Block, bytes.data()), uint64_t(0));
}
