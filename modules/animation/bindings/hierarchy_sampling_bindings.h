#pragma once
// The script binding of the sampling of one clip onto an entity's hierarchy
// (Engine.Core.Animation.AnimationClip): a null receiver or entity, or one whose object is gone,
// raises the null-reference exception.

#include <span>

#include "scripting/core_binding_registration.h"

namespace HierarchySamplingBindings {
std::span<const NativeCallBinding> Calls();
void Register();
}  // namespace HierarchySamplingBindings
