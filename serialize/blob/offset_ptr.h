#pragma once
// Relocatable blobs: trees of plain records that refer to each other only through
// self-relative 32-bit offsets, so that a whole blob can be copied as bytes or placed in one
// allocation.
//
// - OffsetPtr<T>: one signed 32-bit distance from the field's own address to the target; 0 is
//   null (a field never points at itself). A copy of the blob's bytes keeps every pointer
//   valid as long as source and target move together.
// - BlobArray<T>: a u32 count, then an OffsetPtr to count contiguous elements. Count 0 goes
//   with a null pointer, and so does every failed allocation.
// - BlobArrayRef: the transient triple through which a transfer reaches one array.
// - BlobAllocator: where blob storage comes from; pieces are never freed one by one while the
//   blob lives, the allocator's owner frees them all at once.
//
// On x86-64 two heap blocks may lie farther apart than a signed 32-bit distance: Set checks
// the distance and answers false (the pointer unchanged) when it does not fit, and the
// callers treat that as a failed allocation. Owners reserve one block for a blob whose size
// they know, so that its pieces lie together.
//
// Blob records hold no pointers, no long and no padding that depends on the platform; float3
// and quaternion slots are 16 bytes at alignment 16. Nothing is locked.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

// The animation controller's code calls it AnimAllocator.
class BlobAllocator {
public:
    // size bytes at alignment (a power of two), or null.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    // Gives back a piece of Allocate; null is accepted.
    virtual void Deallocate(void* piece) = 0;

protected:
    ~BlobAllocator() = default;
};

// Whether target - field fits the stored signed 32-bit distance.
inline bool OffsetFits(const void* field, const void* target)
{
    const intptr_t distance = reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(field);
    return distance != 0 && distance >= std::numeric_limits<int32_t>::min() &&
           distance <= std::numeric_limits<int32_t>::max();
}

template <class T>
class OffsetPtr {
public:
    OffsetPtr() = default;
    // A copy keeps the stored distance: only a byte copy of the whole blob stays valid.
    OffsetPtr(const OffsetPtr&) = default;
    OffsetPtr& operator=(const OffsetPtr&) = default;

    bool IsNull() const { return offset == 0; }
    int32_t Offset() const { return offset; }
    void SetNull() { offset = 0; }

    T* Get() const
    {
        if (offset == 0)
            return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(&offset) + static_cast<intptr_t>(offset));
    }
    T* operator->() const { return Get(); }
    std::add_lvalue_reference_t<T> operator*() const { return *Get(); }

    // Points at target (null stores null). False, the pointer unchanged, when the distance
    // does not fit 32 bits.
    bool Set(const T* target)
    {
        if (target == nullptr) {
            offset = 0;
            return true;
        }
        if (!OffsetFits(&offset, target))
            return false;
        offset = static_cast<int32_t>(reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(&offset));
        return true;
    }

private:
    int32_t offset = 0;
};
static_assert(sizeof(OffsetPtr<int>) == 4);

template <class T>
struct BlobArray {
    uint32_t count = 0;
    OffsetPtr<T> data;

    T* Data() const { return data.Get(); }
    T& operator[](uint32_t index) const { return data.Get()[index]; }
    T* begin() const { return data.Get(); }
    T* end() const { return data.Get() + (data.IsNull() ? 0 : count); }
    uint32_t Size() const { return data.IsNull() ? 0 : count; }
};
static_assert(sizeof(BlobArray<int>) == 8);

// Stores the distance from an OffsetPtr field at address field to target (null: 0). False,
// the field unchanged, when it does not fit.
inline bool StoreOffsetAt(void* field, const void* target)
{
    int32_t offset = 0;
    if (target != nullptr) {
        if (!OffsetFits(field, target))
            return false;
        offset = static_cast<int32_t>(reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(field));
    }
    std::memcpy(field, &offset, sizeof(offset));
    return true;
}

// The count field, the OffsetPtr field and the allocator of one array (OffsetPtrArrayProxy in
// the animation controller's code).
struct BlobArrayRef {
    uint32_t* count;
    void* dataField;
    BlobAllocator* allocator;
};

template <class T>
BlobArrayRef RefOf(BlobArray<T>& array, BlobAllocator* allocator)
{
    return BlobArrayRef{&array.count, &array.data, allocator};
}
