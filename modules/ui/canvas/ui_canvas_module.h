#pragma once
// The canvas module's start-up: its classes (the canvas, with the canvas manager made by the
// canvas class's Initialise callback and freed by its Cleanup) and their class transfers.
// Main thread.

namespace UICanvasModule {
void RegisterClasses();
void RegisterTransfers();
}  // namespace UICanvasModule
