// The canvas's default materials over the built-in resources the sample writer stores, opened as
// start-up opens them: with no shader registered under the materials' shader names, each
// material is made once from its own stored shader, found among the built-in resources by its
// resource name.

#include "modules/ui/canvas/ui_canvas_default_materials.h"

#include <gtest/gtest.h>

#include "graphics/materials/material.h"
#include "graphics/shader.h"
#include "runtime/builtin_resources.h"
#include "tests/modules/ui/canvas/canvas_test_support.h"
#include "tests/render/splash/stored_splash_builtins.h"

namespace {

class UICanvasDefaultMaterialsTest : public CanvasTest {
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        UICanvasDefaultMaterials::Forget();
        ASSERT_NO_FATAL_FAILURE(builtins.Open());
    }
    void TearDown() override
    {
        for (Material* material : made)
            NativeObject::Destroy(material);
        UICanvasDefaultMaterials::Forget();
        builtins.Close();
        CanvasTest::TearDown();
    }

    StoredSplashBuiltins builtins;
    std::vector<Material*> made;
};

TEST_F(UICanvasDefaultMaterialsTest, EachMaterialIsMadeOnceFromItsStoredBuiltinShader)
{
    const BuiltinResources& table = *GetBuiltinResourceManager();
    struct Case {
        Material* (*get)();
        const char* resourceName;
        const char* materialName;
    };
    const Case cases[] = {
        {&UICanvasDefaultMaterials::Image, UICanvasDefaultMaterials::ImageShaderResourceName,
         UICanvasDefaultMaterials::ImageMaterialName},
        {&UICanvasDefaultMaterials::Text, UICanvasDefaultMaterials::TextShaderResourceName,
         UICanvasDefaultMaterials::TextMaterialName},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.resourceName);
        const int32_t storedId = table.FindInstanceId(&Shader::typeRecord, row.resourceName);
        ASSERT_NE(storedId, 0) << "the built-in table has no row for the shader";
        Material* material = row.get();
        ASSERT_NE(material, nullptr);
        made.push_back(material);
        const Shader* shader = material->GetShader();
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->GetInstanceId(), storedId) << "not the stored shader, but " << shader->GetName();
        EXPECT_EQ(material->GetHideFlags(), NativeObject::EngineMadeHideFlags);
        EXPECT_STREQ(material->GetName(), row.materialName);
        EXPECT_EQ(row.get(), material) << "made once";
    }
    EXPECT_NE(made[0]->GetShader(), made[1]->GetShader());
}

}  // namespace
