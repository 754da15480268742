// RefCountedObject: the last release runs the derived destructor and frees the block with its
// label; unsharing copies only a block that another holder sees.

#include "core/memory/ref_counted_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Counts destructor runs. The tests share it, so each one sets it back to 0 first.
int destroyed = 0;

class CountedBlock final : public RefCountedObject {
public:
    CountedBlock(MemoryLabel label, int32_t initial) : RefCountedObject(label), value(initial) {}
    CountedBlock(const CountedBlock& other) : RefCountedObject(other), value(other.value) {}
    int32_t value;

private:
    // Private, so a block can be neither deleted directly nor placed on the stack; the last
    // release reaches it through the base class.
    ~CountedBlock() override { ++destroyed; }
};

}  // namespace

TEST(RefCountedObject, TheLastReleaseDestroysAndUnshareCopiesOnlySharedBlocks)
{
    destroyed = 0;
    CountedBlock* block = CreateRefCounted<CountedBlock>(Label19, 5);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->RefCount(), 1);
    EXPECT_EQ(block->Label(), Label19);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % RefCountedObject::BlockAlignment, 0u);
    EXPECT_EQ(UnshareRefCounted(block), block) << "held once: written in place";

    block->Retain();  // a second holder
    // Unsharing gives up the caller's reference to the shared block and returns a copy held once:
    // block drops from 2 to 1 and copy starts at 1.
    CountedBlock* copy = UnshareRefCounted(block);
    ASSERT_NE(copy, block);
    EXPECT_EQ(copy->value, 5);
    EXPECT_EQ(copy->RefCount(), 1);
    EXPECT_EQ(copy->Label(), Label19);
    EXPECT_EQ(block->RefCount(), 1);
    EXPECT_EQ(destroyed, 0);
    block->Release();
    EXPECT_EQ(destroyed, 1);
    ReleaseRefCounted(copy);
    // Null is accepted and destroys nothing: the count of 2 comes from block and copy.
    ReleaseRefCounted(nullptr);
    EXPECT_EQ(destroyed, 2);
}

TEST(RefCountedObject, ReleasesFromManyThreadsDestroyOnce)
{
    destroyed = 0;
    CountedBlock* block = CreateRefCounted<CountedBlock>(Label19, 0);
    ASSERT_NE(block, nullptr);
    constexpr int32_t Holders = 8;
    constexpr int32_t Rounds = 1000;
    // All 8000 extra references exist before a thread starts, so no interleaving can reach zero
    // early. The count falls from 8001 to 1 by the joins, and the release after them is the last.
    for (int32_t index = 0; index < Holders * Rounds; ++index)
        block->Retain();
    std::vector<std::thread> threads;
    for (int32_t index = 0; index < Holders; ++index)
        threads.emplace_back([block] {
            for (int32_t round = 0; round < Rounds; ++round)
                block->Release();
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(block->RefCount(), 1);
    block->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCountedObject, ReleasingManyReferencesAtOnceDestroysOnlyWithTheLast)
{
    destroyed = 0;
    CountedBlock* block = CreateRefCounted<CountedBlock>(Label19, 0);
    ASSERT_NE(block, nullptr);
    for (int32_t index = 0; index < 5; ++index)
        block->Retain();
    // Five retains on top of the initial reference make 6; this call leaves 3, and the second
    // takes exactly the rest.
    block->ReleaseReferences(3);
    EXPECT_EQ(block->RefCount(), 3);
    EXPECT_EQ(destroyed, 0);
    block->ReleaseReferences(3);
    EXPECT_EQ(destroyed, 1);
}
