/*
 * Finds the entries of a loaded archive that fit a name and a script class, has the worker load
 * what is missing, and hands out the objects. Create fills three id lists and queues the operation
 * only when something has to be loaded. Execute extends two of those lists with the archive's
 * dependencies and passes one to the base class for loading. The stages share ids rather than
 * pointers, so an object that is gone by the time results are read is simply left out.
 */
#include "runtime/archive_asset_load_operation.h"

#include <algorithm>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "files/assets/archive_script_slots.h"
#include "files/assets/asset_archive.h"
#include "files/assets/asset_archive_manager.h"
#include "objects/instance_id_map.h"
#include "objects/object_ref.h"
#include "objects/script_class_slots.h"
#include "runtime/background_job_worker.h"

namespace {

bool IsLiveId(int32_t instanceId)
{
    ObjectLockScope lock;
    const InstanceIdMap* map = InstanceIdMap::Get();
    return map != nullptr && map->Find(instanceId) != nullptr;
}

// An id that is unknown, or that belongs to an object of another type, gives null, so the cast is
// only reached for a real AssetArchive.
AssetArchive* FindLoadedArchive(int32_t instanceId)
{
    ObjectLockScope lock;
    const InstanceIdMap* map = InstanceIdMap::Get();
    NativeObject* object = map != nullptr ? map->Find(instanceId) : nullptr;
    return object != nullptr && object->IsDerivedFrom(AssetArchive::typeRecord) ? static_cast<AssetArchive*>(object)
                                                                                : nullptr;
}

void SortUnique(DynamicArray<int32_t>& ids)
{
    // std::unique drops only neighbouring repeats, so the sort has to come first: 7, 3, 7 becomes
    // 3, 7, 7 and then 3, 7.
    std::sort(ids.begin(), ids.end());
    const auto end = std::unique(ids.begin(), ids.end());
    ids.Resize(static_cast<uint32_t>(end - ids.begin()));
}

}  // namespace

void ArchiveAssetLoadOperation::CollectMatches(const AssetArchive& archive, std::string_view name, void* scriptClass,
                                               bool firstOnly, DynamicArray<int32_t>& matching,
                                               DynamicArray<int32_t>& toLoad, DynamicArray<int32_t>& loaded)
{
    const AssetArchive::EntryRange range = name.empty() ? archive.AllEntries() : archive.FindByPath(name);
    DynamicArray<int32_t> preloads(LabelTempThread);
    for (auto entry = range.first; entry != range.second; ++entry) {
        // Each entry is resolved as a range of its own, so that its preload ids can be filed by
        // whether its own asset is live.
        auto next = entry;
        ++next;
        const uint32_t matchedBefore = matching.Size();
        preloads.Resize(0);
        archive.ResolveRequest({entry, next}, scriptClass, false, preloads, matching);
        // ResolveRequest appends to matching, so an unchanged size means that this entry's class
        // did not fit.
        if (matching.Size() == matchedBefore)
            continue;
        // The entry's asset decides for its whole preload list: if asset 10 is not live and its
        // preloads are 10 and 11, both go to toLoad, even when 11 is live.
        DynamicArray<int32_t>& into = IsLiveId(entry->second.asset.instanceId) ? loaded : toLoad;
        for (const int32_t id : preloads)
            into.PushBack(id);
        // A script behaviour stands in until its own script class is known; it does not end a
        // first-only search.
        const TypeRecord* record = archive.ClassRecordOf(entry->second.asset.instanceId);
        const bool behaviour = record != nullptr && record->HasClassIndex() &&
                               IsScriptBehaviourClassIndex(static_cast<uint32_t>(record->classIndex));
        if (firstOnly && !behaviour)
            break;
    }
}

ArchiveAssetLoadOperation* ArchiveAssetLoadOperation::Create(AssetArchive& assetArchive, std::string_view name,
                                                             void* scriptClass, bool firstOnly)
{
    return Create(assetArchive.GetInstanceId(), assetArchive.ArchiveName().Data(), name, scriptClass, firstOnly);
}

ArchiveAssetLoadOperation* ArchiveAssetLoadOperation::Create(int32_t assetArchiveId, const char* archiveName,
                                                             std::string_view name, void* scriptClass, bool firstOnly)
{
    auto* operation = AsyncOperation::Create<ArchiveAssetLoadOperation>();
    operation->archiveId = assetArchiveId;
    operation->archiveName.Assign(archiveName != nullptr ? archiveName : "", Label66);
    operation->requestedName.assign(name.data(), name.size());
    operation->wantedClass = scriptClass;
    operation->firstOnlyFlag = firstOnly;
    operation->text = FormatString("ArchiveAssetLoadOperation '%s' of '%s'", operation->requestedName.c_str(),
                                   operation->archiveName.Data());
    if (AssetArchiveManager* manager = AssetArchiveManager::Get())
        manager->AddPendingOperation(operation);

    // The id may come from a script handle whose archive has been unloaded since, hence the
    // lookup.
    if (AssetArchive* archive = FindLoadedArchive(operation->archiveId)) {
        CollectMatches(*archive, name, scriptClass, firstOnly, operation->matching, operation->toLoad,
                       operation->alreadyLoaded);
        // Entries that share a preload put its id in more than once. The matching list is not
        // sorted, because GetFirstResult depends on its order.
        SortUnique(operation->toLoad);
    } else {
        ReportAt(FormatString("The asset archive '%s' is not loaded any more; nothing is loaded from it",
                              operation->archiveName.Data())
                     .c_str(),
                 ReportMode::Warning);
    }
    // The list is empty when the archive is gone, nothing matched or every matching asset is live;
    // the operation is then done before the caller gets it.
    if (operation->toLoad.Size() != 0)
        GetBackgroundJobWorker().Enqueue(operation);
    else
        operation->CompleteImmediately();
    return operation;
}

ArchiveAssetLoadOperation::~ArchiveAssetLoadOperation()
{
    if (AssetArchiveManager* manager = AssetArchiveManager::Get())
        manager->RemovePendingOperation(this);
}

void ArchiveAssetLoadOperation::Execute()
{
    if (AssetArchiveManager* manager = AssetArchiveManager::Get()) {
        manager->CollectForArchive(archiveId, toLoad, false);
        manager->CollectForArchive(archiveId, alreadyLoaded, false);
    }
    // The base class loads what is in ids, so the copy is made after the dependencies have joined
    // toLoad.
    ids.Resize(0);
    for (const int32_t id : toLoad)
        ids.PushBack(id);
    LoadOperation::Execute();
}

void ArchiveAssetLoadOperation::Results(DynamicArray<NativeObject*>& out, bool firstOnly)
{
    out.Resize(0);
    if (!AsyncOperation::IsDone())
        GetBackgroundJobWorker().Flush();
    for (const int32_t id : matching) {
        NativeObject* object = ObjectRef::Dereference(id);
        // The class is tested again on the live object, because a script behaviour gets into
        // matching before its own script class is known.
        if (object == nullptr || !ScriptClassMatches(ScriptClassOfObjectCreatingWrapper(*object), wantedClass))
            continue;
        out.PushBack(object);
        if (firstOnly)
            return;
    }
}

NativeObject* ArchiveAssetLoadOperation::GetFirstResult()
{
    DynamicArray<NativeObject*> found(LabelTempThread);
    Results(found, true);
    return found.Size() != 0 ? found[0] : nullptr;
}

// After a first-only search this covers just the entries collected before that search stopped.
void ArchiveAssetLoadOperation::GetAllResults(DynamicArray<NativeObject*>& out) { Results(out, false); }
