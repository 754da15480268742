/*
 * Looks up the id of each shader property that splat materials are written through and keeps the
 * set in one function-local static shared by every caller. Get compares the registry's generation
 * with the remembered one and runs Resolve only when they differ or the generation is 0.
 */
#include "modules/terrain/drawing/terrain_material_properties.h"

#include <string>

#include "graphics/shaders/shader_property_registry_generation.h"

namespace {

TerrainMaterialProperties Resolve()
{
    TerrainMaterialProperties ids{};
    for (int32_t i = 0; i < TerrainMaterialProperties::LayersPerPass; ++i) {
        // The layer number within the pass is the name's suffix, so i = 2 gives "_LayerTexture2".
        const std::string index = std::to_string(i);
        ids.layerTexture[i] = ShaderPropertyNameToID("_LayerTexture" + index);
        ids.layerNormal[i] = ShaderPropertyNameToID("_LayerNormal" + index);
        ids.layerSpecular[i] = ShaderPropertyNameToID("_LayerSpecular" + index);
        ids.layerMetallic[i] = ShaderPropertyNameToID("_LayerMetallic" + index);
        ids.layerSmoothness[i] = ShaderPropertyNameToID("_LayerSmoothness" + index);
    }
    ids.controlTexture = ShaderPropertyNameToID("_LayerWeights");
    ids.baseMapTexture = ShaderPropertyNameToID("_BaseMap");
    ids.metallicBaseMapTexture = ShaderPropertyNameToID("_MetallicBaseMap");
    ids.specularBaseMapTexture = ShaderPropertyNameToID("_SpecularBaseMap");
    ids.legacySpecularColor = ShaderPropertyNameToID("_LegacySpecularColor");
    ids.legacyShininess = ShaderPropertyNameToID("_LegacyShininess");
    return ids;
}

}  // namespace

// Resolved again when the id registry was restarted, whose new ids may differ.
const TerrainMaterialProperties& TerrainMaterialProperties::Get()
{
    static TerrainMaterialProperties ids{};
    static uint32_t generation = 0;
    const uint32_t current = ShaderPropertyRegistryGeneration();
    if (current == 0 || current != generation) {
        ids = Resolve();
        // The generation is read again because looking up the names may itself change it; keeping
        // the earlier value would force another resolve on the next call.
        generation = ShaderPropertyRegistryGeneration();
    }
    return ids;
}
