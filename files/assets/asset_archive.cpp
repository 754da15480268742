/*
 * Holds an archive's table of asset paths and loads objects through it. FindByPath turns a name
 * into a range of entries, ResolveRequest filters that range by stored class and gathers preload
 * ids, LoadIds loads them, and LoadAssets checks the live objects against the wanted type. The
 * name and id lookups derive from the table, so RebuildLookups has to run after a change to it.
 * Saved data passes through the stored lists, which ApplyStoredForm turns into the table and then
 * empties.
 */
#include "files/assets/asset_archive.h"

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "core/text/path_utilities.h"
#include "core/text/string_utilities.h"
#include "files/assets/archive_script_slots.h"
#include "files/assets/asset_archive_manager.h"
#include "objects/instance_id_map.h"
#include "objects/script_bridge_object_slots.h"
#include "objects/script_class_slots.h"
#include "objects/native_class_registration.h"

namespace {

// The hash maps set these two ids aside to mark empty and deleted slots, so no entry may be filed
// under them.
constexpr int32_t EmptyIdKey = 0;
constexpr int32_t DeletedIdKey = -1;

// LoadIds takes its list over, so a caller that needs the ids for a second pass hands it a copy.
DynamicArray<int32_t> CopyIds(const DynamicArray<int32_t>& ids)
{
    DynamicArray<int32_t> copy(LabelTempThread);
    if (copy.Resize(ids.Size()) && ids.Size() != 0)
        std::memcpy(copy.Data(), ids.Data(), size_t(ids.Size()) * sizeof(int32_t));
    return copy;
}

// The live object of an id, from the map alone.
NativeObject* FindLive(int32_t instanceId)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    return map != nullptr ? map->Find(instanceId) : nullptr;
}

// Whether a stored class makes an entry a candidate for the script type.
bool StoredClassMatches(const TypeRecord& record, void* type)
{
    // A script behaviour passes whatever the wanted type is; LoadAssets tests the class of its
    // wrapper once the object is live.
    if (record.HasClassIndex() && IsScriptBehaviourClassIndex(static_cast<uint32_t>(record.classIndex)))
        return true;
    const auto ofNative = GetScriptBridgeObjectSlots().ScriptClassOfNativeClass;
    return ofNative != nullptr && ScriptClassMatches(ofNative(&record), type);
}

}  // namespace

void AssetArchive::RegisterClass()
{
    RegisterNativeClass<AssetArchive, NamedObject>("AssetArchive");
}

AssetArchive::AssetArchive(MemoryLabel label, CreateMode mode) : NamedObject(label, mode)
{
    NativeObject::SetHandlingFlags(ArchiveHandlingFlags);
    // The maps need their reserved keys before the first insert, hence here in the constructor.
    entryById.set_empty_key(EmptyIdKey);
    entryById.set_deleted_key(DeletedIdKey);
    storedTypeById.set_empty_key(EmptyIdKey);
    storedTypeById.set_deleted_key(DeletedIdKey);
}

// The storage is released by the unloading code before the object goes.
AssetArchive::~AssetArchive() = default;

// ===== Stored form ===============================================================================

void AssetArchive::TakeStoredForm()
{
    storedEntries.clear();
    storedEntries.reserve(entries.size());
    for (const auto& [path, entry] : entries)
        storedEntries.push_back(StoredEntry{path, entry});
    storedPairList.clear();
    storedMainReference = mainEntry.asset;
    // The lists filled here hold entries with ranges, so a following ApplyStoredForm must not take
    // the pair branch.
    readPairList = false;
    storedArchiveName.assign(archiveName.Data());
    storedDependencies.clear();
    for (const InternedString& name : dependencies)
        storedDependencies.emplace_back(name.Data());
    RebuildLookups();
}

void AssetArchive::ApplyStoredForm()
{
    // From here until RebuildLookups at the end, entryById points at entries that are gone, so
    // nothing in between may look up an id.
    entries.clear();
    if (readPairList) {
        // Version 1 had no preload ranges. The pairs enter in key order, equal keys in the
        // order read.
        std::stable_sort(storedPairList.begin(), storedPairList.end(),
                         [](const StoredPathReference& a, const StoredPathReference& b) { return a.path < b.path; });
        for (const StoredPathReference& pair : storedPairList)
            entries.emplace(pair.path, AssetArchiveEntry{0, 0, pair.asset});
        mainEntry = AssetArchiveEntry{0, 0, storedMainReference};
    } else {
        for (const StoredEntry& stored : storedEntries)
            entries.emplace(stored.path, stored.entry);
        archiveName.Assign(storedArchiveName.c_str(), Label66);
        dependencies.clear();
        dependencies.resize(storedDependencies.size());
        for (size_t index = 0; index < storedDependencies.size(); ++index)
            dependencies[index].Assign(storedDependencies[index].c_str(), Label66);
    }
    storedEntries.clear();
    storedPairList.clear();
    storedDependencies.clear();
    readPairList = false;
    RebuildLookups();
}

void AssetArchive::AfterFieldsRead()
{
    NamedObject::AfterFieldsRead();
    ApplyStoredForm();
}

// Needs the stored lists filled beforehand, as TakeStoredForm does: the table is replaced by
// whatever they hold, and empty lists leave it empty.
void AssetArchive::AfterEveryRemap() { ApplyStoredForm(); }

bool AssetArchive::CheckCompatible(std::string_view path, CoreString& error) const
{
    error.clear();
    if (compatibility != 0)
        return true;
    error = FormatString("The asset archive '%.*s' was built for another runtime and cannot be used",
                         static_cast<int>(path.size()), path.data());
    return false;
}

// ===== Lookups ===================================================================================

void AssetArchive::RebuildLookups()
{
    entriesByName.clear();
    entriesByFileName.clear();
    entryById.clear_no_resize();
    storedTypeById.clear_no_resize();

    DynamicArray<int32_t> ids(LabelTempThread);
    for (const auto& [key, entry] : entries) {
        // Takes one id per entry, duplicates and reserved keys included; the list and the records
        // fetched for it below are matched by index.
        ids.PushBack(entry.asset.instanceId);
        // These two maps hold copies of the entries under shorter keys: "assets/units/hero.prefab"
        // is filed as "hero" and as "hero.prefab".
        entriesByName.emplace(PathGetFileNameWithoutExtension(key), entry);
        entriesByFileName.emplace(PathGetFileName(key), entry);
        // The id maps take neither reserved key; such an entry is found by path only.
        if (entry.asset.instanceId != EmptyIdKey && entry.asset.instanceId != DeletedIdKey)
            entryById.insert({entry.asset.instanceId, &entry});  // the first key wins
    }

    DynamicArray<const TypeRecord*> records(LabelTempThread);
    const auto typeRecordsOfIds = GetObjectStoreSlots().TypeRecordsOfIds;
    // Without a store the records stay empty and each id is filed with a null record, which
    // ResolveRequest skips, so no request by type finds anything.
    if (typeRecordsOfIds != nullptr && ids.Size() != 0)
        typeRecordsOfIds(ids.Data(), ids.Size(), records);
    for (uint32_t index = 0; index < ids.Size(); ++index) {
        const int32_t id = ids[index];
        if (id == EmptyIdKey || id == DeletedIdKey)
            continue;
        storedTypeById.insert({id, index < records.Size() ? records[index] : nullptr});
    }
}

// Tries the full path, then the file name without extension, then with it; the first map with a
// hit answers. "Hero" becomes "hero" and can find "assets/units/hero.prefab", while "Units\Hero"
// becomes "units/hero", holds a slash and is tried as a full path only. The keys are not converted
// here, so they must be lower case with forward slashes to be found.
AssetArchive::EntryRange AssetArchive::FindByPath(std::string_view path) const
{
    CoreString text = StringToLowerAscii(path);
    std::replace(text.begin(), text.end(), '\\', '/');

    EntryRange found = entries.equal_range(text);
    if (found.first != found.second || text.find('/') != CoreString::npos)
        return found;
    found = entriesByName.equal_range(text);
    if (found.first != found.second)
        return found;
    return entriesByFileName.equal_range(text);
}

// Appends the entry's part of the preload table. With a table of 10 ids, index 8 and count 5, the
// range 8 to 13 is clamped to 8 to 10: two ids are appended and the bad range is reported. A range
// wholly outside appends nothing.
void AssetArchive::AppendRange(const AssetArchiveEntry& entry, DynamicArray<int32_t>& out) const
{
    if (entry.preloadCount <= 0)
        return;
    // Widened to 64 bits so that index plus count cannot overflow before the clamp.
    const int64_t first = entry.preloadIndex;
    const int64_t last = first + entry.preloadCount;  // one past the range
    const int64_t tableSize = preloadTable.Size();
    const int64_t begin = std::clamp<int64_t>(first, 0, tableSize);
    const int64_t end = std::clamp<int64_t>(last, 0, tableSize);
    if (begin != first || end != last) {
        const CoreString message = FormatString(
            "The preload range %d..%lld of asset %d lies outside the preload table of %lld ids of archive '%s'",
            entry.preloadIndex, static_cast<long long>(last), entry.asset.instanceId,
            static_cast<long long>(tableSize), archiveName.Data());
        ReportAt(message.c_str(), ReportMode::Error, GetInstanceId());
    }
    for (int64_t index = begin; index < end; ++index)
        out.PushBack(preloadTable[static_cast<uint32_t>(index)].instanceId);
}

// False means the id is unknown; a known asset without preloads answers true and appends nothing.
bool AssetArchive::GetPreloadIds(int32_t instanceId, DynamicArray<int32_t>& out) const
{
    const auto found = entryById.find(instanceId);
    if (found == entryById.end())
        return false;
    AppendRange(*found->second, out);
    return true;
}

// Null stands both for an unknown id and for an id whose class the store did not give.
const TypeRecord* AssetArchive::ClassRecordOf(int32_t instanceId) const
{
    const auto found = storedTypeById.find(instanceId);
    return found != storedTypeById.end() ? found->second : nullptr;
}

// ===== Loading ===================================================================================

int32_t AssetArchive::CollectMainAssetPreloads(DynamicArray<int32_t>& out) const
{
    if (mainEntry.asset.instanceId == 0)
        return 0;
    AppendRange(mainEntry, out);
    return mainEntry.asset.instanceId;
}

void AssetArchive::ResolveRequest(EntryRange range, void* type, bool firstOnly, DynamicArray<int32_t>& preloads,
                                  DynamicArray<int32_t>& matching) const
{
    for (auto entry = range.first; entry != range.second; ++entry) {
        const int32_t id = entry->second.asset.instanceId;
        const TypeRecord* record = ClassRecordOf(id);
        if (record == nullptr || !StoredClassMatches(*record, type))
            continue;
        matching.PushBack(id);
        AppendRange(entry->second, preloads);
        if (firstOnly)
            return;
    }
}

void AssetArchive::LoadIds(ArchiveLoadMode mode, DynamicArray<int32_t>&& ids)
{
    DynamicArray<int32_t> expanded(std::move(ids));
    // The manager, when there is one, works on the list in place with this archive's dependencies;
    // without one the ids are loaded in the order given.
    if (AssetArchiveManager* manager = AssetArchiveManager::Get())
        manager->CollectAndSort(this, &dependencies, expanded, mode == ArchiveLoadMode::ScriptAssetsOnly, false);
    for (const int32_t id : expanded) {
        if (id != 0)
            ObjectRef::FindOrLoad(id);
    }
}

NativeObject* AssetArchive::GetMainAsset()
{
    // An asset that is already live is returned at once, without touching its preloads.
    if (NativeObject* live = FindLive(mainEntry.asset.instanceId))
        return live;
    DynamicArray<int32_t> preloads(LabelTempThread);
    const int32_t mainId = CollectMainAssetPreloads(preloads);
    // Script assets are loaded before the main object and the remaining preloads after it. The
    // second pass takes the list over, so this one gets a copy.
    LoadIds(ArchiveLoadMode::ScriptAssetsOnly, CopyIds(preloads));
    ObjectRef::Dereference(mainEntry.asset.instanceId);
    LoadIds(ArchiveLoadMode::Everything, std::move(preloads));
    return ObjectRef::Dereference(mainId);
}

void AssetArchive::LoadAssets(EntryRange range, void* type, DynamicArray<NativeObject*>& out, bool firstOnly)
{
    DynamicArray<int32_t> preloads(LabelTempThread);
    DynamicArray<int32_t> matching(LabelTempThread);
    ResolveRequest(range, type, firstOnly, preloads, matching);

    // The same order as in GetMainAsset: script assets, the matching objects themselves, then
    // everything else.
    LoadIds(ArchiveLoadMode::ScriptAssetsOnly, CopyIds(preloads));
    for (const int32_t id : matching)
        ObjectRef::Dereference(id);
    LoadIds(ArchiveLoadMode::Everything, std::move(preloads));

    // Taken from the map again: the second pass may have run load callbacks.
    for (const int32_t id : matching) {
        NativeObject* object = FindLive(id);
        // ResolveRequest chose by stored class only, so the type is tested again on the live
        // object. One that is no longer live is left out.
        if (object != nullptr && ScriptClassMatches(ScriptClassOfObjectCreatingWrapper(*object), type))
            out.PushBack(object);
    }
}

NativeObject* AssetArchive::LoadAsset(std::string_view name, void* type)
{
    DynamicArray<NativeObject*> found(LabelTempThread);
    LoadAssets(FindByPath(name), type, found, true);
    return found.Size() != 0 ? found[0] : nullptr;
}

void AssetArchive::LoadAllAssets(std::string_view name, void* type, DynamicArray<NativeObject*>& out)
{
    LoadAssets(name.empty() ? AllEntries() : FindByPath(name), type, out, false);
}

// ===== Names =====================================================================================

void AssetArchive::GetAssetNames(TextList& out) const
{
    if (IsSceneArchive())
        return;
    const size_t firstAppended = out.size();
    for (const auto& pair : entries) {
        // Equal paths are neighbours in the sorted table, so comparing with the last name drops
        // repeats: a, a, b appends a, b. Names the caller already had in the list are not
        // compared.
        if (out.size() > firstAppended && out.back() == pair.first)
            continue;
        out.push_back(pair.first);
    }
}

void AssetArchive::GetScenePaths(TextList& out) const
{
    if (!IsSceneArchive())
        return;
    for (const auto& pair : entries)
        out.push_back(pair.first);
}

bool AssetArchive::IsLoaded(std::string_view path, CoreString& error) const
{
    error.clear();
    // An archive counts as loaded exactly while it has its storage.
    if (storage != nullptr)
        return true;
    error = FormatString("The asset archive '%.*s' is not loaded", static_cast<int>(path.size()), path.data());
    return false;
}
