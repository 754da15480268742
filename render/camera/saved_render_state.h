#pragma once
// SavedRenderState: the device state a one-shot camera render (Camera::RenderNow) changes and
// puts back: viewport, scissor, the active render texture, the projection flip, the current
// camera, the device's world, view and projection matrices, and the global texture properties
// of the depth texture and the depth-and-normals texture (empty when they held none). Textures
// and cameras are kept as instance ids, so one destroyed during the render restores as none.
// Main thread.

#include <cstdint>

#include "math/matrix4x4.h"
#include "graphics/graphics_device_types.h"
#include "graphics/shaders/property_sheet.h"

class GlobalShaderProperties;

class SavedRenderState {
public:
    void Capture(const GlobalShaderProperties& globals);
    // The saved camera current again (and its render set up with flags 0), then the target,
    // flip, viewport, scissor, matrices and the two depth-texture properties.
    void Restore(GlobalShaderProperties& globals);

private:
    RectInt viewport;
    RectInt scissor;
    uint8_t scissorEnabled = 0;
    uint8_t invertProjection = 0;
    int32_t activeTextureId = 0;
    int32_t cameraId = 0;
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
    PropertyTextureEntry depthTexture;
    PropertyTextureEntry depthNormalsTexture;
};
