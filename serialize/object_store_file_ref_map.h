#pragma once
// FileRefMap: one of the two per-file maps that tie a file's own list of referenced files to
// the store's global file indices. A vector of (key, value) pairs of signed 32-bit integers
// kept sorted by key, with unique keys, searched by bisection; storage under Label37.
//
// For file f the global-to-reference map takes a global file index to its file reference
// index in f, and the reference-to-global map the other way. File reference index 0 is f
// itself; f's external reference number i (from 0) is file reference index i + 1.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/memory/stl_allocator.h"

class FileRefMap {
public:
    using Entry = std::pair<int32_t, int32_t>;

    // The value of the key, inserted with value 0 at its sorted place when missing.
    int32_t& At(int32_t key);
    // The value of the key, or null when the map does not hold it.
    const int32_t* Find(int32_t key) const;

    void Clear() { entries.clear(); }
    uint32_t Size() const { return static_cast<uint32_t>(entries.size()); }
    bool Empty() const { return entries.empty(); }
    const std::vector<Entry, StlAllocator<Entry, Label37>>& Entries() const { return entries; }
    bool operator==(const FileRefMap& other) const = default;

private:
    std::vector<Entry, StlAllocator<Entry, Label37>> entries;
};
