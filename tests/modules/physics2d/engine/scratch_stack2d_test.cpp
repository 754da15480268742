/*
 * Checks a fixed-size bump allocator through its index and its count of live blocks. Blocks must
 * be freed newest first, and a request too big for the rest of the buffer is served from the heap
 * without moving the index. Tests that break a limit use death tests, whose result depends on
 * whether debug assertions are compiled in.
 */
#include "modules/physics2d/engine/scratch_stack2d.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "core/memory/labelled_new.h"

namespace {

// Memory from NewLabelled has to go back through DeleteLabelled with the same label, so the
// default deleter of unique_ptr cannot be used.
struct StackDeleter {
    void operator()(ScratchStack2D* stack) const { DeleteLabelled(stack, LabelPhysics2D); }
};
using StackHandle = std::unique_ptr<ScratchStack2D, StackDeleter>;
StackHandle MakeStack() { return StackHandle(NewLabelled<ScratchStack2D>(LabelPhysics2D)); }

TEST(ScratchStack2D, BumpsRoundedToSixteenAndUnwindsInReverse)
{
    StackHandle stack = MakeStack();
    char* a = static_cast<char*>(stack->Allocate(12));
    char* b = static_cast<char*>(stack->Allocate(8));
    // 12 and 8 bytes each round up to 16, which gives 32.
    EXPECT_EQ(stack->Index(), 32);
    EXPECT_EQ(b - a, 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    stack->Free(b);
    EXPECT_EQ(stack->Index(), 16);
    stack->Free(a);
    EXPECT_EQ(stack->Index(), 0);
    EXPECT_EQ(stack->LiveCount(), 0);
}

TEST(ScratchStack2D, RequestThatDoesNotFitComesFromTheHeap)
{
    StackHandle stack = MakeStack();
    // Leaves exactly 16 bytes: too few for the 64 requested next, yet enough for the later request
    // of 16.
    void* most = stack->Allocate(ScratchStack2D::BufferSize - 16);
    const int32_t index = stack->Index();
    char* heap = static_cast<char*>(stack->Allocate(64));
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(stack->Index(), index);
    heap[63] = 1;  // the whole block is usable (the sanitizer checks it)
    void* fits = stack->Allocate(16);
    EXPECT_EQ(stack->Index(), ScratchStack2D::BufferSize);
    stack->Free(fits);
    // Heap blocks take their turn in the reverse order too, though freeing one leaves the index
    // alone.
    stack->Free(heap);
    EXPECT_EQ(stack->Index(), index);
    stack->Free(most);
    EXPECT_EQ(stack->Index(), 0);
}

TEST(ScratchStack2D, EntriesBeyondThirtyTwoAreKeptAndFreedInReverse)
{
    StackHandle stack = MakeStack();
    auto deep = [&] {
        void* blocks[40];
        for (int i = 0; i < 40; ++i)
            blocks[i] = stack->Allocate(16);
        for (int i = 39; i >= 0; --i)
            stack->Free(blocks[i]);
    };
    // Debug builds stop at the 33rd live entry; the engine never goes that deep.
    EXPECT_DEBUG_DEATH(deep(), "deeper than its inline entries");
#ifdef NDEBUG
    // With NDEBUG the death macro runs the lambda in this process, so its effect on the stack can
    // be checked here.
    EXPECT_EQ(stack->Index(), 0);
    EXPECT_EQ(stack->LiveCount(), 0);
#endif
}

TEST(ScratchStack2D, FreeOutOfOrderAssertsInDebugBuilds)
{
#ifndef NDEBUG
    StackHandle stack = MakeStack();
    void* a = stack->Allocate(16);
    void* b = stack->Allocate(16);
    // The failing call runs in a child process. Here both blocks are still live and must be freed
    // in the right order.
    EXPECT_DEATH(stack->Free(a), "newest live block");
    stack->Free(b);
    stack->Free(a);
#else
    GTEST_SKIP() << "the order check is a debug assertion";
#endif
}

}  // namespace
