#pragma once
// The script bindings of the sampling of one clip onto an entity's hierarchy
// (Engine.Core.Animation.AnimationClip), and of the stripping and restoring of the skeleton
// transforms of an entity whose controller has a valid rig (Engine.Core.Animation.
// AnimationController, no receiver): a null receiver or entity, or one whose object is gone,
// raises the null-reference exception.

#include <span>

#include "scripting/core_binding_registration.h"

namespace HierarchySamplingBindings {
std::span<const NativeCallBinding> Calls();
void Register();
}  // namespace HierarchySamplingBindings
