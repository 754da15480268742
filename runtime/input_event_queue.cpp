/*
 * Keeps input events in a ring of pointers to heap copies that the queue owns: pushing copies an
 * event in, and popping, erasing or clearing deletes it. Callers address events by age, which Slot
 * turns into a position counted from the head. Growth moves only pointers, so an event's address
 * holds until that event is removed.
 */
#include "runtime/input_event_queue.h"

#include <utility>

#include "core/memory/labelled_new.h"

namespace {
constexpr MemoryLabel EventLabel = Label93;
}  // namespace

InputEventQueue::~InputEventQueue()
{
    Clear();
}

InputEventQueue& InputEventQueue::Get()
{
    static InputEventQueue queue;
    return queue;
}

InputEvent* InputEventQueue::At(uint32_t index) const
{
    return index < count ? slots[Slot(index)] : nullptr;
}

void InputEventQueue::Grow()
{
    // Unrolls the ring into a buffer twice as large, oldest first.
    const uint32_t capacity = slots.Size();
    DynamicArray<InputEvent*> grown{EventLabel};
    grown.ResizeZeroFilled(capacity == 0 ? 4 : capacity * 2, EventLabel);
    // With head 3 and four events, slots 3, 0, 1, 2 become 0, 1, 2, 3 of eight. Slot needs the old
    // head and storage, so both change only after the loop.
    for (uint32_t index = 0; index < count; ++index)
        grown[index] = slots[Slot(index)];
    slots = std::move(grown);
    head = 0;
}

void InputEventQueue::Push(const InputEvent& event)
{
    // Growing first gives a queue without storage its four slots, so Slot never takes a remainder
    // by zero.
    if (count == slots.Size())
        Grow();
    slots[Slot(count)] = NewLabelled<InputEvent>(EventLabel, event);
    ++count;
}

bool InputEventQueue::PopFront(InputEvent& out)
{
    if (count == 0)
        return false;
    InputEvent* oldest = slots[head];
    out = *oldest;
    DeleteLabelled(oldest, EventLabel);
    head = (head + 1) % slots.Size();
    --count;
    return true;
}

InputEvent* InputEventQueue::NewestForDisplay(int32_t display) const
{
    for (uint32_t index = count; index > 0; --index)
        if (InputEvent* event = slots[Slot(index - 1)]; event->displayIndex == display)
            return event;
    return nullptr;
}

void InputEventQueue::EraseAt(uint32_t index)
{
    if (index >= count)
        return;
    DeleteLabelled(slots[Slot(index)], EventLabel);
    // Erasing index 1 of 4 moves the pointers of events 2 and 3 down; head stays.
    for (uint32_t later = index + 1; later < count; ++later)
        slots[Slot(later - 1)] = slots[Slot(later)];
    --count;
}

void InputEventQueue::Clear()
{
    for (uint32_t index = 0; index < count; ++index)
        DeleteLabelled(slots[Slot(index)], EventLabel);
    count = 0;
    head = 0;
}
