#pragma once
// Internal to the OpenGL back end: the device's fixed-function state. State objects are kept by
// handle (1, 2, ...; 0 is none) with their kind, so a handle of one kind never applies as
// another; creating a state equal to one already held returns that one's handle. Blend states
// apply their first target's factors, operations and write mask (blending off while they leave
// the colour as it is), depth states their write flag and compare function (0 draws always),
// raster states culling and depth bias, stencil states the test and its operations per face with
// the reference set apart. The viewport and scissor are kept so that they read back as set. The
// device's context is current whenever the helper is called.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"
#include "graphics/graphics_device_types.h"

struct ColorRGBAf;

class GLDeviceStates {
public:
    DeviceStateHandle CreateBlend(const BlendStateDescriptor* descriptor);
    DeviceStateHandle CreateDepth(const DepthStateDescriptor* descriptor);
    DeviceStateHandle CreateStencil(const StencilStateDescriptor* descriptor);
    DeviceStateHandle CreateRaster(const RasterStateDescriptor* descriptor);
    void SetBlend(DeviceStateHandle handle) const;
    void SetDepth(DeviceStateHandle handle) const;
    void SetRaster(DeviceStateHandle handle) const;
    void SetStencil(DeviceStateHandle handle, int32_t reference);
    void SetStencilReference(int32_t reference);

    // Clears what the flags name (colour only with a colour); depth writes are switched on first.
    static void Clear(uint32_t clearFlags, const ColorRGBAf* color, float depth, int32_t stencil);

    void SetViewport(const RectInt& rect);
    const RectInt& GetViewport() const { return viewport; }
    void SetScissorRect(const RectInt& rect);
    void DisableScissor();
    bool IsScissorEnabled() const { return scissorOn; }
    const RectInt& GetScissorRect() const { return scissor; }

    // How many distinct state objects the device holds.
    int32_t StateCount() const { return int32_t(states.Size()); }

private:
    static constexpr int32_t BlendKind = 0;
    static constexpr int32_t DepthKind = 1;
    static constexpr int32_t StencilKind = 2;
    static constexpr int32_t RasterKind = 3;
    struct State {
        DeviceStateHandle handle;
        int32_t kind;  // one of the kinds above
        BlendStateDescriptor blend;
        DepthStateDescriptor depth;
        StencilStateDescriptor stencil;
        RasterStateDescriptor raster;
        // The same kind with an equal descriptor of that kind.
        bool SameAs(const State& other) const;
    };
    DeviceStateHandle Add(State state);
    void ApplyStencil() const;
    const State* Find(DeviceStateHandle handle, int32_t kind) const;

    DynamicArray<State> states{LabelGraphicsDevice};
    RectInt viewport;
    RectInt scissor;
    bool scissorOn = false;
    int32_t stencilReference = 0;
    DeviceStateHandle appliedStencil = 0;
};
