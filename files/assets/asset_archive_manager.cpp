/*
 * Keeps the registry of loaded asset archives and works out which object ids a load must bring in,
 * and in what order. Registration fills a name-sorted list for asset archives, and a list plus
 * maps by scene path and scene name for scene archives; one reader-writer lock guards them all. A
 * collection starts from requested ids, follows preload ranges from archive to archive through
 * their dependency names, and then orders the result by stored file position, script assets first.
 * Load operations in progress are tracked beside the archives, so that the cleanup of unused
 * objects can ask for the ids both still need.
 */
#include "files/assets/asset_archive_manager.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <vector>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/services/slot_install_registry.h"
#include "core/text/format_string.h"
#include "core/text/path_utilities.h"
#include "files/archive/archive_file_system.h"
#include "files/assets/archive_files.h"
#include "objects/build_configuration.h"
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
    // Neither pointer is owned: the archive and the name list inside it must outlive the walk that
    // holds this entry.
    AssetArchive* archive;
    const AssetArchiveManager::DependencyNames* dependencyNames;
};
using PendingStack = std::vector<PendingId, StlAllocator<PendingId, Label68>>;
using IdSet = std::set<int32_t, std::less<>, StlAllocator<int32_t, LabelTempThread>>;
using IdList = std::vector<int32_t, StlAllocator<int32_t, LabelTempThread>>;

// The ids a collection has reached: an open-addressed table kept at most half full, plus the
// ids in the order they came. A collection reaches tens of thousands of ids, and a tree node
// per id made the allocator the largest cost of the walk. Every int32 value is a valid id, so
// occupancy lives in its own array rather than in a reserved key.
class VisitedIds {
public:
    // False when the id was reached before.
    bool Insert(int32_t id)
    {
        // Growing before the search leaves at least half the slots free, so the probe loop below
        // ends at a free slot. With 64 slots the 33rd id triggers it: 2 * 33 = 66 > 64.
        if (2 * (order.size() + 1) > slots.size())
            Grow();
        size_t slot = SlotOf(id);
        while (used[slot] != 0) {
            if (slots[slot] == id)
                return false;
            slot = (slot + 1) & (slots.size() - 1);
        }
        used[slot] = 1;
        slots[slot] = id;
        order.push_back(id);
        return true;
    }
    IdList& Order() { return order; }

private:
    size_t SlotOf(int32_t id) const
    {
        // The cast through uint32_t keeps a negative id from being sign-extended, and the
        // multiplication spreads neighbouring ids over the table. The mask stands in for a modulo
        // only because the slot count is a power of two.
        return size_t((uint64_t(uint32_t(id)) * 0x9E3779B97F4A7C15ull) >> 32) & (slots.size() - 1);
    }
    void Grow()
    {
        // Starts at 64 and doubles, which keeps the size a power of two as the masks require. The
        // table is refilled from `order`, which holds each id once, so no equality test is needed
        // while probing.
        const size_t size = slots.empty() ? 64 : slots.size() * 2;
        slots.assign(size, 0);
        used.assign(size, 0);
        for (const int32_t id : order) {
            size_t slot = SlotOf(id);
            while (used[slot] != 0)
                slot = (slot + 1) & (size - 1);
            used[slot] = 1;
            slots[slot] = id;
        }
    }

    // A slot's value means something only where `used` holds 1 at the same index; a 0 here may be
    // a free slot or the id 0.
    IdList slots;
    std::vector<uint8_t, StlAllocator<uint8_t, LabelTempThread>> used;
    IdList order;
};

// Sort key of one id. The file index is -1 and the local id 0 when the object store gives no
// location, which puts such ids ahead of the located ones in their group.
struct LoadOrderRecord {
    int32_t instanceId;
    int32_t fileIndex;
    int64_t localId;
    int32_t group;  // -1 for a script asset, 0 otherwise
};

// The scene maps' reserved keys: the empty text, and a marker no content path holds (a path
// equal to either is never entered).
constexpr const char* DeletedSceneKey = "\x7f\x7fremoved\x7f";

// The hash maps mark free and erased slots with these two keys, so neither may be inserted or
// searched for.
bool IsReservedSceneKey(const CoreString& text) { return text.empty() || text == DeletedSceneKey; }

// Folds only A to Z; every other byte must match exactly, so accented letters in UTF-8 text stay
// case-sensitive.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t index = 0; index < a.size(); ++index) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[index]) != lower(b[index]))
            return false;
    }
    return true;
}

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// The size test has to come first: with a suffix longer than the text, the unsigned subtraction
// would wrap around to a huge offset.
bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && EqualsIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

// Marks every id of the list as reached, but queues only those without a live object. A live id
// therefore stays in the collection's result while its own preload range is not followed. Marking
// on insertion also ends cycles between assets that name each other.
void PushUnvisitedIds(const DynamicArray<int32_t>& list, AssetArchive* archive,
                      const AssetArchiveManager::DependencyNames* dependencyNames, PendingStack& work,
                      VisitedIds& visited)
{
    const size_t firstNew = work.size();
    for (const int32_t id : list) {
        if (visited.Insert(id))
            work.push_back(PendingId{id, archive, dependencyNames});
    }
    if (work.size() == firstNew)
        return;
    // One hold of the object lock per list instead of one per id; the set's allocations stay
    // outside it, and only the in-place filter of the new ids runs while it is held.
    size_t kept = firstNew;
    {
        ObjectLockScope objectLock;
        const InstanceIdMap* map = InstanceIdMap::Get();
        for (size_t index = firstNew; index < work.size(); ++index) {
            // Without an id map no object can be shown to be live, so all new ids stay queued.
            // `kept` never passes `index`, so the filter overwrites only entries it has already
            // examined.
            if (map == nullptr || map->Find(work[index].id) == nullptr)
                work[kept++] = work[index];
        }
    }
    work.resize(kept);
}

}  // namespace

size_t AssetArchiveManager::SceneTextHash::operator()(const CoreString& text) const
{
    uint32_t hash = 5381;
    // The cast to signed char makes bytes from 0x80 up extend the same way on platforms where
    // plain char is unsigned. For "a": 5381 * 33 = 177573, and xor 97 gives 177604.
    for (const char c : text)
        hash = (hash * 33u) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return hash;
}

AssetArchiveManager::AssetArchiveManager()
{
    // A dense hash map needs its empty key before the first insert and its deleted key before the
    // first erase, so both are set here, before anything can register.
    scenePaths.set_empty_key(CoreString());
    scenePaths.set_deleted_key(CoreString(DeletedSceneKey));
    sceneNames.set_empty_key(CoreString());
    sceneNames.set_deleted_key(CoreString(DeletedSceneKey));
    // The null pointer and the all-ones pointer are reserved in this map, which is one reason why
    // adding and removing turn a null operation away.
    pendingOperations.set_empty_key(nullptr);
    pendingOperations.set_deleted_key(reinterpret_cast<ArchivePendingOperation*>(~uintptr_t(0)));
}

// ---- The object model's view of the manager ----------------------------------------------------
// The files library owns AssetArchiveManagerSlots: filled while the manager lives.

namespace {

void FindEmptyAssetArchiveManagerSlots(EmptySlotList& list)
{
    list.Expect(GetAssetArchiveManagerSlots().CollectHeldObjects, "CollectHeldObjects");
}

const SlotRecordOwner assetArchiveManagerSlotsOwner{"AssetArchiveManagerSlots", "files",
                                                    &UninstallAssetArchiveManagerSlots,
                                                    &FindEmptyAssetArchiveManagerSlots};

}  // namespace

// Does nothing when the install is not recorded as new. The installed function looks the manager
// up at each call instead of capturing it, so it yields no ids while there is none. Its two
// collections take the lock one after the other, not nested.
void InstallAssetArchiveManagerSlots()
{
    if (!RecordSlotInstall(assetArchiveManagerSlotsOwner))
        return;
    // The collection of unused objects keeps both sets: what the archives hold and what the
    // pending load operations have loaded.
    GetAssetArchiveManagerSlots().CollectHeldObjects = [](DynamicArray<int32_t>& out) {
        if (AssetArchiveManager* manager = AssetArchiveManager::Get()) {
            manager->CollectHeldObjects(out);
            manager->CollectPendingOperationIds(out);
        }
    };
}

void UninstallAssetArchiveManagerSlots()
{
    GetAssetArchiveManagerSlots() = AssetArchiveManagerSlots{};
    RecordSlotUninstall(assetArchiveManagerSlotsOwner);
}

void AssetArchiveManager::Create()
{
    if (instance != nullptr)
        return;
    // Allocation and construction are separate steps, so Destroy has to free through
    // DeleteLabelled with this same label.
    void* storage = MemAlloc(sizeof(AssetArchiveManager), 16, LabelCoreRecords, 0);
    instance = new (storage) AssetArchiveManager();
    InstallAssetArchiveManagerSlots();
}

void AssetArchiveManager::Destroy()
{
    if (instance == nullptr)
        return;
    // The slots go first so that the object model can no longer call in, then the instance pointer
    // is cleared, and only then is the manager deleted.
    UninstallAssetArchiveManagerSlots();
    AssetArchiveManager* manager = instance;
    instance = nullptr;
    DeleteLabelled(manager, LabelCoreRecords);
}

// ===== Registration ==============================================================================

AssetArchiveManager::NamedArchives::iterator AssetArchiveManager::LowerBound(const char* name)
{
    // Binary search in strcmp byte order, so names are case-sensitive and each insert must use the
    // position returned here to keep the vector sorted. The caller holds the lock, because the
    // iterator is invalid after any insert or erase.
    return std::lower_bound(archivesByName.begin(), archivesByName.end(), name,
                            [](const NamedArchive& pair, const char* text) { return std::strcmp(pair.name.Data(), text) < 0; });
}

// An asset archive registered under a name already present replaces the earlier archive, whereas a
// scene path already present stays with its first holder. Registering the same scene archive again
// adds nothing and reports nothing.
void AssetArchiveManager::Register(AssetArchive* archive)
{
    if (archive == nullptr)
        return;
    // The scene paths are copied before the write lock is taken, which keeps that work out of the
    // exclusive section. The list stays empty for an asset archive.
    AssetArchive::TextList scenes;
    archive->GetScenePaths(scenes);
    RWLockWriteScope scope(lock);
    if (!archive->IsSceneArchive()) {
        const char* name = archive->ArchiveName().Data();
        const auto position = LowerBound(name);
        if (position != archivesByName.end() && std::strcmp(position->name.Data(), name) == 0)
            position->archive = archive;
        else
            archivesByName.insert(position, NamedArchive{archive->ArchiveName(), archive});
        return;
    }
    if (std::find(sceneArchives.begin(), sceneArchives.end(), archive) == sceneArchives.end())
        sceneArchives.push_back(archive);
    for (const CoreString& path : scenes) {
        if (IsReservedSceneKey(path))
            continue;
        const auto inserted = scenePaths.insert({path, archive});
        if (!inserted.second) {
            AssetArchive* holder = inserted.first->second;
            if (holder == archive)
                continue;
            const CoreString message = FormatString(
                "The scene '%s' of asset archive '%s' is already held by asset archive '%s'; it stays there",
                path.c_str(), archive->GetName(), holder->GetName());
            ReportAt(message.c_str(), ReportMode::Warning, archive->GetInstanceId());
            continue;
        }
        // Reached only for a path that was newly entered, so an archive refused a path does not
        // claim the short name through it either.
        const CoreString name = PathGetFileNameWithoutExtension(path);
        if (!IsReservedSceneKey(name))
            sceneNames.insert({name, archive});  // an existing name keeps its archive
    }
}

// Takes the lock for writing and recomputes the same keys as registration, so the archive's name
// and entries must not change between the two calls.
void AssetArchiveManager::Unregister(AssetArchive* archive)
{
    if (archive == nullptr)
        return;
    AssetArchive::TextList scenes;
    archive->GetScenePaths(scenes);
    RWLockWriteScope scope(lock);
    if (!archive->IsSceneArchive()) {
        const char* name = archive->ArchiveName().Data();
        const auto position = LowerBound(name);
        if (position != archivesByName.end() && std::strcmp(position->name.Data(), name) == 0)
            archivesByName.erase(position);
        return;
    }
    sceneArchives.erase(std::remove(sceneArchives.begin(), sceneArchives.end(), archive), sceneArchives.end());
    for (const CoreString& path : scenes) {
        if (IsReservedSceneKey(path))
            continue;
        // The holder is compared because a path refused at registration belongs to another
        // archive, whose entry must survive this one's removal.
        const auto byPath = scenePaths.find(path);
        if (byPath != scenePaths.end() && byPath->second == archive)
            scenePaths.erase(byPath);
        const CoreString name = PathGetFileNameWithoutExtension(path);
        if (IsReservedSceneKey(name))
            continue;
        const auto byName = sceneNames.find(name);
        if (byName != sceneNames.end() && byName->second == archive)
            sceneNames.erase(byName);
    }
}

// Takes no lock: the caller holds it. This lets a search through several dependency names run
// under a single hold.
AssetArchive* AssetArchiveManager::FindByNameLocked(const char* name)
{
    const auto position = LowerBound(name);
    return position != archivesByName.end() && std::strcmp(position->name.Data(), name) == 0 ? position->archive
                                                                                             : nullptr;
}

// The lock covers the search only; the pointer returned is not a counted reference and does not
// keep the archive alive.
AssetArchive* AssetArchiveManager::FindByName(const char* name)
{
    RWLockReadScope scope(lock);
    return FindByNameLocked(name);
}

// Appends the raw ids of every registered archive's preload table. An object listed in several
// tables appears several times.
void AssetArchiveManager::CollectHeldObjects(DynamicArray<int32_t>& out)
{
    RWLockReadScope scope(lock);
    for (const NamedArchive& pair : archivesByName) {
        for (const ObjectRef& reference : pair.archive->PreloadTable())
            out.PushBack(reference.instanceId);
    }
    for (const AssetArchive* archive : sceneArchives) {
        for (const ObjectRef& reference : archive->PreloadTable())
            out.PushBack(reference.instanceId);
    }
}

void AssetArchiveManager::CollectForArchive(int32_t archiveId, DynamicArray<int32_t>& ids, bool scriptAssetsOnly)
{
    RWLockReadScope scope(lock);
    AssetArchive* archive = nullptr;
    if (archiveId != 0) {
        // The object lock is taken while the manager's lock is held. Code that needs both must
        // keep this order, or two threads could block each other. An id of 0, an unknown id and an
        // object of another class all end in the warning below, with `ids` untouched.
        ObjectLockScope objectLock;
        const InstanceIdMap* map = InstanceIdMap::Get();
        NativeObject* object = map != nullptr ? map->Find(archiveId) : nullptr;
        if (object != nullptr && object->IsDerivedFrom(AssetArchive::typeRecord))
            archive = static_cast<AssetArchive*>(object);
    }
    if (archive == nullptr) {
        const CoreString message =
            FormatString("The asset archive with instance id %d is not loaded; nothing is collected for it", archiveId);
        ReportAt(message.c_str(), ReportMode::Warning, archiveId);
        return;
    }
    // Passes true because the read lock is already held here and must not be taken again by the
    // lookups. The lock stays held through the sort as well.
    CollectDependencies(archive, &archive->Dependencies(), ids, true);
    SortForLoading(ids, scriptAssetsOnly);
}

// ===== Pending operations ========================================================================

void AssetArchiveManager::AddPendingOperation(ArchivePendingOperation* operation)
{
    if (operation == nullptr)
        return;
    RWLockWriteScope scope(lock);
    // The counter follows the map's size: it moves only when the insert really added the
    // operation, so adding one twice still needs just one removal.
    if (pendingOperations.insert({operation, 1}).second)
        pendingCount.fetch_add(1, std::memory_order_release);
}

void AssetArchiveManager::RemovePendingOperation(ArchivePendingOperation* operation)
{
    if (operation == nullptr)
        return;
    RWLockWriteScope scope(lock);
    if (pendingOperations.erase(operation) != 0)
        pendingCount.fetch_sub(1, std::memory_order_release);
}

void AssetArchiveManager::CollectPendingOperationIds(DynamicArray<int32_t>& ids)
{
    // Lets the common case of no operations return without touching the lock. The count is changed
    // under the write lock, and the acquire here pairs with the release there.
    if (pendingCount.load(std::memory_order_acquire) == 0)
        return;
    RWLockReadScope scope(lock);
    // The set removes ids shared between operations, or present in both lists of one, so each is
    // appended once, in ascending order.
    IdSet collected;
    for (const auto& [operation, unused] : pendingOperations) {
        if (!operation->IsDone())
            continue;
        collected.insert(operation->IdsToLoad().begin(), operation->IdsToLoad().end());
        collected.insert(operation->IdsAlreadyLoaded().begin(), operation->IdsAlreadyLoaded().end());
    }
    for (const int32_t id : collected)
        ids.PushBack(id);
}

// ===== Scenes ====================================================================================

AssetArchive* AssetArchiveManager::FindSceneArchive(std::string_view nameOrPath, CoreString& scenePath)
{
    if (nameOrPath.find('/') == std::string_view::npos) {
        const auto found = sceneNames.find(CoreString(nameOrPath));
        if (found == sceneNames.end())
            return nullptr;
        AssetArchive* archive = found->second;
        // The name map gives only the archive, so the full path is recovered from its entries.
        // They run in key order, and the first path with this file name wins.
        for (const auto& pair : archive->Entries()) {
            if (EqualsIgnoringAsciiCase(PathGetFileNameWithoutExtension(pair.first), nameOrPath)) {
                scenePath = pair.first;
                break;
            }
        }
        return archive;
    }
    const std::string_view prefix = BuildConfiguration::ScenePathPrefix;
    const std::string_view suffix = BuildConfiguration::ScenePathSuffix;
    CoreString key;
    // Prefix and suffix are each added only when missing, so a short path and a full one reach the
    // same key. Because the tests ignore ASCII case, a prefix typed in other capitals is kept as
    // it is rather than doubled.
    if (!StartsWithIgnoringAsciiCase(nameOrPath, prefix))
        key = prefix;
    key.append(nameOrPath.data(), nameOrPath.size());
    if (!EndsWithIgnoringAsciiCase(nameOrPath, suffix))
        key.append(suffix.data(), suffix.size());
    if (IsReservedSceneKey(key))
        return nullptr;
    const auto found = scenePaths.find(key);
    if (found == scenePaths.end())
        return nullptr;
    scenePath = found->first;
    return found->second;
}

bool AssetArchiveManager::GetSceneFilePath(std::string_view nameOrPath, CoreString& scenePath, CoreString& filePath)
{
    // Copied while the lock is held, because the storage and its nodes may be gone once it is
    // released; the string work then runs outside the lock.
    CoreString nodePath;
    {
        RWLockReadScope scope(lock);
        AssetArchive* archive = FindSceneArchive(nameOrPath, scenePath);
        const ArchiveFileSystem* storage = archive != nullptr ? archive->Storage() : nullptr;
        // By this point `scenePath` may already be filled, so callers must go by the return value
        // and not by that text.
        if (storage == nullptr || !storage->IsDirectoryKnown() || storage->Nodes().empty())
            return false;
        nodePath = storage->Nodes()[0].path;
    }
    filePath = DeriveCompanionPath(nodePath);
    filePath += SceneFileNamePrefix;
    filePath += PathGetFileNameWithoutExtension(nameOrPath);
    return true;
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

// Replaces `ids` with everything reachable from it, ascending and without duplicates. Example with
// no object live: `ids` is {5}, archive A lists 5 with range {5, 9}, and its dependency B lists 9
// with range {9, 2}. Looking up 5 queues 9; A does not know 9 but B does, which queues 2; the
// result is {2, 5, 9}.
void AssetArchiveManager::CollectDependencies(AssetArchive* archive, const DependencyNames* dependencyNames,
                                              DynamicArray<int32_t>& ids, bool lockHeld)
{
    VisitedIds visited;
    PendingStack work;
    DynamicArray<int32_t> found(LabelTempThread);
    PushUnvisitedIds(ids, archive, dependencyNames, work, visited);
    while (!work.empty()) {
        // Copied by value, since the pushes below may reallocate the stack.
        const PendingId pending = work.back();
        work.pop_back();
        AssetArchive* holder = FindArchiveForAsset(pending.id, pending.archive, pending.dependencyNames, found, lockHeld);
        // Ids found in a holder are searched next in that holder and its own dependencies, not in
        // those of the starting archive. That is how the walk reaches indirect dependencies.
        if (holder != nullptr)
            PushUnvisitedIds(found, holder, &holder->Dependencies(), work, visited);
        // The lookups append, so leftover ids would otherwise be attributed to the next holder.
        found.Resize(0);
    }
    IdList& reached = visited.Order();
    std::sort(reached.begin(), reached.end());
    if (!ids.Resize(static_cast<uint32_t>(reached.size())))
        return;
    std::copy(reached.begin(), reached.end(), ids.begin());
}

// Orders the ids so that script assets come first and the rest follow by file and position within
// the file. If the store's query is not installed, no type is known: a full sort then keeps all
// ids, while a scripts-only call leaves the list empty.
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
    // Compares field by field instead of subtracting, as a difference of 64-bit local ids could
    // overflow. Given (group 0, file 0, local 5), (group -1, file 1, local 8) and (group 0, file
    // 0, local 3), the order becomes local 8, 3, 5.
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
    // Expansion has to come before the filter: a script asset may be reachable only through an
    // asset that is not one, and filtering first would lose it. Collecting also leaves the ids in
    // numeric order, so sorting must be the last step.
    CollectDependencies(archive, dependencyNames, ids, lockHeld);
    SortForLoading(ids, scriptAssetsOnly);
}
