// A realtime-lit frame as a user sees it: the sample writer's realtime lighting fixture
// (-gi-fixture: a lit floor and an emissive quad in one system of two charts, its typed files in
// the scene's lighting data folder, one probe set) played on the OpenGL device through the
// engine's start-up and frame loop. The scene's load hands the system and the probe set to the
// lighting data manager, and the first frame draws the inputs with the surface shader's meta pass
// and sends them: after it the floor's realtime output texels are the stand-in library's rule of
// the inputs sent (the floor's albedo and the quad's emission among them), and each probe holds
// the rule's 27 floats. The debug view then shows the floor's output over the camera's image,
// and that frame equals its golden image. The test skips only when no OpenGL context can be made.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/startup/global_run_flag.h"
#include "graphics/graphics_device.h"
#include "graphics/image/image_reference.h"
#include "graphics/texture/texture2d.h"
#include "render/lighting/lighting_settings.h"
#include "render/lighting/realtime/gi_debug_view.h"
#include "render/lighting/realtime/lighting_data_manager.h"
#include "render/screen_capture.h"
#include "runtime/application_lifecycle.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_loop.h"
#include "tests/graphics/golden_image.h"
#include "tests/player/player_start_fixture.h"
#include "tools/gi_fixture.h"

namespace {

constexpr const char* Golden = "realtime_gi_debug_view";
constexpr float Tolerance = 1e-5f;

class RealtimeGIFrameTest : public PlayerStartFixture {};

}  // namespace

TEST_F(RealtimeGIFrameTest, TheOutputsFollowTheLibrarysRuleAndTheDebugViewShowsTheFloorsOutput)
{
    if (const std::string failure = OpenGLContextFailure(); !failure.empty())
        GTEST_SKIP() << "making an OpenGL context: " << failure;
    const std::string playerPath = ENGINE_PLAYER_PATH;
    GraphicsDevice* device = StartOnOpenGL(ENGINE_GI_FIXTURE, playerPath.substr(0, playerPath.rfind('/')));
    ASSERT_NE(device, nullptr);
    if (device->GetDeviceType() != GraphicsDeviceType::OpenGLCore)
        GTEST_SKIP() << "start-up phase 2 made no OpenGL device";
    SetGlobalFlag(true);
    StartFirstScene(false);
    SetGraphicsActive(true);

    LightingDataManager* manager = LightingDataManager::Get();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->currentSystems.Size(), 1u) << "the scene's system was not loaded";
    ASSERT_EQ(manager->currentProbeSets.Size(), 1u) << "the scene's probe set was not loaded";
    FrameLoop::RunFrame();
    EXPECT_EQ(manager->inputUploadCount, 1) << "the first frame sends the inputs";
    ASSERT_GT(manager->updateCount, 0u);

    // The environment's mean, per channel, that the rule multiplies the albedo by.
    ASSERT_NE(manager->environmentBuffer, nullptr);
    const int32_t environmentTexels = manager->environmentBufferBytes / 16;
    ASSERT_GT(environmentTexels, 0);
    float mean[3] = {};
    for (int32_t texel = 0; texel < environmentTexels; ++texel)
        for (int32_t c = 0; c < 3; ++c)
            mean[c] += manager->environmentBuffer[texel * 4 + c] / float(environmentTexels);

    const SystemDataEntry* entry = manager->FindSystemEntry(GIFixture::SystemHash());
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->albedoBuffer, nullptr);
    ASSERT_NE(entry->emissionBuffer, nullptr);
    // The charts' inputs are what their materials give: the floor's albedo inside the left half,
    // the quad's emission inside the right half.
    auto at = [](const uint8_t* buffer, int32_t x, int32_t y) {
        return buffer + (y * GIFixture::OutputWidth + x) * 4;
    };
    for (int32_t c = 0; c < 3; ++c) {
        const float floor[3] = {GIFixture::FloorAlbedo.r, GIFixture::FloorAlbedo.g, GIFixture::FloorAlbedo.b};
        const float emission[3] = {GIFixture::QuadEmission.r, GIFixture::QuadEmission.g, GIFixture::QuadEmission.b};
        EXPECT_NEAR(at(entry->albedoBuffer, 1, 1)[c], std::lround(floor[c] * 255.0f), 1) << "channel " << c;
        EXPECT_NEAR(at(entry->emissionBuffer, 6, 1)[c], std::lround(emission[c] * 255.0f), 1) << "channel " << c;
        EXPECT_EQ(at(entry->emissionBuffer, 1, 1)[c], 0) << "the floor emits nothing";
    }

    Texture2D* output = manager->GetOutputTexture(GIFixture::SystemHash(), 0);
    ASSERT_NE(output, nullptr);
    ImageReference image;
    ASSERT_TRUE(output->GetWritableImage(image, 0, 0));
    for (int32_t y = 0; y < GIFixture::OutputHeight; ++y) {
        for (int32_t x = 0; x < GIFixture::OutputWidth; ++x) {
            const auto* texel = reinterpret_cast<const float*>(image.data + size_t(y) * size_t(image.rowBytes)) + x * 4;
            for (int32_t c = 0; c < 3; ++c) {
                const float albedo = float(at(entry->albedoBuffer, x, y)[c]) / 255.0f;
                const float emission = float(at(entry->emissionBuffer, x, y)[c]) / 255.0f;
                const float expected = mean[c] * albedo + emission;
                EXPECT_NEAR(texel[c], expected, Tolerance) << x << ", " << y << " channel " << c;
            }
        }
    }

    ASSERT_EQ(manager->probeCoefficients.Size(), GIFixture::ProbeCount);
    for (uint32_t probe = 0; probe < GIFixture::ProbeCount; ++probe) {
        const float* sh = manager->probeCoefficients[probe].sh;
        for (int32_t k = 0; k < GIProbeFloats; ++k) {
            const float expected = k % 9 == 0 ? mean[k / 9] * GIProbeCoefficientFactor : 0.0f;
            EXPECT_NEAR(sh[k], expected, Tolerance) << "probe " << probe << " float " << k;
        }
    }

    // The debug view on the floor's realtime output, held there.
    ASSERT_TRUE(GIDebugView::Exists());
    GIDebugView& view = GIDebugView::Get();
    view.SetEnabled(true);
    view.frozen = 1;
    const std::string capturePath = folder + "/frame.png";
    ScreenCapture::Request(capturePath.c_str(), 1);
    FrameLoop::RunFrame();
    EXPECT_NE(view.texture, nullptr) << "the view built no texture of the floor's output";
    ScreenCapture::WaitForWriter();
    GoldenFrame captured;
    ASSERT_TRUE(ReadPngFile(capturePath, captured)) << "no capture";
    const std::string mismatch = CompareWithGolden(Golden, captured);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}
