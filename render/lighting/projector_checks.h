#pragma once
// The projection settings of a projector and their correction after a read or a script change:
// a depth range that cannot be empty and a perspective near plane in front of the projector, and
// no zero field of view, aspect or orthographic size (each would make the projection singular).
// The projector component keeps these settings in this order and calls the check from its
// consistency check. Any thread; plain values.

#include <cstdint>

struct ProjectorSettings {
    float nearClip = 0.1f;
    float farClip = 100.0f;
    float fieldOfView = 60.0f;
    float aspectRatio = 1.0f;
    uint8_t orthographic = 0;
    float orthographicSize = 2.0f;
};

namespace ProjectorChecks {
// The smallest perspective near plane, and the depth range below which an orthographic one is
// widened.
constexpr float MinimumNearClip = 0.01f;
// The depth range a too-thin projection is widened to.
constexpr float MinimumDepthRange = 0.01f;
// Field of view, aspect and size of a smaller magnitude become this magnitude, keeping the sign.
constexpr float MinimumMagnitude = 0.0001f;

void Correct(ProjectorSettings& settings);
}  // namespace ProjectorChecks
