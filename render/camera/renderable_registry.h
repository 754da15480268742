#pragma once
// The registry that drawing code outside the render loops reads the rendering camera from:
// the camera registry, under the name those callers know.

#include "render/camera/camera_registry.h"

using RenderableRegistry = CameraRegistry;

inline RenderableRegistry& GetRenderableRegistry() { return *GetCameraRegistry(); }
