#pragma once
// The script bindings of the legacy component's states (Engine.Core.Animation.AnimationState):
// a state is no registered native object, so its script object comes from
// ScriptWrapper::ForRecord over the state's handle slot (class-cache entry 1), and the state
// clears that object's native pointer when it is destroyed. A null script object, or one whose
// state is gone, raises the null-reference exception with the module's message.

#include <span>

#include "scripting/core_binding_registration.h"

class AnimationState;

namespace AnimationStateBindings {
std::span<const NativeCallBinding> Calls();
// The state's script object, the same one while the state lives; null for null, or without the
// state class.
ScriptObjectPtr WrapperOf(AnimationState* state);
}  // namespace AnimationStateBindings
