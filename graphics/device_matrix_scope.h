#pragma once
// DeviceMatrixScope: saves a device's world, view and projection matrices and puts them back
// (projection, view, then world) when the scope ends or at Restore, after which the end does
// nothing. DeviceViewProjectionScope does the same for the view and projection only, leaving the
// world matrix to the pass. The device must outlive the scope. Rendering thread.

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

class DeviceViewProjectionScope {
public:
    explicit DeviceViewProjectionScope(GraphicsDevice& device)
        : device(&device), view(device.GetViewMatrix()), projection(device.GetProjectionMatrix())
    {
    }
    ~DeviceViewProjectionScope() { Restore(); }
    DeviceViewProjectionScope(const DeviceViewProjectionScope&) = delete;
    DeviceViewProjectionScope& operator=(const DeviceViewProjectionScope&) = delete;

    void Restore()
    {
        if (device == nullptr)
            return;
        device->SetProjectionMatrix(projection);
        device->SetViewMatrix(view);
        device = nullptr;
    }

private:
    GraphicsDevice* device;
    Matrix4x4f view;
    Matrix4x4f projection;
};
