/*
 * Resolves an instance id to its wrapper, either by the loading lookup or, with the context flag,
 * among live objects first and waiting ones second.
 */
#include "scripting/script_object_from_id.h"

#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "objects/object_store_slots.h"
#include "scripting/script_wrapper.h"

ScriptObjectPtr ScriptObject::FromInstanceId(int32_t instanceId, uint32_t contextFlags)
{
    if (instanceId == 0)
        return nullptr;
    if ((contextFlags & LiveLookupContextFlag) == 0)
        return WrapperOfInstanceId(instanceId);
    {
        ObjectLockScope lock;
        const InstanceIdMap* map = InstanceIdMap::Get();
        // The wrapper is made while the lock is held, since the pointer found is only protected
        // until its release.
        if (NativeObject* object = map != nullptr ? map->Find(instanceId) : nullptr)
            return GetOrCreateWrapper(object);
    }
    // The store takes its own locks: it is asked with the object lock released.
    ObjectStoreSlots& store = GetObjectStoreSlots();
    NativeObject* waiting = store.GetObjectInPreparation != nullptr ? store.GetObjectInPreparation(instanceId) : nullptr;
    return waiting != nullptr ? GetOrCreateWrapper(waiting) : nullptr;
}
