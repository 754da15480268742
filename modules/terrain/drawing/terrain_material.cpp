/*
 * Builds and maintains the materials a terrain is drawn with: splat pass materials, one per
 * alphamap texture within MaxPasses, and a base map material. FindShaders picks the shaders from
 * the template material or by name. Update then compares the template with what it last saw,
 * remakes or refreshes the materials, and writes the terrain data's layers into them. A setter
 * whose value differs from the stored one ends in Update. Within Update the pass materials come
 * first, because their shader properties decide the data's smoothness and metallic flags and which
 * texture the base map material receives.
 */
#include "modules/terrain/drawing/terrain_material.h"

#include "core/log/report.h"
#include "graphics/image/texture_format.h"
#include "graphics/materials/material.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_name_lookup.h"
#include "graphics/texture/texture2d.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/drawing/terrain_material_properties.h"
#include "objects/instance_id_map.h"

namespace {

constexpr float ColourByteScale = 255.0f;

Texture* AsTexture(const ObjectRef& reference)
{
    NativeObject* object = reference.Dereference();
    return object != nullptr && object->IsDerivedFrom(Texture::typeRecord) ? static_cast<Texture*>(object) : nullptr;
}

// Stricter than AsTexture: a texture of another kind gives null. Layer textures go through here
// because their format is read later, while normal maps may be any Texture.
Texture2D* AsTexture2D(const ObjectRef& reference)
{
    NativeObject* object = reference.Dereference();
    return object != nullptr && object->IsDerivedFrom(Texture2D::typeRecord) ? static_cast<Texture2D*>(object)
                                                                            : nullptr;
}

// A custom template's shader need not declare the terrain properties, so a missing one is skipped.
// A null texture is still written, which clears what an earlier update left in the slot.
void SetTextureIfPresent(Material& material, ShaderPropertyId id, Texture* texture)
{
    if (material.HasProperty(id))
        material.SetTexture(id, texture);
}

}  // namespace

TerrainMaterial::TerrainMaterial(ObjectRef terrainData, ObjectRef templateMaterial,
                                 const TerrainShaderNames& shaderNames, ColorRGBA32 legacySpecular,
                                 float legacyShininess)
    : terrainData(terrainData),
      templateMaterial(templateMaterial),
      shaderNames(shaderNames),
      legacySpecular(legacySpecular),
      legacyShininess(legacyShininess)
{
    FindShaders();
    Update();
}

// Only the pass and base map materials are owned and destroyed here; the shaders, terrain data and
// template are references that are just let go.
TerrainMaterial::~TerrainMaterial()
{
    baseMapShader = ObjectRef{};
    firstPassShader = ObjectRef{};
    addPassShader = ObjectRef{};
    terrainData = ObjectRef{};
    templateMaterial = ObjectRef{};
    DestroyMaterials();
}

void TerrainMaterial::SetTerrainData(ObjectRef reference)
{
    // Setting the same data again does nothing, so changed content in that data reaches the
    // materials only through another Update.
    if (reference.instanceId == terrainData.instanceId)
        return;
    terrainData = reference;
    Update();
}

void TerrainMaterial::SetTemplate(ObjectRef reference, const TerrainShaderNames& names)
{
    const bool sameNames = names.firstPass == shaderNames.firstPass && names.addPass == shaderNames.addPass &&
                           names.baseMap == shaderNames.baseMap;
    if (reference.instanceId == templateMaterial.instanceId && sameNames)
        return;
    templateMaterial = reference;
    shaderNames = names;
    // UpdatePassMaterials and UpdateBaseMapMaterial choose a shader only when they create a
    // material, so the old materials must go before new shaders can take effect.
    DestroyMaterials();
    // Needed when there is no template: DestroyMaterials has set the cached shader id to 0, which
    // equals the id Update computes then, so Update would not search for the new names itself.
    FindShaders();
    Update();
}

void TerrainMaterial::SetLegacyParameters(ColorRGBA32 colour, float shininess)
{
    if (colour == legacySpecular && shininess == legacyShininess)
        return;
    legacySpecular = colour;
    legacyShininess = shininess;
    Update();
}

// Finds the material by instance id in the object map. A missing map, an id of 0, an object no
// longer there or one of another type gives null, which the update methods take as a slot to fill
// again.
Material* TerrainMaterial::LiveMaterial(ObjectRef reference)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    NativeObject* object = map != nullptr && reference.instanceId != 0 ? map->Find(reference.instanceId) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Material::typeRecord) ? static_cast<Material*>(object) : nullptr;
}

Shader* TerrainMaterial::ResolveShader(ObjectRef reference)
{
    NativeObject* object = reference.Dereference();
    return object != nullptr && object->IsDerivedFrom(Shader::typeRecord) ? static_cast<Shader*>(object) : nullptr;
}

// Also called for slots that hold nothing, so Destroy is reached with null as well. Clearing the
// reference leaves the slot empty for the next creation.
void TerrainMaterial::DestroyMaterial(ObjectRef& reference)
{
    NativeObject::Destroy(LiveMaterial(reference));
    reference = ObjectRef{};
}

TerrainData* TerrainMaterial::ResolveTerrainData() const
{
    NativeObject* object = terrainData.Dereference();
    return object != nullptr && object->IsDerivedFrom(TerrainData::typeRecord) ? static_cast<TerrainData*>(object)
                                                                              : nullptr;
}

Material* TerrainMaterial::ResolveTemplate() const
{
    NativeObject* object = templateMaterial.Dereference();
    return object != nullptr && object->IsDerivedFrom(Material::typeRecord) ? static_cast<Material*>(object)
                                                                           : nullptr;
}

// Works in two grades. If the template's shader id changed, say from 40 to 52, the materials are
// destroyed and the shaders found again. If only its state digest changed, the existing materials
// stay and take the template's properties anew. The terrain data's values are written in both
// cases and also when nothing changed. A template that no longer resolves counts as shader 0 and
// hash 0.
void TerrainMaterial::Update()
{
    Material* templateSource = ResolveTemplate();
    const int32_t hash = templateSource != nullptr ? int32_t(templateSource->ComputeStateDigest()) : 0;
    const int32_t shaderId = templateSource != nullptr ? NativeObject::InstanceIdOrZero(templateSource->GetShader()) : 0;
    bool changed;
    if (shaderId != cachedTemplateShader) {
        DestroyMaterials();
        FindShaders();
        changed = true;
    } else {
        changed = hash != cachedTemplateHash;
    }
    // Kept apart from copied, which is also null when a template exists but has not changed; the
    // legacy values are written only when there is no template.
    const bool legacy = templateSource == nullptr;
    TerrainData* data = ResolveTerrainData();
    Material* copied = changed ? templateSource : nullptr;
    UpdatePassMaterials(copied, legacy, data);
    UpdateBaseMapMaterial(copied, legacy, data);
    // Must follow UpdatePassMaterials, since SomePassHas looks at the live pass materials. The
    // first layer's property stands for the whole set.
    if (data != nullptr) {
        const TerrainMaterialProperties& ids = TerrainMaterialProperties::Get();
        data->splatMaps.SetHasSmoothness(SomePassHas(ids.layerSmoothness[0]));
        data->splatMaps.SetHasMetallic(SomePassHas(ids.layerMetallic[0]));
    }
    // Stored last because DestroyMaterials, which may have run above, resets both cached values.
    cachedTemplateHash = hash;
    cachedTemplateShader = shaderId;
}

bool TerrainMaterial::SomePassHas(int32_t property) const
{
    for (const ObjectRef& reference : passMaterials) {
        Material* material = LiveMaterial(reference);
        if (material != nullptr && material->HasProperty(property))
            return true;
    }
    return false;
}

void TerrainMaterial::UpdatePassMaterials(Material* templateSource, bool legacy, TerrainData* data)
{
    // At least one pass is kept, even without data or alphamaps. With three alphamap textures,
    // passes 0 to 2 are filled and the later slots are emptied; textures beyond MaxPasses get no
    // material.
    const int32_t passes =
        data != nullptr && data->splatMaps.alphamapTextures.Size() > 1 ? int32_t(data->splatMaps.alphamapTextures.Size()) : 1;
    for (int32_t i = 0; i < MaxPasses; ++i) {
        if (i >= passes) {
            DestroyMaterial(passMaterials[i]);
            continue;
        }
        Material* slot = LiveMaterial(passMaterials[i]);
        if (slot == nullptr) {
            slot = Material::CreateWithShader(ResolveShader(i == 0 ? firstPassShader : addPassShader),
                                              NativeObject::EngineMadeHideFlags);
            passMaterials[i] = ObjectRef{NativeObject::InstanceIdOrZero(slot)};
            if (slot == nullptr)
                continue;
            // Pass i is queued i places after its shader's own queue, so that the add passes are
            // drawn in order after the first.
            slot->SetCustomRenderQueue(slot->GetRenderQueue() + i);
        }
        if (templateSource != nullptr) {
            // The queue is put back after the copy, so the pass keeps its offset whatever the
            // template brings.
            const int32_t queue = slot->GetCustomRenderQueue();
            slot->CopyPropertiesFromMaterial(*templateSource);
            slot->SetCustomRenderQueue(queue);
        }
        SetupSplatPass(i, *slot, data);
        if (legacy)
            WriteLegacyParameters(*slot);
    }
}

// Writes one alphamap and its group of LayersPerPass layers into a pass material. Without terrain
// data the textures are cleared and nothing else is touched.
void TerrainMaterial::SetupSplatPass(int32_t pass, Material& material, TerrainData* data)
{
    const TerrainMaterialProperties& ids = TerrainMaterialProperties::Get();
    if (data == nullptr) {
        SetTextureIfPresent(material, ids.baseMapTexture, nullptr);
        SetTextureIfPresent(material, ids.controlTexture, nullptr);
        for (int32_t i = 0; i < TerrainMaterialProperties::LayersPerPass; ++i) {
            SetTextureIfPresent(material, ids.layerTexture[i], nullptr);
            SetTextureIfPresent(material, ids.layerNormal[i], nullptr);
        }
        return;
    }
    SplatMaps& splats = data->splatMaps;
    SetTextureIfPresent(material, ids.baseMapTexture, splats.GetBaseMap());
    const Vector3f size = data->heightmap.GetSize();
    SetTextureIfPresent(material, ids.controlTexture,
                        uint32_t(pass) < splats.alphamapTextures.Size() ? splats.GetAlphamapTexture(uint32_t(pass))
                                                                         : nullptr);
    bool anyNormalMap = false;
    for (int32_t i = 0; i < TerrainMaterialProperties::LayersPerPass; ++i) {
        // Pass 0 starts at layer 0 and pass 1 at layer LayersPerPass. Slots past the last
        // prototype are cleared, because the material is reused and may still hold a removed
        // layer.
        const size_t layer = size_t(pass) * TerrainMaterialProperties::LayersPerPass + size_t(i);
        if (layer >= splats.splatPrototypes.size()) {
            SetTextureIfPresent(material, ids.layerTexture[i], nullptr);
            SetTextureIfPresent(material, ids.layerNormal[i], nullptr);
            if (material.HasProperty(ids.layerSpecular[i]))
                material.SetVector(ids.layerSpecular[i], {0.0f, 0.0f, 0.0f, 0.0f});
            if (material.HasProperty(ids.layerMetallic[i]))
                material.SetFloat(ids.layerMetallic[i], 0.0f);
            continue;
        }
        const SplatPrototype& prototype = splats.splatPrototypes[layer];
        Texture2D* texture = AsTexture2D(prototype.texture);
        if (material.HasProperty(ids.layerTexture[i])) {
            material.SetTexture(ids.layerTexture[i], texture);
            // The scale is the number of tiles across the terrain, and the offset is converted
            // from terrain units to tiles. A size of 1000 with a tile of 10 gives scale 100, and
            // an offset of 5 becomes 5 / 1000 * 100 = 0.5 tile. The tile's y runs along the
            // terrain's z.
            const Vector2f scale(size.x / prototype.tileSize.x, size.z / prototype.tileSize.y);
            const Vector2f offset(prototype.tileOffset.x / size.x * scale.x, prototype.tileOffset.y / size.z * scale.y);
            material.SetTextureScaleAndOffset(ids.layerTexture[i], scale, offset);
        }
        Texture* normalMap = AsTexture(prototype.normalMap);
        SetTextureIfPresent(material, ids.layerNormal[i], normalMap);
        anyNormalMap = anyNormalMap || normalMap != nullptr;
        // The first three components are the specular colour and the fourth is the metallic value,
        // written separately below.
        if (material.HasProperty(ids.layerSpecular[i]))
            material.SetVector(ids.layerSpecular[i], {prototype.specularMetallic[0], prototype.specularMetallic[1],
                                                      prototype.specularMetallic[2], 0.0f});
        if (material.HasProperty(ids.layerMetallic[i]))
            material.SetFloat(ids.layerMetallic[i], prototype.specularMetallic[3]);
        if (material.HasProperty(ids.layerSmoothness[i])) {
            // A texture format with alpha sets the property to 1 and the prototype's own
            // smoothness is not used; a missing texture counts as having no alpha.
            const bool alpha = texture != nullptr && TextureFormat::HasAlpha(texture->GetFormat());
            material.SetFloat(ids.layerSmoothness[i], alpha ? 1.0f : prototype.smoothness);
        }
    }
    // Decided for each pass separately: one normal map among its layers turns the keyword on, and
    // it is turned off again when the last one goes.
    if (anyNormalMap)
        material.EnableKeyword(TerrainMaterialProperties::NormalMapKeyword);
    else
        material.DisableKeyword(TerrainMaterialProperties::NormalMapKeyword);
}

void TerrainMaterial::WriteLegacyParameters(Material& material)
{
    const TerrainMaterialProperties& ids = TerrainMaterialProperties::Get();
    // Bytes become fractions of one, so 0x7F gives 127 / 255, about 0.498.
    if (material.HasProperty(ids.legacySpecularColor))
        material.SetVector(ids.legacySpecularColor,
                           {float(legacySpecular.r) / ColourByteScale, float(legacySpecular.g) / ColourByteScale,
                            float(legacySpecular.b) / ColourByteScale, float(legacySpecular.a) / ColourByteScale});
    if (material.HasProperty(ids.legacyShininess))
        material.SetFloat(ids.legacyShininess, legacyShininess);
}

void TerrainMaterial::UpdateBaseMapMaterial(Material* templateSource, bool legacy, TerrainData* data)
{
    Shader* shader = ResolveShader(baseMapShader);
    // The base map material exists only while both its shader and the terrain data resolve.
    if (shader == nullptr || data == nullptr) {
        DestroyMaterial(baseMapMaterial);
        return;
    }
    Material* material = LiveMaterial(baseMapMaterial);
    if (material == nullptr) {
        material = Material::CreateWithShader(shader, NativeObject::EngineMadeHideFlags);
        baseMapMaterial = ObjectRef{NativeObject::InstanceIdOrZero(material)};
        if (material == nullptr)
            return;
    }
    const TerrainMaterialProperties& ids = TerrainMaterialProperties::Get();
    const ShaderPropertyId specularProperty =
        SomePassHas(ids.layerMetallic[0]) ? ids.metallicBaseMapTexture : ids.specularBaseMapTexture;
    // A copied template replaces the saved textures; the two written below are set again, so
    // their entries exist whatever the template held.
    if (templateSource != nullptr)
        material->CopyPropertiesFromMaterial(*templateSource);
    material->SetTexture(ids.baseMapTexture, data->splatMaps.GetBaseMap());
    material->SetTexture(specularProperty, data->splatMaps.GetSpecularBaseMap());
    if (legacy)
        WriteLegacyParameters(*material);
}

// Appends in pass order without clearing the list, and stops at the first empty slot, so the
// result is an unbroken run from pass 0.
void TerrainMaterial::CollectSplatMaterials(DynamicArray<Material*>& out) const
{
    for (const ObjectRef& reference : passMaterials) {
        Material* material = LiveMaterial(reference);
        if (material == nullptr)
            break;
        out.PushBack(material);
    }
}

void TerrainMaterial::DestroyMaterials()
{
    for (ObjectRef& reference : passMaterials)
        DestroyMaterial(reference);
    DestroyMaterial(baseMapMaterial);
    // With the cache reset, the next Update sees a change and copies the template into the new
    // materials.
    cachedTemplateHash = -1;
    cachedTemplateShader = 0;
}

// A template's shader is the first pass, even if it is null; the first-pass name is used only
// without a template. The add pass and base map come from the first pass's dependencies, then from
// their names.
void TerrainMaterial::FindShaders()
{
    Material* templateSource = ResolveTemplate();
    Shader* firstPass = templateSource != nullptr ? templateSource->GetShader() : FindShaderByName(shaderNames.firstPass);
    Shader* addPass = nullptr;
    Shader* baseMap = nullptr;
    if (firstPass != nullptr) {
        addPass = firstPass->FindDependencyShader(TerrainShaderSets::AddPassDependency);
        baseMap = firstPass->FindDependencyShader(TerrainShaderSets::BaseMapDependency);
    }
    if (addPass == nullptr)
        addPass = FindShaderByName(shaderNames.addPass);
    if (baseMap == nullptr)
        baseMap = FindShaderByName(shaderNames.baseMap);
    // Runs after the dependency and name lookups, so the fallback shader's own dependencies are
    // not consulted. However many shaders are replaced, one error is reported per call.
    bool fellBack = false;
    for (Shader** shader : {&baseMap, &firstPass, &addPass}) {
        if (*shader == nullptr) {
            *shader = FindShaderByName(TerrainShaderSets::FallbackShader);
            fellBack = true;
        }
    }
    firstPassShader = ObjectRef{NativeObject::InstanceIdOrZero(firstPass)};
    addPassShader = ObjectRef{NativeObject::InstanceIdOrZero(addPass)};
    baseMapShader = ObjectRef{NativeObject::InstanceIdOrZero(baseMap)};
    if (fellBack)
        ReportAt("a terrain shader is missing: the terrain is drawn with the fallback shader", ReportMode::Error);
}
