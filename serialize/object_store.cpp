#include "serialize/object_store.h"

#include <new>

#include "core/memory/memory_manager.h"
#include "files/file_read_thread.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "serialize/stored_type_conversion.h"

ObjectStore* ObjectStore::instance = nullptr;

namespace {

// The object model's view of the store: every slot forwards to the process store.
void FillObjectStoreSlots()
{
    ObjectStoreSlots& slots = GetObjectStoreSlots();
    slots.LoadByInstanceId = [](int32_t instanceId, StoreLoadMode) {
        return ObjectStore::Get()->LoadByInstanceId(instanceId);
    };
    slots.ForgetInstanceId = [](int32_t instanceId, ForgetMode mode) {
        ObjectStore::Get()->ForgetObject(instanceId, mode == ForgetMode::DropFromFile);
    };
    slots.CanLoad = [](int32_t instanceId) { return ObjectStore::Get()->HasObject(instanceId); };
    slots.GetUnreadObject = [](int32_t instanceId) { return ObjectStore::Get()->ProduceObjectForId(instanceId); };
    slots.GetObjectInPreparation = [](int32_t instanceId) { return ObjectStore::Get()->FindLoadedObject(instanceId); };
    slots.ToFileReference = [](const NativeObject* object, FileReference& out) {
        out = ObjectStore::Get()->InstanceIdToReference(object->GetInstanceId());
    };
    slots.ResolveFileReference = [](const FileReference& reference, int32_t& outInstanceId) {
        outInstanceId = ObjectStore::Get()->ResolveReadReference(reference);
    };
    slots.TypeRecordsOfIds = [](const int32_t* ids, uint32_t count, DynamicArray<const TypeRecord*>& out) {
        ObjectStore::Get()->TypeRecordsOfIds(ids, count, out);
    };
    slots.TypeRecordsAndReferencesOfIds = [](const int32_t* ids, uint32_t count, DynamicArray<const TypeRecord*>& outTypes,
                                             DynamicArray<StoredObjectLocation>& outLocations) {
        DynamicArray<ObjectLocation> locations(LabelTempThread);
        ObjectStore::Get()->TypeRecordsAndReferencesOfIds(ids, count, outTypes, locations);
        for (const ObjectLocation& location : locations)
            outLocations.PushBack(StoredObjectLocation{location.fileIndex, location.localId});
    };
    slots.CloseFile = [](std::string_view path, bool freeDeletedList) { ObjectStore::Get()->CloseFile(path, freeDeletedList); };
}

}  // namespace

ObjectStore* ObjectStore::Create()
{
    if (instance != nullptr)
        return instance;
    void* storage = MemAlloc(sizeof(ObjectStore), 16, LabelObjectStore, 0);
    instance = new (storage) ObjectStore();
    StoredTypeConversions::RegisterAll();
    FillObjectStoreSlots();
    return instance;
}

void ObjectStore::Destroy()
{
    if (instance != nullptr) {
        GetObjectStoreSlots() = ObjectStoreSlots{};
        ObjectStore* store = instance;
        instance = nullptr;
        store->~ObjectStore();
        MemFree(store, LabelObjectStore);
    }
    FileReadThread::Destroy();
}

ObjectStore::ObjectStore()
{
    loaded.set_empty_key(-1);
    loaded.set_deleted_key(-2);
}

ObjectStore::~ObjectStore()
{
    MutexLock lock(loadLock);
    StoredTypeConversions::Clear();
}

uint32_t ObjectStore::LoadedCount()
{
    MutexLock lock(integrationLock);
    return static_cast<uint32_t>(loaded.size());
}
