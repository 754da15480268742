#pragma once
// The script bindings of what scripts ask and request of a playing controller
// (Engine.Core.Animation.AnimationController): layers, states, transitions, clips, play and
// cross-fade requests, names of ids and the state-machine behaviours. A null receiver, or one
// whose object is gone, raises the null-reference exception; a controller that is not ready gives
// the neutral answer of its query.

#include <span>

#include "scripting/core_binding_registration.h"

namespace ControllerQueryBindings {
std::span<const NativeCallBinding> Calls();
void Register();
}  // namespace ControllerQueryBindings
