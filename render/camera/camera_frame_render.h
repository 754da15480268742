#pragma once
// The frame's render of each registered camera: the camera registry's render loops call this
// step for every active and enabled camera they walk.

class Camera;

// Culls the camera, then, when it is still active and enabled, updates its velocity and
// renders it with the viewport flag. Nothing without the global shader properties.
void RenderRegisteredCamera(Camera& camera, void* userData);
// Installs RenderRegisteredCamera as the registry's render step (the render library's start).
void InstallCameraRenderSteps();
