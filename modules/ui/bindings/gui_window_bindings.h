#pragma once
// The immediate-mode GUI's windows for scripts, one table (Engine.GUI.GUIWindows), on the current
// display's GUI state: declaring a window or the modal window, dragging, focus, front-to-back
// order, moving and the windows' rects. The window function, style and pass-through arrive as
// script objects, which the window keeps through GC handles until the dispatch ends.
//
// Main thread, the script runtime's.

#include <cstdint>
#include <span>

#include "scripting/core_binding_registration.h"

namespace GUIWindowBindings {

constexpr const char* ClassPrefix = "Engine.GUI.GUIWindows::";

// The table, its end mark included.
std::span<const NativeCallBinding> Entries();
// Answers how many entries were registered.
uint32_t RegisterAll();

}  // namespace GUIWindowBindings
