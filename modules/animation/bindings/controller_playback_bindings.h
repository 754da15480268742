#pragma once
// The script bindings of an animation controller's assets, rig queries, speed, modes, manual
// update, recorder and settings (Engine.Core.Animation.AnimationController). Without a rig the rig
// queries answer false, scale 1 and lengths 0. A null receiver, or one whose object is gone,
// raises the null-reference exception.

#include <span>

#include "scripting/core_binding_registration.h"

namespace ControllerPlaybackBindings {
std::span<const NativeCallBinding> Calls();
}  // namespace ControllerPlaybackBindings
