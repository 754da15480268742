#pragma once
// DeviceRenderTargets: the surfaces a device draws into: the active render-target record (the
// target index word, -1 for none, and the mip level, cube face and depth slice of the last
// description), the bound colour surfaces (at most eight) and depth surface, and the back-buffer
// surface records that the back end owns and sets.

#include <cstdint>

#include "graphics/graphics_device_types.h"

// The device's active render-target record: the target index word (-1: none), and the mip
// level, cube face and depth slice copied from the description by SetActiveRenderTargets.
struct ActiveRenderTargetRecord {
    int32_t index = -1;
    int32_t mipLevel = 0;
    int32_t cubeFace = -1;
    int32_t depthSlice = 0;
};

class DeviceRenderTargets {
public:
    // Binds the description's surfaces; colour surfaces past its count are cleared.
    void Bind(const RenderTargetSetup& setup);
    // Copies the description's mip level, cube face and depth slice into the record.
    void NoteDescription(const RenderTargetSetup& setup);
    // The bound colour surface of an index, null outside the bound count.
    RenderSurface* Color(int32_t index) const
    {
        return index >= 0 && index < colorCount ? colorSurfaces[index] : nullptr;
    }
    RenderSurface* Depth() const { return depthSurface; }
    int32_t ColorCount() const { return colorCount; }

    ActiveRenderTargetRecord& Record() { return record; }
    const ActiveRenderTargetRecord& Record() const { return record; }

    RenderSurface* BackBufferColor() const { return backBufferColor; }
    RenderSurface* BackBufferDepth() const { return backBufferDepth; }
    void SetBackBuffer(RenderSurface* color, RenderSurface* depth)
    {
        backBufferColor = color;
        backBufferDepth = depth;
    }

private:
    ActiveRenderTargetRecord record;
    RenderSurface* colorSurfaces[RenderTargetSetup::MaxColorSurfaces] = {};
    int32_t colorCount = 0;
    RenderSurface* depthSurface = nullptr;
    RenderSurface* backBufferColor = nullptr;
    RenderSurface* backBufferDepth = nullptr;
};
