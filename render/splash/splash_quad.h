#pragma once
// The one primitive the start-up splash draws with: a textured, tinted screen quad through the
// device's immediate mode and the splash material (a material of the built-in splash shader,
// made on first use and kept for the run), and the part of its texture a sprite covers.
// Main thread, on the calling thread's device.

#include "math/color.h"
#include "math/rect.h"

class Sprite;
class Material;
class Texture;

// The built-in shader of the splash material and the texture property it draws.
inline constexpr const char* SplashShaderName = "Hidden/Engine-Splash";
inline constexpr const char* SplashTextureName = "_MainTex";
// The quad's primitive kind on the device (quads).
inline constexpr int32_t SplashQuadTopology = 2;

namespace SplashDrawing {

// The sprite's rectangle within its texture, divided by the texture's width and height; false
// (uv untouched) for a sprite without a texture, or whose texture or rectangle has no size.
bool SpriteUvRect(const Sprite& sprite, Rectf& uv);

// rect {x, y, width, height} in screen pixels (y up), uvRect likewise in texture coordinates;
// the vertex colour is tint x SplashHalf. Nothing is drawn without a device or the splash
// shader (reported once) or when the material's first pass binds nothing.
void DrawTexturedQuad(const Rectf& rect, const Rectf& uvRect, float z, Texture* texture, const ColorRGBAf& tint);

// The kept splash material, or null while the shader is missing.
Material* GetSplashMaterial();

}  // namespace SplashDrawing
