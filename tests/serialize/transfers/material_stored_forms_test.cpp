// The stored form of Material, captured through its transfer entry points: the shader
// reference, the keyword string, the two integers, the override tags as a string pair map and
// the saved properties, whose arrays are written in ascending name order whatever the ids, with
// a texture stored as reference, scale and offset and a texture without one as a null
// reference.

#include <gtest/gtest.h>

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

const ObjectUnit Units[] = {
    {"Material", &BuildMaterial, {}, true, false, true},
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
