#pragma once
// Camera (persistent id 20, base Component): what the line renderers need of a camera: an
// integer identifier, unique per camera in the process, that tells two builds apart, and
// the cached world-to-clip matrix (projection times world-to-camera), refreshed whenever
// either matrix is set. The rest of the camera comes with the render pipeline. Main thread.

#include <cstdint>

#include "math/matrix4x4.h"
#include "objects/component.h"

class Camera : public Component {
public:
    static constexpr int32_t PersistentId = 20;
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

private:
    int32_t cameraId;
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Matrix4x4f worldToClip;
};
