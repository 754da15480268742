#pragma once
// The scene's main camera: the camera of the first active entity carrying the built-in camera
// tag. Main thread.

#include <cstdint>

class Camera;

// The built-in tag of the main camera's entity ("ViewCamera" of the tag manager).
constexpr uint16_t MainCameraTag = 5;

// Among the active entities tagged MainCameraTag, in the active list's order, the camera of the
// first whose camera is enabled; null when none.
Camera* FindTaggedCamera();
