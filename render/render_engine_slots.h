#pragma once
// The render library's steps in the engine's start-up, frame and shut-down: the shader variant
// warm-up of the slot-6 manager, the renderer scene's release on list 31, and the screen
// capture of slot 85 with the wait for its writer. Filled when the render library starts
// (StartRender) and emptied when it stops.

void InstallRenderEngineSlots();
void UninstallRenderEngineSlots();

// The render library in the engine sequence's library slots: its classes, its class transfers,
// its start and its stop. The application shell calls it before RuntimeStartup.
void InstallRenderLibrary();
