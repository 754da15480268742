#pragma once
// DynamicArray: the engine's growable array of plain-data elements, carrying the memory
// label of its buffer.
//
// Contract:
// - Elements are trivially copyable and move by raw byte copy when the buffer grows; new
//   elements are left as the caller writes them (Resize) or zero-filled (ResizeZeroFilled).
// - The buffer's alignment is the element type's alignment, at least 4 (pointers: 8).
// - PushBack doubles the capacity (1 when empty); Resize reserves exactly the count asked;
//   Reserve never shrinks. Resize(0) empties the array and keeps the buffer; ClearAndFree
//   frees it.
// - A borrowed array wraps memory it must neither grow in place nor free (capacity bit 31).
//   Its first reserve that needs more room copies the elements into a new owned buffer and
//   leaves the borrowed memory untouched.
// - Out of memory: the memory manager reports the failure; the array then keeps its old
//   buffer, size and capacity, and the operation answers false.
// - No element access checks bounds. Not locked: one thread at a time, or the owner's lock.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/memory/memory_label.h"

// The untyped state and buffer handling shared by every element type. Fields in order:
// data pointer, memory label, size and capacity (both in elements).
class OwnedBuffer {
public:
    static constexpr uint32_t BorrowedBit = 0x80000000u;
    static constexpr uint32_t CapacityMask = 0x7FFFFFFFu;

    OwnedBuffer(const OwnedBuffer&) = delete;
    OwnedBuffer& operator=(const OwnedBuffer&) = delete;

    uint32_t Size() const { return size; }
    bool Empty() const { return size == 0; }
    // Number of elements the buffer holds (the borrowed bit masked off).
    uint32_t Capacity() const { return capacity & CapacityMask; }
    // The raw capacity word, bit 31 included.
    uint32_t CapacityWord() const { return capacity; }
    bool IsBorrowed() const { return (capacity & BorrowedBit) != 0; }
    MemoryLabel Label() const { return label; }

    // Frees the buffer with the array's label unless it is borrowed; then no buffer, size 0,
    // capacity 0. The label stays.
    void ClearAndFree();

protected:
    explicit OwnedBuffer(MemoryLabel label) : label(label) {}
    OwnedBuffer(void* borrowedData, uint32_t count, MemoryLabel label)
        : data(borrowedData), label(label), size(count), capacity((count & CapacityMask) | BorrowedBit)
    {
    }
    // The destructor body of every array: frees an owned buffer (size and capacity untouched).
    ~OwnedBuffer() { Free(); }

    OwnedBuffer(OwnedBuffer&& other) noexcept;
    OwnedBuffer& operator=(OwnedBuffer&& other) noexcept;

    // Makes room for count elements of elementSize bytes in a buffer aligned to alignment.
    // Answers false, changing nothing, when the count does not fit the 31-bit capacity or the
    // memory manager refuses the block.
    bool ReserveBytes(uint32_t count, uint32_t elementSize, uint32_t alignment);

    void* data = nullptr;
    MemoryLabel label;
    uint32_t size = 0;
    uint32_t capacity = 0;

private:
    void Free();
};

template <class T>
class DynamicArray : public OwnedBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "DynamicArray moves its elements by raw copy");

public:
    static constexpr uint32_t ElementSize = sizeof(T);
    static constexpr uint32_t BufferAlignment = alignof(T) < 4 ? 4 : alignof(T);

    // An empty array whose first buffer will be allocated under the owner's label.
    explicit DynamicArray(MemoryLabel label) : OwnedBuffer(label) {}
    // A borrowed array over count elements of external memory (count below 2^31); the
    // memory must outlive the array or its first growth.
    DynamicArray(T* borrowedData, uint32_t count, MemoryLabel label) : OwnedBuffer(borrowedData, count, label)
    {
    }

    // Moving hands the buffer over; the source is left empty with its label.
    DynamicArray(DynamicArray&& other) noexcept = default;
    DynamicArray& operator=(DynamicArray&& other) noexcept = default;

    T* Data() { return static_cast<T*>(data); }
    const T* Data() const { return static_cast<const T*>(data); }
    T& operator[](uint32_t index) { return Data()[index]; }
    const T& operator[](uint32_t index) const { return Data()[index]; }
    T* begin() { return Data(); }
    T* end() { return Data() + size; }
    const T* begin() const { return Data(); }
    const T* end() const { return Data() + size; }

    bool Reserve(uint32_t count) { return ReserveBytes(count, ElementSize, BufferAlignment); }

    // Appends one element, doubling the capacity word when full (bit 31 falls out of the
    // doubling, so a full borrowed array of n grows into an owned one of 2n).
    // The element may be one of the array's own: it is copied before the buffer moves.
    bool PushBack(const T& element)
    {
        const T value = element;
        if (size + 1 > Capacity()) {
            const uint32_t doubled = capacity * 2;
            if (!Reserve(doubled != 0 ? doubled : 1))
                return false;
        }
        std::memcpy(static_cast<void*>(Data() + size), &value, sizeof(T));
        ++size;
        return true;
    }

    // Sets the size; added elements are not initialised.
    bool Resize(uint32_t count)
    {
        if (Capacity() < count && !Reserve(count))
            return false;
        size = count;
        return true;
    }

    // Sets the size and zero-fills the elements added. An array without a buffer first takes
    // the given label.
    bool ResizeZeroFilled(uint32_t count, MemoryLabel newLabel)
    {
        if (data == nullptr)
            label = newLabel;
        const uint32_t oldSize = size;
        if (!Resize(count))
            return false;
        if (count > oldSize)
            std::memset(static_cast<void*>(Data() + oldSize), 0, size_t(count - oldSize) * sizeof(T));
        return true;
    }
};
