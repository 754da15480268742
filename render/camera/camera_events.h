#pragma once
// The passes raise a camera's numbered events through one call: the command buffers scripts
// attached to the event are prepared, then executed, over the pass's node queue.

#include <cstdint>

class Camera;
class GlobalShaderProperties;
class RenderNodeQueue;

// Over the given global shader values; nothing runs for an event past the camera's lists.
void RunCameraEvent(Camera& camera, int32_t event, GlobalShaderProperties& globals, RenderNodeQueue& queue);
// Over the process's global shader values; nothing runs without them or without a queue.
void RunCameraEvent(Camera& camera, int32_t event, RenderNodeQueue* queue);
