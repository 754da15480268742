#pragma once
// The script bindings of animation playback nodes (Engine.Core.Playback): creating controller,
// mixer, layer mixer, clip and motion offset nodes, and the calls on clip and motion offset
// nodes. Scripts hold a node through a handle value passed by reference; every call on a node
// tests the handle before it reads the node (a stale or version-0 handle raises the
// invalid-operation exception, a handle without node the null-reference one), and a handle to
// a node of another kind raises the invalid-argument exception.

#include <span>

#include "scripting/core_binding_registration.h"

namespace AnimationNodeBindings {
std::span<const NativeCallBinding> Calls();
}  // namespace AnimationNodeBindings

namespace ControllerNodeBindings {
std::span<const NativeCallBinding> Calls();
}  // namespace ControllerNodeBindings
