/*
 * Joins the navigation classes to the engine's start-up, scene and object-collection callbacks.
 * StaticInit registers the classes at once and leaves script bindings and transfers to list
 * entries that run later. Initialise and Cleanup bracket the life of one NavMeshManager; between
 * them the scene callbacks add and remove mesh data under the scene's handle, and the marking
 * callback reports the data the manager holds. No state is kept here: each callback fetches the
 * manager afresh and does nothing when there is none.
 */
#include "modules/navigation/navigation_module.h"

#include "core/startup/global_callbacks.h"
#include "core/startup/module_callbacks.h"
#include "core/startup/module_static_initialisers.h"
#include "modules/navigation/bindings/navigation_bindings.h"
#include "modules/navigation/nav_agent.h"
#include "modules/navigation/nav_area_settings.h"
#include "modules/navigation/nav_mesh_data.h"
#include "modules/navigation/nav_mesh_manager.h"
#include "modules/navigation/nav_obstacle.h"
#include "modules/navigation/off_mesh_link.h"
#include "modules/navigation/scene_nav_settings.h"
#include "objects/global_manager_table.h"
#include "objects/native_class_registration.h"
#include "objects/unreferenced_object_collector.h"
#include "runtime/scene_manager.h"

namespace NavigationModule {

void StaticInit()
{
    RegisterClasses();
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    // The classes above are registered even when there are no callback lists; only the three list
    // entries are then left out.
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::NativeBindingRegistration>(&RegisterNativeCalls);
    callbacks->Register<ModuleList::ModuleInitialise>(&RegisterTransfers);
    callbacks->Register<ModuleList::ModuleShutdown>(&Shutdown);
}

void RegisterClasses()
{
    NavAreaSettings::RegisterClass();
    NavMeshData::RegisterClass();
    NavAgent::RegisterClass();
    // Registered directly so that Initialise and Cleanup can be attached to the class; they are
    // what creates and destroys the manager.
    RegisterNativeClass<SceneNavSettings, PerSceneManager>(
        GlobalManagerTable::SlotClassNames[SceneNavSettings::GlobalManagerSlot],
        {.initialise = &Initialise, .cleanup = &Cleanup});
    OffMeshLink::RegisterClass();
    NavObstacle::RegisterClass();
}

void RegisterNativeCalls() { NavigationBindings::RegisterAll(); }

// The module keeps nothing past its classes' clean-up.
void Shutdown() {}

void RegisterTransfers()
{
    NavAreaSettings::RegisterTransfers();
    NavMeshData::RegisterTransfers();
    NavAgent::RegisterTransfers();
    SceneNavSettings::RegisterTransfers();
    OffMeshLink::RegisterTransfers();
    NavObstacle::RegisterTransfers();
}

void Initialise()
{
    NavMeshManager::CreateInstance();
    GlobalCallbacks& lists = GlobalCallbacks::Get();
    lists.Register<GlobalList::SceneUnloaded>(&OnSceneUnloaded);
    lists.Register<GlobalList::SceneIntegrating>(&OnSceneObjectsLoaded);
    lists.Register<GlobalList::UnreferencedObjectMarking>(&MarkUsedNavMeshData);
}

void Cleanup()
{
    // Each Unregister must name the same list and function as its Register in Initialise, or the
    // entry would stay on the list after the manager is gone.
    GlobalCallbacks& lists = GlobalCallbacks::Get();
    lists.Unregister<GlobalList::SceneUnloaded>(&OnSceneUnloaded);
    lists.Unregister<GlobalList::SceneIntegrating>(&OnSceneObjectsLoaded);
    lists.Unregister<GlobalList::UnreferencedObjectMarking>(&MarkUsedNavMeshData);
    NavMeshManager::DestroyInstance();
}

void OnSceneUnloaded(int32_t sceneHandle)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveSceneData(sceneHandle);
}

void OnSceneObjectsLoaded(int32_t sceneHandle, LoadQueue* queue, int32_t mode)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return;
    // Additive loads leave the per-scene manager slots alone: the settings are among the
    // loaded objects, not in the slot.
    const bool additive = mode == static_cast<int32_t>(SceneLoadMode::Additive) ||
                          mode == static_cast<int32_t>(SceneLoadMode::AdditiveQuiet);
    SceneNavSettings* settings = nullptr;
    // An additive load without a queue finds no settings, so the scene gets no mesh data.
    if (additive)
        settings = queue != nullptr ? SceneNavSettings::FindInLoadedObjects(*queue) : nullptr;
    else
        settings = GetSceneNavSettings();
    if (settings == nullptr)
        return;
    // The reference can yield null or an object of another class; the type check is what makes the
    // static_cast below valid.
    NativeObject* data = settings->navMeshData.Dereference();
    if (data != nullptr && data->IsDerivedFrom(NavMeshData::typeRecord))
        manager->AddSceneData(sceneHandle, static_cast<NavMeshData*>(data));
}

void MarkUsedNavMeshData(MarkingContext* context)
{
    const NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr || context == nullptr)
        return;
    // Marking goes by instance id, so the manager's data counts as used even when no other object
    // refers to it.
    for (int32_t n = 0; n < manager->GetInstanceCount(); ++n)
        context->MarkById(manager->GetDataInstanceId(n));
}

}  // namespace NavigationModule

void InstallNavigationModule()
{
    SetModuleStaticInitialiser(ModuleStaticInitialiser::Navigation, &NavigationModule::StaticInit);
}
