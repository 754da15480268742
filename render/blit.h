#pragma once
// Blits: copying a source texture into a destination target by drawing one screen quad through
// the device's immediate mode, either with the source bound as the main texture (Blit) or
// through a material's passes (BlitPasses). The destination becomes the active target and
// stays so; the device's matrices are saved and put back around the quad. Rendering thread,
// on the calling thread's device.

#include <cstdint>

#include "graphics/shaders/shader_property_id.h"

class GlobalShaderProperties;
class MaterialSharedData;
class RenderTexture;
class Shader;

// Texture coordinates are scaled by the scale, then the offset is added.
struct BlitScaleOffset {
    float x = 1.0f;
    float y = 1.0f;
};
constexpr BlitScaleOffset BlitDefaultScale{1.0f, 1.0f};
constexpr BlitScaleOffset BlitDefaultOffset{0.0f, 0.0f};
// Pass limit of BlitPasses that draws every pass.
constexpr int32_t BlitAllPasses = -1;

namespace Graphics {
// source null: the destination is cleared of nothing and the quad reads no texture. destination
// null: the back buffer.
void Blit(GlobalShaderProperties& globals, RenderTexture* source, RenderTexture* destination);
// With flag bit 1 (value 2) the source is set as the material's main texture first. pass -1
// draws every pass up to passLimit (-1: all); another pass draws that pass alone, and a pass
// outside the shader's passes draws nothing (reported, naming context).
void BlitPasses(GlobalShaderProperties& globals, RenderTexture* source, RenderTexture* destination,
                MaterialSharedData* materialData, const char* context, Shader* shader, int32_t pass, uint32_t flags,
                int32_t passLimit, BlitScaleOffset scale, BlitScaleOffset offset);
}  // namespace Graphics

// The property the blits bind the source to.
ShaderPropertyId BlitMainTextureId();
