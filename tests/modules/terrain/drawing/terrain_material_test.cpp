// The terrain material: passes of four layers with their textures, tiling and surface values,
// the normal-map keyword, the template's copies and shader changes, and the fallback shader.

#include "modules/terrain/drawing/terrain_material.h"

#include <gtest/gtest.h>

#include "graphics/image/texture_format.h"
#include "tests/modules/terrain/drawing/terrain_drawing_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Checks how TerrainMaterial turns a terrain's layers into pass materials of four splat slots
// each. The fixture registers the lit set's shaders and the fallback by name. Each test then
// builds terrain data, constructs a material on it, and changes the data or the template before
// asking for the materials again. Shaders have to be registered before the material is
// constructed, because construction already searches for them. Changes made through the data or
// the template's own setters are checked after a call to Update.
constexpr TextureFormatCode WithAlpha = 4;
constexpr TextureFormatCode WithoutAlpha = 3;

class TerrainMaterialTest : public TerrainDrawingTest {
protected:
    void SetUp() override
    {
        // The base fixture runs first: MakeShader adds to the name registry that it creates and
        // puts in its slot.
        TerrainDrawingTest::SetUp();
        // The smoothness checks depend on which format has alpha, so a wrong code stops the test
        // here instead of showing up later as a wrong smoothness.
        ASSERT_TRUE(TextureFormat::HasAlpha(WithAlpha));
        ASSERT_FALSE(TextureFormat::HasAlpha(WithoutAlpha));
        // Only the lit names and the fallback are registered. The last test relies on the specular
        // and diffuse sets finding nothing under their own names.
        firstPass = MakeShader(TerrainShaderSets::Lit.firstPass, SplatDeclarations());
        addPass = MakeShader(TerrainShaderSets::Lit.addPass, SplatDeclarations());
        baseMap = MakeShader(TerrainShaderSets::Lit.baseMap, SplatDeclarations());
        fallback = MakeShader(TerrainShaderSets::FallbackShader, {});
    }
    // The ids are indexed by slot, 0 to 3, and not by layer: layer 6 is read through slot 2 of
    // pass 1.
    const TerrainMaterialProperties& ids() const { return TerrainMaterialProperties::Get(); }

    // Layer l: its own texture (without alpha), tile size (8 + l, 4 + l), offset (l, 2l),
    // specular-metallic (l, l + 1, l + 2, 0.5), smoothness 0.25.
    std::vector<SplatPrototype> Layers(int count)
    {
        std::vector<SplatPrototype> layers(static_cast<size_t>(count));
        for (int l = 0; l < count; ++l) {
            SplatPrototype& p = layers[size_t(l)];
            p.texture = Ref(MakeTexture(WithoutAlpha));
            // Values grow with the layer, so a slot filled from the wrong layer shows up. Layer 3
            // gets tile size (11, 7) and offset (3, 6).
            p.tileSize = Vector2f(8.0f + float(l), 4.0f + float(l));
            p.tileOffset = Vector2f(float(l), 2.0f * float(l));
            p.specularMetallic[0] = float(l);
            p.specularMetallic[1] = float(l + 1);
            p.specularMetallic[2] = float(l + 2);
            // The fourth component is the metallic value. It comes back through the layer's
            // metallic property, not as the fourth component of the specular vector.
            p.specularMetallic[3] = 0.5f;
            p.smoothness = 0.25f;
            // The list grows with every call and is not cleared, so textures[l] is layer l only
            // for the first call in a test.
            textures.push_back(p.texture);
        }
        return layers;
    }

    Shader* firstPass = nullptr;
    Shader* addPass = nullptr;
    Shader* baseMap = nullptr;
    Shader* fallback = nullptr;
    std::vector<ObjectRef> textures;
};

TEST_F(TerrainMaterialTest, NineLayersDrawInThreePassesOfFourWithTheirTilingAndSurfaceValues)
{
    TerrainData* data = MakeData(Layers(9));
    // Nine layers at four to an alphamap round up to three alphamaps, and so to three passes.
    ASSERT_EQ(data->splatMaps.alphamapTextures.Size(), 3u);
    // Capturing starts before the material is constructed, since a failed shader search would
    // report from the constructor.
    ReportCapture reports;
    // The colour's bytes become fractions: 255 gives 1.0 and 51 gives 51 / 255 = 0.2. With no
    // template, this colour and the shininess 0.5 reach every pass.
    TerrainMaterial material(Ref(data), ObjectRef{}, TerrainShaderSets::Lit, ColorRGBA32(255, 0, 51, 255), 0.5f);
    EXPECT_EQ(reports.Count(), 0u);

    DynamicArray<Material*> passes(LabelTempThread);
    material.CollectSplatMaterials(passes);
    ASSERT_EQ(passes.Size(), 3u);
    // The later passes are expected at this queue plus 1 and plus 2, which keeps the add passes in
    // order after the first pass. The first pass has its queue set explicitly too.
    const int32_t queue = passes[0]->GetRenderQueue();
    for (uint32_t pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        Material& m = *passes[pass];
        EXPECT_EQ(m.GetShader(), pass == 0 ? firstPass : addPass);
        EXPECT_EQ(m.GetCustomRenderQueue(), queue + int32_t(pass));
        EXPECT_EQ(m.GetHideFlags(), NativeObject::EngineMadeHideFlags);
        EXPECT_EQ(m.GetTexture(ids().controlTexture), data->splatMaps.GetAlphamapTexture(pass));
        EXPECT_EQ(m.GetTexture(ids().baseMapTexture), data->splatMaps.GetBaseMap());
        float colour[4];
        m.GetVector(ids().legacySpecularColor, colour);
        EXPECT_FLOAT_EQ(colour[0], 1.0f);
        EXPECT_FLOAT_EQ(colour[2], 0.2f);
        EXPECT_EQ(m.GetFloat(ids().legacyShininess), 0.5f);
        for (int slot = 0; slot < 4; ++slot) {
            // Pass 2 holds layer 8 in slot 0; its slots 1 to 3 would be layers 9 to 11, which
            // don't exist.
            const int layer = int(pass) * 4 + slot;
            SCOPED_TRACE(layer);
            float specular[4];
            m.GetVector(ids().layerSpecular[slot], specular);
            // An unused slot must be cleared, or it would go on showing a layer that was removed.
            // Smoothness is left out here because it is not reset; the check after the loop covers
            // it.
            if (layer >= 9) {
                EXPECT_EQ(m.GetTexture(ids().layerTexture[slot]), nullptr);
                EXPECT_EQ(m.GetTexture(ids().layerNormal[slot]), nullptr);
                EXPECT_EQ(specular[0] + specular[1] + specular[2] + specular[3], 0.0f);
                EXPECT_EQ(m.GetFloat(ids().layerMetallic[slot]), 0.0f);
                continue;
            }
            EXPECT_EQ(NativeObject::InstanceIdOrZero(m.GetTexture(ids().layerTexture[slot])),
                      textures[size_t(layer)].instanceId);
            Vector2f scale, offset;
            m.GetTextureScaleAndOffset(ids().layerTexture[slot], scale, offset);
            // The scale is the terrain's size over the tile size, with x = 64 and z = 32 from
            // MakeData. For layer 8 that is 64 / 16 = 4 and 32 / 12 = 2.67.
            EXPECT_FLOAT_EQ(scale.x, 64.0f / (8.0f + float(layer)));
            EXPECT_FLOAT_EQ(scale.y, 32.0f / (4.0f + float(layer)));
            // The offset is the share of the terrain it covers, times the scale. For layer 8, x is
            // 8 / 64 * 4 = 0.5 and y is 16 / 32 * 2.67 = 1.33.
            EXPECT_FLOAT_EQ(offset.x, float(layer) / 64.0f * scale.x);
            EXPECT_FLOAT_EQ(offset.y, 2.0f * float(layer) / 32.0f * scale.y);
            EXPECT_EQ(specular[0], float(layer));
            EXPECT_EQ(specular[2], float(layer + 2));
            EXPECT_EQ(specular[3], 0.0f);
            EXPECT_EQ(m.GetFloat(ids().layerMetallic[slot]), 0.5f);
            EXPECT_EQ(m.GetFloat(ids().layerSmoothness[slot]), 0.25f);
        }
    }
    // The empty slots keep whatever smoothness they hold.
    passes[2]->SetFloat(ids().layerSmoothness[1], 0.75f);
    // Slot 1 of pass 2 belongs to layer 9, past the last layer, so the 0.75 must come through the
    // update untouched.
    material.Update();
    EXPECT_EQ(passes[2]->GetFloat(ids().layerSmoothness[1]), 0.75f);
    ASSERT_NE(material.GetBaseMapMaterial(), nullptr);
    EXPECT_EQ(material.GetBaseMapMaterial()->GetShader(), baseMap);
    // The map from GetSpecularBaseMap is bound under the metallic name here; the template test
    // finds it under the specular name once the shader has no metallic values.
    EXPECT_EQ(material.GetBaseMapMaterial()->GetTexture(ids().metallicBaseMapTexture),
              data->splatMaps.GetSpecularBaseMap());

    // Fewer layers destroy the passes no longer needed.
    const int32_t thirdId = passes[2]->GetInstanceId();
    std::vector<SplatPrototype> two = Layers(2);
    // Two layers fit in one alphamap, so passes 1 and 2 have nothing left to draw.
    data->splatMaps.SetPrototypes(two.data(), 2);
    material.Update();
    // The list still holds pointers to the old passes, so it is emptied before collecting again.
    passes.Resize(0);
    material.CollectSplatMaterials(passes);
    EXPECT_EQ(passes.Size(), 1u);
    // The third pass is looked up by the id saved before the update, as its pointer can't be used
    // once the material is destroyed.
    EXPECT_EQ(ObjectRef{thirdId}.Dereference(), nullptr);
    NativeObject::Destroy(data);
}

// The pass count never drops to zero: no layers means no alphamaps, yet one pass stays so that the
// terrain can still be drawn. The base-map material, by contrast, needs terrain data.
TEST_F(TerrainMaterialTest, WithoutAlphamapsOrTerrainDataOnePassRemains)
{
    TerrainData* empty = MakeData();
    ASSERT_EQ(empty->splatMaps.alphamapTextures.Size(), 0u);
    TerrainMaterial material(Ref(empty), ObjectRef{}, TerrainShaderSets::Lit, ColorRGBA32(), 0.0f);
    DynamicArray<Material*> passes(LabelTempThread);
    material.CollectSplatMaterials(passes);
    EXPECT_EQ(passes.Size(), 1u);
    EXPECT_NE(material.GetBaseMapMaterial(), nullptr);

    material.SetTerrainData(ObjectRef{});
    passes.Resize(0);
    material.CollectSplatMaterials(passes);
    ASSERT_EQ(passes.Size(), 1u);
    EXPECT_EQ(passes[0]->GetTexture(ids().baseMapTexture), nullptr);
    EXPECT_EQ(material.GetBaseMapMaterial(), nullptr) << "no base map without terrain data";
    NativeObject::Destroy(empty);
}

// Smoothness is decided per layer and the normal-map keyword per pass, so the five layers are
// spread over two passes to tell the two apart.
TEST_F(TerrainMaterialTest, AlphaGivesFullSmoothnessAndOneNormalMapSetsThePassKeyword)
{
    std::vector<SplatPrototype> layers = Layers(5);
    // Layer 1 keeps its own smoothness of 0.25, but its texture has alpha, so the slot is expected
    // to hold 1.0.
    layers[1].texture = Ref(MakeTexture(WithAlpha));
    // Layer 4 is slot 0 of pass 1, so the keyword has to be on for the second pass and off for the
    // first.
    layers[4].normalMap = Ref(MakeTexture(WithoutAlpha));
    TerrainData* data = MakeData(layers);
    TerrainMaterial material(Ref(data), ObjectRef{}, TerrainShaderSets::Lit, ColorRGBA32(), 0.0f);
    Material* first = material.GetPassMaterial(0);
    Material* second = material.GetPassMaterial(1);
    EXPECT_EQ(first->GetFloat(ids().layerSmoothness[0]), 0.25f);
    EXPECT_EQ(first->GetFloat(ids().layerSmoothness[1]), 1.0f);
    EXPECT_FALSE(first->IsKeywordEnabled(TerrainMaterialProperties::NormalMapKeyword));
    EXPECT_TRUE(second->IsKeywordEnabled(TerrainMaterialProperties::NormalMapKeyword));
    EXPECT_EQ(NativeObject::InstanceIdOrZero(second->GetTexture(ids().layerNormal[0])), layers[4].normalMap.instanceId);

    // The normal map goes: the keyword is cleared at the next update.
    layers[4].normalMap = ObjectRef{};
    data->splatMaps.SetPrototypes(layers.data(), 5);
    material.Update();
    EXPECT_FALSE(material.GetPassMaterial(1)->IsKeywordEnabled(TerrainMaterialProperties::NormalMapKeyword));
    NativeObject::Destroy(data);
}

TEST_F(TerrainMaterialTest, TheTemplateIsCopiedAgainOnEveryChangeAndItsShaderRecreatesTheMaterials)
{
    // The dependency pairs lead to the lit set's add-pass and base-map shaders, while the first
    // pass uses the template's own shader.
    Shader* custom = MakeShader("Custom/Terrain", SplatDeclarations(),
                                {{TerrainShaderSets::AddPassDependency, TerrainShaderSets::Lit.addPass},
                                 {TerrainShaderSets::BaseMapDependency, TerrainShaderSets::Lit.baseMap}});
    Material* source = Material::CreateWithShader(custom);
    // 3.0 differs from the constructor's 0.5, so the value read from a pass shows which of the two
    // was used.
    source->SetFloat(ids().legacyShininess, 3.0f);
    TerrainData* data = MakeData(Layers(5));
    TerrainMaterial material(Ref(data), Ref(source), TerrainShaderSets::Lit, ColorRGBA32(), 0.5f);
    EXPECT_EQ(material.FirstPassShader(), custom);
    EXPECT_EQ(material.AddPassShader(), addPass) << "found among the template shader's dependencies";
    EXPECT_EQ(material.BaseMapShader(), baseMap);
    Material* first = material.GetPassMaterial(0);
    EXPECT_EQ(first->GetFloat(ids().legacyShininess), 3.0f) << "copied, and no legacy values with a template";

    // The pass materials' own writes are kept until the template changes.
    first->SetFloat(ids().legacyShininess, 9.0f);
    material.Update();
    EXPECT_EQ(first->GetFloat(ids().legacyShininess), 9.0f);
    source->SetFloat(ids().legacyShininess, 4.0f);
    material.Update();
    // A changed value is copied into the existing material, so pointers to the passes stay valid.
    // Only a changed shader, further down, replaces them.
    EXPECT_EQ(material.GetPassMaterial(0), first);
    EXPECT_EQ(first->GetFloat(ids().legacyShininess), 4.0f);
    EXPECT_EQ(material.GetPassMaterial(1)->GetFloat(ids().legacyShininess), 4.0f);
    EXPECT_EQ(first->GetCustomRenderQueue(), first->GetRenderQueue()) << "the pass's own queue survives the copy";

    // A template shader without metallic values: new materials, and the base maps follow.
    const int32_t firstId = first->GetInstanceId();
    // Without the metallic declarations hasMetallic must go from 1 to 0. This shader names no
    // dependencies either, so the add pass has to be found by the set's name.
    Shader* plain = MakeShader("Custom/Plain", SplatDeclarations(false));
    EXPECT_EQ(data->splatMaps.hasMetallic, 1);
    // The base maps are brought up to date first, so that the dirty flag read below comes from the
    // shader change and is not left over from the setup.
    data->splatMaps.UpdateBaseMapsIfDirty();
    source->SetShader(plain);
    material.Update();
    EXPECT_EQ(ObjectRef{firstId}.Dereference(), nullptr);
    ASSERT_NE(material.GetPassMaterial(0), nullptr);
    EXPECT_EQ(material.GetPassMaterial(0)->GetShader(), plain);
    EXPECT_EQ(material.AddPassShader(), addPass) << "under the kind's add-pass name";
    EXPECT_EQ(data->splatMaps.hasMetallic, 0);
    EXPECT_EQ(data->splatMaps.baseMapsDirty, 1);
    EXPECT_EQ(material.GetBaseMapMaterial()->GetTexture(ids().specularBaseMapTexture),
              data->splatMaps.GetSpecularBaseMap());
    NativeObject::Destroy(source);
    NativeObject::Destroy(data);
}

// A search covers three shaders but reports once however many are missing. The report count
// therefore tells how many failed searches took place: one in the constructor, and one more for
// the diffuse set.
TEST_F(TerrainMaterialTest, MissingShadersFallBackWithOneErrorPerSearch)
{
    TerrainData* data = MakeData(Layers(5));
    ReportCapture reports;
    TerrainMaterial material(Ref(data), ObjectRef{}, TerrainShaderSets::Specular, ColorRGBA32(), 0.5f);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(material.FirstPassShader(), fallback);
    EXPECT_EQ(material.AddPassShader(), fallback);
    EXPECT_EQ(material.BaseMapShader(), fallback);
    material.Update();
    EXPECT_EQ(reports.Count(), 1u) << "an update searches no shaders";
    // Setting the template searches again, even with a null template. All three lit names are
    // registered, so the count stays at 1 and the fallbacks are replaced.
    material.SetTemplate(ObjectRef{}, TerrainShaderSets::Lit);
    EXPECT_EQ(reports.Count(), 1u) << "the lit set is complete";
    EXPECT_EQ(material.AddPassShader(), addPass);
    material.SetTemplate(ObjectRef{}, TerrainShaderSets::Diffuse);
    EXPECT_EQ(reports.Count(), 2u);
    NativeObject::Destroy(data);
}

}  // namespace
