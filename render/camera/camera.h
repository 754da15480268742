#pragma once
// Camera (persistent id 20, base Component): what the line renderers need of a camera: an
// integer identifier, unique per camera in the process, that tells two builds apart, and
// the cached world-to-clip matrix (projection times world-to-camera), refreshed whenever
// either matrix is set; its target texture and built-in render targets, kept as instance ids
// so that a destroyed texture reads as none. The rest of the camera comes with the render
// pipeline. Main thread.

#include <cstdint>

#include "math/matrix4x4.h"
#include "objects/component.h"

class RenderTexture;

class Camera : public Component {
public:
    static constexpr int32_t PersistentId = 20;
    static constexpr int32_t BuiltinTargetCount = 16;
    // The built-in slot that stands for the camera's target texture.
    static constexpr int32_t TargetTextureSlot = 2;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Camera(MemoryLabel label, CreateMode mode);

    int32_t GetCameraId() const { return cameraId; }
    const Matrix4x4f& GetWorldToCameraMatrix() const { return worldToCamera; }
    const Matrix4x4f& GetProjectionMatrix() const { return projection; }
    const Matrix4x4f& GetWorldToClipMatrix() const { return worldToClip; }
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void SetProjectionMatrix(const Matrix4x4f& matrix);

    // Slot 2 gives the target texture, any other slot of 0..15 the built-in target of that
    // slot; null for an empty slot, a slot outside 0..15 or a texture no longer alive.
    RenderTexture* GetBuiltinTarget(int32_t index) const;
    // Slot 2 sets the target texture. Slots outside 0..15 are ignored.
    void SetBuiltinTarget(int32_t index, RenderTexture* texture);
    RenderTexture* GetTargetTexture() const { return GetBuiltinTarget(TargetTextureSlot); }
    void SetTargetTexture(RenderTexture* texture) { SetBuiltinTarget(TargetTextureSlot, texture); }
    // The camera's size in pixels: its target texture's, else the set pixel size.
    int32_t GetPixelWidth() const;
    int32_t GetPixelHeight() const;
    void SetPixelSize(int32_t width, int32_t height);

private:
    int32_t cameraId;
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Matrix4x4f worldToClip;
    int32_t targetTextureId = 0;
    int32_t builtinTargetIds[BuiltinTargetCount] = {};
    int32_t pixelWidth = 0;
    int32_t pixelHeight = 0;
};
