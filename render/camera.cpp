/*
 * Keeps a world-to-clip matrix in step with two matrices set from outside: either setter stores
 * its input and multiplies at once, so reading the product costs nothing.
 */
#include "render/camera.h"

#include <atomic>

namespace {
// fetch_add returns the value before the increment, so the first camera gets 1.
std::atomic<int32_t> nextCameraId{1};
}

void Camera::RegisterClass()
{
    ClassDescriptor descriptor;
    descriptor.base = &Component::typeRecord;
    descriptor.factory = &ConstructObject<Camera>;
    descriptor.name = "Camera";
    descriptor.persistentId = PersistentId;
    descriptor.size = sizeof(Camera);
    descriptor.record = &typeRecord;
    TypeRegistry::RegisterClass(descriptor);
}

Camera::Camera(MemoryLabel label, CreateMode mode) : Component(label, mode), cameraId(nextCameraId.fetch_add(1)) {}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    worldToCamera = matrix;
    Matrix4x4f::Multiply(projection, worldToCamera, worldToClip);
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    projection = matrix;
    Matrix4x4f::Multiply(projection, worldToCamera, worldToClip);
}
