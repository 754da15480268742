#pragma once
// The script bindings of playback node handles (Engine.Core.Playback.PlaybackHandle) and of the
// components that play a graph (Engine.Core.Playback.GraphPlayer). A node is no engine object:
// scripts hold it through a Handle passed by reference, and every entry that works on a node
// tests the handle first, so no entry reads the node behind a stale handle.

#include <span>

#include "scripting/core_binding_registration.h"

namespace PlaybackHandleBindings {
std::span<const NativeCallBinding> Calls();
void Register();
}  // namespace PlaybackHandleBindings

namespace GraphPlayerBindings {
std::span<const NativeCallBinding> Calls();
void Register();
}  // namespace GraphPlayerBindings
