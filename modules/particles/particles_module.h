#pragma once
// The particle module's static initialiser and its module callbacks: the particle system and
// particle renderer classes, the legacy ellipsoid emitter, their transfers, the module
// interface in its slot and the script calls (registered when the script runtime starts).

namespace ParticlesModule {

// Registers the classes and adds the module callbacks below.
void StaticInit();
void RegisterClasses();
void RegisterTransfers();
// The native-binding registration: every particle script call (ParticleBindingTable).
void RegisterBindings();
// Module initialise: the class transfers, then the module interface in its slot (null when
// it could not be allocated).
void OnInitialise();
// Module shut-down: the interface freed and its slot emptied.
void OnShutdown();

}  // namespace ParticlesModule
