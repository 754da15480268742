#pragma once
// CullingRequest: what a caller asks of a camera's cull (Camera::CullWithRequest), built on
// the caller's stack.

#include <cstdint>

class Camera;
class Shader;

namespace CullingFlag {
// Cull even when the camera is not active and enabled (one-shot renders).
inline constexpr uint32_t IgnoreDisabled = 1;
// Cull the baked entries with the renderer scene's visibility data.
inline constexpr uint32_t UseBakedVisibility = 2;
// Also cull lights and prepare shadow culling.
inline constexpr uint32_t CullLights = 4;
// One cull for both eyes of a stereo render.
inline constexpr uint32_t CombinedStereo = 8;
}  // namespace CullingFlag

struct CullingRequest {
    Camera* camera = nullptr;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = -1;
    uint32_t flags = 0;
    // Handed to the visibility runtime's queries (see CullingParameters::optionWords).
    uint32_t optionWords[2] = {0, 0};
};
