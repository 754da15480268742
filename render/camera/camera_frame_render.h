#pragma once
// The frame's render of each registered camera: the camera registry's render loops call this
// step for every active and enabled camera they walk.

class Camera;

// Culls the camera, then, when it is still active and enabled, updates its velocity and
// renders it with the viewport flag. Nothing without the global shader properties.
void RenderRegisteredCamera(Camera& camera, void* userData);
// The stereo render of a stereo camera, each eye through Camera::Render, with the viewport flag.
void RenderRegisteredStereoCamera(Camera& camera, void* userData);
// Installs both as the registry's render steps (the render library's start).
void InstallCameraRenderSteps();
