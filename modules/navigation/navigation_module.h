#pragma once
// The navigation module's registration. Its static initialiser registers the module's
// classes in this order: NavAreaSettings (126, base GlobalManager), NavMeshData (238, base
// NamedObject), NavAgent (195, base EnabledComponent), SceneNavSettings (196, base
// PerSceneManager, whose Initialise and Cleanup callbacks are the module's), OffMeshLink (191,
// base EnabledComponent) and NavObstacle (208, base EnabledComponent), then one callback each
// on the binding, initialise and shut-down lists.
//
// Initialise (the settings class's callback) makes the navigation manager, which fills frame
// hooks NavigationLateUpdate and NavigationUpdate, and listens on the scene-unloaded, the
// scene-integrating and the unreferenced-object marking lists. Cleanup leaves the three lists
// and destroys the manager (which installs null allocation hooks); the frame hooks stay, and
// do nothing without a manager.

#include <cstdint>

class LoadQueue;
class MarkingContext;

namespace NavigationModule {

void StaticInit();
// The module's classes, in registration order.
void RegisterClasses();
// The five tables of the navigation script calls (bindings/navigation_bindings.h).
void RegisterNativeCalls();
// The module's initialise list entry: the class transfers, which every start-up fills anew.
void RegisterTransfers();
void Shutdown();

void Initialise();
void Cleanup();

void OnSceneUnloaded(int32_t sceneHandle);
void OnSceneObjectsLoaded(int32_t sceneHandle, LoadQueue* queue, int32_t mode);
void MarkUsedNavMeshData(MarkingContext* context);

}  // namespace NavigationModule

// Puts the static initialiser into the module's place, for the player and the test start-up.
void InstallNavigationModule();
