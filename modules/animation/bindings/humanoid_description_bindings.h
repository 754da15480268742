#pragma once
// The script bindings of humanoid descriptions (Engine.Core.Animation.HumanTables and
// Engine.Core.Animation.RigBuilder): the human bone and degree-of-freedom tables, answered
// without an object (an index out of range gives -1, 0 or false), and rigs built from an entity
// and a description. A build that fails is reported and still gives the new rig, whose
// isValid is false.

#include <span>

#include "scripting/core_binding_registration.h"

namespace HumanoidDescriptionBindings {
std::span<const NativeCallBinding> Calls();
}  // namespace HumanoidDescriptionBindings
