#pragma once
// The 2D physics module's start-up: its static initialiser (the place Physics2D among the
// module static initialisers) registers the classes and the module callbacks; the module
// initialise callback enters the class transfers and publishes the Physics2DWorld as the 2D
// physics interface; the shut-down callback destroys it. Main thread.

namespace Physics2D {

void ModuleInit();
// The classes in their fixed order: the settings, the rigid body, the material, the collider
// base and its kinds (circle, capsule, polygon, box, edge).
void RegisterClasses();
void RegisterClassTransfers();
void CreateModuleWorld();
void DestroyModuleWorld();

}  // namespace Physics2D
