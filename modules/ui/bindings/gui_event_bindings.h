#pragma once
// The immediate-mode GUI's event calls for scripts, one table (Engine.GUI.GUIEvent): the event
// object, a handle-style wrapper over an owned InputEvent (label 93) whose every call raises the
// null-reference exception for a null or released record, then the static calls on the input
// event queue, the current display's state and the input manager's per-frame GUI flag. The calls
// that choose a display's state by an event's display index raise index-out-of-range for an index
// outside 0..7 (scripts can store any index in an event; the GUI keeps eight states).
//
// Main thread, the script runtime's.

#include <cstdint>
#include <span>

#include "scripting/core_binding_registration.h"

namespace GUIEventBindings {

constexpr const char* ClassPrefix = "Engine.GUI.GUIEvent::";

// The table, its end mark included.
std::span<const NativeCallBinding> Entries();
// Answers how many entries were registered.
uint32_t RegisterAll();

}  // namespace GUIEventBindings
