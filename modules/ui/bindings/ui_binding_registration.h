#pragma once
// The UI library's one registration table of native calls for scripts: every binding file of
// modules/ui/ adds its tables here, in a fixed order, and the table is registered once, on
// ModuleCallbacks' native-binding list, by the UI module's static initialiser
// (UICanvasModule::StaticInit).
//
// Main thread, when the script runtime starts.

#include <cstdint>

namespace UIBindings {
// Every table of the library, in order; answers how many entries were registered.
uint32_t RegisterAll();
}  // namespace UIBindings
