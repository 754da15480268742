#pragma once
// Internal to the OpenGL back end: the device's render surfaces. The back buffer is a
// framebuffer object of two renderbuffers (RGBA8 colour, 24-bit depth with 8-bit stencil) that
// the device's back-buffer surface records describe; every other surface record carries one
// renderbuffer of its own. Read-back returns the back buffer's rows top row first. The device's
// context is current whenever the helper is called.

#include <cstdint>

#include "graphics/graphics_device_types.h"

class GLDeviceSurfaces {
public:
    // The back buffer starts at width x height (each at least 1).
    GLDeviceSurfaces(int32_t width, int32_t height);
    ~GLDeviceSurfaces();
    GLDeviceSurfaces(const GLDeviceSurfaces&) = delete;
    GLDeviceSurfaces& operator=(const GLDeviceSurfaces&) = delete;

    // Makes the back buffer again at the size (each at least 1), bound for drawing; answers the
    // size it took.
    RectInt Resize(int32_t width, int32_t height);
    void BindBackBuffer() const;
    RenderSurface& BackColor() { return backColor; }
    RenderSurface& BackDepth() { return backDepth; }

    // The size of the device's surface records.
    static uint32_t RecordSize();
    // The record's renderbuffer, colour or depth; false for a record without a size or when GL fails.
    static bool CreateColor(RenderSurface* record);
    static bool CreateDepth(RenderSurface* record);
    static void Destroy(RenderSurface* record);

    // Waits for the GPU, then copies the back buffer's rectangle as RGBA8, top row first.
    bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, void* destination) const;

private:
    uint32_t framebuffer = 0;
    uint32_t renderbuffers[2] = {};
    RenderSurface backColor;
    RenderSurface backDepth;
};
