#pragma once
// InputEventQueue: the pending input events, oldest first, as a ring of owned events. The
// platform shell (or a headless run, or a test) pushes events; the immediate-mode GUI walks
// them each frame and erases those it used. Main thread only, no locks.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "runtime/input_event.h"

class InputEventQueue {
public:
    InputEventQueue() = default;
    ~InputEventQueue();
    InputEventQueue(const InputEventQueue&) = delete;
    InputEventQueue& operator=(const InputEventQueue&) = delete;

    // The process's queue.
    static InputEventQueue& Get();

    uint32_t Count() const { return count; }
    // The event at index (0 = oldest); null beyond the end.
    InputEvent* At(uint32_t index) const;
    // Appends a copy of the event as the newest.
    void Push(const InputEvent& event);
    // Copies the oldest event into out and removes it; false, with out untouched, when empty.
    bool PopFront(InputEvent& out);
    // The newest queued event of the display; null when none.
    InputEvent* NewestForDisplay(int32_t display) const;
    // Removes one event; later events move down by one. Nothing beyond the end.
    void EraseAt(uint32_t index);
    void Clear();

private:
    // Slot of the index-th event in the ring.
    uint32_t Slot(uint32_t index) const { return (head + index) % slots.Size(); }
    void Grow();

    DynamicArray<InputEvent*> slots{Label93};  // ring storage; its size is the ring's capacity
    uint32_t head = 0;
    uint32_t count = 0;
};
