#pragma once
// Cube-map passes on the graphics device: blending two cube maps into a cube target, and
// turning a cube render texture into a chain of blurred mip levels, each rougher level drawn
// from the finer one. Each selected face and level gets one quad over the whole target whose
// texture coordinates are the cube directions of the face's corners, drawn with a built-in
// material of a shader found by name (made once, kept for the run; a missing shader is looked
// up again on the next call). The device's target is the back buffer after every call.
// Rendering thread, on the calling thread's device.

#include <cstdint>

#include "math/vector3.h"

class GraphicsDevice;
class Material;
class RenderTexture;
class Texture;

namespace CubeMapFiltering {
// The built-in shaders by name.
inline constexpr const char* BlendShaderName = "Hidden/CubeBlend";
inline constexpr const char* ConvolutionShaderName = "Hidden/CubeBlur";
inline constexpr const char* CopyShaderName = "Hidden/CubeCopy";
// The shader properties.
inline constexpr const char* SourceCubeName = "sourceCube";
inline constexpr const char* MipLevelName = "mipLevel";
inline constexpr const char* TexelSizeName = "texelSize";
inline constexpr const char* ConstantOneName = "constantOne";
inline constexpr const char* FilterConstantName = "filterConstant";
inline constexpr const char* BlendTextureAName = "blendCubeA";
inline constexpr const char* BlendTextureBName = "blendCubeB";
inline constexpr const char* BlendFactorName = "blendFactor";
// Quads start at this depth, each one drawn a step nearer (orthographic depth, near -1 far 100).
inline constexpr float StartDepth = 0.99f;
inline constexpr float DepthStep = 1.0e-4f;
inline constexpr float OrthoNear = -1.0f;
inline constexpr float OrthoFar = 100.0f;
inline constexpr float FilterConstant = 1.0f;
// The texel size grows by this factor from one level to the next.
inline constexpr float TexelGrowth = 2.0f;
// The resolve: the roughness of level m is ResolveStart + (m - 1) * ResolveStep, and the level
// read is found from roughness ^ ResolveExponent * 2 * width.
inline constexpr float ResolveStart = 0.25f;
inline constexpr float ResolveStep = 0.25f;
inline constexpr float ResolveExponent = 2.0f;
inline constexpr int32_t ResolveLastMip = 7;
// Face masks: bit n is cube face n.
inline constexpr int32_t FaceCount = 6;
inline constexpr uint32_t AllFaces = (1u << FaceCount) - 1;
// A last level of ConvolveCubeMapMips below 0: through the chain's last level.
inline constexpr int32_t ThroughLastLevel = -1;
// Texture filter modes.
inline constexpr int32_t FilterPoint = 0;
inline constexpr int32_t FilterTrilinear = 2;
}  // namespace CubeMapFiltering

// The world directions of each face's corners (0, 0), (1, 0), (1, 1), (0, 1), in the device's
// cube-face order +X, -X, +Y, -Y, +Z, -Z.
extern const Vector3f CubeFaceCorners[CubeMapFiltering::FaceCount][4];

// One pass's material and device, kept on the stack.
struct CubePassBinding {
    Material* material = nullptr;
    uint32_t word = 0;
    GraphicsDevice* device = nullptr;

    // Material null, the calling thread's device.
    static void Construct(CubePassBinding& binding);
    static void SetMaterial(CubePassBinding& binding, Material* material);
    // Puts texture into the material under the property.
    static void SetSourceTexture(CubePassBinding& binding, const char* property, Texture* texture);
};

// Makes (target, mip, face) the device's target and draws the face's quad with the material.
void DrawCubeFaceQuad(GraphicsDevice& device, CubePassBinding& binding, RenderTexture& target, int32_t mipLevel,
                      int32_t face, float depth);
// Every face of the mask, level by level down the target's mips (level 0 only when it has none
// or makes them itself); false.
bool FilterCubeFaces(Material& material, uint32_t faceMask, RenderTexture& target);
// target = a blend of a and b by factor (clamped to [0, 1]); false while the shader is missing.
bool BlendCubeMaps(Texture* a, Texture* b, float factor, RenderTexture& target);
// The blurred mip chain of t0 with t1 as the second chain; levels firstLevel to lastLevel
// (ThroughLastLevel: to the end) are convolved, and with resolve the chain is resolved into t0.
// 1 when the last level was reached and bit 5 of the mask is set, else 0; 0 for a null texture;
// -1 while a built-in shader is missing.
int32_t ConvolveCubeMapMips(RenderTexture* t0, RenderTexture* t1, bool keepSecondChain, uint32_t faceMask,
                            int32_t firstLevel, int32_t lastLevel, bool resolve);
