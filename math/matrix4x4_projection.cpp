// Projection matrices: the camera looks along -z and depth maps to [-1, 1] (near to -1, far
// to +1). Arguments are not checked (see the header).

#include <cmath>

#include "math/math_constants.h"
#include "math/matrix4x4.h"

namespace {

// The projections need this because a default matrix is the identity, whose final 1 would add to w
// in a perspective.
void SetZero(Matrix4x4f& m)
{
    for (float& element : m.data)
        element = 0.0f;
}

}  // namespace

Matrix4x4f& Matrix4x4f::SetPerspective(float fieldOfViewDegrees, float aspect, float zNear, float zFar)
{
    const float halfAngle = fieldOfViewDegrees * 0.5f * Maths::DegreesToRadians;
    const float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    // This call clears the matrix and writes data[0] for aspect 1, so the aspect must be applied
    // after it. With 90 degrees and aspect 2, data[0] is 0.5 and data[5] is 1.
    SetPerspectiveCotangent(cotangent, zNear, zFar);
    data[0] = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotangent(float cotangent, float zNear, float zFar)
{
    SetZero(*this);
    const float depth = zNear - zFar;
    data[0] = cotangent;
    data[5] = cotangent;
    data[10] = (zNear + zFar) / depth;
    // Makes w equal to -z, the distance in front of the camera. With near 1 and far 3, data[10] is
    // -2 and data[14] is -3: z = -1 gives -1 / 1, z = -3 gives 3 / 3.
    data[11] = -1.0f;
    data[14] = 2.0f * zNear * zFar / depth;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float top, float bottom, float zNear, float zFar)
{
    SetZero(*this);
    data[0] = 2.0f * zNear / (right - left);
    // Zero for extents symmetric about the axis; otherwise it shifts the centre in proportion to
    // z.
    data[8] = (right + left) / (right - left);
    data[5] = 2.0f * zNear / (top - bottom);
    data[9] = (top + bottom) / (top - bottom);
    data[10] = -(zNear + zFar) / (zFar - zNear);
    data[14] = -2.0f * zFar * zNear / (zFar - zNear);
    data[11] = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero(*this);
    data[0] = 2.0f / (right - left);
    data[12] = -(right + left) / (right - left);
    data[5] = 2.0f / (top - bottom);
    data[13] = -(top + bottom) / (top - bottom);
    // Depth is linear here as w stays 1: near 1 and far 3 give -z - 2, so z = -1 maps to -1 and z
    // = -3 to 1.
    data[10] = -2.0f / (zFar - zNear);
    data[14] = -(zFar + zNear) / (zFar - zNear);
    data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::AdjustDepthRange(float referenceDistance, float zNear, float zFar)
{
    // An exact test for the bottom row SetOrtho writes; anything else is taken as a perspective.
    const bool orthographic = Get(3, 0) == 0.0f && Get(3, 1) == 0.0f && Get(3, 2) == 0.0f && Get(3, 3) == 1.0f;
    if (orthographic) {
        Get(2, 2) = -2.0f / (zFar - zNear);
        Get(2, 3) = -(zNear + zFar) / (zFar - zNear);
        return *this;
    }

    // The extents at the reference distance, scaled to the new near plane.
    const float toNear = zNear / referenceDistance;
    const float width = 2.0f * referenceDistance / Get(0, 0);
    // (right + left) / width plus 1, halved, is right / width. With data[0] = 0.5, data[8] = 0.5
    // and reference 1, width is 4, right 3 and left -1; a new near of 2 doubles both extents and
    // keeps the viewing angles.
    const float rightFraction = (Get(0, 2) + 1.0f) * 0.5f;
    const float right = rightFraction * width * toNear;
    const float left = (rightFraction - 1.0f) * width * toNear;
    const float height = 2.0f * referenceDistance / Get(1, 1);
    const float topFraction = (Get(1, 2) + 1.0f) * 0.5f;
    const float top = topFraction * height * toNear;
    const float bottom = (topFraction - 1.0f) * height * toNear;
    return SetFrustum(left, right, top, bottom, zNear, zFar);
}
