// The built-in materials: a shader with too few passes is reported on every call and draws
// nothing, a slot without a shader stays quiet, and a change of the slot's shader moves the
// kept material instead of making another.

#include "render/effects/builtin_material.h"

#include "render/effects/builtin_shader_settings.h"
#include "tests/render/sky/sky_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class BuiltinMaterialTest : public SkyTest {
protected:
    void SetUp() override
    {
        SkyTest::SetUp();
        builtins = Produce<BuiltinShaderSettings>();
        SetGlobalManager(BuiltinShaderSettings::Slot, builtins);
    }
    void TearDown() override
    {
        SetGlobalManager(BuiltinShaderSettings::Slot, nullptr);
        SkyTest::TearDown();
    }

    BuiltinShaderSettings* builtins = nullptr;
};

}  // namespace

TEST_F(BuiltinMaterialTest, TooFewPassesAreReportedOnEveryCallAndDrawNothing)
{
    Shader* twoPasses = MakeShader(2, "Motion");
    builtins->GetSlot(5)->shader.instanceId = twoPasses->GetInstanceId();
    BuiltinMaterialCache cache;
    ReportCapture reports;
    for (int32_t call = 0; call < 3; ++call)
        EXPECT_EQ(GetBuiltinMaterial(5, cache, 3), nullptr);
    EXPECT_EQ(reports.CountContaining({"Motion", "3"}), 3u);
    ASSERT_EQ(reports.Count(), 3u);
    EXPECT_EQ(reports.Reports()[0].context, twoPasses->GetInstanceId());
    EXPECT_EQ(cache.materialId, 0);

    // A material kept from a shader that had enough passes stays in the cache, unused.
    Shader* threePasses = MakeShader(3, "Motion");
    builtins->GetSlot(5)->shader.instanceId = threePasses->GetInstanceId();
    Material* kept = GetBuiltinMaterial(5, cache, 3);
    ASSERT_NE(kept, nullptr);
    builtins->GetSlot(5)->shader.instanceId = twoPasses->GetInstanceId();
    EXPECT_EQ(GetBuiltinMaterial(5, cache, 3), nullptr);
    EXPECT_EQ(cache.Get(), kept);
}

TEST_F(BuiltinMaterialTest, ASlotWithoutAShaderLeavesTheCacheQuietly)
{
    BuiltinMaterialCache cache;
    ReportCapture reports;
    PrepareBuiltinMaterial(6, cache, 1);
    EXPECT_EQ(cache.materialId, 0);
    builtins->GetSlot(6)->shader.instanceId = MakeShader(1)->GetInstanceId();
    Material* made = GetBuiltinMaterial(6, cache, 1);
    ASSERT_NE(made, nullptr);
    builtins->GetSlot(6)->shader.instanceId = 0;
    EXPECT_EQ(GetBuiltinMaterial(6, cache, 1), nullptr);
    EXPECT_EQ(cache.Get(), made);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(BuiltinMaterialTest, AnotherShaderWithEnoughPassesMovesTheKeptMaterial)
{
    Shader* first = MakeShader(1, "Halo");
    Shader* second = MakeShader(2, "OtherHalo");
    builtins->GetSlot(6)->shader.instanceId = first->GetInstanceId();
    BuiltinMaterialCache cache;
    Material* material = GetBuiltinMaterial(6, cache, 1);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetShader(), first);
    EXPECT_EQ(GetBuiltinMaterial(6, cache, 1), material) << "the same shader changes nothing";
    builtins->GetSlot(6)->shader.instanceId = second->GetInstanceId();
    EXPECT_EQ(GetBuiltinMaterial(6, cache, 1), material);
    EXPECT_EQ(material->GetShader(), second);

    // A kept material that was destroyed is made again.
    NativeObject::Destroy(material);
    Material* again = GetBuiltinMaterial(6, cache, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetShader(), second);
}
