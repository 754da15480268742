#pragma once
// Every table of the immediate-mode GUI's native calls, in the order they are registered: event,
// state, platform, style, style state, clip, drawing, windows, and a last table that holds only its
// end mark. Main thread, when the script runtime starts.

#include <cstdint>
#include <span>

#include "scripting/core_binding_registration.h"

namespace GUIBindingTables {

// The tables, each with its end mark.
std::span<const std::span<const NativeCallBinding>> All();
// Registers every table; answers how many calls were registered.
uint32_t RegisterAll();

}  // namespace GUIBindingTables
