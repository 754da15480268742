/*
 * Checks that bytes appended to an in-memory source by one thread reach a polling reader on
 * another, complete and in order. The reader copies under the source's lock and stops once the
 * source was complete before its last look. A second test covers a source that finishes without
 * any bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "tests/support/memory_stream_source.h"

namespace {

// What a reader of a download does: copy the bytes that arrived since its last look, each
// look under the lock, until the source is complete and nothing new is left.
std::vector<uint8_t> ReadUntilComplete(StreamSource& source)
{
    std::vector<uint8_t> copied;
    for (;;) {
        // Read before the bytes, and the order matters: if the source finishes after this line,
        // the flag is still false and the loop looks once more. Read after the copy, it could be
        // true while the last bytes were still uncopied.
        const bool complete = source.IsComplete();
        source.Lock();
        const uint64_t available = source.GetAvailableSize();
        if (available > copied.size())
            copied.insert(copied.end(), source.GetData() + copied.size(), source.GetData() + available);
        source.Unlock();
        if (complete)
            return copied;
        std::this_thread::yield();
    }
}

TEST(MemoryStreamSource, AReaderOnAnotherThreadGetsEveryByteInOrder)
{
    std::vector<uint8_t> sent(64 * 1024);
    // index * 31 alone repeats every 256 bytes; the added index / 256 makes byte 256 a 1 where
    // byte 0 is 0, so swapped or repeated stretches show up.
    for (size_t index = 0; index < sent.size(); ++index)
        sent[index] = static_cast<uint8_t>(index * 31 + index / 256);
    MemoryStreamSource source(sent.size());
    EXPECT_EQ(source.GetTotalSize(), sent.size());
    EXPECT_FALSE(source.IsComplete());

    std::thread filler([&] {
        // 65536 bytes make 65 pieces of 1000 and a last one of 536.
        for (size_t done = 0; done < sent.size(); done += 1000)
            source.Append(sent.data() + done, std::min<size_t>(1000, sent.size() - done));
        source.Finish();
    });
    const std::vector<uint8_t> received = ReadUntilComplete(source);
    filler.join();

    EXPECT_TRUE(source.IsComplete());
    EXPECT_EQ(received, sent);
}

TEST(MemoryStreamSource, AnEmptyCompleteSourceReadsNothingAndAnnouncesNoSize)
{
    MemoryStreamSource source;
    source.Finish();
    EXPECT_EQ(source.GetTotalSize(), 0u);
    EXPECT_TRUE(ReadUntilComplete(source).empty());
}

}  // namespace
