#pragma once
// SortedMap: a vector of (key, value) records kept in ascending key order, looked up by
// binary search. Its stored form is an array of pair records in the stored order
// (SortedMapTransfer in core/transfer/value_transfers.h); an owner whose lookups need the
// order sorts the entries again after reading, since stored data is taken as it comes.
//
// Storage comes from the plain allocation path (LabelNewDelete). Keys need operator<.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/memory/stl_allocator.h"

template <class Key, class Value>
class SortedMap {
public:
    using Entry = std::pair<Key, Value>;
    using Storage = std::vector<Entry, StlAllocator<Entry, LabelNewDelete>>;

    // The first entry whose key is not less than key (end when none).
    typename Storage::iterator LowerBound(const Key& key)
    {
        return std::lower_bound(entries.begin(), entries.end(), key,
                                [](const Entry& entry, const Key& wanted) { return entry.first < wanted; });
    }

    // The value of the first entry with an equal key, or null.
    Value* Find(const Key& key)
    {
        const auto found = LowerBound(key);
        if (found == entries.end() || key < found->first)
            return nullptr;
        return &found->second;
    }

    // Inserts at the first entry whose key is not less than key, so the entries stay sorted
    // (a key already present gets a second entry in front of the first).
    Entry& Insert(const Key& key, const Value& value) { return *entries.insert(LowerBound(key), Entry(key, value)); }

    Storage& Entries() { return entries; }
    const Storage& Entries() const { return entries; }
    uint32_t Size() const { return static_cast<uint32_t>(entries.size()); }

private:
    Storage entries;
};
