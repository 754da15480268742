/*
 * Answers which ids in the InstanceIdMap belong to given classes, and clears from an array the ids
 * found there. Without a map each query returns and leaves its array unchanged.
 */
#include "objects/object_queries.h"

#include <algorithm>

#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "objects/type_registry.h"

void FindObjectIdsOfType(const TypeRecord& record, DynamicArray<int32_t>& out, bool sorted)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    if (map == nullptr)
        return;
    // Ids already in the output keep their places: with 3 there on entry, sorting starts at index
    // 3.
    const uint32_t first = out.Size();
    for (const auto& entry : map->Entries()) {
        if (entry.second->IsDerivedFrom(record))
            out.PushBack(entry.first);
    }
    if (sorted)
        std::sort(out.begin() + first, out.end());
}

void FindObjectIdsOfAnyType(DynamicArray<int32_t>& out, std::initializer_list<const TypeRecord*> records)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    if (map == nullptr)
        return;
    for (const auto& entry : map->Entries()) {
        const uint32_t classIndex = entry.second->GetClassIndex();
        for (const TypeRecord* record : records) {
            if (record == nullptr)
                break;
            // The break after a match keeps an object that fits two records from being added
            // twice.
            if (TypeRegistry::IsDerivedFrom(classIndex, *record)) {
                out.PushBack(entry.first);
                break;
            }
        }
    }
}

void ZeroLiveIds(int32_t* ids, uint32_t count)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    if (map == nullptr || ids == nullptr)
        return;
    for (uint32_t index = 0; index < count; ++index) {
        // What stays nonzero afterwards are the ids with no object in memory.
        if (map->Find(ids[index]) != nullptr)
            ids[index] = 0;
    }
}
