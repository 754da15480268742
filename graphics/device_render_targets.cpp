/*
 * Keeps the surfaces and the description's subresource selection through two separate calls, so
 * binding surfaces leaves the record alone.
 */
#include "graphics/device_render_targets.h"

#include <algorithm>

void DeviceRenderTargets::Bind(const RenderTargetSetup& setup)
{
    // Clamping keeps the loop inside the arrays: a count of -1 binds no colour surface.
    colorCount = std::clamp(setup.colorCount, 0, RenderTargetSetup::MaxColorSurfaces);
    for (int32_t index = 0; index < RenderTargetSetup::MaxColorSurfaces; ++index)
        colorSurfaces[index] = index < colorCount ? setup.colorSurfaces[index] : nullptr;
    depthSurface = setup.depthSurface;
}

void DeviceRenderTargets::NoteDescription(const RenderTargetSetup& setup)
{
    record.mipLevel = setup.mipLevel;
    record.cubeFace = setup.cubeFace;
    record.depthSlice = setup.depthSlice;
}
