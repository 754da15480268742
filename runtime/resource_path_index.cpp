/*
 * Answers path and dependency queries by binary search over two sorted arrays. A read clears the
 * entries, the visitor fills both arrays and SortAfterRead orders them; Assign ends in the same
 * sort, so the searches can rely on the order after either route. The dependency walks look up one
 * record per id through FindRecord and recurse into its references, remembering the ids already
 * met. CollectDependencies only gathers ids, while LoadDependencies dereferences the objects.
 */
#include "runtime/resource_path_index.h"

#include <algorithm>

#include "objects/global_manager_table.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "objects/native_class_registration.h"
#include "serialize/object_store.h"

void ResourcePathIndex::RegisterClass()
{
    RegisterNativeClass<ResourcePathIndex, GlobalManager>(GlobalManagerTable::SlotClassNames[GlobalManagerSlot]);
}

ResourcePathIndex* ResourcePathIndex::Get()
{
    NativeObject* manager = GetGlobalManager(GlobalManagerSlot);
    // The type check guards the static_cast: an object of another class in the slot gives null,
    // not a wrongly typed pointer.
    return manager != nullptr && manager->IsDerivedFrom(typeRecord) ? static_cast<ResourcePathIndex*>(manager) : nullptr;
}

// ---- Reading ------------------------------------------------------------------------------------

void ResourcePathIndex::BeforeRead() { entries.clear(); }

void ResourcePathIndex::SortAfterRead()
{
    // Byte order of the paths; equal paths keep their stored order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ResourcePathEntry& a, const ResourcePathEntry& b) { return a.path < b.path; });
    // Should two records share an id, the stable sort keeps the stored first one in front, and
    // that is the one FindRecord returns.
    std::stable_sort(records.begin(), records.end(),
                     [](const ResourceDependencyRecord& a, const ResourceDependencyRecord& b) {
                         return a.asset.instanceId < b.asset.instanceId;
                     });
}

void ResourcePathIndex::Assign(Entries newEntries, Records newRecords)
{
    entries = std::move(newEntries);
    records = std::move(newRecords);
    SortAfterRead();
}

// ---- Queries ------------------------------------------------------------------------------------

ResourcePathIndex::Range ResourcePathIndex::FindByPath(std::string_view path) const
{
    // Only the query is lowered, so an entry whose stored path holds a capital A to Z is never
    // matched.
    CoreString key(path);
    for (char& character : key) {
        if (character >= 'A' && character <= 'Z')
            character = char(character - 'A' + 'a');
    }
    const auto first = std::lower_bound(entries.begin(), entries.end(), key,
                                        [](const ResourcePathEntry& entry, const CoreString& wanted) {
                                            return entry.path < wanted;
                                        });
    // Sorting made equal paths neighbours, so the scan stops at the first different one. An
    // unknown path leaves both iterators equal, an empty range.
    auto end = first;
    while (end != entries.end() && end->path == key)
        ++end;
    return {first, end};
}

const ResourceDependencyRecord* ResourcePathIndex::FindRecord(int32_t instanceId) const
{
    const auto found = std::lower_bound(records.begin(), records.end(), instanceId,
                                        [](const ResourceDependencyRecord& record, int32_t wanted) {
                                            return record.asset.instanceId < wanted;
                                        });
    return found != records.end() && found->asset.instanceId == instanceId ? &*found : nullptr;
}

void ResourcePathIndex::CollectDependencies(int32_t instanceId, DynamicArray<int32_t>& out) const
{
    // The output doubles as the visited set, so an id the caller left in it is neither added again
    // nor expanded. Adding the id before recursing ends cycles: 1 to 2 to 1 gives 1, 2.
    if (std::find(out.begin(), out.end(), instanceId) != out.end())
        return;
    out.PushBack(instanceId);
    const ResourceDependencyRecord* record = FindRecord(instanceId);
    if (record == nullptr)
        return;
    for (const ObjectRef& dependency : record->dependencies)
        CollectDependencies(dependency.instanceId, out);
}

void ResourcePathIndex::LoadDependencies(int32_t instanceId) const
{
    VisitedIds visited;
    LoadDependencyClosure(instanceId, true, visited);
    // The first pass has marked the ids it walked; without this clear the second would return at
    // once and load nothing more.
    visited.clear();
    LoadDependencyClosure(instanceId, false, visited);
}

void ResourcePathIndex::LoadDependencyClosure(int32_t instanceId, bool scriptAssetsOnly,
                                              VisitedIds& visited) const
{
    const auto position = std::lower_bound(visited.begin(), visited.end(), instanceId);
    if (position != visited.end() && *position == instanceId)
        return;
    const ResourceDependencyRecord* record = FindRecord(instanceId);
    if (record == nullptr)
        return;
    // The insertion uses the iterator before any recursion, since deeper calls insert too and
    // would invalidate it. Marking the id before its dependencies also ends cycles.
    visited.insert(position, instanceId);
    for (const ObjectRef& dependency : record->dependencies) {
        // The filter limits loading, not walking: the script pass still descends through other
        // assets, to reach script assets behind them.
        if (!scriptAssetsOnly || IsScriptAssetInstanceId(dependency.instanceId))
            dependency.Dereference();
        LoadDependencyClosure(dependency.instanceId, scriptAssetsOnly, visited);
    }
}

bool IsScriptAssetInstanceId(int32_t instanceId)
{
    const TypeRecord* scriptAsset = TypeRegistry::FindByPersistentID(ResourcePathIndex::ScriptAssetClassId);
    if (scriptAsset == nullptr || instanceId == 0)
        return false;
    if (const InstanceIdMap* map = InstanceIdMap::Get()) {
        // An object in memory decides the answer by itself; the store is asked only when the map
        // is absent or lacks the id.
        if (const NativeObject* object = map->Find(instanceId))
            return object->GetTypeRecord() == scriptAsset;
    }
    ObjectStore* store = ObjectStore::Get();
    return store != nullptr && store->TypeRecordOfId(instanceId) == scriptAsset;
}
