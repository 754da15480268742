#pragma once
// The shader properties and the keyword that a terrain's splat materials are written through,
// resolved by name on first use (and again after the id registry restarted). Main thread.

#include "graphics/shaders/shader_property_id.h"

struct TerrainMaterialProperties {
    static constexpr int32_t LayersPerPass = 4;

    ShaderPropertyId layerTexture[LayersPerPass];
    ShaderPropertyId layerNormal[LayersPerPass];
    ShaderPropertyId layerSpecular[LayersPerPass];
    ShaderPropertyId layerMetallic[LayersPerPass];
    ShaderPropertyId layerSmoothness[LayersPerPass];
    ShaderPropertyId controlTexture;
    ShaderPropertyId baseMapTexture;
    ShaderPropertyId metallicBaseMapTexture;
    ShaderPropertyId specularBaseMapTexture;
    ShaderPropertyId legacySpecularColor;
    ShaderPropertyId legacyShininess;

    // Set in a pass material exactly when one of its layers has a normal map.
    static constexpr const char* NormalMapKeyword = "_TERRAIN_NORMAL_MAP";

    static const TerrainMaterialProperties& Get();
};
