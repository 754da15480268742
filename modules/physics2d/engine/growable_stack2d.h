#pragma once
// GrowableStack2D: a stack of plain values that starts in an inline buffer of N entries and
// doubles into Physics2DAlloc memory when full; the heap array goes back when the stack does.
// Elements move by raw copy. A push that finds no memory for the growth answers false and
// leaves the stack as it was.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "modules/physics2d/engine/physics2d_alloc.h"

template <class T, int32_t N>
class GrowableStack2D {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowableStack2D() = default;
    ~GrowableStack2D()
    {
        if (items != inlineItems)
            Physics2DFree(items);
    }
    GrowableStack2D(const GrowableStack2D&) = delete;
    GrowableStack2D& operator=(const GrowableStack2D&) = delete;

    bool Push(const T& value)
    {
        if (count == capacity) {
            T* grown = static_cast<T*>(Physics2DAlloc(sizeof(T) * static_cast<size_t>(capacity) * 2));
            if (grown == nullptr)
                return false;
            std::memcpy(static_cast<void*>(grown), items, sizeof(T) * static_cast<size_t>(count));
            if (items != inlineItems)
                Physics2DFree(items);
            items = grown;
            capacity *= 2;
        }
        items[count++] = value;
        return true;
    }
    // The stack must not be empty.
    T Pop() { return items[--count]; }

    int32_t Count() const { return count; }
    int32_t Capacity() const { return capacity; }
    bool OnHeap() const { return items != inlineItems; }

private:
    T inlineItems[N];
    T* items = inlineItems;
    int32_t count = 0;
    int32_t capacity = N;
};
