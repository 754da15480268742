#pragma once
// The shaders a terrain's splat materials are drawn with: per material kind a first-pass
// shader, the add-pass shader of every further pass and the base-map shader of far patches
// (TerrainShaderNames::ForKind), the names under which a first-pass shader names its two
// companions among its dependencies, and the one shader every missing one falls back to.

#include <cstdint>

struct TerrainShaderNames {
    const char* firstPass;
    const char* addPass;
    const char* baseMap;

    // Kind 0 the lit set, kind 2 the specular set, kind 1, kind 3 (the custom material) and
    // any other value the diffuse set.
    static const TerrainShaderNames& ForKind(int32_t kind);
};

namespace TerrainShaderSets {
inline constexpr TerrainShaderNames Lit{"Terrain/Lit", "Terrain/Lit Add Pass", "Terrain/Lit Base Map"};
inline constexpr TerrainShaderNames Diffuse{"Terrain/Diffuse", "Terrain/Diffuse Add Pass", "Terrain/Diffuse Base Map"};
inline constexpr TerrainShaderNames Specular{"Terrain/Specular", "Terrain/Specular Add Pass",
                                             "Terrain/Specular Base Map"};

inline constexpr const char* AddPassDependency = "AddPassShader";
inline constexpr const char* BaseMapDependency = "BaseMapShader";
inline constexpr const char* FallbackShader = "Diffuse";
}  // namespace TerrainShaderSets
