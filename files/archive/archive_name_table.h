#pragma once
// ArchiveNameTable: the table of path redirections of the archive mount point, text keys
// to text values, and ArchiveNameHash, the djb2 hash that it and the registry's archive
// path map share.
//
// Both are DenseHashMaps (core/containers/dense_hash_map.h): open addressing over a
// power-of-two bucket count of at least 32, probes at offsets 1, 3, 6, 10 ... from the
// home bucket, doubling growth at half full, a reserved empty key (the empty text) and a
// reserved deleted key (ArchiveNameTableDeletedKey); setting a deleted key while deleted
// buckets exist compacts the table first, and a lookup on a table with no live element
// answers at once.
//
// Lookups come from any thread while the main thread changes and resizes the
// table, so lookups take the table's lock shared and changes take it exclusively.

#include <cstdint>
#include <string_view>

#include "core/base/rw_lock.h"
#include "core/containers/core_string.h"
#include "core/containers/dense_hash_map.h"
#include "files/file_memory_labels.h"

// Keys are paths; no path holds these two control bytes.
constexpr const char* ArchiveNameTableDeletedKey = "\x7F\x7F";

struct ArchiveNameHash {
    // h = 5381; h = (h * 33) XOR c for each byte c taken as a signed 8-bit value.
    static uint32_t Hash(std::string_view key)
    {
        uint32_t h = 5381;
        for (const char c : key)
            h = (h * 33u) ^ uint32_t(int32_t(static_cast<int8_t>(static_cast<uint8_t>(c))));
        return h;
    }
    size_t operator()(const CoreString& key) const { return Hash(key); }
};

using ArchiveNameMap = DenseHashMap<CoreString, CoreString, ArchiveNameHash, LabelFileSystem>;

class ArchiveNameTable {
public:
    ArchiveNameTable();

    static uint32_t Hash(std::string_view key) { return ArchiveNameHash::Hash(key); }

    // Redirects key to value (replacing an earlier redirection).
    void Set(const char* key, const char* value);
    void Erase(const char* key);
    // The redirection of key into out; false when there is none.
    bool Lookup(std::string_view key, CoreString& out);
    // Keys neither empty nor deleted.
    uint32_t LiveCount();

    // The map itself, for its owner's own locked use and for tests.
    ArchiveNameMap& Map() { return map; }
    RWLock& Lock() { return lock; }

private:
    ArchiveNameMap map;
    RWLock lock;
};
