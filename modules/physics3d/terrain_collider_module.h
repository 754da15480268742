#pragma once
// The terrain collider's module (static initialiser place TerrainCollider): the class, its
// transfer on the module initialise list, and the terrain-physics interface in its slot from
// initialise to shut-down, through which the terrain module gives its terrain entities a
// collider.

namespace TerrainColliders {

void RegisterClasses();
void RegisterTransfers();
void Initialise();
void Shutdown();
void RegisterStatics();

}  // namespace TerrainColliders
