#pragma once
// Two small operations the lighting code carries for the render loop: the importance bias of a
// light's render mode, and a render-target activation straight from raw surfaces.

#include <cstdint>

class GraphicsDevice;
struct RenderSurface;

// Added to a light's importance for an object before the pairs are sorted: AlwaysPixel lights
// come first, NeverPixel lights last. A stored mode outside 0..2 takes the Automatic entry.
float LightRenderModeBias(int32_t renderMode);

// Binds count colour surfaces (and the depth surface, which may be null) with the mip level,
// cube face, depth slice and flags, without any render-texture bookkeeping or viewport work.
// A count below 0 or above 8 answers false and leaves the device untouched.
bool SetRenderTargetsFromSurfaces(GraphicsDevice& device, int32_t count, RenderSurface* const* colors,
                                  RenderSurface* depth, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                                  uint32_t flags);
