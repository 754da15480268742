// The VR scene as a user sees it: the sample writer's VR folders (-vr-scene: the first lit
// frame's cube, sun, sky and camera, the camera made stereo under a rig) started as the player
// starts them on the OpenGL device and played through the frame loop. One folder names the
// runtime device, with the fake VR runtime in its plugin folder: its headset splash takes over
// the first scene's load and keeps its image up for two seconds of real time, which the test
// lets pass on a clock of its own that jumps ahead; then in each of three frames the runtime
// takes two submits, the eyes' ring textures. The other names the split-screen device, which
// shows no splash. For both, the eye textures hold the lit cube seen from two eyes apart by the
// stereo separation, so that it stands further right in the left eye by the disparity its
// depth gives, and the window's mirror of the last frame (the left eye for the runtime, both
// eyes side by side for the split screen) equals its golden image. Nothing calls the built-in
// blit shader missing, and the split screen reports nothing at all. The tests skip, naming the
// step, only when no OpenGL context can be made.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/startup/global_run_flag.h"
#include "graphics/graphics_device.h"
#include "graphics/texture/render_texture.h"
#include "modules/vr/abi/vr_device_interface.h"
#include "modules/vr/vr_device.h"
#include "modules/vr/vr_eye_textures.h"
#include "modules/vr/vr_manager.h"
#include "modules/vr/vr_settings.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "render/camera/camera.h"
#include "render/screen_capture.h"
#include "runtime/application_lifecycle.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_loop.h"
#include "runtime/native_plugins.h"
#include "runtime/time_manager.h"
#include "tests/graphics/golden_image.h"
#include "tests/modules/vr/fakes/fake_vr_runtime_controls.h"
#include "tests/player/player_start_fixture.h"
#include "tests/support/report_capture.h"
#include "tools/lit_scene.h"

namespace {

constexpr int32_t MeasuredFrames = 3;
// Frames a splash or a scene load may take before the test gives up on them.
constexpr int32_t MaximumLoadFrames = 30;
// The separation the scene's camera stores, which the fake runtime's eyes are set apart by too.
constexpr float Separation = VRSettings::FixedStereoSeparation;
// The cube (half-size 0.5, turned 30 degrees) stands at the origin, 3 units before the eyes: its
// visible surface lies between these depths, so the disparity of its silhouette's centre does
// too.
constexpr float NearestCubeDepth = 2.3f;
constexpr float FarthestCubeDepth = 3.1f;
constexpr float RowTolerance = 1.5f;  // pixels

// The clock the time manager reads: the real one plus whatever the test skipped.
double (*realNow)() = nullptr;
double skippedSeconds = 0.0;
double SkippingClock() { return realNow() + skippedSeconds; }

Entity* FindEntity(const char* name)
{
    for (const auto& [instanceId, object] : InstanceIdMap::Get()->Entries())
        if (object->IsDerivedFrom(Entity::typeRecord) && std::strcmp(object->GetName(), name) == 0)
            return static_cast<Entity*>(object);
    return nullptr;
}

// A frame of width x height pixels of a render texture from column x0, top row first.
GoldenFrame ReadTexture(GraphicsDevice& device, RenderTexture& texture, int32_t x0, int32_t width)
{
    GoldenFrame frame;
    frame.width = width;
    frame.height = texture.GetHeight();
    frame.pixels.assign(size_t(width) * size_t(frame.height) * 4, 0);
    RenderTexture* previous = RenderTexture::GetActive(0);
    RenderTexture::SetActive(&texture, 0, -1, 0, 0);
    EXPECT_TRUE(device.ReadPixels(x0, 0, width, frame.height, frame.pixels.data()));
    RenderTexture::SetActive(previous, 0, -1, 0, 0);
    return frame;
}

// The centre of the cube's pixels (lit or shaded albedo, red well above blue, which no face of
// the sky is), in pixels; false when the eye shows no cube.
bool CubeCentre(const GoldenFrame& frame, float& column, float& row)
{
    double columns = 0.0;
    double rows = 0.0;
    size_t count = 0;
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x) {
            const uint8_t* pixel = &frame.pixels[(size_t(y) * size_t(frame.width) + size_t(x)) * 4];
            if (pixel[0] > 60 && pixel[0] > 2 * pixel[2]) {
                columns += x;
                rows += y;
                ++count;
            }
        }
    if (count == 0)
        return false;
    column = float(columns / double(count));
    row = float(rows / double(count));
    return true;
}

class VRSceneFrameTest : public PlayerStartFixture {
protected:
    void SetUp() override
    {
        PlayerStartFixture::SetUp();
        realNow = GetTimePlatformSlots().Now;
        skippedSeconds = 0.0;
        GetTimePlatformSlots().Now = &SkippingClock;
        reports = std::make_unique<ReportCapture>();
    }
    void TearDown() override
    {
        if (runtime != nullptr)
            dlclose(runtime);
        PlayerStartFixture::TearDown();
        reports.reset();
        GetTimePlatformSlots().Now = realNow;
    }

    // Start-up as the player's on the OpenGL device and the first scene started; null, with the
    // test skipped or failed, when that cannot be done.
    VRDevice* Start(const char* dataFolder, const char* deviceName)
    {
        if (const std::string failure = OpenGLContextFailure(); !failure.empty()) {
            skipReason = "making an OpenGL context: " + failure;
            return nullptr;
        }
        // The built-in resources (the mirror's blit shader) lie beside the player.
        const std::string playerPath = ENGINE_PLAYER_PATH;
        device = StartOnOpenGL(dataFolder, playerPath.substr(0, playerPath.rfind('/')));
        if (device == nullptr)
            return nullptr;
        if (device->GetDeviceType() != GraphicsDeviceType::OpenGLCore) {
            skipReason = "start-up phase 2 made no OpenGL device";
            return nullptr;
        }
        VRDevice* vr = VRManager::GetCurrentDevice();
        EXPECT_NE(vr, nullptr) << "the project's VR device " << deviceName << " was not brought up";
        if (vr == nullptr)
            return nullptr;
        EXPECT_STREQ(vr->GetDeviceName().c_str(), deviceName);
        SetGlobalFlag(true);
        StartFirstScene(false);
        SetGraphicsActive(true);
        EXPECT_TRUE(vr->IsActive());
        return vr;
    }

    // Frames until the scene's camera exists and no splash is up.
    bool RunUntilSceneLoaded(VRDevice& vr)
    {
        for (int32_t frame = 0; frame < MaximumLoadFrames; ++frame) {
            if (vr.GetSplash() == nullptr && FindEntity("camera") != nullptr)
                return true;
            FrameLoop::RunFrame();
        }
        return false;
    }

    // The cube in both eyes of the frame just rendered: further right in the left eye by the
    // disparity of a depth within the cube's, at the same height.
    void ExpectTheCubeShiftedByTheEyeOffset(const VRDevice& vr)
    {
        const VREyeTextures* textures = vr.GetEyeTextures();
        ASSERT_NE(textures, nullptr);
        const VRTextureSet* set = textures->CurrentSet();
        ASSERT_TRUE(set != nullptr && set->left != nullptr);
        GoldenFrame eyes[2];
        if (set->layout == VR_LAYOUT_DOUBLE_WIDE) {
            const int32_t half = set->left->GetWidth() / 2;
            eyes[0] = ReadTexture(*device, *set->left, 0, half);
            eyes[1] = ReadTexture(*device, *set->left, half, half);
        } else {
            ASSERT_NE(set->right, nullptr);
            eyes[0] = ReadTexture(*device, *set->left, 0, set->left->GetWidth());
            eyes[1] = ReadTexture(*device, *set->right, 0, set->right->GetWidth());
        }
        float columns[2] = {};
        float rows[2] = {};
        for (int32_t eye = 0; eye < 2; ++eye)
            ASSERT_TRUE(CubeCentre(eyes[eye], columns[eye], rows[eye])) << "eye " << eye << " shows no cube";

        Entity* cameraObject = FindEntity("camera");
        ASSERT_NE(cameraObject, nullptr);
        auto* camera = static_cast<Camera*>(cameraObject->QueryComponentByTypeRange(Camera::typeRecord));
        ASSERT_NE(camera, nullptr);
        // Clip x per unit of view x at depth 1, and eye pixels per clip unit.
        const float focal = camera->GetEyeProjectionMatrix(0).Get(0, 0);
        const float pixelsPerClip = float(eyes[0].width) / 2.0f;
        const float least = Separation / FarthestCubeDepth * focal * pixelsPerClip;
        const float most = Separation / NearestCubeDepth * focal * pixelsPerClip;
        const float disparity = columns[0] - columns[1];
        EXPECT_GT(disparity, least) << "eye centres at columns " << columns[0] << " and " << columns[1];
        EXPECT_LT(disparity, most) << "eye centres at columns " << columns[0] << " and " << columns[1];
        EXPECT_NEAR(rows[0], rows[1], RowTolerance);
    }

    // The window as the last frame left it, captured as a user's capture is.
    void RunCapturedFrame(const std::string& golden)
    {
        const std::string capturePath = folder + "/" + golden + ".png";
        ScreenCapture::Request(capturePath.c_str(), 1);
        FrameLoop::RunFrame();
        ScreenCapture::WaitForWriter();
        GoldenFrame captured;
        ASSERT_TRUE(ReadPngFile(capturePath, captured)) << "no capture of the last frame";
        const std::string mismatch = CompareWithGolden(golden, captured);
        EXPECT_TRUE(mismatch.empty()) << mismatch;
    }

    template <class Entry>
    Entry Control(const char* name) const
    {
        auto entry = reinterpret_cast<Entry>(dlsym(runtime, name));
        EXPECT_NE(entry, nullptr) << name;
        return entry;
    }

    // Every report of the start-up and the frames. The mirror draws through the built-in blit
    // material, so nothing may call its shader missing.
    void ExpectNoReportOf(const char* fragment) const
    {
        for (const ReportCapture::Entry& entry : reports->Reports())
            EXPECT_EQ(entry.text.find(fragment), std::string::npos) << entry.text;
    }

    std::unique_ptr<ReportCapture> reports;
    GraphicsDevice* device = nullptr;
    void* runtime = nullptr;
    std::string skipReason;
};

TEST_F(VRSceneFrameTest, TheRuntimeDeviceShowsTheLitCubeInBothEyesSubmitsThemAndMirrorsTheLeftEye)
{
    VRDevice* vr = Start(ENGINE_VR_RUNTIME_SCENE, VRSettings::RuntimeName);
    if (!skipReason.empty())
        GTEST_SKIP() << skipReason;
    ASSERT_NE(vr, nullptr);
    // The very copy of the fake runtime that the device loaded from the folder's plugin folder.
    const std::string library = std::string(ENGINE_VR_RUNTIME_SCENE) + "/" + NativePlugins::PluginSubfolder + "/" +
                                VRSettings::RuntimeLibrary + ".so";
    runtime = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(runtime, nullptr) << "the runtime device did not load " << library;
    // The headset's eyes half the separation either side of its centre, along x.
    for (int32_t eye = 0; eye < 2; ++eye) {
        VRRuntimeMatrix34 eyeToHead{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
        eyeToHead.m[0][3] = (eye == 0 ? -0.5f : 0.5f) * Separation;
        Control<FakeVRRuntimeSetEyeToHeadControl>(FAKE_VR_RUNTIME_SET_EYE_TO_HEAD)(eye, &eyeToHead);
    }

    EXPECT_EQ(vr->GetInterface().mirrorMode, 1) << "the window mirrors the left eye";
    // The headset's splash holds the first scene back for its minimum time.
    ASSERT_TRUE(vr->WantsSplash());
    FrameLoop::RunFrame();
    EXPECT_NE(vr->GetSplash(), nullptr) << "the splash took the first scene's load over";
    EXPECT_EQ(FindEntity("cube"), nullptr) << "the first scene waits behind the splash";
    skippedSeconds += VRSettings::SplashMinimumSeconds + 0.5;
    ASSERT_TRUE(RunUntilSceneLoaded(*vr)) << "the splash never handed over to the first scene";

    const auto submitCount = Control<FakeVRRuntimeCountControl>(FAKE_VR_RUNTIME_SUBMIT_COUNT);
    const auto submitAt = Control<FakeVRRuntimeSubmitAtControl>(FAKE_VR_RUNTIME_SUBMIT_AT);
    const VRTextureSet& ring = vr->GetEyeTextures()->RingSet(0);
    ASSERT_NE(ring.left, nullptr);
    for (int32_t frame = 0; frame < MeasuredFrames; ++frame) {
        const int32_t before = submitCount();
        if (frame == MeasuredFrames - 1)
            RunCapturedFrame("vr_runtime_mirror");
        else
            FrameLoop::RunFrame();
        ASSERT_EQ(submitCount() - before, 2) << "frame " << frame;
        for (int32_t eye = 0; eye < 2; ++eye) {
            int32_t submittedEye = -1;
            VRRuntimeTexture texture{};
            VRRuntimeBounds bounds{};
            ASSERT_EQ(submitAt(before + eye, &submittedEye, &texture, &bounds), 1);
            EXPECT_EQ(submittedEye, eye) << "frame " << frame;
            const RenderTexture* expected = ring.layout == VR_LAYOUT_DOUBLE_WIDE || eye == 0 ? ring.left : ring.right;
            EXPECT_EQ(texture.handle, expected->GetNativeTexturePtr()) << "frame " << frame << ", eye " << eye;
        }
    }
    ExpectTheCubeShiftedByTheEyeOffset(*vr);
    ExpectNoReportOf("blit shader");
}

TEST_F(VRSceneFrameTest, TheSplitScreenDeviceShowsTheLitCubeInBothEyesSideBySide)
{
    VRDevice* vr = Start(ENGINE_VR_SPLIT_SCENE, VRSettings::SplitScreenName);
    if (!skipReason.empty())
        GTEST_SKIP() << skipReason;
    ASSERT_NE(vr, nullptr);
    EXPECT_EQ(vr->GetInterface().mirrorMode, 3) << "the window mirrors both eyes side by side";
    EXPECT_FALSE(vr->WantsSplash());
    ASSERT_TRUE(RunUntilSceneLoaded(*vr)) << "the first scene never loaded";
    for (int32_t frame = 0; frame < MeasuredFrames - 1; ++frame)
        FrameLoop::RunFrame();
    RunCapturedFrame("vr_split_screen_mirror");
    ExpectTheCubeShiftedByTheEyeOffset(*vr);
    ExpectNoReportOf("blit shader");
    for (const ReportCapture::Entry& entry : reports->Reports())
        ADD_FAILURE() << "reported: " << entry.text;
}

}  // namespace
