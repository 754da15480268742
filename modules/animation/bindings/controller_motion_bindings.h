#pragma once
// The script bindings of an animation controller's root motion, body, inverse kinematics,
// look-at and target matching (Engine.Core.Animation.AnimationController). Goals and hints are
// numbered 0 to 3; any other number changes nothing and reads as zero (the identity for a
// rotation). A null receiver, or one whose object is gone, raises the null-reference exception.

#include <span>

#include "scripting/core_binding_registration.h"

namespace ControllerMotionBindings {
std::span<const NativeCallBinding> Calls();
}  // namespace ControllerMotionBindings
