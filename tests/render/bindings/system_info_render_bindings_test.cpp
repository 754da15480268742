// The render feature answers of the system information on the fake runtime: the compute-driven
// features need the build's flag and every capability they use (and instanced draws for the
// second answer), and motion vectors need the built-in motion shader, supported, and the
// device's motion target format.

#include <gtest/gtest.h>

#include "graphics/graphics_caps.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/texture/render_texture_format.h"
#include "objects/build_configuration.h"
#include "render/effects/builtin_shader_settings.h"
#include "render/pipeline/motion_pass.h"
#include "render/pipeline/render_feature_caps.h"
#include "tests/render/bindings/render_bindings_fixture.h"

namespace {

// Sets the device capabilities, the build's flag and the built-in shader settings to chosen values
// and checks how the system information answers follow. The tests write straight into process-wide
// state, so SetUp keeps a copy of the capabilities, and TearDown empties both manager slots and
// restores that copy before the base fixture goes. Within a test, a manager's slot is emptied
// before the manager is destroyed, so the slot never names a dead object.
class SystemInfoRenderBindingsTest : public RenderBindingsTest {
protected:
    void SetUp() override
    {
        RenderBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        savedCaps = GetGraphicsCaps();
    }
    void TearDown() override
    {
        SetGlobalManager(BuildConfiguration::Slot, nullptr);
        SetGlobalManager(BuiltinShaderSettings::Slot, nullptr);
        GetGraphicsCaps() = savedCaps;
        RenderBindingsTest::TearDown();
    }

    // A copy by value: GetGraphicsCaps gives the live object, which the tests change in place.
    GraphicsCaps savedCaps;
};

TEST_F(SystemInfoRenderBindingsTest, ComputeFeaturesNeedTheBuildsFlagAndEveryCapability)
{
    BuildConfiguration* build = Produce<BuildConfiguration>();
    SetGlobalManager(BuildConfiguration::Slot, build);
    // Row 0 holds the least that still passes, with a single random-write target. Row 1 lacks only
    // instancing and loses only the second answer. Each later row breaks one shared condition and
    // loses both, and the last one shows that a negative target count is not taken as present.
    const struct {
        bool built;
        uint8_t compute;
        uint8_t indirect;
        int32_t randomWriteTargets;
        uint8_t instancing;
        int32_t support;
        int32_t indirectInstancing;
    } cases[] = {
        {true, 1, 1, 1, 1, 1, 1},
        {true, 1, 1, 8, 0, 1, 0},
        {false, 1, 1, 8, 1, 0, 0},
        {true, 0, 1, 8, 1, 0, 0},
        {true, 1, 0, 8, 1, 0, 0},
        {true, 1, 1, 0, 1, 0, 0},
        {true, 1, 1, -1, 1, 0, 0},
    };
    GraphicsCaps& caps = GetGraphicsCaps();
    // Taken by reference so that &row - cases gives the row's index; the address of a copy would
    // not lie in the array.
    for (const auto& row : cases) {
        build->Flag(RenderPipeline::ComputeFeaturesBuildFlag) = row.built ? 1 : 0;
        caps.supportsComputePrograms = row.compute;
        caps.supportsIndirectArguments = row.indirect;
        caps.maxUAVParameters = row.randomWriteTargets;
        caps.supportsInstancing = row.instancing;
        EXPECT_EQ(Call<int32_t>("Engine.Core.SystemInfo::GetComputeFeatureSupport"), row.support)
            << "row " << (&row - cases);
        // Only the low byte is compared, because the answer is a flag and the rest of the returned
        // word does not belong to it.
        EXPECT_EQ(Call<int32_t>("Engine.Core.SystemInfo::GetSupportsIndirectInstancing") & 0xFF,
                  row.indirectInstancing)
            << "row " << (&row - cases);
    }
    // Before the build configuration loads, nothing was built with them.
    SetGlobalManager(BuildConfiguration::Slot, nullptr);
    EXPECT_EQ(Call<int32_t>("Engine.Core.SystemInfo::GetComputeFeatureSupport"), 0);
    NativeObject::Destroy(build);
    EXPECT_EQ(Raised(), "");
}

TEST_F(SystemInfoRenderBindingsTest, MotionVectorsNeedASupportedMotionShaderAndTheTargetFormat)
{
    auto supportsMotion = [&] { return Call<int32_t>("Engine.Core.SystemInfo::GetSupportsMotionVectors") & 0xFF; };
    GraphicsCaps& caps = GetGraphicsCaps();
    // Switched on first, so that the zeros below come from the shader side and not from a missing
    // format.
    caps.renderTextures.supportsFormat[MotionTargetFormat] = 1;
    EXPECT_EQ(supportsMotion(), 0);  // no built-in shader settings

    BuiltinShaderSettings* builtins = Produce<BuiltinShaderSettings>();
    SetGlobalManager(BuiltinShaderSettings::Slot, builtins);
    EXPECT_EQ(supportsMotion(), 0);  // slot 5 names no shader

    Shader* unsupported = Produce<Shader>();
    builtins->GetSlot(MotionShaderSlot)->shader.instanceId = unsupported->GetInstanceId();
    EXPECT_EQ(supportsMotion(), 0);  // the shared runtime of a shader that cannot run

    Shader* shader = Produce<Shader>();
    // Its own runtime is what sets this shader apart from the one before, and it turns the answer
    // to 1.
    shader->SetRuntime(new ShaderRuntime());
    builtins->GetSlot(MotionShaderSlot)->shader.instanceId = shader->GetInstanceId();
    EXPECT_EQ(supportsMotion(), 1);
    // The shader stays usable here, which shows that the format is needed as well.
    caps.renderTextures.supportsFormat[MotionTargetFormat] = 0;
    EXPECT_EQ(supportsMotion(), 0);

    // The id names a live object of another type, the settings themselves. Finding an object is
    // therefore not enough: its type has to be checked too.
    builtins->GetSlot(MotionShaderSlot)->shader.instanceId = builtins->GetInstanceId();
    // Back on, so that the wrong type is the only reason left for a 0.
    caps.renderTextures.supportsFormat[MotionTargetFormat] = 1;
    EXPECT_EQ(supportsMotion(), 0);  // not a shader
    EXPECT_EQ(Raised(), "");
    SetGlobalManager(BuiltinShaderSettings::Slot, nullptr);
    NativeObject::Destroy(shader);
    NativeObject::Destroy(unsupported);
    NativeObject::Destroy(builtins);
}

}  // namespace
