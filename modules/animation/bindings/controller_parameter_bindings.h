#pragma once
// The script bindings of an animation controller's parameters
// (Engine.Core.Animation.AnimationController): set and get by id, and by name through the name's
// hash, and the parameter list. A failed set or get is reported (when the controller's warnings
// are on) and the call returns normally; the curve-driven query answers true only for a
// parameter a curve drives. A null receiver, or one whose object is gone, raises the
// null-reference exception.

#include <span>

#include "scripting/core_binding_registration.h"

namespace ControllerParameterBindings {
std::span<const NativeCallBinding> Calls();
}  // namespace ControllerParameterBindings
