#pragma once
// The objects the component's settings refer to, as script wrappers (null for an empty or
// unresolvable reference), and the two lookups by instance id that collision events need.
// Reference-read frame: a missing component gives null, or raises without message for the
// indexed references (collision planes, trigger colliders, sub-emitters).

#include <span>

#include "scripting/core_binding_registration.h"

namespace ParticleReferenceBindings {
std::span<const NativeCallBinding> Calls();
// Looks up the native classes the calls test objects against; run before the calls are
// registered, once every class is registered.
void FindClasses();
}  // namespace ParticleReferenceBindings
