// The sample's spinning cube as a user sees it: the sample data folder (without its script
// core) played through the engine's start-up and frame loop on the OpenGL device as the player
// plays it, at the capture frame rate the sample's script sets (60), for the 60 frames that
// bring its clock to one second. The animation controller on the cube's parent stands the cube
// still through Idle for half a second, then spins it: after the frames its state machine is in
// Spin at the time the frames played, the cube's transform carries the turn the clip has at
// that time, after every frame the cube has moved forward by Spin's root motion of the time
// played in Spin, and the last frame equals its golden image. Without scripts nothing tints the cube
// or turns its parent, so the image is not the player's (player_run_test.sh spin-frame compares
// that one). A factor-2 capture of the first frame equals a golden image of its own. The tests
// skip, naming the step, only when no OpenGL context can be made.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/hash/crc32.h"
#include "core/startup/global_run_flag.h"
#include "graphics/graphics_device.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/controller/controller_graph_node.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/transform/transform.h"
#include "render/screen_capture.h"
#include "runtime/application_lifecycle.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_loop.h"
#include "runtime/time_manager.h"
#include "tests/graphics/golden_image.h"
#include "tests/player/player_start_fixture.h"
#include "tools/lit_scene.h"
#include "tools/spin_controller.h"

namespace {

// The rate the sample's script sets in its awake step.
constexpr int32_t CaptureFrameRate = 60;
constexpr int32_t FrameCount = 60;
// Every frame from the first on steps the clock, the controller's first evaluation with it.
constexpr float PlayedSeconds = float(FrameCount) / float(CaptureFrameRate);
constexpr float AngleTolerance = 1e-4f;
constexpr float TimeTolerance = 1e-4f;
constexpr float DistanceTolerance = 1e-4f;
constexpr const char* Golden = "sample_frame_spin_without_scripts";
constexpr float RadiansPerDegree = 3.14159265358979f / 180.0f;

// The angle of a turn about y, in (-pi, pi].
float TurnAboutY(const Quaternionf& rotation) { return 2.0f * std::atan2(rotation.y, rotation.w); }

float WrappedDifference(float a, float b)
{
    const float turn = 2.0f * 3.14159265358979f;
    float difference = std::fmod(a - b, turn);
    if (difference > turn / 2)
        difference -= turn;
    if (difference < -turn / 2)
        difference += turn;
    return difference;
}

Entity* FindEntity(const char* name)
{
    for (const auto& [instanceId, object] : InstanceIdMap::Get()->Entries())
        if (object->IsDerivedFrom(Entity::typeRecord) && std::strcmp(object->GetName(), name) == 0)
            return static_cast<Entity*>(object);
    return nullptr;
}

class SampleSpinFrameTest : public PlayerStartFixture {};

}  // namespace

TEST_F(SampleSpinFrameTest, TheCubeStandsThroughIdleThenSpinsByItsControllersClip)
{
    if (const std::string failure = OpenGLContextFailure(); !failure.empty())
        GTEST_SKIP() << "making an OpenGL context: " << failure;
    // The built-in resources lie beside the player, where its start-up finds them.
    const std::string playerPath = ENGINE_PLAYER_PATH;
    GraphicsDevice* device = StartOnOpenGL(ENGINE_SAMPLE_WITHOUT_SCRIPTS, playerPath.substr(0, playerPath.rfind('/')));
    ASSERT_NE(device, nullptr);
    if (device->GetDeviceType() != GraphicsDeviceType::OpenGLCore)
        GTEST_SKIP() << "start-up phase 2 made no OpenGL device";

    SetGlobalFlag(true);
    StartFirstScene(false);
    // The scene's load resets the clock: from here on every frame steps 1 / 60 s, as the script sets it.
    TimeManager::Get()->SetCaptureFramerate(CaptureFrameRate);
    SetGraphicsActive(true);

    Entity* cube = FindEntity(SpinController::AnimatedPath);
    Entity* turntable = FindEntity(SpinController::ControllerEntityName);
    ASSERT_NE(cube, nullptr) << "the sample's scene is not loaded";
    ASSERT_NE(turntable, nullptr);
    ASSERT_EQ(cube->GetTransform()->GetParent(), turntable->GetTransform());
    auto* controller =
        static_cast<AnimationController*>(turntable->QueryComponentByTypeRange(AnimationController::typeRecord));
    ASSERT_NE(controller, nullptr) << "the turntable has no animation controller";

    EXPECT_TRUE(controller->GetApplyRootMotion());
    const Vector3f start = cube->GetTransform()->GetPosition();
    const std::string capturePath = folder + "/frame.png";
    for (int32_t frame = 0; frame < FrameCount; ++frame) {
        if (frame == FrameCount - 1)
            ScreenCapture::Request(capturePath.c_str(), 1);
        FrameLoop::RunFrame();
        if (frame == 0) {
            // Idle holds the stored turn.
            EXPECT_NEAR(WrappedDifference(TurnAboutY(cube->GetTransform()->GetLocalRotation()),
                                          LitScene::CubeTurnDegrees * RadiansPerDegree),
                        0.0f, AngleTolerance);
        }
        // Nothing turns the turntable, so its forward is the world's z. Idle stands still.
        const float played = float(frame + 1) / float(CaptureFrameRate);
        const float forward = SpinController::SpinMetresPerSecond * std::max(0.0f, played - SpinController::IdleLength);
        const Vector3f moved = cube->GetTransform()->GetPosition() - start;
        EXPECT_NEAR(moved.x, 0.0f, DistanceTolerance) << "frame " << frame;
        EXPECT_NEAR(moved.y, 0.0f, DistanceTolerance) << "frame " << frame;
        EXPECT_NEAR(moved.z, forward, DistanceTolerance) << "frame " << frame;
    }

    ControllerGraphNode* node = controller->GetGraphNode();
    ASSERT_NE(node, nullptr) << "the controller built no graph";
    StateInfoBlock state;
    ASSERT_TRUE(node->GetStateInfoByKind(0, 0, state));
    EXPECT_EQ(state.stateIds[0], Crc32OfCString(SpinController::SpinName));
    EXPECT_FLOAT_EQ(state.length, SpinController::SpinLength);
    const float spinSeconds = state.normalizedTime * state.length;
    EXPECT_NEAR(spinSeconds, PlayedSeconds - SpinController::IdleLength, TimeTolerance)
        << "the state machine's time after " << FrameCount << " frames";
    const float expected = (LitScene::CubeTurnDegrees + SpinController::SpinDegreesPerSecond * spinSeconds) *
                           RadiansPerDegree;
    EXPECT_NEAR(WrappedDifference(TurnAboutY(cube->GetTransform()->GetLocalRotation()), expected), 0.0f,
                AngleTolerance);

    // Both clips play through the output: one Euler curve and one root position curve of three
    // streamed values each.
    ClipStatistics statistics;
    controller->GetClipStatistics(statistics);
    EXPECT_EQ(statistics.eulerCurves, 2u);
    EXPECT_EQ(statistics.positionCurves, 2u);
    EXPECT_EQ(statistics.totalCurves, 12u);
    EXPECT_EQ(statistics.streamedCurves, 12u);
    const std::string text = controller->GetStatisticsText().c_str();
    EXPECT_NE(text.find("Clips: 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("12 streamed (100.0%)"), std::string::npos) << text;

    ScreenCapture::WaitForWriter();
    GoldenFrame captured;
    ASSERT_TRUE(ReadPngFile(capturePath, captured)) << "no capture at frame " << FrameCount;
    const std::string mismatch = CompareWithGolden(Golden, captured);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

// The factor-2 capture of the sample's first frame, the cube still at its stored turn: 2w x 2h,
// each output pixel one of the four sub-pixel renders, equal to its golden image.
TEST_F(SampleSpinFrameTest, AFactorTwoCaptureOfTheFirstFrameIsTwiceTheScreenAndMatchesItsGolden)
{
    if (const std::string failure = OpenGLContextFailure(); !failure.empty())
        GTEST_SKIP() << "making an OpenGL context: " << failure;
    const std::string playerPath = ENGINE_PLAYER_PATH;
    GraphicsDevice* device = StartOnOpenGL(ENGINE_SAMPLE_WITHOUT_SCRIPTS, playerPath.substr(0, playerPath.rfind('/')));
    ASSERT_NE(device, nullptr);
    if (device->GetDeviceType() != GraphicsDeviceType::OpenGLCore)
        GTEST_SKIP() << "start-up phase 2 made no OpenGL device";
    SetGlobalFlag(true);
    StartFirstScene(false);
    TimeManager::Get()->SetCaptureFramerate(CaptureFrameRate);
    SetGraphicsActive(true);

    const std::string capturePath = folder + "/frame_factor2.png";
    constexpr int32_t Factor = 2;
    ScreenCapture::Request(capturePath.c_str(), Factor);
    FrameLoop::RunFrame();
    ScreenCapture::WaitForWriter();
    GoldenFrame captured;
    ASSERT_TRUE(ReadPngFile(capturePath, captured)) << "no capture of the first frame";
    const ScreenManager* screen = ScreenManager::Get();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(captured.width, screen->GetWidth() * Factor);
    EXPECT_EQ(captured.height, screen->GetHeight() * Factor);
    const std::string mismatch = CompareWithGolden("sample_frame_capture_factor2", captured);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}
