/*
 * Checks that re-initialising an input event keeps nothing but the display it is given, and takes
 * one queue through pushes, pops, erasures and a clear. A helper builds the events, and in the
 * queue test an event's type is its push number, so order can be read back after a change. The
 * steps there build on each other and cannot be reordered.
 */
#include "runtime/input_event_queue.h"

#include <gtest/gtest.h>

namespace {

InputEvent EventOf(int32_t type, int32_t display, const char* command = "")
{
    InputEvent event;
    // Init comes first, since it sets the type to Ignore and empties the command name.
    event.Init(display);
    event.type = type;
    event.commandName = command;
    return event;
}

TEST(InputEventTest, InitClearsEverythingButTheDisplay)
{
    InputEvent event = EventOf(InputEventType::KeyPress, 1, "Copy");
    event.keyCode = 32;
    event.Init(5);
    EXPECT_EQ(event.type, InputEventType::Ignore);
    EXPECT_EQ(event.displayIndex, 5);
    EXPECT_EQ(event.keyCode, 0);
    EXPECT_TRUE(event.commandName.empty());
}

TEST(InputEventQueueTest, KeepsOrderThroughGrowthWrapAndErase)
{
    InputEventQueue queue;
    // Wrap the ring before it grows: pop two of four, then push past the capacity.
    for (int32_t i = 0; i < 4; ++i)
        queue.Push(EventOf(i, 0));
    InputEvent out;
    ASSERT_TRUE(queue.PopFront(out));
    EXPECT_EQ(out.type, 0);
    ASSERT_TRUE(queue.PopFront(out));
    for (int32_t i = 4; i < 9; ++i)
        queue.Push(EventOf(i, i % 2, i == 6 ? "six" : ""));
    ASSERT_EQ(queue.Count(), 7u);
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(queue.At(i)->type, int32_t(i + 2));
    EXPECT_EQ(queue.At(7), nullptr);

    EXPECT_EQ(queue.NewestForDisplay(0)->type, 8);
    EXPECT_EQ(queue.NewestForDisplay(1)->type, 7);
    EXPECT_EQ(queue.NewestForDisplay(3), nullptr);

    // Removes type 8 from the back, then type 2 from the front, leaving 3 to 7.
    queue.EraseAt(6);
    queue.EraseAt(0);
    queue.EraseAt(10);  // beyond the end: nothing
    ASSERT_EQ(queue.Count(), 5u);
    const int32_t expected[] = {3, 4, 5, 6, 7};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(queue.At(i)->type, expected[i]);
    EXPECT_EQ(queue.At(3)->commandName, CoreString("six"));

    queue.Clear();
    EXPECT_FALSE(queue.PopFront(out));
    EXPECT_EQ(out.type, 1);  // untouched
}

}  // namespace
