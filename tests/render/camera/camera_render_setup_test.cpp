// A camera's render setup: the per-camera values shaders read, the effective rendering path
// over device profiles, and whether HDR takes effect.

#include <gtest/gtest.h>

#include <cmath>

#include "graphics/builtin_property_tables.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_property_id.h"
#include "objects/manager_object.h"
#include "render/effects/builtin_shader_settings.h"
#include "runtime/quality_settings.h"
#include "tests/render/camera/camera_test_support.h"

namespace {

// Puts a camera through its setup and reads the result from the device's built-in vectors, the
// global keywords, the camera's render warnings and the device's call trace. SetupValues runs only
// the part that fills the shader values, while SetupRenderWithFlags runs the setup that also
// settles HDR and, with the flag for it, the viewport. Tests imitate different devices by editing
// the shared graphics caps in place, so SetUp keeps a copy and TearDown writes it back.
constexpr uint32_t HdrKeyword = 21;

class CameraRenderSetupTest : public CameraTest {
protected:
    void RegisterTestClasses() override { QualitySettings::RegisterClass(); }
    void SetUp() override
    {
        CameraTest::SetUp();
        savedCaps = GetGraphicsCaps();
        // The global properties may already exist. Only a set created here is destroyed in
        // TearDown; one that was there before is left for its owner.
        hadGlobals = GlobalShaderProperties::Get() != nullptr;
        globals = hadGlobals ? GlobalShaderProperties::Get() : GlobalShaderProperties::Create();
        // The name tables live with the property id registry.
        ShaderPropertyNameToID("eg_ProjectionParams");
    }
    void TearDown() override
    {
        // Emptied after every test, including those that never filled a slot, so the next one
        // starts without settings.
        SetGlobalManager(QualitySettings::Slot, nullptr);
        SetGlobalManager(BuiltinShaderSettings::Slot, nullptr);
        GetGraphicsCaps() = savedCaps;
        if (!hadGlobals)
            GlobalShaderProperties::Destroy();
        CameraTest::TearDown();
    }

    // A name missing from the built-in table fails the expectation and gives null, which
    // ExpectVector checks before it reads.
    const float* Vector(const char* name) const
    {
        int32_t index = -1;
        EXPECT_TRUE(FindBuiltinVector(name, index)) << name;
        return index >= 0 ? device->GetBuiltinValues().vectors[index] : nullptr;
    }

    void SetupValues(Camera& camera)
    {
        CameraTargetSetup setup;
        camera.GetTargetSetup(setup);
        camera.SetupShaderValues(*globals, setup);
    }

    void UseQualityAntiAliasing(int32_t samples)
    {
        QualitySettings* quality = Produce<QualitySettings>();
        quality->Reset();
        quality->CurrentLevel()->msaaSamples = samples;
        SetGlobalManager(QualitySettings::Slot, quality);
    }

    GraphicsCaps savedCaps;
    bool hadGlobals = false;
    GlobalShaderProperties* globals = nullptr;
};

void ExpectVector(const float* actual, float x, float y, float z, float w)
{
    // This ends only the helper; the calling test carries on with its next line.
    ASSERT_NE(actual, nullptr);
    const float expected[4] = {x, y, z, w};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], std::fabs(expected[i]) * 1e-5f + 1e-6f) << "component " << i;
}

TEST_F(CameraRenderSetupTest, DepthBufferParametersFollowNearFarAndReversedDepth)
{
    Camera* camera = MakeEntityCamera();
    // The formulas below are written for these default planes, so a changed default stops the test
    // here.
    ASSERT_FLOAT_EQ(camera->GetNearClipPlane(), 0.3f);
    ASSERT_FLOAT_EQ(camera->GetFarClipPlane(), 1000.0f);
    // With x = -3332.333 and y = 3333.333, 1 / (x * d + y) turns a depth d into a fraction of the
    // far distance: d = 0 gives 0.0003, which is 0.3 / 1000, and d = 1 gives 1.
    const float x = 1.0f - 1000.0f / 0.3f;
    const float y = 1000.0f / 0.3f;
    SetupValues(*camera);
    ExpectVector(Vector("eg_ZBufferParams"), x, y, x / 1000.0f, y / 1000.0f);
    EXPECT_NEAR(x, -3332.333f, 0.001f);

    GetGraphicsCaps().reversedDepthFlag = 1;
    SetupValues(*camera);
    // Reversed depth swaps the ends. Now x is 3332.333 and y is 1, so d = 1 gives 0.0003 and d = 0
    // gives 1.
    ExpectVector(Vector("eg_ZBufferParams"), -x, y + x, -x / 1000.0f, y / 1000.0f + x / 1000.0f);
}

TEST_F(CameraRenderSetupTest, ScreenProjectionAndOrthographicParameters)
{
    Camera* camera = MakeEntityCamera();
    // A quarter of the 1280 x 720 screen.
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 0.5f, 0.5f));
    SetupValues(*camera);
    // Half of 1280 and half of 720 give 640 and 360; the last two components are one plus the size
    // of a pixel.
    ExpectVector(Vector("eg_ScreenParams"), 640.0f, 360.0f, 1.0f + 1.0f / 640.0f, 1.0f + 1.0f / 360.0f);
    ExpectVector(Vector("eg_ProjectionParams"), 1.0f, 0.3f, 1000.0f, 1.0f / 1000.0f);
    EXPECT_FLOAT_EQ(Vector("eg_OrthoParams")[3], 0.0f);

    camera->SetOrthographic(true);
    camera->SetOrthographicSize(2.0f);
    device->SetInvertProjection(true);
    SetupValues(*camera);
    // The first component carries the sign of the projection, so it turns from 1 to -1 once the
    // device inverts it.
    EXPECT_FLOAT_EQ(Vector("eg_ProjectionParams")[0], -1.0f);
    // Half the width of the view, half its height, and a last component that is 1 only for an
    // orthographic camera.
    ExpectVector(Vector("eg_OrthoParams"), 2.0f * camera->GetAspect(), 2.0f, 0.0f, 1.0f);
}

TEST_F(CameraRenderSetupTest, EffectiveRenderingPathOverDeviceProfiles)
{
    struct Case {
        const char* name;
        int32_t path;
        bool orthographic;
        bool oblique;
        bool supportsPath2;
        bool supportsPath3;
        int32_t expected;
    };
    // Whatever a camera or device cannot do falls back to path 1 directly. The third row asks for
    // path 3 on a device that has path 2 and still gets 1. Path 0 needs no support and stays even
    // with an orthographic, oblique camera.
    const Case cases[] = {
        {"deferred where the device has it", 3, false, false, true, true, 3},
        {"deferred on an orthographic camera", 3, true, false, true, true, 1},
        {"deferred without the device's support", 3, false, false, true, false, 1},
        {"pre-pass with an oblique projection", 2, false, true, true, true, 1},
        {"deferred with an oblique projection", 3, false, true, true, true, 1},
        {"pre-pass where the device has it", 2, false, false, true, false, 2},
        {"vertex-lit stays", 0, true, true, false, false, 0},
        {"project choice without settings", -1, false, false, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera* camera = MakeEntityCamera();
        camera->SetRenderingPath(c.path);
        camera->SetOrthographic(c.orthographic);
        if (c.oblique) {
            Matrix4x4f projection = camera->GetProjectionMatrix();
            // One changed entry is enough for the projection to count as oblique; the rest stays
            // the camera's own.
            projection.Get(2, 0) = 0.25f;
            camera->SetProjectionMatrix(projection);
        }
        GetGraphicsCaps().supportsRenderingPath2 = c.supportsPath2 ? 1 : 0;
        GetGraphicsCaps().supportsRenderingPath3 = c.supportsPath3 ? 1 : 0;
        EXPECT_EQ(camera->GetEffectiveRenderingPath(), c.expected);
    }
}

TEST_F(CameraRenderSetupTest, ProjectChoiceTakesTheTierPathOfTheBuiltinShaderSettings)
{
    BuiltinShaderSettings* settings = Produce<BuiltinShaderSettings>();
    SetGlobalManager(BuiltinShaderSettings::Slot, settings);
    GetGraphicsCaps().tier = 1;
    settings->Tier(1).renderingPath = 0;
    settings->Tier(2).renderingPath = 3;
    Camera* camera = MakeEntityCamera();
    ASSERT_EQ(camera->GetRenderingPath(), -1);
    EXPECT_EQ(camera->GetEffectiveRenderingPath(), 0);
    // The camera itself is not touched: the path is worked out on each call from the current tier.
    GetGraphicsCaps().tier = 2;
    // Without this support the tier's choice of 3 would fall back to 1.
    GetGraphicsCaps().supportsRenderingPath3 = 1;
    EXPECT_EQ(camera->GetEffectiveRenderingPath(), 3);
}

TEST_F(CameraRenderSetupTest, HdrWithAntiAliasingTakesEffectOnlyOffTheForwardPath)
{
    UseQualityAntiAliasing(4);
    // Path 2 would otherwise fall back to the forward path, where antialiasing keeps HDR off.
    GetGraphicsCaps().supportsRenderingPath2 = 1;
    Camera* camera = MakeEntityCamera();
    camera->SetHDR(true);

    camera->SetRenderingPath(1);
    // Switched on first, so the check below proves that the setup turns the keyword off.
    globals->keywords.Enable(HdrKeyword);
    camera->SetupRenderWithFlags(*globals, 0);
    EXPECT_FALSE(globals->keywords.IsEnabled(HdrKeyword));
    EXPECT_FALSE(camera->IsHDRInEffect());

    camera->SetRenderingPath(2);
    camera->SetupRenderWithFlags(*globals, 0);
    EXPECT_TRUE(globals->keywords.IsEnabled(HdrKeyword));
    EXPECT_TRUE(camera->IsHDRInEffect());

    // Without the device's HDR format nothing is in effect, and the tools hear why.
    GetGraphicsCaps().renderTextures.supportsFormat[device->GetDefaultHighPrecisionFormat()] = 0;
    camera->SetupRenderWithFlags(*globals, 0);
    EXPECT_FALSE(globals->keywords.IsEnabled(HdrKeyword));
    EXPECT_EQ(camera->GetRenderWarnings().size(), 1u);
    camera->SetRenderingPath(1);
    // Antialiasing on the forward path adds a second reason to the missing format. No new setup
    // runs in between, so the warnings follow the camera's present settings.
    EXPECT_EQ(camera->GetRenderWarnings().size(), 2u);
}

TEST_F(CameraRenderSetupTest, ViewportFlagSetsThePixelRectAndTheDeviceMatrices)
{
    Camera* camera = MakeEntityCamera();
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.5f, 0.5f, 0.5f));
    const size_t from = device->calls.size();
    camera->SetupRenderWithFlags(*globals, CameraRenderFlag::SetViewport);
    const std::string trace = device->Trace(from);
    // The normalized rect (0, 0.5, 0.5, 0.5) of a 1280 x 720 screen starts at y = 360 and is 640
    // wide and 360 high.
    EXPECT_NE(trace.find("46 SetViewport({0 360 640 360})"), std::string::npos) << trace;
    EXPECT_LT(trace.find("SetViewport"), trace.find("SetProjectionMatrix"));
    EXPECT_LT(trace.find("SetProjectionMatrix"), trace.find("SetViewMatrix"));

    const size_t again = device->calls.size();
    // Without the flag the setup leaves the device's viewport as it is.
    camera->SetupRenderWithFlags(*globals, 0);
    EXPECT_EQ(device->Trace(again).find("SetViewport"), std::string::npos);
}

}  // namespace
