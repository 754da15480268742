#pragma once
// One stored pair of the network manager's prefab keys: the key (a GUID) and the prefab
// entity it names. Keys order as four unsigned 32-bit words, the first deciding first.

#include <cstdint>
#include <cstring>

#include "core/hash/hash128.h"
#include "core/transfer/field_list.h"
#include "core/transfer/value_transfers.h"
#include "objects/object_ref.h"

struct NetworkPrefabKey {
    static constexpr const char* TypeName = "pair";
    static constexpr int32_t Version = 0;
    // The key's 16 bytes and the reference's file index and local id.
    static constexpr uint32_t MinimumStreamSize = 16 + 12;
    static constexpr const char* PrefabReferenceType = "ObjectRef<Entity>";

    Hash128 key;
    ObjectRef prefab;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Value("first", key, FieldList::ValueForm<Hash128Value>{});
        visitor.Ref("second", PrefabReferenceType, prefab);
    }

    static bool KeyLess(const Hash128& a, const Hash128& b)
    {
        for (int word = 0; word < 4; ++word) {
            uint32_t wa = 0;
            uint32_t wb = 0;
            std::memcpy(&wa, a.bytes + 4 * word, 4);
            std::memcpy(&wb, b.bytes + 4 * word, 4);
            if (wa != wb)
                return wa < wb;
        }
        return false;
    }
};
