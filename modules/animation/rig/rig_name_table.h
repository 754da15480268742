#pragma once
// RigNameTable: the paths that a rig's (or a controller's) 32-bit name hashes were made from,
// one entry per hash in ascending key order; the first path stored for a hash wins.
//
// Stored form: a map field of (u32 key, path string aligned to 4) pairs in key order. A read
// takes the stored pairs as they come and then restores the table's order, dropping every
// later pair of a key already seen, so damaged data cannot make two entries of one key.
//
// Main thread.

#include <cstdint>

#include "core/containers/interned_string.h"
#include "core/containers/sorted_map.h"
#include "core/transfer/field_list.h"
#include "core/transfer/value_transfers.h"
#include "serialize/blob/blob_fields.h"

class RigNameTable {
public:
    // The key's policy: a 4-byte integer field holding an unsigned hash.
    struct KeyValue : Int32Value {
        using Type = uint32_t;
    };
    using Form = FieldList::PairForm<KeyValue, InternedStringValue>;
    using Map = SortedMap<uint32_t, InternedString>;

    // The path's name hash, the pair inserted only when the hash is new.
    uint32_t AddName(const char* path);
    // The path of a hash, or null.
    const char* Find(uint32_t key) const;
    void Clear() { map.Entries().clear(); }
    void CopyFrom(const RigNameTable& other);
    uint32_t Size() const { return map.Size(); }
    // Key order restored after a read, the first pair of each key kept.
    void RestoreOrder();

    template <class Visitor>
    void Transfer(Visitor& visitor, const char* name)
    {
        visitor.Map(name, map, Form{});
        using BlobFields::Detail::Pass;
        constexpr Pass pass = BlobFields::Detail::PassOf<Visitor>::pass;
        if constexpr (pass == Pass::Read || pass == Pass::ByName)
            RestoreOrder();
    }

    Map map;
};
