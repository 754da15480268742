// The device support structures: the shared-back-end test, the ASCII checks of UTF-16 text,
// the keyed object cache under concurrent lookups, and the buddy allocator (levels, merging,
// the 26-bit range limit, handles it must ignore, and concurrent use).

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "graphics/buddy_allocator.h"
#include "graphics/device_support.h"
#include "graphics/keyed_object_cache.h"
#include "tests/support/report_capture.h"

namespace {

TEST(DeviceSupport, SharedBackendTypesAreEightElevenAndSeventeen)
{
    // Each type value below the count is tried, so a wrong yes fails as surely as a wrong no.
    for (int32_t type = 0; type < GraphicsDeviceTypeCount; ++type)
        EXPECT_EQ(IsSharedBackendDeviceType(static_cast<GraphicsDeviceType>(type)), type == 8 || type == 11 || type == 17)
            << type;
}

TEST(DeviceSupport, AsciiChecksOfUtf16)
{
    // The third unit, 200, lies above 127. Narrowing stops there, and the 'x' filling shows which
    // output bytes were left untouched.
    const char16_t units[] = {u'a', u'b', 200, u'c'};
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_FALSE(NarrowAsciiUtf16(out, units, 4));
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], 'b');
    EXPECT_EQ(out[2], 'x');  // two bytes written
    EXPECT_TRUE(NarrowAsciiUtf16(out, units, 2));
    EXPECT_FALSE(IsAsciiUtf16(units, 4));
    EXPECT_TRUE(IsAsciiUtf16(units, 2));
    // 127 is the last ASCII code and 128 the first beyond it, so a limit that is off by one fails
    // one of the two checks.
    const char16_t edge[] = {127, 128};
    EXPECT_TRUE(IsAsciiUtf16(edge, 1));
    EXPECT_FALSE(IsAsciiUtf16(edge, 2));
    EXPECT_TRUE(IsAsciiUtf16(nullptr, 0));
}

// Objects are the key's first byte plus one, counted as they are made and destroyed.
class CountingCache final : public KeyedObjectCache {
public:
    // The clearing has to happen in this destructor. Once the base destructor runs, the destroyed
    // member is gone and a virtual call no longer reaches this class's DestroyObject.
    ~CountingCache() override { Clear(); }
    // Atomic because CreateObject runs inside Get, which the test calls from six threads.
    std::atomic<int32_t> created{0};
    // A multiset keeps duplicates, so an object destroyed twice raises the size instead of
    // vanishing. It has no lock of its own; the test clears the cache only after joining its
    // threads.
    std::multiset<uintptr_t> destroyed;

protected:
    void* CreateObject(const KeyedObjectCacheKey& key) override
    {
        created.fetch_add(1);
        // The object is a number in a pointer's clothing and is not dereferenced. The plus one
        // keeps key byte 0 from giving a null object.
        return reinterpret_cast<void*>(uintptr_t(key.bytes[0]) + 1);
    }
    void DestroyObject(void* object) override { destroyed.insert(reinterpret_cast<uintptr_t>(object)); }
};

KeyedObjectCacheKey KeyOf(uint8_t first)
{
    KeyedObjectCacheKey key;
    key.bytes[0] = first;
    // Byte 31 is the same for all keys made here, so only byte 0 tells them apart.
    key.bytes[31] = 0xAB;
    return key;
}

TEST(KeyedObjectCache, ConcurrentLookupsMakeOneObjectPerKeyAndClearDestroysEachOnce)
{
    CountingCache cache;
    // The threads spin on this flag until all six exist, which makes their first lookups overlap.
    // Each starts at key 0, so they compete to create the same objects.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    std::atomic<int32_t> wrong{0};
    for (int32_t thread = 0; thread < 6; ++thread) {
        threads.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            for (int32_t round = 0; round < 200; ++round) {
                // 200 rounds over 16 keys ask for each key 12 or 13 times per thread: 1200 lookups
                // in all, for 16 creations.
                const uint8_t first = static_cast<uint8_t>(round % 16);
                if (cache.Get(KeyOf(first)) != reinterpret_cast<void*>(uintptr_t(first) + 1))
                    wrong.fetch_add(1);
            }
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(cache.created.load(), 16);
    // After the merge a lookup must still find the object made before, so the creation count stays
    // at 16.
    cache.MergePending();
    EXPECT_EQ(cache.Get(KeyOf(3)), reinterpret_cast<void*>(uintptr_t(4)));  // from the main map
    EXPECT_EQ(cache.created.load(), 16);
    cache.Clear();
    // Sixteen calls in the multiset and sixteen different values in the set together prove that
    // each object was destroyed exactly once.
    EXPECT_EQ(cache.destroyed.size(), 16u);
    EXPECT_EQ(std::set<uintptr_t>(cache.destroyed.begin(), cache.destroyed.end()).size(), 16u);
    EXPECT_EQ(cache.Size(), 0u);
}

class BuddyAllocatorTest : public ::testing::Test {
protected:
    // Two top blocks of 4096 bytes with a smallest block of 256: 256 << 4 is 4096, so the levels
    // run from 0 to 4.
    void SetUp() override { allocator.Construct(LabelNewDelete, 256, 4096, 2); }
    BuddyAllocator allocator;
};

TEST_F(BuddyAllocatorTest, LevelsSizesAndFailures)
{
    EXPECT_EQ(allocator.TopLevel(), 4u);
    const uint32_t small = allocator.Allocate(1);
    ASSERT_NE(small, BuddyAllocator::InvalidHandle);
    // The bits above LevelShift hold the level plus one, so a level 0 block at offset 0 still has
    // a handle other than zero.
    EXPECT_EQ(small >> BuddyAllocator::LevelShift, 1u);  // level 0
    EXPECT_EQ(allocator.BlockSize(small), 256u);
    EXPECT_EQ(allocator.Allocate(4097), BuddyAllocator::InvalidHandle);
    // 257 bytes do not fit in 256, so the request takes the next size, 512. This block is still
    // held when Construct below starts the allocator afresh.
    EXPECT_EQ(allocator.BlockSize(allocator.Allocate(257)), 512u);
    allocator.Free(small);

    // Two top blocks, then nothing.
    allocator.Construct(LabelNewDelete, 256, 4096, 2);
    const uint32_t first = allocator.Allocate(4096);
    // 3000 is rounded up to 4096 and uses up the second top block, which is why even one byte
    // fails afterwards.
    const uint32_t second = allocator.Allocate(3000);
    EXPECT_NE(first, BuddyAllocator::InvalidHandle);
    EXPECT_NE(second, BuddyAllocator::InvalidHandle);
    EXPECT_NE(BuddyAllocator::Offset(first), BuddyAllocator::Offset(second));
    EXPECT_EQ(allocator.Allocate(1), BuddyAllocator::InvalidHandle);
    allocator.Free(first);
    allocator.Free(second);
    EXPECT_EQ(allocator.FreeBlockCount(4), 2u);
}

TEST_F(BuddyAllocatorTest, FreeingBuddiesInEitherOrderLeavesTheParentFree)
{
    for (bool lowFirst : {true, false}) {
        allocator.Construct(LabelNewDelete, 256, 4096, 2);
        const uint32_t low = allocator.Allocate(256);
        const uint32_t high = allocator.Allocate(256);
        // The merge needs true neighbours, so the test first makes sure the second block lies
        // directly above the first.
        ASSERT_EQ(BuddyAllocator::Offset(high) - BuddyAllocator::Offset(low), 256u);
        allocator.Free(lowFirst ? low : high);
        allocator.Free(lowFirst ? high : low);
        // Nothing may stay behind on the lower levels: the pair merges from 256 to 512, 1024, 2048
        // and finally 4096 bytes.
        for (uint32_t level = 0; level < 4; ++level)
            EXPECT_EQ(allocator.FreeBlockCount(level), 0u) << level;
        EXPECT_EQ(allocator.FreeBlockCount(4), 2u);
    }
}

TEST_F(BuddyAllocatorTest, HandlesItCannotHaveIssuedAreIgnored)
{
    const uint32_t kept = allocator.Allocate(512);
    // In turn: no level bits, the invalid handle, level 5 where the top is 4, and level 0 at
    // offset 67108608, far beyond the 8192 bytes managed.
    for (uint32_t handle : {0u, BuddyAllocator::InvalidHandle, 6u << BuddyAllocator::LevelShift,
                            (1u << BuddyAllocator::LevelShift) | 0x3FFFF00u}) {
        EXPECT_EQ(allocator.BlockSize(handle), 0u) << std::hex << handle;
        allocator.Free(handle);
    }
    EXPECT_EQ(allocator.BlockSize(kept), 512u);
    allocator.Free(kept);
    EXPECT_EQ(allocator.FreeBlockCount(4), 2u);
}

TEST(BuddyAllocator, ARangeBeyondTwentySixBitsIsReportedAndReduced)
{
    ReportCapture capture;
    BuddyAllocator allocator;
    // Eight blocks of 16 MB exceed the 64 MB that 26 offset bits can address, so only four are
    // kept.
    allocator.Construct(LabelNewDelete, 4096, 1u << 24, 8);  // 128 MB asked
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(allocator.TopBlocks(), 4u);
    std::set<uint32_t> offsets;
    for (int32_t index = 0; index < 4; ++index) {
        const uint32_t handle = allocator.Allocate(1u << 24);
        ASSERT_NE(handle, BuddyAllocator::InvalidHandle);
        // An offset of more than 26 bits would spill into the level bits. 4096 << 12 is 16 MB, so
        // each handle must carry 13 here.
        EXPECT_EQ(handle >> BuddyAllocator::LevelShift, allocator.TopLevel() + 1);  // level bits intact
        offsets.insert(BuddyAllocator::Offset(handle));
    }
    EXPECT_EQ(offsets.size(), 4u);
    EXPECT_EQ(allocator.Allocate(1), BuddyAllocator::InvalidHandle);
}

TEST_F(BuddyAllocatorTest, ConcurrentMixedUseLeavesEveryBlockFree)
{
    allocator.Construct(LabelNewDelete, 256, 65536, 16);
    std::atomic<int32_t> overlaps{0};
    std::vector<std::thread> threads;
    std::mutex ownedLock;
    std::vector<std::pair<uint32_t, uint32_t>> live;  // offset, size of every block held
    for (int32_t thread = 0; thread < 8; ++thread) {
        threads.emplace_back([&, thread] {
            // Seeding with the thread's index repeats each thread's random numbers from run to
            // run; the interleaving of the threads still varies.
            std::mt19937 random(static_cast<uint32_t>(thread));
            std::vector<uint32_t> held;
            for (int32_t step = 0; step < 4000; ++step) {
                // Below 24 held blocks, two steps in three allocate; at 24 the step has to free
                // one.
                if (held.size() < 24 && random() % 3 != 0) {
                    const uint32_t handle = allocator.Allocate(1u + random() % 9000);
                    if (handle != BuddyAllocator::InvalidHandle)
                        held.push_back(handle);
                } else if (!held.empty()) {
                    const size_t pick = random() % held.size();
                    allocator.Free(held[pick]);
                    held[pick] = held.back();
                    held.pop_back();
                }
            }
            std::lock_guard<std::mutex> lock(ownedLock);
            for (uint32_t handle : held)
                live.emplace_back(BuddyAllocator::Offset(handle), allocator.BlockSize(handle));
            for (uint32_t handle : held)
                (void)handle;
            held.swap(held);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // No two blocks held at the end overlap.
    std::sort(live.begin(), live.end());
    // After sorting by offset it is enough to compare neighbours: if any two blocks overlapped,
    // some adjacent pair would too.
    for (size_t index = 1; index < live.size(); ++index)
        overlaps += live[index - 1].first + live[index - 1].second > live[index].first ? 1 : 0;
    EXPECT_EQ(overlaps.load(), 0);
    for (const auto& block : live) {
        // The handle is rebuilt from offset and size. 256 is 2^8, hence the 8: a block of 1024
        // bytes gives 10 - 8 = level 2, stored as 3.
        const uint32_t level = static_cast<uint32_t>(std::countr_zero(block.second) - 8);
        allocator.Free(block.first | ((level + 1) << BuddyAllocator::LevelShift));
    }
    for (uint32_t level = 0; level < allocator.TopLevel(); ++level)
        EXPECT_EQ(allocator.FreeBlockCount(level), 0u) << level;
    EXPECT_EQ(allocator.FreeBlockCount(allocator.TopLevel()), 16u);
}

}  // namespace
