#pragma once
// The native-call tables of the modules through which particles meet the scene or make more
// output: collision and trigger, sub-emitters, texture sheet, lights and trails. The particle
// registration table (particle_binding_table.cpp) registers them.

#include <span>

#include "scripting/core_binding_registration.h"

namespace CollisionAndOutputModuleBindings {
std::span<const NativeCallBinding> CollisionAndTrigger();
std::span<const NativeCallBinding> SubEmitters();
std::span<const NativeCallBinding> TextureSheet();
std::span<const NativeCallBinding> Lights();
std::span<const NativeCallBinding> Trails();
}  // namespace CollisionAndOutputModuleBindings
