#pragma once
// The terrain module's registration. Its static initialiser registers TerrainData (156, base
// NamedObject, whose Initialise and Cleanup callbacks listen on the between-teardown-passes
// list) and the terrain component (218, base EnabledComponent), then one callback each on the
// binding, initialise and shut-down lists.
//
// Initialise registers the class transfers, starts the wind manager (frame hook 50), fills the
// terrain component hooks, makes the patch node pool and the terrain manager (label 62) and
// fills the terrain slot; Shutdown empties the slot and the hooks, destroys the pool and the
// manager, stops the wind manager and unlinks the zones left in the wind-zone list.

namespace TerrainModule {

void StaticInit();
void RegisterClasses();
void RegisterBindings();
void Initialise();
void Shutdown();

}  // namespace TerrainModule

// Puts the static initialiser into the module's place, for the player and the test start-up.
void InstallTerrainModule();
