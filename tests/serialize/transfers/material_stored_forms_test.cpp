// The stored form of Material, captured through its transfer entry points: the shader
// reference, the keyword string, the two integers, the override tags as a string pair map and
// the saved properties, whose arrays are written in ascending name order whatever the ids, with
// a texture stored as reference, scale and offset and a texture without one as a null
// reference; and the generated material's fields after those of Material.

#include <gtest/gtest.h>

#include "graphics/generated/generated_material.h"
#include "graphics/generated/generated_texture.h"
#include "graphics/generated/generator_archive.h"
#include "graphics/materials/material.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/texture/texture2d.h"
#include "tests/serialize/transfers/stored_forms_fixture.h"

namespace {

NativeObject* BuildMaterial(StoredFormsTest& test)
{
    Shader* shader = test.Make<Shader>();
    shader->SetName("Stored/Lit");
    Texture2D* texture = test.Make<Texture2D>();
    Material* material = test.Make<Material>();
    material->SetName("Stored/Material");
    material->SetShader(shader);
    material->EnableKeyword("STORED_B");
    material->EnableKeyword("STORED_A");
    material->SetOverrideTag("RenderType", "Opaque");
    material->SetOverrideTag("Queue", "Geometry");
    // Ids in the other order than their names, so the written order is the names'.
    const ShaderPropertyId late = ShaderPropertyNameToID("_StoredZ");
    const ShaderPropertyId early = ShaderPropertyNameToID("_StoredA");
    SavedProperties& saved = material->EditSavedProperties();
    saved.textures[late] = SavedTexture{Vector2f{2, 3}, Vector2f{0.5f, 0.25f}, ObjectRef{texture->GetInstanceId()}};
    saved.textures[early] = SavedTexture{};
    saved.floats[late] = 1.5f;
    saved.floats[early] = -2.0f;
    saved.colours[late] = ColorRGBAf(1, 0.5f, 0.25f, 1);
    return material;
}

// A generated material: its settings, output textures, flags, mode, archive, two inputs (an
// enumeration with entries and strings, and an image input bound to a texture) and its hash.
NativeObject* BuildGeneratedMaterial(StoredFormsTest& test)
{
    Shader* shader = test.Make<Shader>();
    shader->SetName("Stored/Generated");
    Texture2D* texture = test.Make<Texture2D>();
    GeneratorArchive* archive = test.Make<GeneratorArchive>();
    GeneratedMaterial* material = test.Make<GeneratedMaterial>();
    material->SetName("Stored/Bricks");
    material->SetShader(shader);
    material->SetArchive(ObjectRef{archive->GetInstanceId()});
    material->EditOutputs().PushBack(ObjectRef{texture->GetInstanceId()});
    material->SetSizes(10, 11);
    material->SetFlagSetting(0);
    material->SetUpdateInterval(30);
    GeneratorState& state = material->State();
    state.generationMode = 4;
    state.flags = GeneratorStateFlags::UseLinkCache | GeneratorStateFlags::ReadableOutputs;
    for (uint8_t i = 0; i < 16; ++i)
        state.contentHash.bytes[i] = uint8_t(0x10 + i);
    GeneratorInput kind;
    kind.name = "kind";
    kind.label = "Kind";
    kind.thirdText = "group";
    kind.condition = "cells > 2";
    kind.widgetKind = InputWidget::Enumeration;
    kind.valueType = InputValueType::Integer1;
    kind.value.components[0] = 7;
    kind.index = 1;
    kind.archiveId = 12;
    kind.strings = {"first", "second"};
    kind.minimum = -1;
    kind.maximum = 9;
    kind.thirdNumber = 0.5f;
    kind.flags = InputFlags::Changed | InputFlags::Clamped;
    kind.affectedOutputs = {3, 10};
    kind.entries = {{1, "one"}, {7, "seven"}};
    GeneratorInput image;
    image.name = "pattern";
    image.widgetKind = InputWidget::Texture;
    image.valueType = InputValueType::Image;
    image.value.texture.instanceId = texture->GetInstanceId();
    image.archiveId = 13;
    image.flags = InputFlags::Changed;
    state.inputs = {kind, image};
    return material;
}

// A generated texture of its material, with its ids, keys, options, a kind outside 0..3 (written
// as 0), sampler settings, stored pixels and both sizes.
NativeObject* BuildGeneratedTexture(StoredFormsTest& test)
{
    GeneratedMaterial* material = test.Make<GeneratedMaterial>();
    GeneratedTexture* texture = test.Make<GeneratedTexture>();
    texture->SetName("Stored/Albedo");
    texture->SetOwnerIfUnset(*material);
    OutputRecord& record = texture->EditRecord();
    record.idPair = (uint64_t(10) << 32) | 3;
    record.outputKey = 5;
    record.alphaSource = 6;
    record.alphaSourceIdPair = (uint64_t(11) << 32) | 4;
    record.alphaFromRed = 0;
    record.invertAlpha = 1;
    record.outputOption = 2;
    record.kind = 7;
    texture->GetSettings().filterMode = 2;
    texture->GetSettings().wrapMode = 1;
    const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    texture->SetStoredPixels(pixels, 8, TextureSize4{2, 1, 1, 4});
    texture->SetUsageMode(2);
    texture->SetSRGBWord(1);
    return texture;
}

const ObjectUnit Units[] = {
    {"Material", &BuildMaterial, {}, true, false, true},
    {"GeneratedMaterial", &BuildGeneratedMaterial, {}, true, false, true},
    {"GeneratedTexture", &BuildGeneratedTexture, {}, true, false, true},
};

class MaterialStoredForms : public ObjectStoredFormsTest {
protected:
    void SetUp() override
    {
        ObjectStoredFormsTest::SetUp();
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
    }
    void TearDown() override
    {
        ObjectStoredFormsTest::TearDown();
        if (!hadTables)
            CleanupShaderSystem();
    }
    bool hadTables = false;
};

TEST_P(MaterialStoredForms, EveryFormMatchesItsCapture) { CaptureUnit(); }

INSTANTIATE_TEST_SUITE_P(Classes, MaterialStoredForms, ::testing::ValuesIn(Units), UnitName);

}  // namespace
