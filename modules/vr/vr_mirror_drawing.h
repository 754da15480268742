#pragma once
// The quads the mirror view and the submit copy draw: an eye texture's part into a part of the
// active target through the built-in blit material, and the occlusion mesh's triangles through
// the clear shader's pass that writes colour, depth and stencil. Rectangles are normalized
// {x, y, width, height} with y up; both draws use a unit orthographic projection and put the
// device's matrices back. Main thread, on the calling thread's device.

#include <cstdint>

#include "math/rect.h"

class Texture;

namespace VRMirrorDrawing {

// The fixed depth of the screen-space quads and mesh triangles.
inline constexpr float QuadDepth = 0.1f;
// The clear shader's pass that writes colour, depth and stencil: the mask of the occlusion mesh.
inline constexpr uint32_t MaskPass = 7;

// The source part that fills the destination part without stretching: a source wider than the
// destination (in pixels) is narrowed, a taller one shortened, each about its centre. Sizes are
// of the whole source texture (one eye) and of the whole destination. A side of no size leaves
// the source as it is.
Rectf FitSource(float sourceWidth, float sourceHeight, const Rectf& source, float destinationWidth,
                float destinationHeight, const Rectf& destination);

// One white quad over destination reading source of the texture, for every pass of the blit
// material; flipped swaps the source's bottom and top. Nothing without a device, a texture or
// the blit material.
void DrawTextureQuad(Texture* texture, const Rectf& destination, const Rectf& source, bool flipped);

// Triangles of the indexed points (x, y pairs in 0..1) in colour (0, 0, 0, 0). Nothing for no
// indices, without a device or without the clear shader.
void DrawMask(const float* points, const int32_t* indices, int32_t indexCount);

}  // namespace VRMirrorDrawing
