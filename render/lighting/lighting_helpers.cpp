#include "render/lighting/lighting_helpers.h"

#include "graphics/graphics_device.h"

namespace {

// One entry per render mode: Automatic, AlwaysPixel, NeverPixel.
constexpr float RenderModeBias[3] = {0.0f, 1000.0f, -1000.0f};

}  // namespace

float LightRenderModeBias(int32_t renderMode)
{
    // Mended: the stored mode is not clamped by the consistency check, so it is bounded here.
    if (renderMode < 0 || renderMode > 2)
        renderMode = 0;
    return RenderModeBias[renderMode];
}

bool SetRenderTargetsFromSurfaces(GraphicsDevice& device, int32_t count, RenderSurface* const* colors,
                                  RenderSurface* depth, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                                  uint32_t flags)
{
    if (count < 0 || count > RenderTargetSetup::MaxColorSurfaces)
        return false;
    RenderTargetSetup setup;
    for (int32_t i = 0; i < count; ++i)
        setup.colorSurfaces[i] = colors[i];
    setup.colorCount = count;
    setup.depthSurface = depth;
    setup.mipLevel = mipLevel;
    setup.cubeFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.flags = flags;
    device.SetActiveRenderTargets(setup);
    return true;
}
