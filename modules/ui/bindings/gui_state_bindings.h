#pragma once
// The immediate-mode GUI's state calls for scripts, in two tables: the current display's GUI
// state (Engine.GUI.GUIState: colours, the changed and enabled flags, depth, tooltips, scale,
// nesting, the mouse-used flag, control ids, the hot and keyboard controls and named focus), and
// the platform calls (Engine.GUI.GUIPlatform: the rate and the platform text, through the
// in-process service of core/services/platform_text_service.h). The state calls work on
// GUIState::Current and check nothing of their own.
//
// Main thread, the script runtime's.

#include <cstdint>
#include <span>

#include "scripting/core_binding_registration.h"

namespace GUIStateBindings {

constexpr const char* StatePrefix = "Engine.GUI.GUIState::";
constexpr const char* PlatformPrefix = "Engine.GUI.GUIPlatform::";
// The platform rate is this divided by the platform's rate query (0 for a query of 0).
constexpr float RateDividend = 1000.0f;

// Each table, its end mark included.
std::span<const NativeCallBinding> StateEntries();
std::span<const NativeCallBinding> PlatformEntries();
// Both tables in this order; answers how many entries were registered.
uint32_t RegisterAll();

}  // namespace GUIStateBindings
