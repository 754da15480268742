#include "render/camera/camera.h"

#include <atomic>

#include "graphics/render_texture.h"
#include "objects/native_class_registration.h"

namespace {
std::atomic<int32_t> nextCameraId{1};
}

void Camera::RegisterClass()
{
    RegisterNativeClass<Camera, Component>("Camera");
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

RenderTexture* Camera::GetBuiltinTarget(int32_t index) const
{
    if (index < 0 || index >= BuiltinTargetCount)
        return nullptr;
    return RenderTexture::FromInstanceId(index == TargetTextureSlot ? targetTextureId : builtinTargetIds[index]);
}

void Camera::SetBuiltinTarget(int32_t index, RenderTexture* texture)
{
    if (index < 0 || index >= BuiltinTargetCount)
        return;
    const int32_t id = NativeObject::InstanceIdOrZero(texture);
    if (index == TargetTextureSlot)
        targetTextureId = id;
    else
        builtinTargetIds[index] = id;
}

int32_t Camera::GetPixelWidth() const
{
    const RenderTexture* target = GetTargetTexture();
    return target != nullptr ? target->width : pixelWidth;
}

int32_t Camera::GetPixelHeight() const
{
    const RenderTexture* target = GetTargetTexture();
    return target != nullptr ? target->height : pixelHeight;
}

void Camera::SetPixelSize(int32_t width, int32_t height)
{
    pixelWidth = width;
    pixelHeight = height;
}
