#pragma once
// Engine.Core.ParticleRenderer: the draw settings, the vertex streams, the meshes and the second
// material. Renderer-call frame: no synchronisation, a missing renderer raises without message.

#include <span>

#include "scripting/core_binding_registration.h"

namespace ParticleRendererBindings {
std::span<const NativeCallBinding> Calls();
}  // namespace ParticleRendererBindings
