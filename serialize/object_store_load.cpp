// The load road for one object: LoadByInstanceId, LoadObjectNow, producing objects from
// their files (with their scripts), entries of the loaded-object table, reloading in place.

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "objects/instance_id_map.h"
#include "objects/load_queue.h"
#include "objects/native_object.h"
#include "objects/script_class_slots.h"
#include "objects/type_registry.h"
#include "serialize/object_file.h"
#include "serialize/object_store.h"
#include "serialize/object_store_script_slots.h"

namespace {

// Whether the record lies in the range of the class registered for the persistent id.
bool RecordDerivesFrom(const TypeRecord* record, int32_t basePersistentId)
{
    // A null record, an unregistered id or a class without an index all answer false, so
    // IsDerivedFrom is asked only about two indexed classes.
    const TypeRecord* base = TypeRegistry::FindByPersistentID(basePersistentId);
    return record != nullptr && base != nullptr && record->HasClassIndex() && base->HasClassIndex() &&
           TypeRegistry::IsDerivedFrom(static_cast<uint32_t>(record->classIndex), *base);
}

bool IsScriptAsset(const NativeObject* object)
{
    return object != nullptr && RecordDerivesFrom(object->GetTypeRecord(), ScriptAssetClassId);
}

// The live object of the id, looked up under the global object lock: loader threads insert
// meanwhile.
NativeObject* FindLiveLocked(int32_t instanceId)
{
    ObjectLockScope lock;
    const InstanceIdMap* map = InstanceIdMap::Get();
    return map != nullptr ? map->Find(instanceId) : nullptr;
}

}  // namespace

NativeObject* ObjectStore::LoadByInstanceId(int32_t instanceId)
{
    // Locked by hand because IntegrateOne unlocks it on both of its paths. It must be free again
    // before loadLock is taken below: elsewhere loadLock comes first, and the reverse order could
    // deadlock.
    integrationLock.Lock();
    // A finished entry is handed out without waiting for the load lock, which another thread may
    // hold for a long load.
    if (NativeObject* waiting = IntegrateOne(instanceId))
        return waiting;
    MutexLock lock(loadLock);
    // There is one readingFileIndex for the store. A nested read would overwrite it and then reset
    // it to -1, and the outer object's remaining references would be resolved against the wrong
    // file. The lock is re-entrant, so the reading thread itself can get here.
    if (readingFileIndex != -1) {
        ReportAt(FormatString("The object %d cannot be loaded while another object is being read; it loads when the "
                              "reference is followed after the read",
                              instanceId)
                     .c_str(),
                 ReportMode::Error);
        return nullptr;
    }
    NativeObject* object = LoadObjectNow(instanceId);
    // Integrates the whole table, not just this object, so entries created for its references are
    // handled too.
    if (object != nullptr)
        Integrate();
    return object;
}

NativeObject* ObjectStore::LoadObjectNow(int32_t instanceId)
{
    MutexLock lock(loadLock);
    {
        MutexLock tableLock(integrationLock);
        const auto found = loaded.find(instanceId);
        // A requested entry is returned even if its read has not finished. One that exists only
        // because something referenced it has requested at 0 and goes on to be read.
        if (found != loaded.end() && found->second.requested != 0)
            return found->second.object;
    }
    return ReadMappedObject(instanceId);
}

// Turns an id into a file and local id through the remapper, opening the file if needed. Null
// covers an unmapped id, a file that cannot be opened and a deleted or absent object.
ObjectFile* ObjectStore::LocateObject(int32_t instanceId, ObjectLocation& location)
{
    if (!remapper.Lookup(instanceId, location))
        return nullptr;
    return FileHoldingObject(location.fileIndex, location.localId);
}

NativeObject* ObjectStore::ReadMappedObject(int32_t instanceId)
{
    ObjectLocation location{-1, 0};
    ObjectFile* file = LocateObject(instanceId, location);
    if (file == nullptr)
        return nullptr;
    // Passing true also marks an existing entry as requested, so an object created earlier for a
    // reference is filled in place and pointers to it stay good.
    LoadedEntry* entry = GetOrCreateEntry(*file, location.fileIndex, location.localId, instanceId, true);
    if (entry == nullptr)
        return nullptr;
    NativeObject* object = entry->object;  // the entry may move while the read adds entries
    ReadInto(*file, location.fileIndex, location.localId, true, *object);
    // Finds the entry again by id, since the pointer from above may no longer hold.
    MarkLoadComplete(instanceId);
    return object;
}

void ObjectStore::ReadInto(ObjectFile& file, int32_t fileIndex, int64_t localId, bool markPersistent,
                           NativeObject& object)
{
    // Read errors are reported by the file; the object still counts as read, since scenes
    // rely on getting an object.
    readingFileIndex = fileIndex;
    FieldTree* storedTree = nullptr;
    bool readByName = false;
    file.ReadObject(localId, ObjectFileReadMode::ForObjectStore, markPersistent, storedTree, readByName, object);
    readingFileIndex = -1;
}

LoadedEntry* ObjectStore::GetOrCreateEntry(ObjectFile& file, int32_t fileIndex, int64_t localId, int32_t instanceId,
                                           bool requested)
{
    MutexLock lock(integrationLock);
    return GetOrCreateEntryLocked(file, fileIndex, localId, instanceId, requested);
}

LoadedEntry* ObjectStore::GetOrCreateEntryLocked(ObjectFile& file, int32_t fileIndex, int64_t localId,
                                                 int32_t instanceId, bool requested)
{
    const auto found = loaded.find(instanceId);
    if (found != loaded.end()) {
        // The flag only goes from 0 to 1: a later mere reference does not take back an earlier
        // request.
        if (requested)
            found->second.requested = 1;
        return &found->second;
    }
    NativeObject* object = ProduceFromFile(file, fileIndex, localId, instanceId, CreateMode::ForLoading);
    if (object == nullptr)
        return nullptr;
    // Inserted by key after producing, because producing can itself add entries: ResolveScript
    // reaches ProduceObjectForId when produceReferenced is set. The entry starts with complete at
    // 0.
    const auto inserted = loaded.insert({instanceId, LoadedEntry{object, 0, uint8_t(requested ? 1 : 0)}});
    if (!requested)
        unrequestedEntriesMayExist = true;
    return &inserted.first->second;
}

NativeObject* ObjectStore::ProduceFromFile(ObjectFile& file, int32_t fileIndex, int64_t localId, int32_t instanceId,
                                           CreateMode mode)
{
    int32_t classId = -1;
    const TypeRecord* record = nullptr;
    ScriptReference scriptReference{-1, 0};
    MemoryLabel label = Label50;
    // Missing object information returns null silently; only a class that cannot be produced is
    // reported.
    if (!file.GetObjectInfo(localId, classId, record, scriptReference, label))
        return nullptr;
    NativeObject* object = ProduceObject(record, instanceId, label, mode);
    if (object == nullptr) {
        ReportAt(FormatString("The object %lld of '%s' cannot be created: no class with the id %d can be produced",
                              static_cast<long long>(localId), PathForFileIndex(fileIndex).c_str(), classId)
                     .c_str(),
                 ReportMode::Error);
        return nullptr;
    }
    // A local id of 0 means the object names no script.
    if (scriptReference.localId != 0 && RecordDerivesFrom(record, ScriptBehaviourClassId))
        ResolveScript(*object, fileIndex, scriptReference);
    return object;
}

void ObjectStore::ResolveScript(NativeObject& behaviour, int32_t fileIndex, const ScriptReference& scriptReference)
{
    // The script's file index counts within the object's own file, so it is converted through that
    // file's map. With produceReferenced set, this call may already put the asset into the table.
    const int32_t scriptId =
        ReferenceToInstanceId(fileIndex, FileReference{scriptReference.fileIndex, scriptReference.localId});
    // The asset is not loaded here: only an asset already in the table or live is used.
    NativeObject* asset = nullptr;
    {
        // The table is searched first, as objects waiting there have not entered the InstanceIdMap
        // yet.
        MutexLock lock(integrationLock);
        const auto found = loaded.find(scriptId);
        if (found != loaded.end() && IsScriptAsset(found->second.object))
            asset = found->second.object;
    }
    if (asset == nullptr && scriptId != 0) {
        NativeObject* live = FindLiveLocked(scriptId);
        asset = IsScriptAsset(live) ? live : nullptr;
    }
    const ObjectStoreScriptSlots& bridge = GetObjectStoreScriptSlots();
    void* scriptClass = asset != nullptr && bridge.ScriptAssetClass != nullptr ? bridge.ScriptAssetClass(asset) : nullptr;
    // Called even when no asset was found, so the behaviour still receives the script's id, with
    // null for class and asset.
    if (bridge.SetScript != nullptr)
        bridge.SetScript(&behaviour, scriptId, scriptClass, asset);
}

void ObjectStore::MarkLoadComplete(int32_t instanceId)
{
    MutexLock lock(integrationLock);
    MarkLoadCompleteLocked(instanceId);
}

void ObjectStore::MarkLoadCompleteLocked(int32_t instanceId)
{
    const auto found = loaded.find(instanceId);
    if (found == loaded.end())
        return;
    // AfterRead runs before complete is set, all under the integration lock, so IntegrateOne and
    // FindCompletedObject cannot hand out the object before it has run.
    found->second.object->AfterRead();
    found->second.complete = 1;
}

NativeObject* ObjectStore::ProduceObjectForId(int32_t instanceId)
{
    MutexLock lock(loadLock);
    MutexLock tableLock(integrationLock);
    // Live objects, then the table, then the file: the order keeps an id that already has an
    // object from getting a second one. Holding both locks keeps other loads out between the
    // lookup and the insertion.
    if (NativeObject* live = FindLiveLocked(instanceId))
        return live;
    const auto found = loaded.find(instanceId);
    if (found != loaded.end())
        return found->second.object;
    ObjectLocation location{-1, 0};
    ObjectFile* file = LocateObject(instanceId, location);
    if (file == nullptr)
        return nullptr;
    LoadedEntry* entry = GetOrCreateEntry(*file, location.fileIndex, location.localId, instanceId, false);
    return entry != nullptr ? entry->object : nullptr;
}

NativeObject* ObjectStore::FindLoadedObject(int32_t instanceId)
{
    // May return an object that is created but not yet read; FindCompletedObject leaves those out.
    MutexLock lock(integrationLock);
    const auto found = loaded.find(instanceId);
    return found != loaded.end() ? found->second.object : nullptr;
}

NativeObject* ObjectStore::FindCompletedObject(int32_t instanceId)
{
    MutexLock lock(integrationLock);
    const auto found = loaded.find(instanceId);
    return found != loaded.end() && found->second.complete != 0 ? found->second.object : nullptr;
}

bool ObjectStore::ReloadObject(NativeObject& object)
{
    MutexLock lock(loadLock);
    const int32_t instanceId = object.GetInstanceId();
    ObjectLocation location{-1, 0};
    if (!remapper.Lookup(instanceId, location)) {
        ReportAt(FormatString("The object %d of class '%s' has no file in the object store and cannot be reloaded",
                              instanceId, object.GetClassName())
                     .c_str(),
                 ReportMode::Error, instanceId);
        return false;
    }
    ObjectFile* file = FileHoldingObject(location.fileIndex, location.localId);
    if (file == nullptr) {
        ReportAt(FormatString("The object %d of class '%s' was not found in its file '%s'", instanceId,
                              object.GetClassName(), PathForFileIndex(location.fileIndex).c_str())
                     .c_str(),
                 ReportMode::Error, instanceId);
        return false;
    }
    // Reads over the existing object without a table entry, so MarkLoadComplete and the queue do
    // not apply, and AfterRead and OnLoaded are called directly, in that order.
    ReadInto(*file, location.fileIndex, location.localId, true, object);
    object.AfterRead();
    CallOnLoadedGuarded(&object, LoadMode::AfterRead);
    // The read and the callbacks may have added entries for other objects; they are integrated
    // before returning.
    Integrate();
    return true;
}
