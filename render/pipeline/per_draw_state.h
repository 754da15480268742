#pragma once
// The per-node state routines of a render job, run between the draws of its nodes: whether a
// node is lit by light probes, the binding of its baked and realtime lightmaps into the calling
// thread's device (its built-in texture slots) with the matching keyword bits, the two
// scene-wide lightmap vectors, and the device's world matrix.
//
// The draw state is the job's own GlobalShaderProperties: the keyword bits go into the first
// word of its keyword set and the vectors into its sheet, so jobs running at once never share
// them. Without a device on the calling thread the keyword bits are still set and nothing is
// bound.

#include <cstdint>

#include "graphics/shaders/shader_property_id.h"
#include "math/matrix4x4.h"

class GlobalShaderProperties;
struct LightmapSet;
struct RenderNode;

// The lightmap bits of the first keyword word.
namespace LightmapKeywordBit {
inline constexpr uint32_t Baked = 0x800;
inline constexpr uint32_t DirectionalMode1 = 0x1000;
inline constexpr uint32_t DirectionalMode2 = 0x2000;
inline constexpr uint32_t Realtime = 0x4000;
}  // namespace LightmapKeywordBit

// The device's built-in texture slots the lightmaps are bound to.
namespace LightmapTextureId {
inline constexpr ShaderPropertyId BakedColor = ShaderPropertyId(0xC000000Au);
inline constexpr ShaderPropertyId BakedDirectional = ShaderPropertyId(0xC000000Bu);
inline constexpr ShaderPropertyId RealtimeColor = ShaderPropertyId(0xC000000Cu);
inline constexpr ShaderPropertyId RealtimeDirectional = ShaderPropertyId(0xC000000Du);
inline constexpr ShaderPropertyId RealtimeThird = ShaderPropertyId(0xC000000Eu);
}  // namespace LightmapTextureId

// The built-in vectors the scene-wide lightmap vectors go to.
namespace LightmapVectorId {
inline constexpr ShaderPropertyId First = ShaderPropertyId(ShaderPropertyTag::Vector | 54u);
inline constexpr ShaderPropertyId Second = ShaderPropertyId(ShaderPropertyTag::Vector | 55u);
}  // namespace LightmapVectorId

// Lightmaps are bound as 2D textures.
inline constexpr int32_t LightmapTextureDimension = 2;

// True when the node has neither lightmap (an index AND 0xFFFE equal to 0xFFFE is none) and
// either its light-probe mode is set with probe modes allowed, or it brings its own probe data
// with external data allowed. Render jobs pass bits 1 and 0 of their pass options.
bool NodeUsesLightProbes(const RenderNode& node, bool probeModeAllowed, bool externalProbeDataAllowed);

// The node's lightmaps (baked index 0xFFFE or 0xFFFF: none; realtime index -1 as 16 bits: none)
// bound with their keyword bits; without any lightmap the baked and directional bits are
// cleared. The set's mode 2 clears both directional bits, else its directional mode picks one.
void BindNodeLightmaps(const LightmapSet& set, uint16_t bakedIndex, uint16_t realtimeIndex,
                       GlobalShaderProperties& drawState);
// The baked pair at the index (the default pair past the array) into the baked colour and
// directional slots, and the baked bit.
void BindBakedLightmap(const LightmapSet& set, GlobalShaderProperties& drawState, uint32_t bakedIndex);
// The realtime triple at the index (the default triple past the array): its colour always, its
// directional texture with a directional mode, its third texture with mode 2; and the realtime bit.
void BindRealtimeLightmap(const LightmapSet& set, GlobalShaderProperties& drawState, uint32_t realtimeIndex);

// The two scene-wide lightmap vectors of the current lighting data into the draw state's sheet.
void SetLightmapVectorProperties(const float (&first)[4], const float (&second)[4], GlobalShaderProperties& drawState);

// The matrix and its transform type (bit 1 non-uniform scale, bit 2 mirrored) to the calling
// thread's device for the draws that follow; nothing without a device.
void SetDeviceWorldMatrix(const Matrix4x4f& matrix, int32_t transformType);
