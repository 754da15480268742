// Materials and what draws read of them: the shared data's references, copy-on-write, the
// property index, clearing saved properties; the counted property sheets and their copies; the
// keyword scope of the global properties.

#include "graphics/material.h"

#include <gtest/gtest.h>

#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/property_sheet.h"
#include "tests/support/engine_test_startup.h"

namespace {

class MaterialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.registerClasses = [] { Material::RegisterClass(); };
        startup.Start(EngineTestStage::TypeRegistryFinalised, std::move(options));
        material = static_cast<Material*>(ProduceObject(&Material::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }
    void TearDown() override { startup.Stop(); }

    EngineTestStartup startup;
    Material* material = nullptr;
    Shader shader;
};

TEST_F(MaterialTest, SharedDataIsCountedAndCopiedBeforeAWriteWhileShared)
{
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->AcquireSharedData(), nullptr);
    material->SetShader(&shader);
    EXPECT_EQ(material->GetShader(), &shader);
    const ShaderPropertyId gloss = ShaderPropertyNameToID("gloss");
    material->EditSharedData()->sheet.SetFloat(gloss, 0.5f);
    EXPECT_EQ(material->GetPropertyIndex(gloss), 0);
    EXPECT_EQ(material->GetPropertyIndex(ShaderPropertyNameToID("absent")), -1);

    // A holder keeps what it acquired while the material changes.
    MaterialSharedData* held = material->AcquireSharedData();
    EXPECT_EQ(held->GetRefCount(), 2);
    material->ClearSavedProperties();
    EXPECT_EQ(material->GetPropertyIndex(gloss), -1);
    EXPECT_GE(held->sheet.Find(PropertyKind::Float, gloss), 0);
    EXPECT_EQ(held->GetRefCount(), 1);
    MaterialSharedData* fresh = material->AcquireSharedData();
    EXPECT_NE(fresh, held);
    EXPECT_EQ(fresh->shader, &shader);
    fresh->Release();
    held->Release();

    EXPECT_EQ(Material::FromInstanceId(material->GetInstanceId()), material);
    EXPECT_EQ(Material::FromInstanceId(0), nullptr);
}

TEST(PropertySheetCounting, CopiesAreIndependentAndTheLastReleaseFrees)
{
    PropertySheet* sheet = PropertySheet::Construct(LabelCoreRecords);
    ASSERT_NE(sheet, nullptr);
    const float tint[4] = {1, 2, 3, 4};
    sheet->SetVector(ShaderPropertyNameToID("tint"), tint);
    sheet->SetFloat(ShaderPropertyNameToID("gloss"), 0.5f);
    PropertySheet* copy = PropertySheet::CopyConstruct(Label68, *sheet);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetLabel(), Label68);
    EXPECT_EQ(copy->GetLayoutHash(), sheet->GetLayoutHash());
    sheet->SetFloat(ShaderPropertyNameToID("gloss"), 0.75f);
    uint32_t count = 0;
    const auto* gloss = static_cast<const float*>(
        copy->GetArrayValues(PropertyKind::Float, ShaderPropertyNameToID("gloss"), &count));
    ASSERT_NE(gloss, nullptr);
    EXPECT_EQ(*gloss, 0.5f);
    EXPECT_GE(copy->Find(PropertyKind::Vector, ShaderPropertyNameToID("tint")), 0);

    sheet->AddRef();
    sheet->Release();
    EXPECT_EQ(sheet->GetRefCount(), 1);
    sheet->Release();  // freed: the sanitizer would see a leak or a use after it
    copy->Clear();
    EXPECT_EQ(copy->EntryCount(), 0u);
    copy->Release();
}

TEST(ShaderKeywordScopeTest, OrsTheSetInAndPutsTheSavedWordsBack)
{
    GlobalShaderProperties globals;
    globals.keywords.Enable(3);
    ShaderKeywordSet added;
    added.Enable(40);
    added.Enable(255);
    {
        const ShaderKeywordScope scope(added, globals);
        EXPECT_TRUE(globals.keywords.IsEnabled(3));
        EXPECT_TRUE(globals.keywords.IsEnabled(40));
        EXPECT_TRUE(globals.keywords.IsEnabled(255));
        globals.keywords.Enable(100);
    }
    ShaderKeywordSet expected;
    expected.Enable(3);
    EXPECT_EQ(globals.keywords, expected);
}

}  // namespace
