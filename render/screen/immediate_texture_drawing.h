#pragma once
// Drawing a texture into a screen rectangle at once, outside the render loops, with the device
// matrices the caller set up (a pixel projection, usually): the start-up screen, the
// immediate-mode GUI and scripts call Graphics::DrawTexture and its family; the textured screen
// element shares the default material and the nine-slice builder. The geometry is one chunk of
// the device's dynamic geometry buffer: 24-byte ImmediateTextureVertex records and 16-bit
// indices, a triangle list, drawn once per pass. Borders keep their size in pixels while the
// middle stretches (nine-slice). Every edge is snapped to a whole pixel first.
// Rendering thread, on the calling thread's device.

#include <cstdint>

#include "graphics/dynamic_geometry_buffer.h"
#include "math/color.h"
#include "math/rect.h"
#include "math/vector2.h"

class Material;
class PropertySheet;
class Shader;
class Texture;
class VertexFormat;

// Position (z always 0), colour bytes red, green, blue, alpha in memory order, texture
// coordinate.
struct ImmediateTextureVertex {
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(ImmediateTextureVertex) == 24, "the immediate vertex is 24 bytes");

// Borders in pixels.
struct TextureBorders {
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    bool AllZero() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
};

// The unit of texture coordinates: the whole source rectangle is {0, 0, 1, 1}.
inline constexpr float ImmediateTextureUnit = 1.0f;
// The built-in shader of the default texture material.
inline constexpr const char* DefaultTextureShaderName = "Hidden/Engine-ImmediateTex";
inline constexpr uint32_t QuadVertexCount = 4;
inline constexpr uint32_t QuadIndexCount = 6;
inline constexpr uint32_t NineSliceVertexCount = 16;
inline constexpr uint32_t NineSliceIndexCount = 54;

// The format of ImmediateTextureVertex (position, colour, first texture coordinate).
VertexFormat& ImmediateTextureVertexFormat();
// An edge snapped to a whole pixel: nearest for edges >= -0.5, floor below.
int32_t SnapEdgeToPixel(double edge);
// The colour's bytes, red and blue exchanged when the capabilities ask for it.
ColorRGBA32 DeviceVertexColor(ColorRGBA32 color);

// Writes the quad (4 vertices, 6 indices, all borders 0) or the nine-slice grid (16, 54) of
// the texture in rect (y down: the rect's y edge shows the source's far edge and carries the top
// border) over the source rectangle s (0 to 1 spans the image), with texelScale scaling the
// border's texture extent. False when the buffer refuses the chunk.
bool BuildTextureRectGeometry(DynamicGeometryBuffer& buffer, const Texture& texture, const Rectf& rect,
                              const Rectf& source, const TextureBorders& borders, float texelScale,
                              ColorRGBA32 color, uint32_t& triangleCount, ChunkHandle& chunk);
// The nine-slice grid (always 16 vertices and 54 indices) over texture-coordinate rect t, y up:
// the rect's y edge shows t's near edge and carries the bottom border. False when refused.
bool BuildNineSliceGeometry(DynamicGeometryBuffer& buffer, const Rectf& textureRect, const Texture& texture,
                            const Rectf& rect, const TextureBorders& borders, ColorRGBA32 color, ChunkHandle& chunk);

// The default texture material, made once from DefaultTextureShaderName (null while that shader
// cannot be found); ReleaseDefaultTextureMaterial forgets it without destroying it.
Material* GetDefaultTextureMaterial();
Shader* GetDefaultTextureShader();
void ReleaseDefaultTextureMaterial();

// The main-texture scale of a texture whose storage is larger than its image (a non-power-of-
// two 2D image kept in power-of-two storage): image / storage size at the global mip limit, so
// the image fills the coordinates 0 to 1; the unit scale otherwise. powerOfTwoWidth and
// powerOfTwoHeight are the sizes the power-of-two test looks at.
Vector2f MainTextureScale(const Texture& texture, int32_t powerOfTwoWidth, int32_t powerOfTwoHeight);
// The sheet's main texture and its scale (zero offset); nothing when the sheet has no main
// texture entry.
void SetMainTextureAndScale(PropertySheet& sheet, const Texture& texture);

namespace Graphics {

// pass -1 (any negative) draws every pass. A null texture, or a pass at or beyond the pass
// count, is reported and draws nothing for it. With a material, the texture stays that
// material's main texture afterwards.
void DrawTexture(const Rectf& rect, Texture* texture, ColorRGBA32 color, Material* material, int32_t pass);
void DrawTextureWithBorders(const Rectf& rect, Texture* texture, const TextureBorders& borders, ColorRGBA32 color,
                            Material* material, int32_t pass);
void DrawTextureWithSourceRect(const Rectf& rect, Texture* texture, const Rectf& source,
                               const TextureBorders& borders, ColorRGBA32 color, Material* material, int32_t pass);
void DrawTextureFull(const Rectf& rect, Texture* texture, const Rectf& source, const TextureBorders& borders,
                     float texelScale, ColorRGBA32 color, Material* material, int32_t pass);

}  // namespace Graphics
