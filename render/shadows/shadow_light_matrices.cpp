// Cube-face and spot light shadow matrices.

#include "render/shadows/shadow_light_matrices.h"

#include <algorithm>

#include "render/lighting/light_constants.h"

using namespace ShadowLightConstants;

// Per face: right, up and back (minus the look direction), right = up x back.
const Vector3f CubeFaceBases[6][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

float GetPointShadowNear(float range)
{
    // The near plane grows with the range until it meets the cap, so a light with a very long
    // range does not lose the casters close to it.
    return std::min(range * LightConstants::ShadowNearPlaneRangeFactor, LightConstants::ShadowNearPlaneCap);
}

void ComputePointShadowFaces(const Vector3f& position, float range, float shadowNearPlane, PointShadowFaces& out)
{
    // The stored near plane can only push the near plane outwards, never below the bound for this
    // range.
    const float nearPlane = std::max(GetPointShadowNear(range), shadowNearPlane);
    const float farPlane = range * CubeFarGrowth;
    Matrix4x4f toLight;
    toLight.SetTranslate(-position);
    for (int32_t face = 0; face < 6; ++face) {
        Matrix4x4f rotation;
        rotation.SetRows3x3(CubeFaceBases[face][0], CubeFaceBases[face][1], CubeFaceBases[face][2]);
        // The right-hand matrix applies first: the light moves to the origin, then the face
        // rotation turns about it. Swapped, the offset would not be turned with the face.
        Matrix4x4f::Multiply(rotation, toLight, out.views[face]);
        // Face 0 has back (-1, 0, 0), so its direction is (1, 0, 0), the +X face.
        out.directions[face] = -CubeFaceBases[face][2];
        out.projections[face].SetPerspective(CubeFaceFieldOfView, 1.0f, nearPlane, farPlane);
    }
}

void ComputeSpotShadowMatrices(const Matrix4x4f& worldToLight, float spotCotangent, float range,
                               float shadowNearPlane, bool reversedDepth, Matrix4x4f& view, Matrix4x4f& projection,
                               Matrix4x4f& worldToShadow)
{
    Matrix4x4f flip;
    // The light looks along its local +z but the projection expects -z: a point at local z 5 gets
    // view z -5.
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f::Multiply(flip, worldToLight, view);
    projection.SetPerspectiveCotangent(spotCotangent, std::max(GetPointShadowNear(range), shadowNearPlane), range);
    // The depth row is negated on a copy, so the projection handed back keeps its usual depth
    // direction.
    Matrix4x4f device = projection;
    if (reversedDepth)
        for (int32_t column = 0; column < 4; ++column)
            device.Get(2, column) = -device.Get(2, column);
    // Maps -1..1 to 0..1 on each axis: -1 gives 0 and 1 gives 1. The offset sits in the
    // translation column and is scaled by w, so it holds after the perspective divide.
    Matrix4x4f bias;
    bias.SetScale(Vector3f(0.5f, 0.5f, 0.5f));
    bias.data[12] = bias.data[13] = bias.data[14] = 0.5f;
    Matrix4x4f clip;
    Matrix4x4f::Multiply(device, view, clip);
    Matrix4x4f::Multiply(bias, clip, worldToShadow);
}
