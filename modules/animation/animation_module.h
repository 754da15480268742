#pragma once
// The animation module's registration: its static initialiser, which the shell puts in the
// module's place (ModuleStaticInitialiser::Animation), registers the module's classes in their
// fixed order (111, 74, 93, 91, the controller component 95, 90, 207, 221, then the
// playback graph owner) and then its binding, initialise and shut-down callbacks, without user
// data. Initialise enters the class transfers, builds the playback system (which fills the
// nine playback frame hooks), creates the binding cache and publishes it as the binder registry
// (before the class initialise callbacks, through which other classes register their binders),
// and builds the humanoid name lists. Shutdown undoes it in reverse, publishing null, and
// frees every graph still queued for removal.

namespace AnimationModule {
void StaticInitialise();
void RegisterClasses();
void RegisterBindings();
void Initialise();
void Shutdown();
}  // namespace AnimationModule
