#pragma once
// The passes raise a camera's numbered events through one call: the command buffers scripts
// attached to the event are prepared, then executed, over the pass's node queue.

#include <cstdint>

class Camera;
class RenderNodeQueue;

// Nothing runs without the process's global shader values, without a queue, or for an event past
// the camera's lists.
void RunCameraEvent(Camera& camera, int32_t event, RenderNodeQueue* queue);
