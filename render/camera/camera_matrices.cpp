// The camera's lazy matrices: each cache is recomputed on use when its dirty byte is set
// and it is implicit (derived from the parameters); a matrix set by a caller stays until it is
// reset.

#include <cmath>

#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "render/camera/frustum_planes.h"

namespace {

// View space looks down -z: the implicit view flips z after the transform's inverse.
constexpr float ZFlip = -1.0f;

// Tests the six off-diagonal elements of the upper 3x3, stored by columns. An off-centre
// projection (elements 8 and 9) fails as well as an oblique one (2 and 6).
bool IsDiagonal3x3(const Matrix4x4f& m)
{
    return m.data[1] == 0.0f && m.data[2] == 0.0f && m.data[4] == 0.0f && m.data[6] == 0.0f && m.data[8] == 0.0f &&
           m.data[9] == 0.0f;
}

float Length3(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

}  // namespace

// Computes the view as the z flip times the transform's inverse, without its scale. With no
// transform the flip alone remains.
void Camera::CalculateWorldToCameraMatrix(Matrix4x4f& out) const
{
    out.SetScale(Vector3f(CameraDefaults::Unit, CameraDefaults::Unit, ZFlip));
    if (Transform* transform = GetTransformOfObject(this))
        out.MultiplyAssign(transform->GetWorldToLocalMatrixNoScale());
}

const Matrix4x4f& Camera::GetWorldToCameraMatrix()
{
    // Both bytes must be set: a matrix given by a caller is returned as it stands even when the
    // dirty byte is set.
    if (viewDirty != 0 && viewImplicit != 0) {
        CalculateWorldToCameraMatrix(worldToCamera);
        viewDirty = 0;
    }
    return worldToCamera;
}

Matrix4x4f Camera::GetCameraToWorldMatrix()
{
    Matrix4x4f out;
    Matrix4x4f::InvertFull(GetWorldToCameraMatrix(), out);
    return out;
}

Vector3f Camera::GetPosition() const
{
    Transform* transform = GetTransformOfObject(this);
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

void Camera::CalculateProjectionMatrix(float zNear, float zFar, float fov, float aspectValue, Matrix4x4f& out) const
{
    if (orthographic != 0) {
        const float size = orthographicSize;
        // The size is half the height: size 5 with aspect 2 covers x from -10 to 10 and y from -5
        // to 5. The field of view plays no part.
        out.SetOrtho(-size * aspect, size * aspect, -size, size, zNear, zFar);
    } else {
        out.SetPerspective(fov, aspectValue, zNear, zFar);
    }
}

const Matrix4x4f& Camera::GetProjectionMatrix()
{
    if (projectionDirty != 0 && projectionImplicit != 0) {
        CalculateProjectionMatrix(nearClip, farClip, GetFieldOfView(), aspect, projection);
        projectionDirty = 0;
    }
    return projection;
}

// The cache holds the projection for the camera's own near plane; only the caller's copy is moved
// to zNear, so different callers can ask for different values.
void Camera::GetNonObliqueProjection(float zNear, Matrix4x4f& out)
{
    if (nonObliqueDirty != 0 && nonObliqueImplicit != 0) {
        CalculateProjectionMatrix(nearClip, farClip, GetFieldOfView(), aspect, nonObliqueProjection);
        nonObliqueDirty = 0;
    }
    out = nonObliqueProjection;
    out.AdjustDepthRange(nearClip, zNear, farClip);
}

const Matrix4x4f& Camera::GetWorldToClipMatrix()
{
    // Looks only at its own dirty byte, so whatever marks the view or projection dirty must set
    // this one too, or a stale product is returned.
    if (worldToClipDirty != 0) {
        Matrix4x4f::Multiply(GetProjectionMatrix(), GetWorldToCameraMatrix(), worldToClip);
        worldToClipDirty = 0;
    }
    return worldToClip;
}

const Matrix4x4f& Camera::GetCullingMatrix()
{
    // While implicit, the matrix is copied afresh on each call; one given by a caller is returned
    // untouched.
    if (cullingMatrixImplicit != 0)
        cullingMatrix = GetWorldToClipMatrix();
    return cullingMatrix;
}

// Recovers the near distance from a caller's projection by adding rows 2 and 3 into the near plane
// and dividing by its normal's length. For near 1 and far 3, elements 10, 11, 14 and 15 are -2,
// -1, -3 and 0, giving 3 / 3 = 1. Projections that are not diagonal fall back to the near
// parameter.
float Camera::GetEffectiveNearClip()
{
    if (projectionImplicit != 0 || !IsDiagonal3x3(projection))
        return nearClip;
    const float* m = projection.data;
    return -(m[14] + m[15]) / Length3(m[2] + m[3], m[6] + m[7], m[10] + m[11]);
}

float Camera::GetEffectiveFarClip()
{
    if (projectionImplicit != 0 || !IsDiagonal3x3(projection))
        return farClip;
    const float* m = projection.data;
    // The far plane is row 3 minus row 2; the same numbers give 3 / 1 = 3.
    return (m[15] - m[14]) / Length3(m[3] - m[2], m[7] - m[6], m[11] - m[10]);
}

// Holds until ResetWorldToCameraMatrix. The transform no longer moves the view, but the combined
// matrix must be rebuilt.
void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    worldToCamera = matrix;
    viewImplicit = 0;
    worldToClipDirty = 1;
}

void Camera::ResetWorldToCameraMatrix()
{
    viewImplicit = 1;
    viewDirty = 1;
    worldToClipDirty = 1;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    projection = matrix;
    projectionImplicit = 0;
    worldToClipDirty = 1;
    // An oblique near plane (elements 2 and 6) is not a projection the sky can use.
    if (matrix.data[2] == 0.0f && matrix.data[6] == 0.0f) {
        // When the new matrix is oblique, the earlier non-oblique projection stays in use.
        nonObliqueProjection = matrix;
        nonObliqueImplicit = 0;
    }
}

// Resets the non-oblique projection along with the main one, since SetProjectionMatrix may have
// replaced both.
void Camera::ResetProjectionMatrix()
{
    projectionDirty = 1;
    worldToClipDirty = 1;
    projectionImplicit = 1;
    nonObliqueImplicit = 1;
    nonObliqueDirty = 1;
}

void Camera::SetCullingMatrix(const Matrix4x4f& matrix)
{
    cullingMatrix = matrix;
    cullingMatrixImplicit = 0;
}

void Camera::SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix)
{
    nonJitteredProjection = matrix;
    nonJitteredProjectionSet = 1;
}

const Matrix4x4f& Camera::GetNonJitteredProjectionMatrix()
{
    return nonJitteredProjectionSet != 0 ? nonJitteredProjection : GetProjectionMatrix();
}

void Camera::StorePreviousViewProjection()
{
    Matrix4x4f deviceProjection = GetProjectionMatrix();
    if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice()) {
        // The device's own form of the projection is stored, adjusted for reversed depth where the
        // caps report it.
        const bool reversed = GetGraphicsCaps().reversedDepthFlag != 0;
        device->CalculateDeviceProjectionMatrix(deviceProjection, reversed, !reversed);
    }
    Matrix4x4f::Multiply(deviceProjection, GetWorldToCameraMatrix(), previousViewProjection);
    // The non-jittered projection lasts only until this call; a caller that needs it must set it
    // again, or GetNonJitteredProjectionMatrix returns the ordinary one.
    nonJitteredProjectionSet = 0;
}

void Camera::GetTargetSetup(CameraTargetSetup& out)
{
    out.worldToCamera = GetWorldToCameraMatrix();
    out.projection = GetProjectionMatrix();
    out.position = GetPosition();
}

void Camera::SaveMatrices(CameraMatrixState& out)
{
    out.worldToCamera = GetWorldToCameraMatrix();
    out.projection = GetProjectionMatrix();
    Matrix4x4f unused;
    // Called only to bring the cached field up to date. The field is saved instead of the output,
    // which has been through the depth-range adjustment.
    GetNonObliqueProjection(nearClip, unused);
    out.nonObliqueProjection = nonObliqueProjection;
    out.viewImplicit = viewImplicit;
    out.projectionImplicit = projectionImplicit;
    out.nonObliqueImplicit = nonObliqueImplicit;
}

void Camera::RestoreMatrices(const CameraMatrixState& state)
{
    worldToCamera = state.worldToCamera;
    projection = state.projection;
    nonObliqueProjection = state.nonObliqueProjection;
    viewImplicit = state.viewImplicit;
    projectionImplicit = state.projectionImplicit;
    nonObliqueImplicit = state.nonObliqueImplicit;
    // Marks everything dirty: implicit matrices are recomputed from the camera's present
    // parameters, while explicit ones keep the restored values.
    viewDirty = projectionDirty = worldToClipDirty = nonObliqueDirty = 1;
}

// Fills six planes, and returns in outFarBase the far plane's distance without farDistance, so
// callers can apply another far distance to it.
void Camera::CalculateFrustumPlanes(Plane planes[6], const Matrix4x4f& clip, float farDistance, float& outFarBase,
                                    bool force)
{
    ExtractFrustumPlanes(clip, planes);
    // A view set by a caller may not match the camera's axes, so the planes extracted from the
    // clip matrix are kept unless force is set.
    if (viewImplicit == 0 && !force) {
        outFarBase = planes[FrustumPlane::Far].distance - farDistance;
        return;
    }
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f backward =
        NormalizeOr(Vector3f(cameraToWorld.data[8], cameraToWorld.data[9], cameraToWorld.data[10]), FallbackAxis);
    const Vector3f position(cameraToWorld.data[12], cameraToWorld.data[13], cameraToWorld.data[14]);
    const Vector3f forward = -backward;
    // Near and far are rebuilt from the camera's position and axis. At the origin looking down -z
    // with near 0.3, the plane is (0, 0, -1) with distance -0.3, which is zero at z = -0.3.
    planes[FrustumPlane::Near] = Plane(forward, -Dot(forward, position) - nearClip);
    planes[FrustumPlane::Far] = Plane(backward, -Dot(backward, position));
    outFarBase = planes[FrustumPlane::Far].distance;
    // Added after outFarBase is taken. In the same example a far distance of 100 makes the plane
    // zero at z = -100.
    planes[FrustumPlane::Far].distance += farDistance;
}
