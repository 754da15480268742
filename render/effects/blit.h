#pragma once
// Blits: a screen-covering quad drawn into a destination render texture (the back buffer for
// none) with a material's passes, usually reading a source texture. Cameras, image effects,
// command buffers and scripts use them. Each blit saves the device's matrices and the global
// keyword set and puts them back when it ends; the material's keywords are on only while it
// draws. A destination holding both eyes of a stereo picture is drawn once per eye
// (BlitStereoScope); side by side, each eye reads its half of the source, of every texture of
// the material and of the camera's screen textures. The destination stays the active target
// afterwards.
//
// Two built-in materials copy a texture: the default one, and a second for sources that ask for
// it (Texture::UsesSecondBlitMaterial). Each is made from its shader, found by name, when the
// graphics and the managers are ready (GlobalCallbacks list 12) or on first use; a shader that
// cannot be found is reported and the blits that need it draw nothing. Main thread, on the
// calling thread's device.

#include <cstdint>

#include "graphics/shaders/shader_property_id.h"

class GlobalShaderProperties;
class Material;
class MaterialSharedData;
class RenderTexture;
class Shader;
class Texture;

// Texture coordinates are scaled by the scale, then the offset is added.
struct BlitScaleOffset {
    float x = 1.0f;
    float y = 1.0f;
};
constexpr BlitScaleOffset BlitDefaultScale{1.0f, 1.0f};
constexpr BlitScaleOffset BlitDefaultOffset{0.0f, 0.0f};
// The pass of BlitPasses that draws every pass.
constexpr int32_t BlitAllPasses = -1;
// The depth slice that binds every slice of a volume or array destination.
constexpr int32_t BlitAllSlices = -1;

// Bits of the blits' flags.
namespace BlitFlag {
// Make the destination the render target before drawing.
constexpr uint32_t SetTarget = 1u << 0;
// Bind the source as the main texture, with the scale and offset.
constexpr uint32_t MainTexture = 1u << 1;
}  // namespace BlitFlag

// The names of the built-in blit shaders and of the multi-tap blit's offset property.
inline constexpr const char* BlitCopyShaderName = "Hidden/Engine-BlitCopy";
inline constexpr const char* BlitCopyArrayShaderName = "Hidden/Engine-BlitCopyArray";
inline constexpr const char* BlitTapOffsetName = "blitTapOffset";
// The most taps of BlitMultiTap: one texture coordinate unit of the immediate vertex each.
inline constexpr int32_t BlitMaxTaps = 4;

namespace Graphics {
// With a source: the built-in material for it, every pass, the source as main texture. Without
// a source, into a destination: a copy of the current camera's pixel rectangle (the whole
// destination without a current camera) of the active target into the destination, no quad.
void Blit(GlobalShaderProperties& globals, Texture* source, RenderTexture* destination);
// The material's passes (pass -1: all) with its shader defaults in place; the source becomes
// the main texture when the material has that property. A null material draws nothing.
void BlitWithMaterial(GlobalShaderProperties& globals, Texture* source, RenderTexture* destination,
                      Material* material, int32_t pass, uint32_t flags, int32_t depthSlice, BlitScaleOffset scale,
                      BlitScaleOffset offset);
// The pass loop under every blit. A pass outside the shader's first sub-shader is reported,
// naming the pass, materialName and the pass count, and nothing is drawn or changed. The
// source is bound through a sheet of the blit's own: the material's data is only read.
void BlitPasses(GlobalShaderProperties& globals, Texture* source, RenderTexture* destination,
                MaterialSharedData* materialData, const char* materialName, Shader* shader, int32_t pass,
                uint32_t flags, int32_t depthSlice, BlitScaleOffset scale, BlitScaleOffset offset);
// Every pass of the material with tapCount texture coordinates per corner (tap i at offsets[i]
// texels from the corner; at most BlitMaxTaps), the source as main texture when the material
// has that property. The material keeps the main texture it had.
void BlitMultiTap(GlobalShaderProperties& globals, Texture* source, RenderTexture* destination, Material* material,
                  int32_t tapCount, const float (*offsets)[2], int32_t depthSlice);
// Binds the destination's colour and depth surfaces (the back buffer's for none) as the active
// target, with the slice; mode 2 binds a volume target slice by slice.
void SetBlitTarget(RenderTexture* destination, uint32_t mode, int32_t depthSlice);
// The default built-in blit material, made on first use; null while its shader is missing.
Material* GetBlitMaterial();
// Makes whichever built-in blit material is still missing; reports each missing shader. Without
// a shader name registry (start-up, before the data folder's is loaded) it does nothing.
void CreateBlitMaterials();
}  // namespace Graphics

// Puts CreateBlitMaterials on GlobalCallbacks list 12, and takes it off.
void RegisterBlitMaterials();
void UnregisterBlitMaterials();

// The property the blits bind the source to.
ShaderPropertyId BlitMainTextureId();
