/*
 * Drives FileReadCache and WholeFileBuffer against a fake store whose reads can be counted, held
 * and made to fail. The cache's reads run on the FileReadThread, so the fixture mounts the store
 * and creates that thread before a test builds a cache. A test places a hold or a failure first,
 * then locks blocks or moves a BlockCacheReader, and finally compares the bytes, the read counts
 * and the captured reports. The last test leaves the thread out on purpose.
 */
#include "files/cache/file_read_cache.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/threads/thread_identity.h"
#include "files/cache/block_cache_reader.h"
#include "files/streams/whole_file_buffer.h"
#include "tests/core/threads/thread_test_support.h"
#include "tests/files/cache/block_cache_test_support.h"
#include "tests/files/file_test_support.h"
#include "tests/support/report_capture.h"

namespace {

constexpr const char* StorePath = "store:/file.bin";

// Serves "store:" paths from one pattern of bytes. It counts the reads per offset, can
// hold a read at an offset until the test releases it, and fails reads at given offsets.
class BlockStoreHandler : public FileSystemHandler {
public:
    bool OwnsPath(const char* path) override { return std::strncmp(path, "store:", 6) == 0; }
    bool IsFullPath(const char* path) override { return OwnsPath(path); }
    bool Open(FileEntry&, FileOpenMode, uint32_t) override { return true; }
    bool Close(FileEntry&) override { return true; }
    // A nonzero claimedSize replaces the announced size alone; ReadAt goes on serving by length.
    // That lets a test announce 4 GiB without having the bytes.
    uint64_t GetSize(FileEntry&) override { return claimedSize != 0 ? claimedSize : length; }
    bool ReadAt(FileEntry&, uint64_t offset, uint64_t size, void* destination, uint64_t& read) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The count and the arrival are recorded before the wait, so WaitInside and ReadsAt see a
        // read that is still held. A read that goes on to fail is counted too.
        ++reads[offset];
        inside.insert(offset);
        changed.notify_all();
        // Waiting gives the mutex up, which is what lets the test thread call Release or ReadsAt
        // while a read is stuck here.
        changed.wait(lock, [&] { return held.count(offset) == 0; });
        if (failing.count(offset) != 0)
            return false;
        // The offset is compared first because length - offset is unsigned and would wrap beyond
        // the end. With length 600, a read of 200 at 500 delivers 100, and one at 600 delivers 0.
        read = offset < length ? std::min<uint64_t>(size, length - offset) : 0;
        for (uint64_t index = 0; index < read; ++index)
            static_cast<uint8_t*>(destination)[index] = PatternByte(offset + index);
        return true;
    }

    // Place the hold before the read is queued: a read that has already passed the wait in ReadAt
    // is not stopped by it.
    void Hold(uint64_t offset)
    {
        std::lock_guard<std::mutex> lock(mutex);
        held.insert(offset);
    }
    void Release(uint64_t offset)
    {
        std::lock_guard<std::mutex> lock(mutex);
        held.erase(offset);
        changed.notify_all();
    }
    // Offsets are never taken out of the inside set, so this returns at once for an offset that
    // was read earlier. It tells that a first read has arrived, not that one is in progress.
    void WaitInside(uint64_t offset)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return inside.count(offset) != 0; });
    }
    int ReadsAt(uint64_t offset)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // An offset that was never read gets a fresh entry of 0 here, so asking about it is fine.
        return reads[offset];
    }

    uint32_t length = 0;
    uint64_t claimedSize = 0;
    // Tests fill this without taking the mutex, so it has to be set before the read that should
    // fail is queued.
    std::set<uint64_t> failing;

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::map<uint64_t, int> reads;
    std::set<uint64_t> held;
    std::set<uint64_t> inside;
};

class FileReadCacheTest : public FileSystemTest {
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        FileSystem::Get().Mount(&store);
        FileReadThread::Create();
    }
    void TearDown() override
    {
        // The thread goes first, so that it can't be reading from the store while the file system
        // is taken down.
        FileReadThread::Destroy();
        FileSystemTest::TearDown();
    }
    static uint32_t Size(const uint8_t* start, const uint8_t* end) { return uint32_t(end - start); }

    BlockStoreHandler store;
};

TEST_F(FileReadCacheTest, LockingTheReadAheadBlockQueuesTheNextAndWaitsOnlyForItsOwnSlot)
{
    store.length = 4 * TestBlockSize;
    FileReadCache cache(StorePath, TestBlockSize);
    const uint8_t* start = nullptr;
    const uint8_t* end = nullptr;
    cache.LockBlock(0, start, end);  // block 0 into slot 1, block 1 read ahead into slot 0
    cache.UnlockBlock(0);
    cache.LockBlock(1, start, end);  // block 2 read ahead into slot 1
    cache.UnlockBlock(1);

    // The hold has to be in place before block 2 is locked, because that lock is what queues block
    // 3.
    store.Hold(3 * TestBlockSize);
    cache.LockBlock(2, start, end);  // would never return if it waited for block 3
    store.WaitInside(3 * TestBlockSize);
    EXPECT_EQ(Size(start, end), TestBlockSize);
    EXPECT_EQ(start[5], PatternByte(2 * TestBlockSize + 5));
    cache.UnlockBlock(2);
    store.Release(3 * TestBlockSize);
    // Block 3 was queued by the previous lock, so this one just waits for that read to finish. It
    // is the last block, so nothing is read ahead after it.
    cache.LockBlock(3, start, end);
    EXPECT_EQ(start[0], PatternByte(3 * TestBlockSize));
    cache.UnlockBlock(3);

    // One read per block shows that the blocks read ahead were used and not fetched a second time.
    for (uint32_t index = 0; index < 4; ++index)
        EXPECT_EQ(store.ReadsAt(index * TestBlockSize), 1) << index;
    // The length is an exact multiple of the block size: block 4 is never queued.
    EXPECT_EQ(store.ReadsAt(4 * TestBlockSize), 0);
    // A block index past the end gives an empty range and reaches no read at all.
    cache.LockBlock(4, start, end);
    EXPECT_EQ(start, end);
    EXPECT_EQ(store.ReadsAt(4 * TestBlockSize), 0);
}

TEST_F(FileReadCacheTest, LockingABlockStillLoadingDoesNotQueueItAgain)
{
    store.length = 3 * TestBlockSize;
    FileReadCache cache(StorePath, TestBlockSize);
    store.Hold(TestBlockSize);
    const uint8_t* start = nullptr;
    const uint8_t* end = nullptr;
    cache.LockBlock(0, start, end);
    cache.UnlockBlock(0);
    store.WaitInside(TestBlockSize);  // block 1 is loading

    // Taken on the test thread, since that is the thread that will sleep inside LockBlock while
    // the releaser watches it.
    const uint32_t lockerId = GetCurrentThreadIdentity();
    std::thread releaser([&] {
        // Releasing only once the locker sleeps makes sure that LockBlock met a block still
        // loading. Released earlier, the block could be ready before the lock and the test would
        // prove nothing.
        WaitUntilAsleep(lockerId);
        store.Release(TestBlockSize);
    });
    cache.LockBlock(1, start, end);
    releaser.join();
    EXPECT_EQ(start[1], PatternByte(TestBlockSize + 1));
    EXPECT_EQ(store.ReadsAt(TestBlockSize), 1);
}

TEST_F(FileReadCacheTest, ACursorReadsTheWholeFileAndTheShortLastBlockEndsAtTheRemainder)
{
    store.length = 2 * TestBlockSize + 88;
    FileReadCache cache(StorePath, TestBlockSize);
    EXPECT_EQ(cache.GetLength(), store.length);
    CoreString name;
    cache.GetName(name);
    EXPECT_EQ(name, StorePath);

    BlockCacheReader reader;
    reader.Init(&cache, 0, store.length);
    std::vector<uint8_t> bytes(store.length);
    // Small steps make the cursor cross from block to block many times. The minimum keeps the last
    // step inside the file if the length is no multiple of 8.
    for (uint32_t offset = 0; offset < store.length; offset += 8)
        reader.Read(bytes.data() + offset, std::min<uint32_t>(8, store.length - offset));
    EXPECT_EQ(reader.End(), store.length);
    EXPECT_FALSE(reader.HasError());
    for (uint32_t offset = 0; offset < store.length; ++offset)
        ASSERT_EQ(bytes[offset], PatternByte(offset)) << offset;

    const uint8_t* start = nullptr;
    const uint8_t* end = nullptr;
    cache.LockBlock(2, start, end);
    // Blocks 0 and 1 cover 2 * TestBlockSize bytes, which leaves 88 for block 2.
    EXPECT_EQ(Size(start, end), 88u);
    cache.UnlockBlock(2);
}

TEST_F(FileReadCacheTest, AFailedBlockReadGivesZerosAndTheCursorsErrorWithOneReport)
{
    store.length = 3 * TestBlockSize;
    store.failing = {TestBlockSize};
    ReportCapture reports;
    {
        // The inner scope ends the reader and the cache before the reports are counted, so a
        // report made while closing would be counted too.
        FileReadCache cache(StorePath, TestBlockSize);
        BlockCacheReader reader;
        reader.Init(&cache, 0, store.length);
        uint8_t bytes[TestBlockSize];
        reader.Read(bytes, TestBlockSize);
        // Reading block 0 already has block 1 read ahead, yet its failure must not show until the
        // cursor enters that block.
        EXPECT_FALSE(reader.HasError());
        // The filler differs from zero, so the zeros expected below must have been written by the
        // failed read.
        std::memset(bytes, 0xEE, sizeof(bytes));
        reader.Read(bytes, 16);  // inside the failed block
        EXPECT_TRUE(reader.HasError());
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 16), std::vector<uint8_t>(16, 0));
        // A second read inside the same failed block must not add another report.
        reader.Read(bytes, 16);
        reader.End();
    }
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.CountContaining({StorePath}), 1u);
}

TEST_F(FileReadCacheTest, ADirectReadPastTheEndReadsWhatIsInsideAndZerosTheRest)
{
    store.length = 600;
    FileReadCache cache(StorePath, TestBlockSize);
    ReportCapture reports;
    std::vector<uint8_t> bytes(200, 0xEE);
    // The range ends at 700 in a file of 600 bytes: 100 bytes are read, 100 are zeroed, and the
    // call still answers true, with the report as the sign of the overrun.
    EXPECT_TRUE(cache.ReadDirect(bytes.data(), 500, 200));
    EXPECT_EQ(reports.CountContaining({StorePath}), 1u);
    EXPECT_EQ(bytes[0], PatternByte(500));
    EXPECT_EQ(bytes[99], PatternByte(599));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 100, bytes.end()), std::vector<uint8_t>(100, 0));
    EXPECT_EQ(store.ReadsAt(500), 1);

    // An offset beyond the end is not wrapped into a huge read.
    EXPECT_TRUE(cache.ReadDirect(bytes.data(), 0xFFFFFF00u, 200));
    // In 32 bits, 600 - 0xFFFFFF00 comes out as 856, which would make all 200 bytes look
    // available. Zeros throughout show that the offset was recognised as being past the end.
    EXPECT_EQ(bytes, std::vector<uint8_t>(200, 0));
    EXPECT_EQ(reports.Count(), 2u);
}

TEST_F(FileReadCacheTest, AFileOfFourGibibytesIsRefusedWithLengthZero)
{
    // 2^32 is the first size that a 32-bit length can't hold, and cutting it down would give 0.
    // The length alone therefore doesn't prove a refusal, the report does.
    store.claimedSize = uint64_t(1) << 32;
    ReportCapture reports;
    FileReadCache cache(StorePath, TestBlockSize);
    EXPECT_EQ(cache.GetLength(), 0u);
    EXPECT_EQ(reports.CountContaining({StorePath}), 1u);

    WholeFileBuffer buffer;
    EXPECT_FALSE(buffer.Load(StorePath));
    EXPECT_EQ(buffer.data, nullptr);
    // The capture is shared with the cache above, so the count of 2 is one report from the cache
    // and one from the buffer.
    EXPECT_EQ(reports.CountContaining({StorePath}), 2u);
}

TEST_F(FileReadCacheTest, WholeFileBufferLoadsAFileOrAnswersFalseWithNoData)
{
    store.length = 300;
    WholeFileBuffer buffer;
    ASSERT_TRUE(buffer.Load(StorePath));
    ASSERT_EQ(buffer.size, 300u);
    EXPECT_EQ(buffer.data[299], PatternByte(299));

    ReportCapture reports;
    // A whole-file load starts at offset 0. The buffer still holds the 300 bytes of the first
    // load, so the checks below also show that a failed load drops the earlier contents.
    store.failing = {0};
    EXPECT_FALSE(buffer.Load(StorePath));
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.size, 0u);
    EXPECT_EQ(reports.CountContaining({StorePath}), 1u);
    // Free has to accept the buffer that the failed load left empty.
    buffer.Free();
}

}  // namespace

namespace {

// Built on FileSystemTest directly, whose derived fixture above is the one that creates the
// FileReadThread. The file exists and has bytes, so length 0 comes from the absent thread.
TEST_F(FileSystemTest, ACacheWithoutAFileReadThreadReportsAndServesNothing)
{
    WriteFile("file", "data");
    ReportCapture reports;
    FileReadCache cache(Path("file").c_str(), TestBlockSize);
    EXPECT_EQ(cache.GetLength(), 0u);
    EXPECT_EQ(reports.CountContaining({Path("file").c_str()}), 1u);
    const uint8_t* start = nullptr;
    const uint8_t* end = nullptr;
    cache.LockBlock(0, start, end);
    EXPECT_EQ(start, end);
    cache.UnlockBlock(0);
}

}  // namespace
