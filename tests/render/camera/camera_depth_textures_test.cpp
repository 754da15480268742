// The camera's depth textures on the recording device: which requests render a texture on the
// forward and deferred paths, the soft-particles keyword, the published global textures, and
// the render going on without a texture or without the slot-4 shader.

#include <algorithm>

#include "render/camera/camera_culling_results.h"
#include "render/effects/builtin_shader_settings.h"
#include "runtime/quality_settings.h"
#include "tests/render/sky/sky_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Every outcome is read from three places: the camera's texture getters, the Clear calls recorded
// after a remembered position in the device's call list, and the keywords and property sheet in
// globals. Render makes a fresh camera current, runs RenderDepthTextures once and hands the camera
// back for inspection. SetUp installs the quality and builtin shader settings as global managers,
// and the tests edit both, as well as the device caps, in place. The textures count as in use in
// the shared RenderTexturePool until ReleaseDepthTextures gives them back.
constexpr uint32_t SoftParticlesBit = 20;
constexpr int32_t TextureKind = 3;

class CameraDepthTexturesTest : public SkyTest {
protected:
    void RegisterTestClasses() override { QualitySettings::RegisterClass(); }

    void SetUp() override
    {
        SkyTest::SetUp();
        quality = Produce<QualitySettings>();
        quality->Reset();
        SetGlobalManager(QualitySettings::Slot, quality);
        builtins = Produce<BuiltinShaderSettings>();
        SetGlobalManager(BuiltinShaderSettings::Slot, builtins);
    }

    void TearDown() override
    {
        // Textures go back before the base class tears its own state down. Only the current camera
        // is looked at, and a test may have left none.
        if (Camera* current = GetCameraRegistry()->GetCurrentCamera())
            current->ReleaseDepthTextures();
        SetGlobalManager(BuiltinShaderSettings::Slot, nullptr);
        SetGlobalManager(QualitySettings::Slot, nullptr);
        SkyTest::TearDown();
    }

    // A current camera with the depth texture mode, rendered on the path.
    Camera* Render(uint32_t modes, int32_t path, bool orthographic = false)
    {
        Camera* camera = MakeEntityCamera();
        camera->SetDepthTextureMode(modes);
        camera->SetOrthographic(orthographic);
        // The camera must be current before it renders, because a depth texture is skipped when
        // there is no current camera to take a size from.
        GetCameraRegistry()->SetCurrentCamera(camera);
        CameraCullingResults results;
        // The path travels in the culling results, so these tests never set a rendering path on
        // the camera itself.
        results.parameters.renderingPath = path;
        camera->RenderDepthTextures(results, nullptr, *globals, 0);
        return camera;
    }

    QualitySettings* quality = nullptr;
    BuiltinShaderSettings* builtins = nullptr;
};

// One row: modes, path and nativeDepth go in, depth and depthNormals are the textures expected
// out. As the row names say, path 0 is vertex-lit, 1 forward, 2 the pre-pass and 3 deferred.
struct DepthCase {
    const char* name;
    uint32_t modes;
    int32_t path;
    uint8_t nativeDepth;
    bool depth;
    bool depthNormals;
};

}  // namespace

TEST_F(CameraDepthTexturesTest, TheRequestAndThePathDecideWhichTexturesRender)
{
    // Without a shader in this slot no depth-and-normals texture would render, and the rows that
    // expect one would fail.
    builtins->GetSlot(4)->shader.instanceId = MakeShader(1, "DepthNormals")->GetInstanceId();
    // On paths 0 and 1 the request decides, and motion vectors alone also bring a depth texture.
    // On paths 2 and 3 it does not: path 3 with modes 0 and path 2 with DepthNormals both give
    // just the depth texture, because the device cannot sample its native depth.
    const DepthCase cases[] = {
        {"nothing asked", 0, 1, 1, false, false},
        {"depth on the forward path", DepthTextureMode::Depth, 1, 1, true, false},
        {"motion vectors on the forward path", DepthTextureMode::MotionVectors, 1, 1, true, false},
        {"depth and normals on the forward path", DepthTextureMode::DepthNormals, 1, 1, false, true},
        {"both on the vertex-lit path", DepthTextureMode::Depth | DepthTextureMode::DepthNormals, 0, 1, true, true},
        {"deferred with native depth", DepthTextureMode::Depth | DepthTextureMode::DepthNormals, 3, 1, false, false},
        {"deferred without native depth, asked nothing", 0, 3, 0, true, false},
        {"the pre-pass without native depth", DepthTextureMode::DepthNormals, 2, 0, true, false},
    };
    for (const DepthCase& test : cases) {
        SCOPED_TRACE(test.name);
        GetGraphicsCaps().renderTextures.samplesDepthFormat = test.nativeDepth;
        // The call list keeps growing from row to row, so each row counts only the clears after
        // this position.
        const size_t before = device->calls.size();
        Camera* camera = Render(test.modes, test.path);
        EXPECT_EQ(camera->GetDepthTexture() != nullptr, test.depth);
        EXPECT_EQ(camera->GetDepthNormalsTexture() != nullptr, test.depthNormals);
        const std::vector<std::string> clears = CallsNamed("Clear", before);
        // The depth texture is cleared white, the depth-and-normals texture to far and facing away.
        EXPECT_EQ(std::count(clears.begin(), clears.end(), "Clear(7, (1 1 1 1), 1, 0)"), test.depth ? 1 : 0);
        EXPECT_EQ(std::count(clears.begin(), clears.end(), "Clear(7, (0.5 0.5 1 1), 1, 0)"), test.depthNormals ? 1 : 0);
        if (RenderTexture* depth = camera->GetDepthTexture()) {
            // The id in the global sheet must be this camera's texture, or shaders would sample
            // another one.
            EXPECT_EQ(globals->sheet.GetTextureAt(globals->sheet.Find(TextureKind, ShaderPropertyNameToID("_SceneDepthTexture")))
                          .textureId,
                      depth->GetTextureId());
        }
        camera->ReleaseDepthTextures();
        EXPECT_EQ(camera->GetDepthTexture(), nullptr);
        EXPECT_EQ(RenderTexturePool::Get()->InUseCount(), 0u);
    }
}

TEST_F(CameraDepthTexturesTest, AnotherRenderOfTheCameraGivesTheFirstTextureBack)
{
    Camera* camera = Render(DepthTextureMode::Depth, 1);
    CameraCullingResults results;
    results.parameters.renderingPath = 1;
    // Nothing is released between the two renders. A count of 2 would mean the second render took
    // a texture without returning the first.
    camera->RenderDepthTextures(results, nullptr, *globals, 0);
    EXPECT_EQ(RenderTexturePool::Get()->InUseCount(), 1u);
}

TEST_F(CameraDepthTexturesTest, OnlyAPerspectiveCameraWithADepthTextureSetsSoftParticles)
{
    quality->CurrentLevel()->renderOptionA = 1;
    // Switched on beforehand, so the first EXPECT_FALSE passes only if the render itself turns the
    // keyword off.
    globals->keywords.Enable(SoftParticlesBit);
    Render(DepthTextureMode::Depth, 1, true);
    EXPECT_FALSE(globals->keywords.IsEnabled(SoftParticlesBit)) << "orthographic";
    Render(0, 1);
    EXPECT_FALSE(globals->keywords.IsEnabled(SoftParticlesBit)) << "no depth texture";
    Render(DepthTextureMode::Depth, 1);
    EXPECT_TRUE(globals->keywords.IsEnabled(SoftParticlesBit));
    Render(0, 3);
    EXPECT_TRUE(globals->keywords.IsEnabled(SoftParticlesBit)) << "the deferred path has depth of its own";
    // The next render repeats the one that set the keyword; only this quality option differs.
    quality->CurrentLevel()->renderOptionA = 0;
    Render(DepthTextureMode::Depth, 1);
    EXPECT_FALSE(globals->keywords.IsEnabled(SoftParticlesBit));
}

TEST_F(CameraDepthTexturesTest, WithoutATextureOrTheSlotShaderTheRenderGoesOnQuietly)
{
    ReportCapture log;
    // No slot-4 shader: no depth-and-normals texture, and nothing said.
    Camera* camera = Render(DepthTextureMode::DepthNormals, 1);
    EXPECT_EQ(camera->GetDepthNormalsTexture(), nullptr);
    // No size to take the texture's from: the depth texture is skipped.
    GetCameraRegistry()->SetCurrentCamera(nullptr);
    CameraCullingResults results;
    results.parameters.renderingPath = 1;
    // Set up by hand, because Render would make the camera current.
    Camera* noCurrent = MakeEntityCamera();
    noCurrent->SetDepthTextureMode(DepthTextureMode::Depth);
    const size_t before = device->calls.size();
    noCurrent->RenderDepthTextures(results, nullptr, *globals, 0);
    EXPECT_EQ(noCurrent->GetDepthTexture(), nullptr);
    EXPECT_TRUE(CallsNamed("Clear", before).empty());
    // A device without render textures renders none.
    GetCameraRegistry()->SetCurrentCamera(noCurrent);
    // The camera is current again, so the missing device support is the only reason left to skip
    // the texture.
    GetGraphicsCaps().supportsRenderTextures = 0;
    noCurrent->RenderDepthTextures(results, nullptr, *globals, 0);
    EXPECT_EQ(noCurrent->GetDepthTexture(), nullptr);
    EXPECT_EQ(log.Count(), 0u);
}
