/*
 * Checks that the stack moves from its inline array to the heap in order, and that a push which
 * gets no memory changes nothing.
 */
#include "modules/physics2d/engine/growable_stack2d.h"

#include <gtest/gtest.h>

#include "tests/modules/physics2d/engine/physics2d_test_support.h"

namespace {

TEST(GrowableStack2D, GrowsIntoTheHeapAndKeepsItsOrder)
{
    GrowableStack2D<int32_t, 4> stack;
    for (int32_t i = 0; i < 4; ++i)
        ASSERT_TRUE(stack.Push(i));
    EXPECT_FALSE(stack.OnHeap());
    ASSERT_TRUE(stack.Push(4));
    EXPECT_TRUE(stack.OnHeap());
    EXPECT_EQ(stack.Capacity(), 8);
    for (int32_t i = 5; i < 20; ++i)
        ASSERT_TRUE(stack.Push(i));
    // Capacity doubles when full: 4, 8, 16, then 32 for the 20 values.
    EXPECT_EQ(stack.Capacity(), 32);
    for (int32_t i = 19; i >= 0; --i)
        EXPECT_EQ(stack.Pop(), i);
    // The heap array goes back with the stack; the leak check of the sanitizer build sees it.
}

TEST(GrowableStack2D, PushWithoutMemoryLeavesTheStackAsItWas)
{
    GrowableStack2D<int32_t, 2> stack;
    stack.Push(7);
    stack.Push(8);
    // No allocation is let through, so the third push, the first to need the heap, fails.
    AllocFailureGate gate(0);
    EXPECT_FALSE(stack.Push(9));
    EXPECT_EQ(stack.Count(), 2);
    EXPECT_EQ(stack.Pop(), 8);
}

}  // namespace
