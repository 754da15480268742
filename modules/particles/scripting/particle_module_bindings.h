#pragma once
// The property tables of the modules that decide how a particle system plays and starts its
// particles (main settings, start values, emission, shape) and of those that move living
// particles or change how they look (velocity, limit, inherited velocity, force, external
// forces, noise, colour, size and rotation). Each table lists every property of its modules
// once, as {name, function} records of the particle binding frame; particle_binding_table.cpp
// registers them with the others.
//
// Main thread, with the runtime table installed.

#include <span>

#include "scripting/core_binding_registration.h"

namespace ParticleModuleBindings {
// MainModule (no synchronisation) and InitialModule.
std::span<const NativeCallBinding> MainAndInitial();
// EmissionModule: rates, the burst count and the bursts.
std::span<const NativeCallBinding> Emission();
// ParticleShape.
std::span<const NativeCallBinding> Shape();
// Velocity over lifetime, velocity limit, inherited velocity, force over lifetime, external
// forces and noise.
std::span<const NativeCallBinding> Motion();
// Colour, size and rotation, over the lifetime and by speed.
std::span<const NativeCallBinding> ColorSizeRotation();
}  // namespace ParticleModuleBindings
