#pragma once
// Which shader passes and sub-shaders a render job draws with: the quality gate of passes that
// ask for the current quality level's pass flag, and the sub-shader of a replacement shader
// that matches a material's tag. Main thread or render jobs; they only read shaders, materials
// and the quality settings.

#include <cstdint>

class Material;
class MaterialSharedData;
class Shader;

// A camera's replacement shader and the tag name id its sub-shaders are chosen by (negative:
// no tag).
struct ReplacementShader {
    const Shader* shader = nullptr;
    int32_t tagNameId = -1;
};

// The pass flag bit of a pass that draws only with the quality pass flag on.
inline constexpr uint32_t PassNeedsQualityFlagBit = 1u << 0;

// The second of the current quality level's four option bytes is set; false without quality
// settings or a current level.
bool IsQualityPassFlagEnabled();
// False only for a pass of the material's shader (the default shader when unresolved) at the
// index of its active sub-shader that needs the quality pass flag while the flag is off. An
// index that names no pass is not gated.
bool IsPassAllowedByQuality(int32_t passIndex, const Material& material);

// The sub-shader of the replacement that draws a material: without a replacement shader the
// material shader's active sub-shader; with a negative tag 0; else the first sub-shader of the
// replacement whose tag has the material's value of it (its override, else the tag of its
// shader's active sub-shader). -1 when there is no value or no sub-shader has it: the node is not
// drawn by the replacement pass.
int32_t FindReplacementSubShader(const Shader& shader, const ReplacementShader& replacement,
                                 const MaterialSharedData& materialData);
