/*
 * Begin notes in began whether it opened the device frame; End presents only in that case and then
 * clears the note, so a second End does nothing. The frameUsable answer outlives End.
 */
#include "render/camera/device_frame_scope.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"

void DeviceFrameScope::Begin()
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    frameUsable = 0;
    began = 0;
    if (device == nullptr)
        return;
    if (device->IsInsideFrame()) {
        frameUsable = 1;
        return;
    }
    device->BeginFrameRendering();
    began = 1;
    frameUsable = device->IsDeviceReady() ? 1 : 0;
}

void DeviceFrameScope::End()
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (began != 0 && device != nullptr)
        device->PresentFrame();
    began = 0;
}
