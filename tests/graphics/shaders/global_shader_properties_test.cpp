/*
 * Follows the shared globals object through its life: it is created with its defaults, changed,
 * copied into a second object and destroyed, after which Get returns null again.
 */
#include "graphics/shaders/global_shader_properties.h"

#include <gtest/gtest.h>

TEST(GlobalShaderProperties, StartsWithStencilPassesOnAndCopiesEveryField)
{
    // The instance is shared by the whole process, so one left behind by an earlier test fails
    // here.
    ASSERT_EQ(GlobalShaderProperties::Get(), nullptr);
    GlobalShaderProperties* globals = GlobalShaderProperties::Create();
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(globals->word, 0u);
    EXPECT_EQ(globals->passStencilEnabled, 1);
    EXPECT_EQ(globals->parallelRendering, 0);
    EXPECT_EQ(globals->sheet.GetLabel(), Label20);

    globals->word = 5;
    globals->keywords.Enable(40);
    globals->sheet.SetFloat(ShaderPropertyNameToID("_GlobalFade"), 0.5f);
    globals->passStencilEnabled = 0;
    globals->parallelRendering = 1;
    // The snapshot is a plain local object, separate from the shared instance.
    GlobalShaderProperties snapshot;
    snapshot.CopyFrom(*globals);
    EXPECT_EQ(snapshot.word, 5u);
    EXPECT_TRUE(snapshot.keywords.IsEnabled(40));
    EXPECT_EQ(snapshot.sheet.EntryCount(), 1u);
    EXPECT_EQ(snapshot.passStencilEnabled, 0);
    EXPECT_EQ(snapshot.parallelRendering, 1);
    GlobalShaderProperties::Destroy();
    EXPECT_EQ(GlobalShaderProperties::Get(), nullptr);
}
