#pragma once
// Internal to the OpenGL back end: the device's fixed-function state. State objects are kept by
// handle (1, 2, ...; 0 is none) with their kind, so a handle of one kind never applies as
// another; blend states apply their first target's colour write mask and depth states their
// write flag and compare function (0 draws always). The viewport and scissor are kept so that
// they read back as set. The device's context is current whenever the helper is called.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"
#include "graphics/graphics_device_types.h"

struct ColorRGBAf;

class GLDeviceStates {
public:
    DeviceStateHandle CreateBlend(const BlendStateDescriptor* descriptor);
    DeviceStateHandle CreateDepth(const DepthStateDescriptor* descriptor);
    DeviceStateHandle CreateStencil();
    DeviceStateHandle CreateRaster();
    void SetBlend(DeviceStateHandle handle) const;
    void SetDepth(DeviceStateHandle handle) const;
    void SetStencilReference(int32_t reference) { stencilReference = reference; }

    // Clears what the flags name (colour only with a colour); depth writes are switched on first.
    static void Clear(uint32_t clearFlags, const ColorRGBAf* color, float depth, int32_t stencil);

    void SetViewport(const RectInt& rect);
    const RectInt& GetViewport() const { return viewport; }
    void SetScissorRect(const RectInt& rect);
    void DisableScissor();
    bool IsScissorEnabled() const { return scissorOn; }
    const RectInt& GetScissorRect() const { return scissor; }

private:
    struct State {
        DeviceStateHandle handle;
        int32_t kind;  // 0 blend, 1 depth, 2 stencil, 3 raster
        BlendStateDescriptor blend;
        DepthStateDescriptor depth;
    };
    DeviceStateHandle Add(int32_t kind, const BlendStateDescriptor* blend, const DepthStateDescriptor* depth);
    const State* Find(DeviceStateHandle handle, int32_t kind) const;

    DynamicArray<State> states{LabelGraphicsDevice};
    RectInt viewport;
    RectInt scissor;
    bool scissorOn = false;
    int32_t stencilReference = 0;
};
