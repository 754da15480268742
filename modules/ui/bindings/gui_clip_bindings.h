#pragma once
// The immediate-mode GUI's clip calls for scripts, one table (Engine.GUI.GUIClip), on the clip
// stack of the current display's GUI state: push and pop of regions with scroll and render
// offsets, the conversions between the top region's and absolute coordinates, the re-apply, the
// GUI matrix, the visible rect and the absolute pointer. The stack's own errors are reported as
// it reports them; nothing else is checked here.
//
// Main thread, the script runtime's.

#include <cstdint>
#include <span>

#include "scripting/core_binding_registration.h"

namespace GUIClipBindings {

constexpr const char* ClassPrefix = "Engine.GUI.GUIClip::";

// The table, its end mark included.
std::span<const NativeCallBinding> Entries();
// Answers how many entries were registered.
uint32_t RegisterAll();

}  // namespace GUIClipBindings
