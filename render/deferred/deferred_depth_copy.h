#pragma once
// The deferred path's copy of the camera target's depth: on the device kinds whose lights and
// reflections cannot read the depth surface they test against, the depth is copied into a
// temporary depth texture after the geometry buffer, which the passes then sample. It is kept in
// the camera pass state's depth-copy slot and goes back to the pool with the pass's targets.
// Main thread.

#include <cstdint>

class CameraPassState;
class GraphicsDevice;
class RenderTexture;

struct DeferredDepthCopy {
    RenderTexture* texture = nullptr;
    uint32_t nativeTexture = 0;  // the texture's device id
    bool made = false;
};

// Whether the device kind copies its depth for the deferred passes.
bool DeviceCopiesDeferredDepth(const GraphicsDevice& device);

// A depth temporary of the camera's size with the depth format, filled by the device's copy of
// the current target's depth; nothing (made false) on the other device kinds or when the pool
// gives no texture.
DeferredDepthCopy CreateDeferredDepthCopy(GraphicsDevice& device, CameraPassState* passState, int32_t depthFormat);
