#pragma once
// The renderable registry: what the render pipeline keeps about the frame being rendered that
// drawing code outside its loops reads; so far the camera that is rendering (kept as an instance
// id, so a destroyed camera reads as none). The render pipeline sets the camera around each
// camera's rendering. Main thread.

#include <cstdint>

class Camera;

class RenderableRegistry {
public:
    Camera* GetCurrentCamera() const;
    void SetCurrentCamera(Camera* camera);

private:
    int32_t currentCameraId = 0;
};

// The process-wide registry.
RenderableRegistry& GetRenderableRegistry();
