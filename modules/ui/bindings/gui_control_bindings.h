#pragma once
// The immediate-mode GUI's controls and drawing for scripts, one table (Engine.GUI.GUIDraw), on
// the current display's GUI state: the label, button and toggle, the style's drawing forms, its
// cursor queries and sizes, the default font, the icon size, the GUI's materials and the clip mask. Contents
// arrive as script content objects (GUIContentConversion). Styles arrive as their script objects
// and are resolved through the wrapper's record, never as raw addresses a script could forge: a
// null or released style raises the null-reference exception before anything is drawn.
//
// Main thread, the script runtime's.

#include <cstdint>
#include <span>

#include "scripting/core_binding_registration.h"

namespace GUIControlBindings {

constexpr const char* ClassPrefix = "Engine.GUI.GUIDraw::";

// The table, its end mark included.
std::span<const NativeCallBinding> Entries();
// Answers how many entries were registered.
uint32_t RegisterAll();

}  // namespace GUIControlBindings
