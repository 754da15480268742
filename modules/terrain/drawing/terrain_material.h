#pragma once
// TerrainMaterial: the materials a terrain's splat layers are drawn with. The surface is drawn
// in passes of four layers: pass 0 with the first-pass shader, every further pass with its
// add-pass companion, each pass material carrying its four layers' textures, normal maps,
// tiling and surface values, the pass's alphamap and the base map; far patches are drawn with
// the base maps alone (the base-map material). A terrain owns one while it is registered with
// the terrain manager (label 62).
//
// With a template material (a terrain of the custom kind) the first-pass shader is the
// template's and its properties are copied into every material whenever its hash changes; a
// change of its shader recreates the materials. Missing shaders fall back to one fixed shader
// (terrain_shader_names.h), with one error per FindShaders.
//
// The materials are made by this class (hide flags 61) and destroyed by it. Materials and
// shaders are held by instance id: the object teardown may destroy them before the terrain.
// Main thread only.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/color.h"
#include "modules/terrain/drawing/terrain_shader_names.h"
#include "objects/object_ref.h"

class Material;
class Shader;
class TerrainData;

class TerrainMaterial {
public:
    static constexpr int32_t MaxPasses = 8;

    TerrainMaterial(ObjectRef terrainData, ObjectRef templateMaterial, const TerrainShaderNames& shaderNames,
                    ColorRGBA32 legacySpecular, float legacyShininess);
    ~TerrainMaterial();
    TerrainMaterial(const TerrainMaterial&) = delete;
    TerrainMaterial& operator=(const TerrainMaterial&) = delete;

    // Each refreshes when the value differs.
    void SetTerrainData(ObjectRef reference);
    void SetTemplate(ObjectRef templateMaterial, const TerrainShaderNames& shaderNames);
    void SetLegacyParameters(ColorRGBA32 colour, float shininess);

    // Brings the materials up to date with the terrain data and the template.
    void Update();
    // The pass materials in order, up to the first empty slot.
    void CollectSplatMaterials(DynamicArray<Material*>& out) const;
    Material* GetBaseMapMaterial() const { return LiveMaterial(baseMapMaterial); }
    Material* GetPassMaterial(int32_t pass) const { return LiveMaterial(passMaterials[pass]); }
    void DestroyMaterials();
    void FindShaders();

    Shader* FirstPassShader() const { return ResolveShader(firstPassShader); }
    Shader* AddPassShader() const { return ResolveShader(addPassShader); }
    Shader* BaseMapShader() const { return ResolveShader(baseMapShader); }

private:
    // The material of the id while it is alive, or null.
    static Material* LiveMaterial(ObjectRef reference);
    static Shader* ResolveShader(ObjectRef reference);
    static void DestroyMaterial(ObjectRef& reference);
    TerrainData* ResolveTerrainData() const;
    Material* ResolveTemplate() const;
    void UpdatePassMaterials(Material* templateMaterial, bool legacy, TerrainData* data);
    void SetupSplatPass(int32_t pass, Material& material, TerrainData* data);
    void UpdateBaseMapMaterial(Material* templateMaterial, bool legacy, TerrainData* data);
    void WriteLegacyParameters(Material& material);
    bool SomePassHas(int32_t property) const;

    ObjectRef terrainData;
    ObjectRef templateMaterial;
    int32_t cachedTemplateHash = -1;
    int32_t cachedTemplateShader = 0;
    TerrainShaderNames shaderNames;
    ColorRGBA32 legacySpecular;
    float legacyShininess;
    ObjectRef baseMapShader;
    ObjectRef firstPassShader;
    ObjectRef addPassShader;
    ObjectRef passMaterials[MaxPasses];
    ObjectRef baseMapMaterial;
};
