/*
 * Checks a stack allocator that serves short-lived blocks from one fixed-size block and passes
 * what does not fit to the allocator of a fallback label. Most tests run in two forms, chosen by
 * the bool parameter: placement inside the block, and pass-through, where blocks come from the
 * system heap one by one but are counted alike. Tests that depend on exact addresses use placement
 * alone. The inline request and free functions are shortcuts that may decline, after which the
 * caller must take the full path, and one test replays scripts on two stacks to show that both
 * routes agree.
 */
#include "core/memory/temp_stack_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/system_heap.h"
#include "memory_test_support.h"

namespace {

// Small enough for a few requests to fill: a block of 4032 bytes with its 16-byte header leaves
// only 48.
constexpr uint32_t SmallBlock = 4096;

// Every test runs on an instance with placement in its own block (the release build's
// form) and, where the behaviour is bookkeeping alone, also with the sanitizer build's
// pass-through.
class TempStackAllocatorTest : public ::testing::TestWithParam<bool> {
protected:
    // Runs before each test body, because the stacks and FallbackAllocator depend on the memory
    // manager and its labels.
    void SetUp() override { StartMainThreadMemory(); }
    bool PassThrough() const { return GetParam(); }
    // This is the allocator behind the label given to the stacks here, so a request that overflows
    // a stack shows up in its count.
    AllocatorBase* FallbackAllocator() { return MemoryManager::Get().AllocatorForLabel(LabelTempFallback); }
};

// A fixture of its own lets the tests on addresses be instantiated with false only, since
// pass-through blocks have no fixed distance from each other.
class TempStackPlacementTest : public TempStackAllocatorTest {};

TEST_P(TempStackAllocatorTest, FreeingInReverseOrderEmptiesTheStack)
{
    TempStackAllocator stack(SmallBlock, LabelTempFallback, "stack", PassThrough());
    void* blocks[5];
    for (int index = 0; index < 5; ++index) {
        blocks[index] = stack.Allocate(16 + 40 * index, 16);
        ASSERT_TRUE(stack.Contains(blocks[index]));
        // The size reported is the one requested, not the rounded one: the second block reads 56
        // although it takes up 64.
        EXPECT_EQ(stack.GetPtrSize(blocks[index]), size_t(16 + 40 * index));
    }
    EXPECT_EQ(stack.GetAllocationCount(), 5u);
    for (int index = 4; index >= 0; --index)
        stack.Deallocate(blocks[index]);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetAllocationCount(), 0u);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(stack.GetOverheadSize(), 0u);
    // The peak counts requested bytes without headers or rounding, here 480, and survives the
    // frees that bring the current size to 0.
    EXPECT_EQ(stack.GetPeakAllocatedMemorySize(), size_t(16 + 56 + 96 + 136 + 176));
}

TEST_P(TempStackAllocatorTest, ALowerBlockFreedFirstStaysUntilTheBlocksAboveItGo)
{
    TempStackAllocator stack(SmallBlock, LabelTempFallback, "stack", PassThrough());
    void* a = stack.Allocate(100, 16);
    void* b = stack.Allocate(100, 16);
    void* c = stack.Allocate(100, 16);
    stack.Deallocate(b);
    // The count drops as soon as b is freed, even though its space has to wait for c to go.
    EXPECT_EQ(stack.GetAllocationCount(), 2u);
    EXPECT_TRUE(stack.Contains(c));
    stack.Deallocate(c);  // the top falls past b at once
    EXPECT_EQ(stack.GetAllocationCount(), 1u);
    EXPECT_FALSE(stack.IsEmpty());
    stack.Deallocate(a);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST_P(TempStackPlacementTest, FreedSpaceReturnsOnlyWhenTheTopFallsPastIt)
{
    TempStackAllocator stack(SmallBlock, LabelTempFallback, "stack", false);
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    char* b = static_cast<char*>(stack.Allocate(100, 16));
    char* c = static_cast<char*>(stack.Allocate(100, 16));
    EXPECT_EQ(b, a + 112 + 16);  // 100 raised to 16, then the 16-byte header
    stack.Deallocate(b);
    char* d = static_cast<char*>(stack.Allocate(100, 16));
    // Blocks of 100 bytes lie 128 apart, so with a at 0, b is at 128, c at 256 and d at 384.
    EXPECT_GT(d, c);  // b's space is kept while c lives above it
    stack.Deallocate(d);
    stack.Deallocate(c);
    EXPECT_EQ(stack.Allocate(100, 16), b);  // the top fell to a
}

TEST_P(TempStackPlacementTest, TheTopGrowsInPlaceWhileRoomRemainsAndALowerBlockMoves)
{
    TempStackAllocator stack(SmallBlock, LabelTempFallback, "stack", false);
    char* lower = static_cast<char*>(stack.Allocate(64, 16));
    char* top = static_cast<char*>(stack.Allocate(64, 16));
    std::memset(lower, 'L', 64);
    std::memset(top, 'T', 64);

    EXPECT_EQ(stack.Reallocate(top, 1000, 16), top);
    EXPECT_EQ(stack.GetPtrSize(top), 1000u);
    // Both headers, the 64 bytes of lower and 3000 bytes stay below 4096, so the top can extend
    // without moving.
    EXPECT_EQ(stack.Reallocate(top, 3000, 16), top);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 64u + 3000u);
    // Shrinking a lower block stays in place too; growing it moves it above the top.
    EXPECT_EQ(stack.Reallocate(lower, 32, 16), lower);
    char* movedLower = static_cast<char*>(stack.Reallocate(lower, 200, 16));
    EXPECT_GT(movedLower, top);
    // Only 32 bytes are compared because the shrink to 32 gave up the rest of the original 64.
    EXPECT_EQ(std::memcmp(movedLower, std::string(32, 'L').data(), 32), 0);

    // No room left after the new top: the block moves to the fallback label.
    char* movedTop = static_cast<char*>(stack.Reallocate(movedLower, SmallBlock, 16));
    ASSERT_NE(movedTop, nullptr);
    // A request of 4096 bytes can never fit beside its header in a block of 4096, so this move
    // must leave the stack.
    EXPECT_TRUE(FallbackAllocator()->Contains(movedTop));
    EXPECT_EQ(movedTop[31], 'L');
    stack.Deallocate(movedTop);
    stack.Deallocate(top);
    // Each move released the place it left, so freeing top lets the stack fall past the old place
    // of lower as well.
    EXPECT_TRUE(stack.IsEmpty());
}

TEST_P(TempStackAllocatorTest, ReallocationKeepsContentsInEitherForm)
{
    TempStackAllocator stack(SmallBlock, LabelTempFallback, "stack", PassThrough());
    char* lower = static_cast<char*>(stack.Allocate(48, 16));
    char* top = static_cast<char*>(stack.Allocate(48, 16));
    std::memset(lower, 'a', 48);
    std::memset(top, 'b', 48);
    // With placement the top grows where it is and lower has to move above it; with pass-through
    // only the contents and counts are promised, so no addresses are compared.
    char* grownTop = static_cast<char*>(stack.Reallocate(top, 500, 16));
    char* grownLower = static_cast<char*>(stack.Reallocate(lower, 500, 16));
    ASSERT_NE(grownTop, nullptr);
    ASSERT_NE(grownLower, nullptr);
    EXPECT_EQ(std::memcmp(grownTop, std::string(48, 'b').data(), 48), 0);
    EXPECT_EQ(std::memcmp(grownLower, std::string(48, 'a').data(), 48), 0);
    // Reallocating null acts as a plain allocation, which makes this the third live block.
    EXPECT_EQ(stack.Reallocate(nullptr, 10, 16) != nullptr, true);
    EXPECT_EQ(stack.GetAllocationCount(), 3u);
}

TEST_P(TempStackAllocatorTest, RequestsThatDoNotFitGoToTheFallbackLabelAndAreFreedThere)
{
    TempStackAllocator stack(SmallBlock, LabelTempFallback, "stack", PassThrough());
    void* inside = stack.Allocate(SmallBlock - 64, 16);
    ASSERT_EQ(stack.GetAllocationCount(), 1u);
    // The fallback allocator is shared and may already hold blocks, so only the change from this
    // reading is checked.
    const size_t fallbackCount = FallbackAllocator()->GetAllocationCount();
    void* outside = stack.Allocate(200, 16);
    // Only 48 bytes remain after the first block. The pass-through form refuses the request too,
    // so it keeps to the same capacity although its blocks lie elsewhere.
    EXPECT_EQ(stack.GetAllocationCount(), 1u);
    EXPECT_EQ(FallbackAllocator()->GetAllocationCount(), fallbackCount + 1);
    EXPECT_TRUE(stack.Contains(outside));  // answered by the fallback label's allocator
    EXPECT_GE(stack.GetPtrSize(outside), 200u);  // the fallback's pools may round up
    // The caller frees through the stack without knowing where the block came from; the stack
    // hands it on to the fallback.
    stack.Deallocate(outside);
    EXPECT_EQ(FallbackAllocator()->GetAllocationCount(), fallbackCount);
    stack.Deallocate(inside);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST_P(TempStackAllocatorTest, AlignmentsAreHonoured)
{
    TempStackAllocator stack(SmallBlock * 4, LabelTempFallback, "stack", PassThrough());
    for (const size_t alignment : {size_t(1), size_t(8), size_t(16), size_t(64), size_t(256)}) {
        void* block = stack.Allocate(24, alignment);
        ASSERT_TRUE(stack.Contains(block)) << alignment;
        // Alignments below 8 are raised to 8, so a request for 1 is still checked against 8.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (alignment < 8 ? 8 : alignment), 0u) << alignment;
    }
    // Contains also answers true for fallback blocks, so this count is what proves that all five
    // were served by the stack itself.
    EXPECT_EQ(stack.GetAllocationCount(), 5u);
}

TEST_P(TempStackAllocatorTest, DestroyingTheStackReturnsAllItsMemory)
{
    const uint64_t before = SystemMemoryCounter();
    {
        TempStackAllocator stack(SmallBlock, LabelTempFallback, "stack", PassThrough());
        EXPECT_EQ(stack.GetReservedMemorySize(), SmallBlock);
        stack.Allocate(100, 16);
        // One block is freed while another lives below it, so the destructor meets live blocks on
        // both sides of a freed request.
        stack.Deallocate(stack.Allocate(100, 16));
        stack.Allocate(300, 64);
    }
    EXPECT_EQ(SystemMemoryCounter(), before);
}

TEST_P(TempStackAllocatorTest, AResizeBelowOneMegabyteIsRefusedAndALiveStackResizesLater)
{
    TempStackAllocator stack(SmallBlock, LabelTempFallback, "stack", PassThrough());
    EXPECT_FALSE(stack.SetBlockSize(TempStackAllocator::MinimumResizeSize - 1));
    EXPECT_EQ(stack.BlockSize(), SmallBlock);

    void* live = stack.Allocate(100, 16);
    // True means the request was accepted, not that it was carried out: with a live block the new
    // size stays pending until FrameMaintenance finds the stack empty.
    EXPECT_TRUE(stack.SetBlockSize(2 * 1048576));
    EXPECT_EQ(stack.BlockSize(), SmallBlock);
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.BlockSize(), SmallBlock);  // still live
    stack.Deallocate(live);
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.BlockSize(), 2u * 1048576);
    EXPECT_EQ(stack.GetReservedMemorySize(), 2u * 1048576);

    EXPECT_TRUE(stack.SetBlockSize(1048576));  // empty: at once
    EXPECT_EQ(stack.BlockSize(), 1048576u);
    EXPECT_NE(stack.Allocate(900000, 16), nullptr);
    // A count of 1 shows that 900000 bytes went into the resized block; with the old 4096 they
    // would have gone to the fallback.
    EXPECT_EQ(stack.GetAllocationCount(), 1u);
}

// One step of a script: allocate (size, alignment), free the block of a step, or grow a block in place.
struct StackStep {
    enum Kind { Allocate, Free, Resize } kind;
    // The index counts steps of every kind, not allocations: in the second script, Free 5 releases
    // the 8 bytes taken by step 5, which is only the fourth allocation.
    size_t value;  // size, or the index of the step whose block is freed or resized
    size_t alignment = 16;
    // Read by Resize steps only.
    size_t resizeTo = 0;
};

struct StackScript {
    const char* name;
    std::vector<StackStep> steps;
};

// Runs the script with Allocate and Deallocate alone on one stack, and with the inline forms
// first on another: every block lands at the same offset and every statistic agrees at every step.
TEST_P(TempStackAllocatorTest, InlineRequestsPlaceAndCountBlocksAsAllocateDoes)
{
    // In the third script the resize raises block 0 from 16 to 200 bytes, so the next block lies
    // 208 + 16 = 224 bytes further on instead of 32. In the last one, 4096 never fits, and after
    // 4032 bytes are taken 48 no longer fits either, so both go to the fallback.
    const StackScript scripts[] = {
        {"reverse order", {{StackStep::Allocate, 24}, {StackStep::Allocate, 1}, {StackStep::Allocate, 100},
                           {StackStep::Free, 2}, {StackStep::Free, 1}, {StackStep::Free, 0}}},
        {"a lower block freed first goes with the top",
         {{StackStep::Allocate, 40}, {StackStep::Allocate, 40}, {StackStep::Allocate, 40}, {StackStep::Free, 1},
          {StackStep::Free, 2}, {StackStep::Allocate, 8}, {StackStep::Free, 5}, {StackStep::Free, 0}}},
        {"a grown top moves the next block",
         {{StackStep::Allocate, 16}, {StackStep::Resize, 0, 16, 200}, {StackStep::Allocate, 16},
          {StackStep::Free, 2}, {StackStep::Free, 0}}},
        {"a wider alignment below an inline block",
         {{StackStep::Allocate, 8}, {StackStep::Allocate, 8, 256}, {StackStep::Allocate, 33}, {StackStep::Free, 2},
          {StackStep::Allocate, 3}, {StackStep::Free, 4}, {StackStep::Free, 1}, {StackStep::Free, 0}}},
        {"size 0 and a request that does not fit",
         {{StackStep::Allocate, 0}, {StackStep::Allocate, SmallBlock}, {StackStep::Allocate, SmallBlock - 64},
          {StackStep::Free, 1}, {StackStep::Allocate, 48}, {StackStep::Free, 4}, {StackStep::Free, 2},
          {StackStep::Free, 0}}},
    };
    for (const StackScript& script : scripts) {
        SCOPED_TRACE(script.name);
        // Both stacks are new for each script, because a peak left by an earlier script would hide
        // a difference.
        TempStackAllocator plain(SmallBlock, LabelTempFallback, "plain", PassThrough());
        TempStackAllocator inlined(SmallBlock, LabelTempFallback, "inline", PassThrough());
        std::vector<char*> plainBlocks;
        std::vector<char*> inlineBlocks;
        char* lastPlain = nullptr;
        char* lastInline = nullptr;
        for (const StackStep& step : script.steps) {
            char* plainBlock = nullptr;
            char* inlineBlock = nullptr;
            if (step.kind == StackStep::Allocate) {
                plainBlock = static_cast<char*>(plain.Allocate(step.value, step.alignment));
                // The inline form takes no alignment and serves 16 only, so wider requests go
                // straight to Allocate, as do those it declines.
                inlineBlock = step.alignment == 16 ? static_cast<char*>(inlined.TryAllocateInline(step.value)) : nullptr;
                if (inlineBlock == nullptr)
                    inlineBlock = static_cast<char*>(inlined.Allocate(step.value, step.alignment));
                ASSERT_EQ(plain.Contains(plainBlock), inlined.Contains(inlineBlock));
                ASSERT_EQ(plain.GetPtrSize(plainBlock), inlined.GetPtrSize(inlineBlock));
                // Distances from the block taken before, both in the stack (a fallback block lies
                // elsewhere); a wider alignment depends on the block's address, so only 16 compares.
                const bool inStack = plainBlocks.empty() ||
                                     uintptr_t(plainBlock) - uintptr_t(plainBlocks.front()) < SmallBlock;
                // The unsigned subtraction behind inStack wraps for addresses below the first
                // block, so one comparison tests both ends. A distance may be negative: in the
                // second script the 8-byte block takes the place of the freed block 1, 64 bytes
                // below the last one placed, and both stacks must agree on that.
                if (!PassThrough() && lastPlain != nullptr && inStack && step.alignment == 16) {
                    EXPECT_EQ(plainBlock - lastPlain, inlineBlock - lastInline);
                }
                if (inStack) {
                    lastPlain = plainBlock;
                    lastInline = inlineBlock;
                }
            } else if (step.kind == StackStep::Free) {
                plain.Deallocate(plainBlocks[step.value]);
                // A false result has freed nothing, so the full path must follow. This happens in
                // the second script, where block 1 is not the top when it is freed.
                if (!inlined.TryFreeTopInline(inlineBlocks[step.value]))
                    inlined.Deallocate(inlineBlocks[step.value]);
            } else {
                // The address is stored back under the original step, since a resize may move the
                // block and later steps refer to it by that index.
                plainBlocks[step.value] =
                    static_cast<char*>(plain.Reallocate(plainBlocks[step.value], step.resizeTo, step.alignment));
                inlineBlocks[step.value] =
                    static_cast<char*>(inlined.Reallocate(inlineBlocks[step.value], step.resizeTo, step.alignment));
            }
            // Free and Resize steps push null, which keeps the vector index equal to the step
            // number.
            plainBlocks.push_back(plainBlock);
            inlineBlocks.push_back(inlineBlock);
            EXPECT_EQ(plain.IsEmpty(), inlined.IsEmpty());
            EXPECT_EQ(plain.GetAllocationCount(), inlined.GetAllocationCount());
            EXPECT_EQ(plain.GetAllocatedMemorySize(), inlined.GetAllocatedMemorySize());
            EXPECT_EQ(plain.GetPeakAllocatedMemorySize(), inlined.GetPeakAllocatedMemorySize());
            EXPECT_EQ(plain.GetOverheadSize(), inlined.GetOverheadSize());
            // Overhead is the 16-byte header of each live block; the padding in front of the block
            // aligned to 256 is not included.
            EXPECT_EQ(inlined.GetOverheadSize(), inlined.GetAllocationCount() * 16);
        }
        // Each script frees whatever it allocated, so anything left here is a counting error.
        EXPECT_TRUE(inlined.IsEmpty());
        EXPECT_EQ(inlined.GetAllocatedMemorySize(), 0u);
    }
}

TEST_P(TempStackAllocatorTest, TheInlineFormsDeclineWhatOnlyTheFullPathServes)
{
    TempStackAllocator stack(SmallBlock, LabelTempFallback, "stack", PassThrough());
    EXPECT_EQ(stack.TryAllocateInline(0), nullptr);
    EXPECT_EQ(stack.TryAllocateInline(size_t(TempStackAllocator::InlineSizeLimit) + 1), nullptr);
    // Adding 16 to the largest size_t wraps round to 15, so a check made after the addition would
    // let this request through.
    EXPECT_EQ(stack.TryAllocateInline(size_t(-1)), nullptr);
    // The sum is 4081 + 16 = 4097, one byte more than the block holds.
    EXPECT_EQ(stack.TryAllocateInline(SmallBlock - 15), nullptr);  // with its header it passes the end
    EXPECT_FALSE(stack.TryFreeTopInline(nullptr));

    void* lower = stack.Allocate(32, 16);
    void* top = stack.Allocate(32, 16);
    EXPECT_FALSE(stack.TryFreeTopInline(lower));  // not the top
    stack.Deallocate(lower);
    // Freeing top must also drop lower, which is already freed, and only Deallocate does that
    // further walk.
    EXPECT_FALSE(stack.TryFreeTopInline(top));  // a freed block lies below it
    EXPECT_EQ(stack.GetAllocationCount(), 1u);
    stack.Deallocate(top);
    EXPECT_TRUE(stack.IsEmpty());

    // Pass-through blocks come from the system heap one by one: never inline.
    void* block = stack.TryAllocateInline(64);
    EXPECT_EQ(block != nullptr, !PassThrough());
    if (block == nullptr)
        block = stack.Allocate(64, 16);
    EXPECT_EQ(stack.TryFreeTopInline(block), !PassThrough());
    if (PassThrough())
        stack.Deallocate(block);

    // After this call both inline forms decline even in the placement form, where they worked just
    // above, while Allocate and Deallocate go on as before.
    stack.RetireInlinePaths();
    EXPECT_EQ(stack.TryAllocateInline(64), nullptr);
    block = stack.Allocate(64, 16);
    EXPECT_FALSE(stack.TryFreeTopInline(block));
    stack.Deallocate(block);
    EXPECT_TRUE(stack.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Placement, TempStackPlacementTest, ::testing::Values(false));
// The generator gives the two forms readable names in test output in place of the indices 0 and 1.
INSTANTIATE_TEST_SUITE_P(Forms, TempStackAllocatorTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "PassThrough" : "Placement";
                         });

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
namespace {

// The sanitizer build's LabelTempThread blocks are visible to AddressSanitizer one by one.
TEST(TempStackSanitizerTest, OverflowsAndUseOfALowerFreedBlockAreCaught)
{
    // This is a plain TEST without the fixture, so it has to start the memory system itself.
    StartMainThreadMemory();
    // The statement runs in a child process, so the crash does not end the test run. Offset 24 is
    // the first byte past the block, and volatile keeps the compiler from dropping the write.
    EXPECT_DEATH(
        {
            volatile char* block = static_cast<char*>(MemAlloc(24, 16, LabelTempThread, 0));
            block[24] = 1;
        },
        "heap-buffer-overflow");
    // The second allocation keeps lower from being the top, so its memory stays with the stack
    // after the free and is only marked as poisoned. That is why the expected report is not a heap
    // use after free.
    EXPECT_DEATH(
        {
            volatile char* lower = static_cast<char*>(MemAlloc(24, 16, LabelTempThread, 0));
            MemAlloc(24, 16, LabelTempThread, 0);
            MemFree(const_cast<char*>(lower), LabelTempThread);
            lower[0] = 1;
        },
        "use-after-poison");
}

}  // namespace
#endif
