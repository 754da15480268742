#pragma once
// DenseHashMap: the sparsehash dense_hash_map (Debian's libsparsehash-dev) with its bucket
// table taken from the labelled memory manager under a fixed label.
//
// Contract (the container's own, restated where the engine relies on it):
// - Open addressing over a power-of-two bucket table; the owner must call set_empty_key
//   before the first insert and set_deleted_key before the first erase. Inserting either
//   key is a programmer error (the container asserts); finding them simply finds nothing.
// - A map starts with 32 buckets, or the smallest power of two whose growth threshold
//   (half full) lies above the expected count given at construction. It grows by doubling
//   when an insert would pass the threshold and shrinks after erasures, never below 32.
// - Erasing leaves the deleted key in the bucket until the next resize; iteration skips
//   empty and deleted buckets and visits the others in bucket order.
// - The container's clear() would shrink the table to 4 buckets; it is hidden here. Use
//   clear_no_resize(), which keeps the table.
// - Bucket tables are allocated with MemAlloc (alignment 16, the map's label); running out
//   of memory is fatal through the memory manager's report.
// - Not locked: the owner's lock guards the map.

#include <sparsehash/dense_hash_map>

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

#include "core/memory/memory_manager.h"

// The allocator interface the container expects (the pre-C++11 one, with the pointer and
// reference types spelt out), over MemAlloc / MemFree with a fixed label.
template <class T, MemoryLabel Label>
class LabelledBucketAllocator {
public:
    using value_type = T;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using pointer = T*;
    using const_pointer = const T*;
    using reference = T&;
    using const_reference = const T&;

    template <class U>
    struct rebind {
        using other = LabelledBucketAllocator<U, Label>;
    };

    LabelledBucketAllocator() = default;
    template <class U>
    LabelledBucketAllocator(const LabelledBucketAllocator<U, Label>&)
    {
    }

    pointer allocate(size_type count, const void* = nullptr)
    {
        return static_cast<pointer>(MemAlloc(count * sizeof(T), 16, Label, 0));
    }
    void deallocate(pointer block, size_type) { MemFree(block, Label); }
    size_type max_size() const { return static_cast<size_type>(-1) / sizeof(T); }

    template <class U>
    bool operator==(const LabelledBucketAllocator<U, Label>&) const
    {
        return true;
    }
    template <class U>
    bool operator!=(const LabelledBucketAllocator<U, Label>&) const
    {
        return false;
    }
};

template <class Key, class Value, class Hash, MemoryLabel Label, class Equal = std::equal_to<Key>>
class DenseHashMap
    : public google::dense_hash_map<Key, Value, Hash, Equal, LabelledBucketAllocator<std::pair<const Key, Value>, Label>> {
    using Base =
        google::dense_hash_map<Key, Value, Hash, Equal, LabelledBucketAllocator<std::pair<const Key, Value>, Label>>;

public:
    static constexpr size_t MinimumBucketCount = 32;
    static constexpr MemoryLabel BucketLabel = Label;

    // expectedCount 0 gives the minimum of 32 buckets.
    explicit DenseHashMap(size_t expectedCount = 0) : Base(expectedCount) {}

    void clear() = delete;

    // The first of the bucket_count() buckets, in the order the iterator visits them: the end
    // iterator points one past the last bucket of the table. For walks that read the table
    // whole; the keys of empty and deleted buckets are the reserved ones.
    const auto* Table() const { return this->end().pos - this->bucket_count(); }

    // A hint that a lookup of the key follows soon: the line of the key's home bucket is
    // fetched, so that a loop can overlap the misses of a large table with its other work.
    // Touches nothing; a key that probes further than its home bucket is found as before.
    // Inlined where it is called: a function of nothing but a prefetch counts as free of
    // effects, and a call of it would be dropped.
    [[gnu::always_inline]] void PrefetchHomeBucket(const Key& key) const
    {
        const size_t buckets = this->bucket_count();
        const auto* table = Table();
        size_t hash = static_cast<size_t>(this->hash_funct()(key));
        // The container drops the known zero bits of a pointer key's hash.
        if constexpr (std::is_pointer_v<Key>)
            hash /= sizeof(void*);
        __builtin_prefetch(table + (hash & (buckets - 1)));
    }
};
