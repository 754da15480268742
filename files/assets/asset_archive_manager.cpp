#include "files/assets/asset_archive_manager.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>

#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "objects/asset_archive_manager_slots.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "objects/object_store_slots.h"
#include "objects/type_record.h"

AssetArchiveManager* AssetArchiveManager::instance = nullptr;

namespace {

// One id still to expand, with the archive and dependency names to search it in.
struct PendingId {
    int32_t id;
    AssetArchive* archive;
    const AssetArchiveManager::DependencyNames* dependencyNames;
};
using PendingStack = std::vector<PendingId, StlAllocator<PendingId, LabelTempArray>>;
using IdSet = std::set<int32_t, std::less<>, StlAllocator<int32_t, LabelTempThread>>;

struct LoadOrderRecord {
    int32_t instanceId;
    int32_t fileIndex;
    int64_t localId;
    int32_t group;  // -1 for a script asset, 0 otherwise
};

bool IsLive(int32_t instanceId)
{
    ObjectLockScope objectLock;
    const InstanceIdMap* map = InstanceIdMap::Get();
    return map != nullptr && map->Find(instanceId) != nullptr;
}

void PushUnvisitedIds(const DynamicArray<int32_t>& list, AssetArchive* archive,
                      const AssetArchiveManager::DependencyNames* dependencyNames, PendingStack& work, IdSet& visited)
{
    for (const int32_t id : list) {
        if (!visited.insert(id).second)
            continue;
        if (!IsLive(id))
            work.push_back(PendingId{id, archive, dependencyNames});
    }
}

}  // namespace

void AssetArchiveManager::Create()
{
    if (instance != nullptr)
        return;
    void* storage = MemAlloc(sizeof(AssetArchiveManager), 16, LabelCoreRecords, 0);
    instance = new (storage) AssetArchiveManager();
    GetAssetArchiveManagerSlots().CollectHeldObjects = [](DynamicArray<int32_t>& out) {
        if (AssetArchiveManager* manager = AssetArchiveManager::Get())
            manager->CollectHeldObjects(out);
    };
}

void AssetArchiveManager::Destroy()
{
    if (instance == nullptr)
        return;
    GetAssetArchiveManagerSlots() = AssetArchiveManagerSlots{};
    AssetArchiveManager* manager = instance;
    instance = nullptr;
    DeleteLabelled(manager, LabelCoreRecords);
}

// ===== Registration ==============================================================================

AssetArchiveManager::NamedArchives::iterator AssetArchiveManager::LowerBound(const char* name)
{
    return std::lower_bound(archivesByName.begin(), archivesByName.end(), name,
                            [](const NamedArchive& pair, const char* text) { return std::strcmp(pair.name.Data(), text) < 0; });
}

void AssetArchiveManager::Register(AssetArchive* archive)
{
    if (archive == nullptr || archive->IsSceneArchive())
        return;
    const char* name = archive->ArchiveName().Data();
    RWLockWriteScope scope(lock);
    const auto position = LowerBound(name);
    if (position != archivesByName.end() && std::strcmp(position->name.Data(), name) == 0) {
        position->archive = archive;
        return;
    }
    archivesByName.insert(position, NamedArchive{archive->ArchiveName(), archive});
}

void AssetArchiveManager::Unregister(AssetArchive* archive)
{
    if (archive == nullptr || archive->IsSceneArchive())
        return;
    const char* name = archive->ArchiveName().Data();
    RWLockWriteScope scope(lock);
    const auto position = LowerBound(name);
    if (position != archivesByName.end() && std::strcmp(position->name.Data(), name) == 0)
        archivesByName.erase(position);
}

AssetArchive* AssetArchiveManager::FindByNameLocked(const char* name)
{
    const auto position = LowerBound(name);
    return position != archivesByName.end() && std::strcmp(position->name.Data(), name) == 0 ? position->archive
                                                                                             : nullptr;
}

AssetArchive* AssetArchiveManager::FindByName(const char* name)
{
    RWLockReadScope scope(lock);
    return FindByNameLocked(name);
}

void AssetArchiveManager::CollectHeldObjects(DynamicArray<int32_t>& out)
{
    RWLockReadScope scope(lock);
    for (const NamedArchive& pair : archivesByName) {
        for (const ObjectRef& reference : pair.archive->PreloadTable())
            out.PushBack(reference.instanceId);
    }
}

// ===== Collection ================================================================================

AssetArchive* AssetArchiveManager::FindArchiveForAsset(int32_t id, AssetArchive* archive,
                                                       const DependencyNames* dependencyNames,
                                                       DynamicArray<int32_t>& found, bool lockHeld)
{
    if (!lockHeld)
        lock.LockRead();
    AssetArchive* holder = nullptr;
    if (archive != nullptr && archive->GetPreloadIds(id, found)) {
        holder = archive;
    } else if (dependencyNames != nullptr) {
        for (const InternedString& name : *dependencyNames) {
            AssetArchive* named = FindByNameLocked(name.Data());
            if (named != nullptr && named->GetPreloadIds(id, found)) {
                holder = named;
                break;
            }
        }
    }
    if (!lockHeld)
        lock.UnlockRead();
    return holder;
}

void AssetArchiveManager::CollectDependencies(AssetArchive* archive, const DependencyNames* dependencyNames,
                                              DynamicArray<int32_t>& ids, bool lockHeld)
{
    IdSet visited;
    PendingStack work;
    DynamicArray<int32_t> found(LabelTempThread);
    PushUnvisitedIds(ids, archive, dependencyNames, work, visited);
    while (!work.empty()) {
        const PendingId pending = work.back();
        work.pop_back();
        AssetArchive* holder = FindArchiveForAsset(pending.id, pending.archive, pending.dependencyNames, found, lockHeld);
        if (holder != nullptr)
            PushUnvisitedIds(found, holder, &holder->Dependencies(), work, visited);
        found.Resize(0);
    }
    if (!ids.Resize(static_cast<uint32_t>(visited.size())))
        return;
    std::copy(visited.begin(), visited.end(), ids.begin());
}

void AssetArchiveManager::SortForLoading(DynamicArray<int32_t>& ids, bool scriptAssetsOnly)
{
    if (ids.Size() == 0)
        return;
    DynamicArray<const TypeRecord*> types(LabelTempThread);
    DynamicArray<StoredObjectLocation> locations(LabelTempThread);
    if (const auto query = GetObjectStoreSlots().TypeRecordsAndReferencesOfIds)
        query(ids.Data(), ids.Size(), types, locations);

    DynamicArray<LoadOrderRecord> records(LabelTempThread);
    for (uint32_t index = 0; index < ids.Size(); ++index) {
        const TypeRecord* type = index < types.Size() ? types[index] : nullptr;
        const StoredObjectLocation location = index < locations.Size() ? locations[index] : StoredObjectLocation{-1, 0};
        const bool scriptAsset = type != nullptr && type->persistentId == ScriptAssetClassId;
        if (scriptAssetsOnly && !scriptAsset)
            continue;
        records.PushBack(LoadOrderRecord{ids[index], location.fileIndex, location.localId, scriptAsset ? -1 : 0});
    }
    std::sort(records.begin(), records.end(), [](const LoadOrderRecord& a, const LoadOrderRecord& b) {
        if (a.group != b.group)
            return a.group < b.group;
        if (a.fileIndex != b.fileIndex)
            return a.fileIndex < b.fileIndex;
        return a.localId < b.localId;
    });
    ids.Resize(records.Size());
    for (uint32_t index = 0; index < records.Size(); ++index)
        ids[index] = records[index].instanceId;
}

void AssetArchiveManager::CollectAndSort(AssetArchive* archive, const DependencyNames* dependencyNames,
                                         DynamicArray<int32_t>& ids, bool scriptAssetsOnly, bool lockHeld)
{
    CollectDependencies(archive, dependencyNames, ids, lockHeld);
    SortForLoading(ids, scriptAssetsOnly);
}
