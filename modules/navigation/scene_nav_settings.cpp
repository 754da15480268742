/*
 * Finds a scene's navigation settings in two places: among the objects of a load queue, or in the
 * global manager slot. Both lookups check the type record before the cast and answer null when
 * nothing fits.
 */
#include "modules/navigation/scene_nav_settings.h"

#include "objects/global_manager_table.h"
#include "objects/instance_id_map.h"
#include "objects/load_queue.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void SceneNavSettings::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<SceneNavSettings>::routines);
}

void SceneNavSettings::WillDestroy()
{
    // Leaves the table before the base teardown, so GetSceneNavSettings cannot hand out an object
    // that is going away.
    GlobalManagerTable::RemoveManager(this);
    PerSceneManager::WillDestroy();
}

SceneNavSettings* SceneNavSettings::FindInLoadedObjects(const LoadQueue& queue)
{
    // Buckets are searched in ascending order and the first match ends the search.
    for (int32_t bucket = 0; bucket < LoadBucketCount; ++bucket) {
        for (const LoadQueueItem& item : queue.GetBucket(static_cast<LoadBucket>(bucket))) {
            if (item.instanceId == 0)
                continue;
            NativeObject* object = ObjectRef::FindOrLoad(item.instanceId);
            if (object != nullptr && object->IsDerivedFrom(typeRecord))
                return static_cast<SceneNavSettings*>(object);
        }
    }
    return nullptr;
}

SceneNavSettings* GetSceneNavSettings()
{
    NativeObject* object = GetGlobalManager(SceneNavSettings::GlobalManagerSlot);
    return object != nullptr && object->IsDerivedFrom(SceneNavSettings::typeRecord)
               ? static_cast<SceneNavSettings*>(object)
               : nullptr;
}
