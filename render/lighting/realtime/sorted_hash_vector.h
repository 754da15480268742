#pragma once
// Sets of Hash128 keys that describe what is loaded, wanted and held by the realtime lighting
// library, and the difference that drives every reconciliation.
//
// SortedHashVector<T>: a DynamicArray of elements whose first 16 bytes are the key, sorted
// lazily. Elements move by raw copy; capacity doubles (at least 1). Keys order as two
// little-endian u64, first half first; only the key takes part in ordering, equality and the
// content hash. Every insertion and removal sets sort-dirty and hash-dirty; hash-dirty is never
// cleared, so the content hash is recomputed on every request once anything changed.
//
// SortedHashList: a std::vector of Hash128 (label 79) kept sorted at every insertion.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/hash/hash128.h"
#include "core/memory/stl_allocator.h"

// Element kinds: the key alone, the key with an 8-byte payload (lights), and the key with a
// second hash ({data hash, library id}).
struct HashKeyPayload {
    Hash128 key;
    uint64_t payload;
};
struct HashKeyPair {
    Hash128 key;
    Hash128 second;
};

inline const Hash128& SortedHashKey(const Hash128& element) { return element; }
inline const Hash128& SortedHashKey(const HashKeyPayload& element) { return element.key; }
inline const Hash128& SortedHashKey(const HashKeyPair& element) { return element.key; }

inline bool SortedHashLess(const Hash128& a, const Hash128& b) { return a < b; }

// The content hash of keys already in key order: SpookyHash128 chained from zero seeds.
Hash128 ChainedKeyHash(const Hash128* keys, size_t count, size_t stride);

template <typename T>
struct SortedHashDifference;

template <typename T>
class SortedHashVector {
public:
    static_assert(sizeof(T) == 16 || sizeof(T) == 24 || sizeof(T) == 32);

    explicit SortedHashVector(MemoryLabel label) : elements(label) {}

    uint32_t Size() const { return elements.Size(); }
    bool Empty() const { return elements.Empty(); }
    T* begin() { return elements.begin(); }
    T* end() { return elements.end(); }
    const T* begin() const { return elements.begin(); }
    const T* end() const { return elements.end(); }
    T& operator[](uint32_t index) { return elements[index]; }
    bool IsSortDirty() const { return sortDirty != 0; }
    bool IsHashDirty() const { return hashDirty != 0; }

    void Append(const T& element)
    {
        elements.PushBack(element);
        MarkDirty();
    }

    // Appends every element of the other vector; marks this one changed even when there were none.
    void AppendAll(const SortedHashVector& other)
    {
        for (const T& element : other)
            elements.PushBack(element);
        MarkDirty();
    }

    // Sorts and drops repeated keys when sort-dirty; the new size, or 0 when nothing was to do.
    uint32_t Normalise()
    {
        if (sortDirty == 0)
            return 0;
        if (elements.Size() >= 2) {
            std::sort(elements.begin(), elements.end(),
                      [](const T& a, const T& b) { return SortedHashLess(SortedHashKey(a), SortedHashKey(b)); });
            T* last = std::unique(elements.begin(), elements.end(),
                                  [](const T& a, const T& b) { return SortedHashKey(a) == SortedHashKey(b); });
            elements.Resize(uint32_t(last - elements.begin()));
        }
        sortDirty = 0;
        return elements.Size();
    }

    T* LowerBound(const Hash128& key)
    {
        Normalise();
        return std::lower_bound(elements.begin(), elements.end(), key, [](const T& element, const Hash128& k) {
            return SortedHashLess(SortedHashKey(element), k);
        });
    }

    // The element with the key, or end().
    T* Find(const Hash128& key)
    {
        T* found = LowerBound(key);
        return found != elements.end() && SortedHashKey(*found) == key ? found : elements.end();
    }

    // Overwrites the element with the last one; the order is lost.
    void SwapRemove(T* element)
    {
        const uint32_t last = elements.Size() - 1;
        if (element != &elements[last])
            std::memcpy(static_cast<void*>(element), &elements[last], sizeof(T));
        elements.Resize(last);
        MarkDirty();
    }

    // Removes the element of each listed key that is present; absent keys are skipped.
    void RemoveKeys(const Hash128* keys, uint32_t count)
    {
        Normalise();
        // Indices of at most 1,996 bytes stay on the stack.
        constexpr uint32_t StackIndices = 1996 / 4;
        uint32_t stackIndices[StackIndices];
        DynamicArray<uint32_t> heapIndices(MemoryLabel::LabelTempThread);
        uint32_t* indices = stackIndices;
        if (count > StackIndices) {
            if (!heapIndices.Resize(count))
                return;
            indices = heapIndices.Data();
        }
        uint32_t found = 0;
        for (uint32_t i = 0; i < count; ++i) {
            T* element = Find(keys[i]);
            if (element != elements.end())
                indices[found++] = uint32_t(element - elements.begin());
        }
        std::sort(indices, indices + found);
        found = uint32_t(std::unique(indices, indices + found) - indices);
        for (uint32_t i = found; i-- > 0;) {
            const uint32_t last = elements.Size() - 1;
            if (indices[i] != last)
                std::memcpy(static_cast<void*>(&elements[indices[i]]), &elements[last], sizeof(T));
            elements.Resize(last);
        }
        MarkDirty();
    }

    const Hash128& ContentHash()
    {
        if (hashDirty != 0) {
            Normalise();
            contentHash = elements.Empty() ? Hash128{}
                                           : ChainedKeyHash(&SortedHashKey(elements[0]), elements.Size(), sizeof(T));
        }
        return contentHash;
    }

    // Empties and frees the storage; marks the vector changed.
    void ClearAndFree()
    {
        elements.ClearAndFree();
        MarkDirty();
    }

    // Difference (this = current, wanted): when the content hashes differ, the wanted keys
    // missing here go to result.added and the elements missing from wanted to result.removed.
    // Answers the number of entries listed.
    template <typename W>
    uint32_t Difference(SortedHashVector<W>& wanted, SortedHashDifference<T>& result);

private:
    void MarkDirty()
    {
        sortDirty = 1;
        hashDirty = 1;
    }

    DynamicArray<T> elements;
    uint8_t sortDirty = 0;
    Hash128 contentHash;
    uint8_t hashDirty = 0;
};

template <typename T>
struct SortedHashDifference {
    explicit SortedHashDifference(MemoryLabel label = MemoryLabel::LabelTempThread) : added(label), removed(label) {}
    DynamicArray<Hash128> added;
    DynamicArray<T> removed;
};

template <typename T>
template <typename W>
uint32_t SortedHashVector<T>::Difference(SortedHashVector<W>& wanted, SortedHashDifference<T>& result)
{
    if (ContentHash() == wanted.ContentHash())
        return 0;
    Normalise();
    wanted.Normalise();
    const T* current = elements.begin();
    const T* currentEnd = elements.end();
    const W* want = wanted.begin();
    const W* wantEnd = wanted.end();
    uint32_t listed = 0;
    while (current != currentEnd && want != wantEnd) {
        const Hash128& c = SortedHashKey(*current);
        const Hash128& w = SortedHashKey(*want);
        if (c == w) {
            ++current;
            ++want;
        } else if (SortedHashLess(w, c)) {
            result.added.PushBack(w);
            ++want;
            ++listed;
        } else {
            result.removed.PushBack(*current);
            ++current;
            ++listed;
        }
    }
    for (; want != wantEnd; ++want, ++listed)
        result.added.PushBack(SortedHashKey(*want));
    for (; current != currentEnd; ++current, ++listed)
        result.removed.PushBack(*current);
    return listed;
}

class SortedHashList {
public:
    static constexpr size_t MaximumSize = 0x7FFFFFFF / 16;

    struct InsertResult {
        Hash128* element;
        bool inserted;
    };
    // The element of the key, inserted in order when absent.
    InsertResult InsertUnique(const Hash128& key);
    const std::vector<Hash128, StlAllocator<Hash128, MemoryLabel::Label79>>& Keys() const { return keys; }
    bool Empty() const { return keys.empty(); }
    void Clear() { keys.clear(); }

private:
    std::vector<Hash128, StlAllocator<Hash128, MemoryLabel::Label79>> keys;
};
