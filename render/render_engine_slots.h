#pragma once
// The render library's steps in the engine's start-up and shut-down sequence: the shader
// variant warm-up of the slot-6 manager and the renderer scene's release on list 31. Filled
// when the render library starts (StartRender) and emptied when it stops.

void InstallRenderEngineSlots();
void UninstallRenderEngineSlots();
