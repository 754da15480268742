/*
 * Keeps one file-local table pointer, set by Create and cleared by Destroy, whose entries are
 * found by class index. Both queries go from a type record through EntryOf to EntryAt; a missing
 * table, record or index comes back as a null entry, which each query replaces with its own
 * default.
 */
#include "scripting/load_order_table.h"

#include "core/memory/labelled_new.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "objects/type_record.h"
#include "objects/type_registry.h"
#include "scripting/behaviour.h"

namespace {

LoadOrderTable* instance = nullptr;

const LoadOrderTable::Entry* EntryOf(const TypeRecord* record)
{
    if (instance == nullptr || record == nullptr || !record->HasClassIndex())
        return nullptr;
    return instance->EntryAt(record->classIndex);
}

}  // namespace

LoadOrderTable::LoadOrderTable() : entries(Label68) {}

LoadOrderTable::Entry* LoadOrderTable::EntryAt(int32_t classIndex)
{
    // The sign is tested before the cast, because -1 would become 4294967295. With 10 entries the
    // last accepted index is 9.
    if (classIndex < 0 || static_cast<uint32_t>(classIndex) >= entries.Size())
        return nullptr;
    return &entries[static_cast<uint32_t>(classIndex)];
}

void LoadOrderTable::Create()
{
    if (instance != nullptr)
        return;
    LoadOrderTable* table = NewLabelled<LoadOrderTable>(Label50);
    const uint32_t count = TypeRegistry::ClassCount();
    // When the reservation fails the table is still published, only empty: EntryAt then answers
    // null for every index, and the queries fall back to 14 and 0.
    if (table->entries.Reserve(count)) {
        for (uint32_t index = 0; index < count; ++index)
            table->entries.PushBack(Entry{});
    }
    instance = table;
}

void LoadOrderTable::Destroy()
{
    DeleteLabelled(instance, Label50);
    instance = nullptr;
}

LoadOrderTable* LoadOrderTable::Get() { return instance; }

int32_t LoadOrderTable::BucketOverride(const TypeRecord* record)
{
    const Entry* entry = EntryOf(record);
    return entry != nullptr ? entry->bucketOverride : NoBucketOverride;
}

int32_t LoadOrderTable::OrderKey(int32_t instanceId, const TypeRecord* record)
{
    // Only objects already in memory: the queue orders objects it has loaded, and a load from
    // here would run inside the integration.
    if (const InstanceIdMap* map = InstanceIdMap::Get(); map != nullptr && instanceId != 0) {
        if (const Behaviour* behaviour = Behaviour::Cast(map->Find(instanceId)))
            return behaviour->ExecutionOrder();
    }
    const Entry* entry = EntryOf(record);
    return entry != nullptr ? entry->orderKey : 0;
}
