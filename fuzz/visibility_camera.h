#pragma once
// A perspective camera description for fixtures: shared by the query fuzz target and the
// visibility tests.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "math/vector3.h"
#include "core/services/visibility_records.h"
#include "modules/visibility/camera_desc.h"

namespace VisibilityFixture {

// A perspective camera at eye looking along forward (y up, or z up when looking straight up
// or down); clip depth runs from 0 at the near plane to w at the far plane.
inline Visibility::CameraDesc LookingCamera(const Vector3f& eye, const Vector3f& forward, float fieldOfViewDegrees = 60.0f,
                                            float aspect = 1.0f, float nearZ = 0.1f, float farZ = 50.0f)
{
    auto normalised = [](Vector3f v) {
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return Vector3f(v.x / length, v.y / length, v.z / length);
    };
    auto cross = [](const Vector3f& a, const Vector3f& b) {
        return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    };
    const Vector3f f = normalised(forward);
    const Vector3f up = std::fabs(f.y) > 0.99f ? Vector3f(0, 0, 1) : Vector3f(0, 1, 0);
    const Vector3f r = normalised(cross(f, up));
    const Vector3f u = cross(r, f);
    const float cotangent = 1.0f / std::tan(fieldOfViewDegrees * 3.14159265358979f / 360.0f);
    const float depthScale = farZ / (farZ - nearZ);
    const float rows[4][3] = {{r.x * cotangent / aspect, r.y * cotangent / aspect, r.z * cotangent / aspect},
                              {u.x * cotangent, u.y * cotangent, u.z * cotangent},
                              {f.x * depthScale, f.y * depthScale, f.z * depthScale},
                              {f.x, f.y, f.z}};
    float matrix[16];
    for (int row = 0; row < 4; ++row) {
        matrix[4 * row + 0] = rows[row][0];
        matrix[4 * row + 1] = rows[row][1];
        matrix[4 * row + 2] = rows[row][2];
        matrix[4 * row + 3] = -(rows[row][0] * eye.x + rows[row][1] * eye.y + rows[row][2] * eye.z);
    }
    matrix[11] -= depthScale * nearZ;
    Visibility::CameraDesc camera;
    camera.Construct();
    const float position[3] = {eye.x, eye.y, eye.z};
    camera.SetMatrix(matrix, position, 0, 1);
    return camera;
}

// The engine's form of a camera for the runtime's entries: the column-major world-to-clip
// matrix, the position, the block and its gate states.
inline Visibility::CameraCullingInput CameraInputFor(const Visibility::CameraDesc& camera, const uint8_t* block,
                                                     const Visibility::GateStateBits* gates = nullptr)
{
    Visibility::CameraCullingInput input;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            input.worldToClip[4 * c + r] = camera.matrix[4 * r + c];
    std::memcpy(input.cameraPosition, camera.position, sizeof(input.cameraPosition));
    input.dataBlock = block;
    input.gateStates = gates;
    return input;
}

}  // namespace VisibilityFixture
