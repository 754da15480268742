#pragma once
// The script bindings of animation clips (Engine.Core.Animation.AnimationClip): the time range,
// the frame rate, curves set by path, class and property, the local bounds and the legacy flag.
// A curve set for a null class raises the argument-null exception; one for a script behaviour
// class that has no script asset is reported and sets nothing. A null receiver, or one whose
// object is gone, raises the null-reference exception.

#include <span>

#include "scripting/core_binding_registration.h"

namespace ClipBindings {
std::span<const NativeCallBinding> Calls();
}  // namespace ClipBindings
