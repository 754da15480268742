#pragma once
// The canvas module's start-up: its classes (the canvas, with the canvas manager made by the
// canvas class's Initialise callback and freed by its Cleanup), their class transfers, and the
// UI library's native calls for scripts. StaticInit fills the module's place among the static
// initialisers. Main thread.

namespace UICanvasModule {
// Registers the classes, then the module's callbacks: the transfers at initialise, the native
// calls when the script runtime starts, nothing to undo at shut-down.
void StaticInit();
void RegisterClasses();
void RegisterTransfers();
void RegisterNativeCalls();
}  // namespace UICanvasModule
