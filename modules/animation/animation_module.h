#pragma once
// The animation module's registration: its static initialiser, which the shell puts in the
// module's place (ModuleStaticInitialiser::Animation), registers the module's classes and then
// its binding, initialise and shut-down callbacks. Initialise builds the playback system (which
// fills the nine playback frame hooks) and enters the class transfers; Shutdown tears the
// system down, freeing every graph still queued for removal.

namespace AnimationModule {
void StaticInitialise();
void RegisterClasses();
void RegisterBindings();
void Initialise();
void Shutdown();
}  // namespace AnimationModule
