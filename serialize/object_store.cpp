/*
 * Manages the lifetime of the process store and connects the object model to it through a table of
 * captureless lambdas. Creation constructs the store, registers the stored-type conversions and
 * then fills the slots; destruction empties the slots first, then tears the store down and stops
 * the file read thread. Each slot call looks the store up through the static instance pointer, so
 * no slot holds a store pointer of its own. The install registry is told of both the filling and
 * the emptying.
 */
#include "serialize/object_store.h"

#include <new>

#include "core/memory/memory_manager.h"
#include "core/services/slot_install_registry.h"
#include "files/file_read_thread.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "serialize/stored_type_conversion.h"

ObjectStore* ObjectStore::instance = nullptr;

namespace {

// The serialization library owns ObjectStoreSlots, the object model's view of the store: every
// slot forwards to the process store, filled while it lives.
void UninstallObjectStoreSlots();

// Names each slot that is still null; a slot added to the record needs a line here and an
// assignment in InstallObjectStoreSlots.
void FindEmptyObjectStoreSlots(EmptySlotList& list)
{
    const ObjectStoreSlots& slots = GetObjectStoreSlots();
    list.Expect(slots.LoadByInstanceId, "LoadByInstanceId");
    list.Expect(slots.ForgetInstanceId, "ForgetInstanceId");
    list.Expect(slots.CanLoad, "CanLoad");
    list.Expect(slots.GetUnreadObject, "GetUnreadObject");
    list.Expect(slots.GetObjectInPreparation, "GetObjectInPreparation");
    list.Expect(slots.ToFileReference, "ToFileReference");
    list.Expect(slots.ResolveFileReference, "ResolveFileReference");
    list.Expect(slots.TypeRecordsOfIds, "TypeRecordsOfIds");
    list.Expect(slots.TypeRecordsAndReferencesOfIds, "TypeRecordsAndReferencesOfIds");
    list.Expect(slots.CloseFile, "CloseFile");
}

const SlotRecordOwner objectStoreSlotsOwner{"ObjectStoreSlots", "serialize", &UninstallObjectStoreSlots,
                                            &FindEmptyObjectStoreSlots};

void InstallObjectStoreSlots()
{
    // When the registry declines the install, the slots stay as they are.
    if (!RecordSlotInstall(objectStoreSlotsOwner))
        return;
    ObjectStoreSlots& slots = GetObjectStoreSlots();
    // The load mode is dropped: every mode takes the same load path.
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
        // The store reports its own location type, so the results go through a temporary array and
        // are appended to the caller's one by one.
        DynamicArray<ObjectLocation> locations(LabelTempThread);
        ObjectStore::Get()->TypeRecordsAndReferencesOfIds(ids, count, outTypes, locations);
        for (const ObjectLocation& location : locations)
            outLocations.PushBack(StoredObjectLocation{location.fileIndex, location.localId});
    };
    slots.CloseFile = [](std::string_view path, bool freeDeletedList) { ObjectStore::Get()->CloseFile(path, freeDeletedList); };
}

void UninstallObjectStoreSlots()
{
    GetObjectStoreSlots() = ObjectStoreSlots{};
    RecordSlotUninstall(objectStoreSlotsOwner);
}

}  // namespace

ObjectStore* ObjectStore::Create()
{
    if (instance != nullptr)
        return instance;
    void* storage = MemAlloc(sizeof(ObjectStore), 16, LabelMemoryManager, 0);
    instance = new (storage) ObjectStore();
    StoredTypeConversions::RegisterAll();
    // Last, because the lambdas dereference the instance without a null check.
    InstallObjectStoreSlots();
    return instance;
}

void ObjectStore::Destroy()
{
    if (instance != nullptr) {
        UninstallObjectStoreSlots();
        ObjectStore* store = instance;
        // Cleared before the destructor runs, so Get answers null during teardown.
        instance = nullptr;
        store->~ObjectStore();
        MemFree(store, LabelMemoryManager);
    }
    // Outside the condition: the thread is shut down even when no store was created.
    FileReadThread::Destroy();
}

ObjectStore::ObjectStore()
{
    // The table reserves both keys as bucket markers, so they must be set before the first
    // insertion and can never serve as instance ids.
    loaded.set_empty_key(-1);
    loaded.set_deleted_key(-2);
}

ObjectStore::~ObjectStore()
{
    // Waits for another thread's load to finish; the lock is released before the mutex member is
    // destroyed.
    MutexLock lock(loadLock);
    StoredTypeConversions::Clear();
}

uint32_t ObjectStore::LoadedCount()
{
    MutexLock lock(integrationLock);
    return static_cast<uint32_t>(loaded.size());
}
