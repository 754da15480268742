#include "objects/object_system.h"

#include <new>

#include "core/memory/labelled_new.h"
#include "core/startup/module_callbacks.h"
#include "objects/component_requirements.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "objects/retained_objects.h"
#include "objects/type_registry.h"

void ObjectSystem::Startup()
{
    if (IsStarted())
        return;
    TypeRegistry::Create();
    // The map object under Label50 with alignment 16; its buckets under Label65.
    void* storage = MemAlloc(sizeof(InstanceIdMap), 16, Label50, 0);
    InstanceIdMap::instance = new (storage) InstanceIdMap(InstanceIdMap::ExpectedObjectCount);
    NativeObject::RegisterClass();
}

void ObjectSystem::Teardown()
{
    ComponentRelations::Destroy();
    RetainedObjects::Destroy();
    DeleteLabelled(InstanceIdMap::instance, Label50);
    InstanceIdMap::instance = nullptr;
    TypeRegistry::Destroy();
    // The module static initialisers registered their classes into the registry just
    // destroyed: the next start-up runs them again, with their callbacks made afresh.
    ModuleCallbacks::ForgetAfterShutDown();
}

bool ObjectSystem::IsStarted() { return InstanceIdMap::instance != nullptr; }
