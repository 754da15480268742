/*
 * Drives TlsfPool over a plain byte vector and looks at the blocks it lays out there. WalkBlocks
 * turns the pool's callback walk into a list, which the tests combine with BlockSize and Check
 * after allocating, freeing and reallocating. The fixture keeps the list of the new pool, whose
 * single free block gives later tests their yardstick. The last test mixes the operations at
 * random and holds a map of live blocks against the pool.
 */
#include "core/memory/tlsf_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr size_t PoolBytes = 256 * 1024;

struct BlockSeen {
    void* payload;
    size_t size;
    bool used;
};

// The lambda captures nothing and gets the vector through `context`. The result is a snapshot:
// later calls on the pool do not change it.
std::vector<BlockSeen> WalkBlocks(const TlsfPool& pool)
{
    std::vector<BlockSeen> blocks;
    pool.Walk([](void* payload, size_t size, bool used,
                 void* context) { static_cast<std::vector<BlockSeen>*>(context)->push_back({payload, size, used}); },
              &blocks);
    return blocks;
}

class TlsfPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory.resize(PoolBytes + 16);
        pool = TlsfPool::Create(memory.data(), PoolBytes);
        ASSERT_NE(pool, nullptr);
        initial = WalkBlocks(*pool);
    }
    // The pool's control structure and blocks live in this storage, so the vector must not be
    // resized once the pool exists.
    std::vector<unsigned char> memory;
    TlsfPool* pool = nullptr;
    std::vector<BlockSeen> initial;
};

TEST(TlsfPoolCreateTest, ABlockTooSmallForTheControlStructureIsRefused)
{
    std::vector<unsigned char> memory(8192);
    EXPECT_EQ(TlsfPool::Create(memory.data(), 512), nullptr);
    // Start offset 3 and 8000 bytes end at 8003, inside the vector's 8192.
    TlsfPool* pool = TlsfPool::Create(memory.data() + 3, 8000);  // any start address
    ASSERT_NE(pool, nullptr);
    const std::vector<BlockSeen> blocks = WalkBlocks(*pool);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_FALSE(blocks[0].used);
    // The control structure lives inside the block, before the first block.
    EXPECT_GT(static_cast<unsigned char*>(blocks[0].payload), reinterpret_cast<unsigned char*>(pool));
    EXPECT_LE(static_cast<unsigned char*>(blocks[0].payload) + blocks[0].size, memory.data() + 3 + 8000);
    EXPECT_TRUE(pool->Check());
}

TEST_F(TlsfPoolTest, ANewPoolIsOneFreeBlockAndReturnsToItWhenEverythingIsFreed)
{
    ASSERT_EQ(initial.size(), 1u);
    void* a = pool->Allocate(16, 100);
    void* b = pool->Allocate(16, 5000);
    void* c = pool->Allocate(16, 1);
    // Sizes round up to a multiple of 16: 100 becomes 112, 5000 becomes 5008 and 1 becomes 16.
    EXPECT_EQ(TlsfPool::BlockSize(a), 112u);
    EXPECT_EQ(TlsfPool::BlockSize(b), 5008u);
    EXPECT_EQ(TlsfPool::BlockSize(c), 16u);
    // The three used blocks and the free rest.
    EXPECT_EQ(WalkBlocks(*pool).size(), 4u);
    // Freed in an order that merges with the previous, then the next, then both neighbours.
    pool->Free(b);
    pool->Free(a);
    EXPECT_TRUE(pool->Check());
    // The joined space of `a` and `b` lies before `c` and the free rest behind it, so this free
    // closes the last gap.
    pool->Free(c);
    pool->Free(nullptr);
    const std::vector<BlockSeen> blocks = WalkBlocks(*pool);
    ASSERT_EQ(blocks.size(), 1u);
    // Equal sizes show that the space between the blocks has come back too, not just their
    // payloads.
    EXPECT_EQ(blocks[0].size, initial[0].size);
    EXPECT_TRUE(pool->Check());
}

TEST_F(TlsfPoolTest, AlignedRequestsAreAlignedAndTheirLeadingGapStaysUsable)
{
    for (const size_t alignment : {size_t(1), size_t(16), size_t(32), size_t(64), size_t(256), size_t(4096)}) {
        void* block = pool->Allocate(alignment, 40);
        ASSERT_NE(block, nullptr) << alignment;
        // Alignment 1 is served as 16, the least the pool gives. The blocks stay live through the
        // loop, so later requests meet a pool with gaps.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (alignment < 16 ? 16 : alignment), 0u) << alignment;
        EXPECT_GE(TlsfPool::BlockSize(block), 48u);
        ASSERT_TRUE(pool->Check()) << alignment;
    }
    // Nothing is lost to the gaps: after the frees the pool is whole again.
    for (const BlockSeen& block : WalkBlocks(*pool)) {
        // The walk has finished before the first free, so merging cannot disturb the loop. Unused
        // entries are the gaps themselves and must not be freed.
        if (block.used)
            pool->Free(block.payload);
    }
    EXPECT_EQ(WalkBlocks(*pool).size(), 1u);
    EXPECT_TRUE(pool->Check());
}

TEST_F(TlsfPoolTest, ARequestThePoolCannotHoldAnswersNull)
{
    // The control structure takes part of PoolBytes, so a payload of that size can never fit.
    EXPECT_EQ(pool->Allocate(16, PoolBytes), nullptr);
    EXPECT_EQ(pool->Allocate(16, size_t(1) << 40), nullptr);
    EXPECT_EQ(pool->Allocate(size_t(1) << 20, 16), nullptr);
    // Sixteen bytes more than the one free block holds.
    EXPECT_EQ(pool->Allocate(16, initial[0].size + 16), nullptr);
    // The search rounds a request up to the next of the 32 steps of its power of two, so a
    // block is found in constant time and always fits: half the pool is served.
    EXPECT_NE(pool->Allocate(16, initial[0].size / 2), nullptr);
    EXPECT_TRUE(pool->Check());
}

TEST_F(TlsfPoolTest, ReallocationGrowsAndShrinksInPlaceWhileTheNextBlockIsFree)
{
    char* block = static_cast<char*>(pool->Allocate(16, 1000));
    std::memset(block, 'x', 1000);
    // The free rest lies right behind the block, so growth takes from it and the address stays.
    // Shrinking to 200 gives the tail back and leaves 208 bytes.
    EXPECT_EQ(pool->Reallocate(block, 16, 20000), block);
    EXPECT_EQ(TlsfPool::BlockSize(block), 20000u);
    EXPECT_EQ(pool->Reallocate(block, 16, 200), block);
    EXPECT_EQ(TlsfPool::BlockSize(block), 208u);
    EXPECT_EQ(block[199], 'x');
    EXPECT_TRUE(pool->Check());

    // With a used neighbour the block moves, keeping its bytes.
    void* neighbour = pool->Allocate(16, 64);
    // Payloads are 16 bytes apart, so this address is the first one possible behind the block:
    // nothing is left between them to grow into.
    ASSERT_EQ(static_cast<char*>(neighbour), block + 208 + 16);
    char* moved = static_cast<char*>(pool->Reallocate(block, 16, 3000));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, block);
    EXPECT_EQ(std::memcmp(moved, std::string(200, 'x').data(), 200), 0);
    // A block that must move to meet a larger alignment moves too.
    char* aligned = static_cast<char*>(pool->Reallocate(moved, 8192, 3000));
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 8192, 0u);
    EXPECT_EQ(aligned[0], 'x');
    EXPECT_TRUE(pool->Check());
}

TEST_F(TlsfPoolTest, AFailedReallocationKeepsTheBlock)
{
    char* block = static_cast<char*>(pool->Allocate(16, 64));
    pool->Allocate(16, 64);  // holds the space after it
    std::memcpy(block, "kept", 5);
    // Null here does not mean freed: the caller still owns the old block, with its size and bytes
    // as they were.
    EXPECT_EQ(pool->Reallocate(block, 16, PoolBytes), nullptr);
    EXPECT_STREQ(block, "kept");
    EXPECT_EQ(TlsfPool::BlockSize(block), 64u);
    EXPECT_TRUE(pool->Check());
    EXPECT_EQ(pool->Reallocate(block, 16, 0), nullptr);  // size 0 frees
    // The freed 64-byte block, the used one behind it and the free rest. The used block keeps the
    // two free ones from merging.
    EXPECT_EQ(WalkBlocks(*pool).size(), 3u);
}

// A seeded churn of allocations, reallocations and frees: blocks never overlap, keep their
// bytes, and the pool stays consistent after every step.
TEST_F(TlsfPoolTest, ChurnKeepsBlocksApartAndThePoolConsistent)
{
    // The fixed seed repeats the same steps on every run of a build, so a reported step can be
    // reached again.
    std::mt19937 random(12345);
    // Block start to requested size and fill byte. The map's order by address is what the overlap
    // check at the end relies on.
    std::map<char*, std::pair<size_t, unsigned char>> live;
    // An ASSERT in the lambda leaves only the lambda: a mismatch is recorded and the churn goes
    // on.
    auto verify = [&](char* block) {
        const auto& [size, stamp] = live[block];
        for (size_t index = 0; index < size; ++index)
            ASSERT_EQ(static_cast<unsigned char>(block[index]), stamp);
    };
    unsigned char nextStamp = 1;
    for (int step = 0; step < 3000; ++step) {
        // 0 to 4 allocate, 5 to 7 free, 8 and 9 reallocate. An empty map forces an allocation,
        // which also keeps the modulo by live.size() below from dividing by zero.
        const uint32_t action = random() % 10;
        if (action < 5 || live.empty()) {
            // Three in four requests are 1 to 300 bytes, the others up to 9000. Alignment is
            // mostly 16 and at times up to 16 << 5 = 512.
            const size_t size = 1 + random() % (random() % 4 == 0 ? 9000 : 300);
            const size_t alignment = size_t(16) << (random() % 4 == 0 ? random() % 6 : 0);
            char* block = static_cast<char*>(pool->Allocate(alignment, size));
            // Null is a normal answer once the pool is crowded; there is no block to record.
            if (block == nullptr)
                continue;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
            std::memset(block, nextStamp, size);
            live[block] = {size, nextStamp++};
        } else {
            auto chosen = live.begin();
            std::advance(chosen, random() % live.size());
            char* block = chosen->first;
            verify(block);
            if (action < 8) {
                pool->Free(block);
                live.erase(chosen);
            } else {
                const size_t size = 1 + random() % 4000;
                // Copies, not references, because the entry is erased before they are used.
                const auto [oldSize, stamp] = chosen->second;
                char* moved = static_cast<char*>(pool->Reallocate(block, 16, size));
                // The old block is still live after a failed reallocation, so its entry has to
                // stay.
                if (moved == nullptr)
                    continue;
                live.erase(chosen);
                // Only the smaller of the two sizes must survive: going from 4000 to 100 bytes
                // checks 100.
                for (size_t index = 0; index < (oldSize < size ? oldSize : size); ++index)
                    ASSERT_EQ(static_cast<unsigned char>(moved[index]), stamp);
                std::memset(moved, stamp, size);
                live[moved] = {size, stamp};
            }
        }
        ASSERT_TRUE(pool->Check()) << "step " << step;
    }
    char* previousEnd = nullptr;
    for (auto& [block, record] : live) {
        // In address order, each block has to start at or after the end of the one before.
        ASSERT_GE(block, previousEnd);
        verify(block);
        previousEnd = block + record.first;
    }
    size_t usedBlocks = 0;
    for (const BlockSeen& block : WalkBlocks(*pool))
        usedBlocks += block.used ? 1 : 0;
    // A block the pool lost, or one it still holds after its free, would make the counts differ.
    EXPECT_EQ(usedBlocks, live.size());
}

}  // namespace
