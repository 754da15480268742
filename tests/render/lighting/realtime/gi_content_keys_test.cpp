// Content keys of the environment and of materials: what changes a key and what leaves it.

#include "render/lighting/realtime/gi_content_keys.h"

#include <gtest/gtest.h>

#include "graphics/materials/material.h"
#include "graphics/shaders/shader_property_id.h"
#include "render/render_settings.h"
#include "tests/render/render_test_support.h"

namespace {

class GIContentKeysTest : public RenderTest {
protected:
    RenderSettings* MakeSettings(int32_t mode, const ColorRGBAf& sky)
    {
        RenderSettings* settings = Produce<RenderSettings>();
        // Reset gives the fields not set below the same values in each object, so keys differ only
        // by what a test changes.
        settings->Reset();
        settings->ambientMode = mode;
        settings->ambientSkyColor = sky;
        return settings;
    }
    // Each call yields a separate material with equal contents: one float, one colour and one
    // texture slot. Tests rely on this to compare keys across objects.
    Material* MakeMaterial()
    {
        Material* material = Produce<Material>();
        SavedProperties& saved = material->EditSavedProperties();
        saved.floats[ShaderPropertyNameToID("_Exposure")] = 1.5f;
        saved.colours[ShaderPropertyNameToID("_Tint")] = ColorRGBAf{0.5f, 0.5f, 0.5f, 1.0f};
        SavedTexture texture;
        // Only the id is stored, and no texture with that id is created here.
        texture.texture.instanceId = 77;
        saved.textures[ShaderPropertyNameToID("_Tex")] = texture;
        return material;
    }
};

TEST_F(GIContentKeysTest, TheEnvironmentKeyEndsWithTheModeAndTheSaltSoThatBlackIsNotZero)
{
    // The alpha of 1 does not show in the flat key, which is all zero for opaque black.
    const ColorRGBAf black{0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_EQ(ComputeFlatAmbientKey(black), Hash128{});
    RenderSettings* flat = MakeSettings(RenderSettings::AmbientFlat, black);
    const Hash128 key = ComputeEnvironmentKey(*flat);
    EXPECT_NE(key, Hash128{});
    // The black flat key is zero, so the expected key can start from an empty hash. The order is
    // mode, then salt, and the mode goes in as the bytes of a float; hashing it as an integer
    // would give another key.
    Hash128 expected;
    const float mode = float(RenderSettings::AmbientFlat);
    HashInto(expected, &mode, sizeof(mode));
    HashInto(expected, &EnvironmentKeySalt, sizeof(EnvironmentKeySalt));
    EXPECT_EQ(key, expected);

    // The mode alone changes the key; so does any colour of the three-colour ambient.
    RenderSettings* trilight = MakeSettings(RenderSettings::AmbientThreeColor, black);
    const Hash128 trilightKey = ComputeEnvironmentKey(*trilight);
    EXPECT_NE(trilightKey, key);
    // Only the ground colour changes, by its red channel, so a key that left that colour out would
    // fail here.
    trilight->ambientGroundColor = ColorRGBAf{0.1f, 0.0f, 0.0f, 1.0f};
    EXPECT_NE(ComputeEnvironmentKey(*trilight), trilightKey);
    // A skybox mode without a material keys as the flat colour does, under its own mode.
    RenderSettings* sky = MakeSettings(RenderSettings::AmbientSkybox, black);
    EXPECT_NE(ComputeEnvironmentKey(*sky), key);
}

TEST_F(GIContentKeysTest, MaterialKeysFollowSavedValuesButNotTextureObjects)
{
    Material* a = MakeMaterial();
    Material* b = MakeMaterial();
    const Hash128 key = ComputeMaterialKey(a);
    EXPECT_NE(key, Hash128{});
    // Two distinct objects share a key, so neither an address nor an instance id may enter the
    // hash.
    EXPECT_EQ(ComputeMaterialKey(b), key);
    EXPECT_EQ(ComputeMaterialKey(nullptr), Hash128{});

    // Swapping the texture leaves the key as it was. Code that must notice a new texture in the
    // same slot cannot rely on this key.
    b->EditSavedProperties().textures[ShaderPropertyNameToID("_Tex")].texture.instanceId = 78;
    EXPECT_EQ(ComputeMaterialKey(b), key) << "only the texture object changed";
    b->EditSavedProperties().textures[ShaderPropertyNameToID("_Tex")].scale = Vector2f{2.0f, 1.0f};
    EXPECT_NE(ComputeMaterialKey(b), key);
    // The scale of 2 is replaced first, so that it is not what makes the next key differ.
    b->EditSavedProperties().textures[ShaderPropertyNameToID("_Tex")].scale = Vector2f{1.0f, 1.0f};
    b->EditSavedProperties().textures[ShaderPropertyNameToID("_Tex")].offset = Vector2f{0.0f, 0.5f};
    EXPECT_NE(ComputeMaterialKey(b), key);

    Material* c = MakeMaterial();
    c->EditSavedProperties().floats[ShaderPropertyNameToID("_Exposure")] = 2.0f;
    EXPECT_NE(ComputeMaterialKey(c), key);

    // The sky key adds the sun direction.
    const float down[3] = {0.0f, 0.0f, -1.0f};
    // The same material is hashed with two directions, so the direction alone must separate the
    // keys.
    const float side[3] = {1.0f, 0.0f, 0.0f};
    EXPECT_NE(ComputeSkyboxKey(a, down), ComputeSkyboxKey(a, side));
    Material* d = MakeMaterial();
    // A fresh material with equal contents and the same direction gives an equal sky key, so this
    // key does not depend on the object either.
    EXPECT_EQ(ComputeSkyboxKey(d, down), ComputeSkyboxKey(a, down));
    NativeObject::Destroy(d);
    NativeObject::Destroy(a);
    NativeObject::Destroy(b);
    NativeObject::Destroy(c);
}

}  // namespace
