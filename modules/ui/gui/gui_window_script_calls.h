#pragma once
// How the module runs a window's contents in scripts: the window's function through the GUI script
// half's window call, and the window's background through its style's native record. The module
// installs both at start-up (GUIWindowManager::SetCalls). Main thread.

#include "modules/ui/gui/gui_window.h"

namespace GUIWindowScriptCalls {

// Invokes the window call method with (function, id, pass-through object, force-rect flag, width,
// height, style). A script exception goes to the GUI's exception method and is logged when that
// does not handle it. Without the script half's window call nothing runs.
void CallFunction(GUIWindow& window, GUIState& state);
// Draws the window's style at its rect with its title; nothing without a style or with a released
// one.
void DrawBackground(GUIWindow& window, GUIState& state, bool hover, bool on);

GUIWindowCalls Calls();

}  // namespace GUIWindowScriptCalls
