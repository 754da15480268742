#pragma once
// DeviceMatrixScope: saves a device's world, view and projection matrices and puts them back
// when the scope ends (or at Restore, after which the end does nothing). The device must outlive
// the scope. Rendering thread.

#include "graphics/graphics_device.h"

class DeviceMatrixScope {
public:
    explicit DeviceMatrixScope(GraphicsDevice& device)
        : device(&device), world(device.GetWorldMatrix()), view(device.GetViewMatrix()),
          projection(device.GetProjectionMatrix())
    {
    }
    ~DeviceMatrixScope() { Restore(); }
    DeviceMatrixScope(const DeviceMatrixScope&) = delete;
    DeviceMatrixScope& operator=(const DeviceMatrixScope&) = delete;

    void Restore()
    {
        if (device == nullptr)
            return;
        device->SetProjectionMatrix(projection);
        device->SetViewMatrix(view);
        device->SetWorldMatrix(world);
        device = nullptr;
    }

private:
    GraphicsDevice* device;
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
};
