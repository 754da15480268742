#pragma once
// The immediate-mode GUI's style objects for scripts, two tables. The style (Engine.GUI.GUIStyle): a
// handle-style wrapper over a native GUIControlStyle (a plain allocation, label 93), whose every
// call raises the null-reference exception for a null or released record. Scripts view a style's
// states and edge insets in place through their addresses, which live as long as the wrapper's
// record; a state index outside 0..7 or an inset index outside 0..3 raises index-out-of-range
// before anything is read or written. The standalone style state (Engine.GUI.GUIStyleState): a
// handle-style wrapper over a GUIControlStyleState (label 93) with its background and text colour.
//
// Main thread, the script runtime's.

#include <cstdint>
#include <span>

#include "modules/ui/gui_control_style.h"
#include "scripting/core_binding_registration.h"

namespace GUIStyleBindings {

constexpr const char* ClassPrefix = "Engine.GUI.GUIStyle::";
constexpr const char* StatePrefix = "Engine.GUI.GUIStyleState::";
constexpr int32_t StateCount = GUIControlStyle::StateCount;
constexpr int32_t InsetCount = GUIControlStyle::InsetCount;

// Each table, its end mark included.
std::span<const NativeCallBinding> Entries();
std::span<const NativeCallBinding> StateEntries();
// Both tables in this order; answers how many entries were registered.
uint32_t RegisterAll();

}  // namespace GUIStyleBindings
