// The reflection probe's script calls on the fake runtime: a negative importance stored as 0
// with one log line, renders awaited by id, the realtime texture taken from the custom texture
// or else the render's target, the blend factor held to [0, 1], and the capture settings stored
// as given.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/containers/dynamic_array.h"
#include "graphics/materials/material.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/render_texture.h"
#include "math/color.h"
#include "math/vector3.h"
#include "objects/global_manager_table.h"
#include "objects/instance_id_map.h"
#include "render/effects/cube_map_filtering.h"
#include "render/probes/reflection_probe.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/render/bindings/render_bindings_fixture.h"

namespace {

// Joined with the literal after it to form the full script call name, as in PROBE "SetMode".
#define PROBE "Engine.Core.ReflectionProbe::"

// Each test gets a reset probe on an entity that is never activated, its wrapper as the call
// target, and an empty report list.
class ReflectionProbeBindingsTest : public RenderBindingsTest {
protected:
    void SetUp() override
    {
        RenderBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        probeClass = EngineClass("ReflectionProbe", behaviour);
        // Registered as a child of the Texture class, which the base fixture has already made in
        // its own SetUp.
        renderTextureClass = EngineClass("RenderTexture", textureClass);
        core->RebuildNativeClassIndex();
        Entity* entity = Produce<Entity>();
        Transform* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        probe = Produce<ReflectionProbe>();
        probe->Reset();
        entity->AddComponentInternal(probe);
        self = WrapperOf(probe);
        // Drops whatever the set-up itself reported, so that tests can count reports from zero.
        reports.Clear();
    }
    // The blend test's shader registry leaves with it.
    void TearDown() override
    {
        // Runs after every test, including those that never filled the slot. It comes before the
        // base teardown so that the slot does not outlive the registry.
        SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
        RenderBindingsTest::TearDown();
    }

    ScriptClassPtr probeClass = nullptr;
    ScriptClassPtr renderTextureClass = nullptr;
    ReflectionProbe* probe = nullptr;
    ScriptObjectPtr self = nullptr;
};

TEST_F(ReflectionProbeBindingsTest, ANegativeImportanceIsLoggedOnceAndStoredAsZero)
{
    Call<void>(PROBE "SetImportance", self, int32_t(-3));
    EXPECT_EQ(Call<int32_t>(PROBE "GetImportance", self), 0);
    EXPECT_EQ(reports.Count(), 1u);
    // The total and the count for Log are both 1, so the single report is a plain log line and not
    // a warning or an error.
    EXPECT_EQ(ReportsOfMode(ReportMode::Log), 1u);
    Call<void>(PROBE "SetImportance", self, int32_t(70000));
    // 70000 is clamped to 32767. Merely cutting it to 16 bits would give 70000 - 65536 = 4464,
    // which looks valid but is wrong.
    EXPECT_EQ(Call<int32_t>(PROBE "GetImportance", self), INT16_MAX) << "held to the stored 16 bits";
}

// The id from RenderProbe is compared with the probe's lastRenderFrame. The test writes that field
// by hand in place of a real render.
TEST_F(ReflectionProbeBindingsTest, RendersAreAwaitedByIdAndTheRealtimeTextureIsTheTarget)
{
    Call<void>(PROBE "SetMode", self, int32_t(ReflectionProbe::Mode::Realtime));
    RenderTexture* target = Produce<RenderTexture>();
    target->Reset();
    const int32_t id = Call<int32_t>(PROBE "RenderProbe", self, WrapperOf(target));
    EXPECT_FALSE(Call<bool>(PROBE "IsFinishedRendering", self, id));
    // One below the id is still unfinished. The render counts as done only once the field reaches
    // the id itself.
    probe->lastRenderFrame = id - 1;
    EXPECT_FALSE(Call<bool>(PROBE "IsFinishedRendering", self, id));
    probe->lastRenderFrame = id;
    EXPECT_TRUE(Call<bool>(PROBE "IsFinishedRendering", self, id));
    EXPECT_EQ(Call<ScriptObjectPtr>(PROBE "GetTexture", self), WrapperOf(target));

    // A custom texture comes before the render's target while the probe stays realtime, and
    // one that no longer resolves gives the target back.
    RenderTexture* custom = Produce<RenderTexture>();
    custom->Reset();
    Call<void>(PROBE "SetCustomTexture", self, WrapperOf(custom));
    EXPECT_EQ(Call<ScriptObjectPtr>(PROBE "GetTexture", self), WrapperOf(custom));
    // The script getter and the native one differ on purpose here: scripts see the custom texture,
    // while the native getter keeps answering with the render's target.
    EXPECT_EQ(probe->GetTexture(), target->GetInstanceId()) << "the renderer still reads the render's target";
    Call<void>(PROBE "SetCustomTexture", self, ScriptObjectPtr{nullptr});
    EXPECT_EQ(Call<ScriptObjectPtr>(PROBE "GetTexture", self), WrapperOf(target));

    // In Custom mode the texture comes from the custom slot, and the baked texture stays null
    // because nothing was baked.
    Call<void>(PROBE "SetMode", self, int32_t(ReflectionProbe::Mode::Custom));
    Call<void>(PROBE "SetCustomTexture", self, WrapperOf(target));
    EXPECT_EQ(Call<ScriptObjectPtr>(PROBE "GetCustomTexture", self), WrapperOf(target));
    EXPECT_EQ(Call<ScriptObjectPtr>(PROBE "GetTexture", self), WrapperOf(target));
    EXPECT_EQ(Call<ScriptObjectPtr>(PROBE "GetBakedTexture", self), nullptr);
}

// Two refusals in turn: first no target at all, then a valid target without a shader. Both answer
// false and raise no exception.
TEST_F(ReflectionProbeBindingsTest, ABlendNeedsATargetAndTheBlendShader)
{
    RenderTexture* target = Produce<RenderTexture>();
    target->Reset();
    EXPECT_FALSE(Call<bool>(PROBE "BlendCubemap", ScriptObjectPtr{nullptr}, ScriptObjectPtr{nullptr}, 0.5f,
                            ScriptObjectPtr{nullptr}));
    EXPECT_FALSE(Call<bool>(PROBE "BlendCubemap", ScriptObjectPtr{nullptr}, ScriptObjectPtr{nullptr}, 1.5f,
                            WrapperOf(target)))
        << "no blend shader is loaded here";
    EXPECT_FALSE(target->IsCreated()) << "nothing was drawn";
    EXPECT_EQ(Raised(), "");
}

// Supplies the shader that the test above lacks, then reads the factor back from the material used
// for the blend.
TEST_F(ReflectionProbeBindingsTest, TheBlendFactorIsHeldBetweenZeroAndOne)
{
    auto* names = Produce<ShaderNameRegistry>();
    SetGlobalManager(ShaderNameRegistry::Slot, names);
    Shader* shader = Produce<Shader>();
    shader->SetName(CubeMapFiltering::BlendShaderName);
    // The blend finds its shader by name through the registry in the global slot, so naming the
    // shader object alone would not be enough.
    names->Add(shader->GetInstanceId(), CubeMapFiltering::BlendShaderName);
    RenderTexture* target = Produce<RenderTexture>();
    target->Reset();
    target->SetDimension(int32_t(TextureDimension::Cube));
    const struct {
        float asked;
        float used;
    } cases[] = {{1.5f, 1.0f}, {0.25f, 0.25f}, {-2.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.asked);
        ASSERT_TRUE(Call<bool>(PROBE "BlendCubemap", ScriptObjectPtr{nullptr}, ScriptObjectPtr{nullptr}, entry.asked,
                               WrapperOf(target)));
        DynamicArray<NativeObject*> materials(LabelNewDelete);
        // The call does not return its material, so the test goes through the loaded materials and
        // picks the one that uses the blend shader.
        InstanceIdMap::FindObjectsOfType(Material::typeRecord, materials, false);
        Material* blend = nullptr;
        for (NativeObject* object : materials)
            if (static_cast<Material*>(object)->GetShader() == shader)
                blend = static_cast<Material*>(object);
        ASSERT_NE(blend, nullptr);
        // Checked on every pass, so a material that is reused has to receive the new factor each
        // time.
        EXPECT_EQ(blend->GetFloat(ShaderPropertyNameToID(CubeMapFiltering::BlendFactorName)), entry.used);
    }
    EXPECT_EQ(Raised(), "");
}

TEST_F(ReflectionProbeBindingsTest, CaptureSettingsAreStoredAsGiven)
{
    const Vector3f size(1, 2, 3);
    Call<void>(PROBE "SetSize", self, &size);
    Call<void>(PROBE "SetDistance2", self, 250.0f);
    Call<void>(PROBE "SetBlend2", self, 0.5f);
    // 0x100 is not zero as an integer, but its low byte is, so the flag must read as false.
    Call<void>(PROBE "SetBoxProjection", self, int32_t(0x100));
    Call<void>(PROBE "SetHdr", self, int32_t(0));
    const ColorRGBAf background(0.1f, 0.2f, 0.3f, 1.0f);
    Call<void>(PROBE "SetBackgroundColor", self, &background);
    EXPECT_EQ(probe->boxSize, size);
    // SetDistance2 ends up in the probe's farClip, which is why the native field is compared here.
    EXPECT_EQ(probe->farClip, 250.0f);
    EXPECT_EQ(Call<float>(PROBE "GetBlend2", self), 0.5f);
    EXPECT_FALSE(Call<bool>(PROBE "GetBoxProjection", self)) << "only the low byte counts";
    EXPECT_FALSE(Call<bool>(PROBE "GetHdr", self));
    ColorRGBAf read;
    Call<void>(PROBE "GetBackgroundColor", self, &read);
    EXPECT_EQ(read, background);
    // The returned value is ignored, as only the exception matters for a dead wrapper.
    Call<int32_t>(PROBE "GetImportance", DeadWrapper(probeClass));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

}  // namespace
