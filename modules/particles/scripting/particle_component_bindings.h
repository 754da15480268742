#pragma once
// The calls on the particle system as a whole: playback and state, the shortcut properties
// over the main settings and start values, the particles and their custom data, collision
// events and trigger particles. Component-call frame unless a call says otherwise.

#include <span>

#include "scripting/core_binding_registration.h"

namespace ParticleComponentBindings {
std::span<const NativeCallBinding> Calls();
}  // namespace ParticleComponentBindings
