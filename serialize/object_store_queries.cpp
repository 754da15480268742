// Identity operations and per-object queries of the store.

#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "serialize/object_file.h"
#include "serialize/object_store.h"

int32_t ObjectStore::InstanceIdOf(std::string_view path, int64_t localId)
{
    MutexLock lock(loadLock);
    return remapper.InstanceIdFor(ObjectLocation{FileIndexForPath(path, true), localId});
}

bool ObjectStore::HasObject(int32_t instanceId)
{
    MutexLock lock(loadLock);
    ObjectLocation location{-1, 0};
    const ObjectFile* file = LocateObject(instanceId, location);
    const TypeRecord* record = file != nullptr ? file->TypeRecordOf(location.localId) : nullptr;
    return record != nullptr && record->isAbstract == 0;
}

bool ObjectStore::CanReload(int32_t instanceId)
{
    MutexLock lock(loadLock);
    ObjectLocation location{-1, 0};
    if (!remapper.Lookup(instanceId, location))
        return false;
    return FileHoldingObject(location.fileIndex, location.localId) != nullptr;
}

const TypeRecord* ObjectStore::TypeRecordOf(std::string_view path, int64_t localId)
{
    MutexLock lock(loadLock);
    const FileSlot* slot = FileForIndex(FileIndexForPath(path, true));
    return slot != nullptr && slot->file != nullptr ? slot->file->TypeRecordOf(localId) : nullptr;
}

const TypeRecord* ObjectStore::TypeRecordOfId(int32_t instanceId)
{
    MutexLock lock(loadLock);
    ObjectLocation location{-1, 0};
    if (!remapper.Lookup(instanceId, location))
        return nullptr;
    const FileSlot* slot = FileForIndex(location.fileIndex);
    return slot != nullptr && slot->file != nullptr ? slot->file->TypeRecordOf(location.localId) : nullptr;
}

void ObjectStore::TypeRecordsOfIds(const int32_t* ids, uint32_t count, DynamicArray<const TypeRecord*>& out)
{
    MutexLock lock(loadLock);
    for (uint32_t index = 0; index < count; ++index)
        out.PushBack(TypeRecordOfId(ids[index]));
}

void ObjectStore::TypeRecordsAndReferencesOfIds(const int32_t* ids, uint32_t count,
                                                DynamicArray<const TypeRecord*>& outTypes,
                                                DynamicArray<ObjectLocation>& outLocations)
{
    MutexLock lock(loadLock);
    for (uint32_t index = 0; index < count; ++index) {
        outTypes.PushBack(TypeRecordOfId(ids[index]));
        ObjectLocation location{-1, 0};
        remapper.Lookup(ids[index], location);
        outLocations.PushBack(location);
    }
}

void ObjectStore::ForgetObject(int32_t instanceId, bool markDeleted)
{
    // The lookup takes the global object lock for itself alone: loader threads insert into
    // the map meanwhile, and the lock is never held around a store lock.
    NativeObject* object = nullptr;
    {
        ObjectLockScope objectLock;
        const InstanceIdMap* map = InstanceIdMap::Get();
        object = map != nullptr ? map->Find(instanceId) : nullptr;
    }
    if (object != nullptr && !object->IsPersistent())
        return;
    MutexLock lock(loadLock);
    ObjectLocation location{-1, 0};
    if (markDeleted && remapper.Lookup(instanceId, location) && location.fileIndex != -1) {
        FileSlot* slot = FileForIndex(location.fileIndex);
        if (slot != nullptr && slot->file != nullptr)
            slot->MarkDeleted(location.localId);
    }
    remapper.Forget(instanceId);
    if (object != nullptr)
        object->SetPersistent(false);
}
