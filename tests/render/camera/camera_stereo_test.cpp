// A stereo camera with a fake VR manager: which eyes it renders and with which culling, the
// single-pass render, the eye matrices a caller sets, the aspect and target it ends with, the
// stereo mode, the per-eye built-in matrices and viewports on the recording device, and the
// display loop's stereo step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/startup/global_callbacks.h"
#include "core/startup/global_run_flag.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_keyword_set.h"
#include "graphics/texture/render_texture_pool.h"
#include "objects/global_manager_table.h"
#include "objects/transform/transform.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/camera_frame_render.h"
#include "render/effects/blit_stereo_scope.h"
#include "render/effects/image_effect_chain.h"
#include "render/pipeline/camera_pass_state.h"
#include "runtime/project_settings.h"
#include "tests/render/camera/camera_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Compares the bytes, not the values within a tolerance. A matrix passes only if it was copied, or
// computed by the same operations in the same order; 0.0 and -0.0 count as different.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(a.data, b.data, sizeof(a.data)) == 0; }

class CameraStereoTest;
// Gives callbacks that have no user data, and lambdas that cannot capture, a way to the running
// fixture. SetUp sets it and TearDown clears it, so such a callback may run only between the two.
CameraStereoTest* current = nullptr;

// Installs the fake VR manager and hands the camera RecordEye as its per-eye routine, so that a
// stereo render leaves one EyeCall per eye in calls while the manager logs its brackets. Tests
// then compare both lists with what they expect. Global state replaced here (capabilities, shader
// properties, VR manager, settings slot) has to be undone in TearDown, or it leaks into the next
// test.
class CameraStereoTest : public CameraTest {
protected:
    // What the per-eye routine saw of one eye.
    struct EyeCall {
        // Read from the VR manager at the moment of the call, since the per-eye routine gets no
        // eye argument that is used here.
        int32_t eye;
        // Kept for its address: two eyes drawn from one cull show the same pointer. Tests compare
        // it after the render and do not read through it.
        const CameraCullingResults* results;
        bool culledForTwoEyes;
        Matrix4x4f view;
        Matrix4x4f projection;
        float aspect;
    };

    void RegisterTestClasses() override { ProjectSettings::RegisterClass(); }

    void SetUp() override
    {
        CameraTest::SetUp();
        // A copy of the whole structure, because tests write single capabilities in place;
        // TearDown assigns it back.
        savedCaps = GetGraphicsCaps();
        // Remembers whether the global properties existed before the test. TearDown destroys them
        // only if SetUp created them.
        hadGlobals = GlobalShaderProperties::Get() != nullptr;
        globals = hadGlobals ? GlobalShaderProperties::Get() : GlobalShaderProperties::Create();
        RenderTexturePool::CreateGlobal();
        settings = Produce<ProjectSettings>();
        settings->Reset();
        SetGlobalManager(ProjectSettings::Slot, settings);
        // Taken before the fake goes in, as the fake would otherwise be saved as its own
        // predecessor.
        previousVr = GetVrManager();
        SetVrManager(&vr);
        current = this;
    }
    // Undoes SetUp even when an ASSERT has ended the test early, which is why CountRender is
    // unregistered here and not in the tests that register it.
    void TearDown() override
    {
        current = nullptr;
        // The fake is a member of the fixture and dies with it, so the global pointer must let go
        // of it first.
        SetVrManager(previousVr);
        GlobalCallbacks::Get().Unregister<GlobalList::CameraWillRender>(&CountRender);
        SetGlobalManager(ProjectSettings::Slot, nullptr);
        RenderTexturePool::Get()->DestroyAll();
        RenderTexturePool::DestroyGlobal();
        if (!hadGlobals)
            GlobalShaderProperties::Destroy();
        GetGraphicsCaps() = savedCaps;
        CameraTest::TearDown();
    }

    // Stands in for the drawing of one eye. The user data is the fixture that RenderStereo passed
    // as this. The eye is recorded before duringEye runs, so the record shows the camera as the
    // render prepared it and not as the hook changed it.
    static void RecordEye(Camera& camera, CameraCullingResults& results, GlobalShaderProperties&,
                          const CameraTargetSetup& setup, uint32_t, void* userData)
    {
        auto* test = static_cast<CameraStereoTest*>(userData);
        test->calls.push_back({test->vr.currentEye, &results, results.parameters.cullForTwoEyes != 0,
                               setup.worldToCamera, setup.projection, camera.GetAspect()});
        if (test->duringEye)
            test->duringEye(camera);
    }
    // The render callback receives only the camera, so the count is reached through current. It
    // stays 0 in a test that does not register this function.
    static void CountRender(Camera*) { ++current->renders; }

    void RenderStereo(Camera& camera) { camera.RenderStereo(CameraRenderFlag::SetViewport, 0, &RecordEye, this); }

    RenderSurface* BackBufferColor() const
    {
        RenderSurface* surface = nullptr;
        device->GetBackBufferColorSurface(&surface);
        return surface;
    }
    // Sets a size before asking for creation, so that the texture has real surfaces for the tests
    // to compare by pointer. Static, and reached through current in a hook that cannot capture.
    static RenderTexture* MakeCreatedTexture()
    {
        RenderTexture* texture = Produce<RenderTexture>();
        texture->width = 64;
        texture->height = 32;
        EXPECT_NE(RenderTexture::EnsureCreated(texture), nullptr);
        return texture;
    }

    FakeVrManager vr;
    GraphicsCaps savedCaps;
    VrManager* previousVr = nullptr;
    GlobalShaderProperties* globals = nullptr;
    bool hadGlobals = false;
    ProjectSettings* settings = nullptr;
    std::vector<EyeCall> calls;
    // A plain function pointer: a lambda assigned to it cannot capture and has to use current or a
    // static variable. It runs once for each recorded eye and stays set for later renders of the
    // same test; null means no hook.
    void (*duringEye)(Camera& camera) = nullptr;
    int32_t renders = 0;
};

TEST_F(CameraStereoTest, EyeRangesAndCullingFollowTheTargetEyeAndTheSingleRenderByte)
{
    // The first fields are the camera's settings and the last two the expectations. Target eye 1
    // gives eye 0, 2 gives eye 1 and 3 gives both, unless the single-render byte reduces the calls
    // to eye 0. Views set by a caller keep both eyes but end the shared cull.
    struct Case {
        const char* name;
        int32_t targetEye;
        bool singleRender;
        bool callerViews;
        std::vector<int32_t> eyes;
        // Checked in three places: the results' two-eyes parameter, the shared results address and
        // the name of the first bracket.
        bool oneCull;
    };
    const Case cases[] = {
        {"target eye 1", 1, false, false, {0}, false},
        {"target eye 2", 2, false, false, {1}, false},
        {"both eyes from the device, stereo mode 0", 3, false, false, {0, 1}, true},
        {"single-render stereo", 3, true, false, {0}, true},
        {"both eyes, views set by a caller", 3, false, true, {0, 1}, false},
    };
    // Two different translations, so an eye that received the other's view would fail the
    // comparison.
    Matrix4x4f callerViews[2];
    callerViews[0].SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    callerViews[1].SetTranslate(Vector3f(-1.0f, 2.0f, 3.0f));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Camera* camera = MakeEntityCamera();
        camera->SetTargetEye(test.targetEye);
        camera->SetSingleRenderStereo(test.singleRender);
        if (test.callerViews)
            for (int32_t eye = 0; eye < 2; ++eye)
                camera->SetStereoViewMatrix(eye, callerViews[eye]);
        // Both logs grow with every render; without clearing them a case would also see the eyes
        // and brackets of the cases before it.
        calls.clear();
        vr.brackets.clear();
        RenderStereo(*camera);

        std::vector<int32_t> eyes;
        for (const EyeCall& call : calls) {
            eyes.push_back(call.eye);
            EXPECT_EQ(call.culledForTwoEyes, test.oneCull);
            const Matrix4x4f& view = test.callerViews ? callerViews[call.eye] : vr.eyeViews[call.eye];
            EXPECT_TRUE(SameMatrix(call.view, view));
            // Holds for the caller-views case too: only the views were replaced there, and the
            // projections still come from the device.
            EXPECT_TRUE(SameMatrix(call.projection, vr.eyeProjections[call.eye]));
            EXPECT_FLOAT_EQ(call.aspect, vr.stereoAspect);
        }
        EXPECT_EQ(eyes, test.eyes);
        // Sharing shows only between two calls. The single-render case has one call, so its
        // combined cull is proved by culledForTwoEyes and the bracket.
        if (calls.size() == 2) {
            EXPECT_EQ(calls[0].results == calls[1].results, test.oneCull);
        }
        // Stops the test here on an empty log, since front and back of an empty vector are
        // undefined.
        ASSERT_FALSE(vr.brackets.empty());
        EXPECT_EQ(vr.brackets.front(), test.oneCull ? "camera combined" : "camera");
        EXPECT_EQ(vr.brackets.back(), "end camera");
        // The camera outlives its case, so it is disabled before the next case makes another.
        camera->SetEnabled(false);
    }
}

TEST_F(CameraStereoTest, SinglePassRendersBothEyesOnceThroughTheCameraAndUndoesItsKeyword)
{
    // Both settings are needed: path 1 asks for single pass, and the mode then is whatever the
    // capabilities hold.
    GetGraphicsCaps().singlePassStereoMode = SideBySideStereoMode;
    settings->SetStereoRenderingPath(1);
    GlobalCallbacks::Get().Register<GlobalList::CameraWillRender>(&CountRender);
    Camera* camera = MakeEntityCamera();
    ASSERT_EQ(camera->GetStereoMode(), SideBySideStereoMode);
    RenderStereo(*camera);
    // Single pass bypasses the per-eye routine: RecordEye is not called, and the camera's ordinary
    // render, counted by CountRender, runs once for both eyes.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(renders, 1);
    // One eye bracket, for eye 0, encloses the drawing of both eyes; the two-pass render of the
    // display loop test logs two.
    EXPECT_EQ(vr.brackets, (std::vector<std::string>{"camera combined", "eye 0 mode 1", "end eye 0", "end camera"}));
    EXPECT_FALSE(globals->keywords.IsEnabled(SinglePassStereoKeyword));
    EXPECT_EQ(device->GetStereoRenderingMode(), 0);
}

// What the effects of a single-pass render saw: the stereo mode of their textures and of the pool.
struct EffectSight {
    int32_t sourceMode;
    int32_t destinationMode;
    int32_t poolMode;
};
// Outside the fixture because effect callbacks carry no user data. The test clears it before its
// render and again at its end.
std::vector<EffectSight> effectSights;

// Records -1 for a null texture, which sets the back buffer apart from a texture whose mode is 0.
// The pool's mode is read while the effect runs, as it is 0 again after the render.
void SeeEffect(NativeObject*, NativeObject* source, NativeObject* destination)
{
    const auto modeOf = [](NativeObject* texture) {
        return texture != nullptr ? static_cast<RenderTexture*>(texture)->stereoEyeMode : -1;
    };
    effectSights.push_back({modeOf(source), modeOf(destination), RenderTexturePool::Get()->GetStereoMode()});
}
// Does the same as SeeEffect under another address, so the two chain entries, which share one
// component, differ in their callback.
void SeeSecondEffect(NativeObject* component, NativeObject* source, NativeObject* destination)
{
    SeeEffect(component, source, destination);
}

// A single-pass render's temporaries hold both eyes: those its setup makes and the spares of its
// final effects; the pool is plain again after the render.
TEST_F(CameraStereoTest, TheTemporariesOfASideBySideRenderHoldBothEyes)
{
    GetGraphicsCaps().singlePassStereoMode = SideBySideStereoMode;
    settings->SetStereoRenderingPath(1);
    Camera* camera = MakeEntityCamera();
    ImageEffectChain& effects = camera->GetPassState().GetImageEffects();
    // Two effects are needed to see a spare: the first reads temporary A and writes the spare, the
    // second writes the back buffer.
    for (const ImageEffectRecord::Callback callback : {&SeeEffect, &SeeSecondEffect}) {
        ImageEffectEntry entry;
        entry.component = camera;
        entry.callback = callback;
        effects.Add(entry);
    }
    effectSights.clear();
    RenderStereo(*camera);
    ASSERT_EQ(effectSights.size(), 2u);
    EXPECT_EQ(effectSights[0].sourceMode, StereoEyeModeBothEyes) << "temporary A, made by the setup";
    EXPECT_EQ(effectSights[0].destinationMode, StereoEyeModeBothEyes) << "the spare, taken by the run";
    EXPECT_EQ(effectSights[0].poolMode, StereoEyeModeBothEyes);
    EXPECT_EQ(effectSights[1].destinationMode, -1) << "the back buffer";
    EXPECT_EQ(RenderTexturePool::Get()->GetStereoMode(), 0);
    effectSights.clear();
}

TEST_F(CameraStereoTest, TheStereoModeFollowsTheProjectSettingAndTheCapabilities)
{
    // Path 1 yields the capabilities' value, here 3; path 2 yields 2 with instancing and 0
    // without; path 5 yields 0. In the last case path 1 would give 3, but target eye 1 brings it
    // down to 0.
    struct Case {
        const char* name;
        int32_t path;
        bool instancing;
        int32_t targetEye;
        int32_t mode;
    };
    const Case cases[] = {
        {"single pass: the capabilities' value", 1, false, 3, 3},
        {"instancing where the device has it", 2, true, 3, 2},
        {"instancing without it", 2, false, 3, 0},
        {"any other setting", 5, true, 3, 0},
        {"no combined culling", 1, true, 1, 0},
    };
    // Differs from the instancing mode 2 and from 0, so a result of 3 can be traced to this field.
    GetGraphicsCaps().singlePassStereoMode = 3;
    Camera* camera = MakeEntityCamera();
    for (const Case& test : cases) {
        settings->SetStereoRenderingPath(test.path);
        GetGraphicsCaps().supportsInstancing = test.instancing ? 1 : 0;
        camera->SetTargetEye(test.targetEye);
        EXPECT_EQ(camera->GetStereoMode(), test.mode) << test.name;
    }
    // Target eye 3 with path 1 gave mode 3 in the first case; the same settings now give 0 because
    // no VR manager is installed.
    SetVrManager(nullptr);
    camera->SetTargetEye(3);
    settings->SetStereoRenderingPath(1);
    EXPECT_EQ(camera->GetStereoMode(), 0) << "not a stereo camera";
}

TEST_F(CameraStereoTest, EyeViewsSetByACallerAreKeptUntilTheReset)
{
    Camera* camera = MakeEntityCamera();
    Matrix4x4f own;
    own.SetTranslate(Vector3f(5.0f, 0.0f, 0.0f));
    camera->SetStereoViewMatrix(1, own);
    camera->SetStereoViewMatrix(0, own);
    RenderStereo(*camera);
    // With both views set, the whole render asks the device for none.
    EXPECT_EQ(vr.viewFetches, 0);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(SameMatrix(calls[1].view, own));
    EXPECT_TRUE(SameMatrix(camera->GetEyeViewMatrix(1), own));

    camera->ResetStereoViewMatrices();
    // After the reset the same getter goes to the device, and reading one eye costs one fetch. The
    // count is checked before the world-to-clip matrix is requested below.
    EXPECT_TRUE(SameMatrix(camera->GetEyeViewMatrix(1), vr.eyeViews[1]));
    EXPECT_EQ(vr.viewFetches, 1);
    Matrix4x4f worldToClip;
    // Projection times view, in that order; the bytewise comparison needs the same product as the
    // camera's own.
    Matrix4x4f::Multiply(vr.eyeProjections[1], vr.eyeViews[1], worldToClip);
    EXPECT_TRUE(SameMatrix(camera->GetEyeWorldToClipMatrix(1), worldToClip));
}

TEST_F(CameraStereoTest, EachEyeViewStartsFromTheCamerasOwnViewNotTheCullOrTheEyeBefore)
{
    // Makes the fake build each eye's view on the camera's current view: eyeViews[eye] times that
    // view. A view left behind by the cull or by eye 0 would therefore enter the product twice.
    vr.viewsFromCamera = true;
    for (const bool combined : {true, false}) {
        SCOPED_TRACE(combined ? "one cull for both eyes" : "a cull per eye");
        Camera* camera = MakeEntityCamera();
        // Moves the camera off the origin, so that its own view changes the product and a wrong
        // starting view shows.
        GetTransformOfObject(camera)->SetPosition(Vector3f(0.0f, 1.0f, -3.0f));
        // The value equals the device's projection, so the matrices stay the same and just the way
        // of culling is to differ.
        if (!combined)
            camera->SetStereoProjectionMatrix(0, vr.eyeProjections[0]);
        const Matrix4x4f own = camera->GetWorldToCameraMatrix();
        calls.clear();
        RenderStereo(*camera);
        ASSERT_EQ(calls.size(), 2u);
        for (const EyeCall& call : calls) {
            Matrix4x4f expected;
            Matrix4x4f::Multiply(vr.eyeViews[call.eye], own, expected);
            EXPECT_TRUE(SameMatrix(call.view, expected)) << "eye " << call.eye;
        }
        EXPECT_TRUE(SameMatrix(camera->GetWorldToCameraMatrix(), own));
        camera->SetEnabled(false);
    }
}

TEST_F(CameraStereoTest, AfterARenderMatricesAreBackAndTheAspectFollowsTheViewport)
{
    Camera* camera = MakeEntityCamera();
    // An aspect set by hand, which the render does not bring back: afterwards it is 1280 / 720,
    // about 1.78, and no longer 3.
    camera->SetAspect(3.0f);
    const Matrix4x4f view = camera->GetWorldToCameraMatrix();
    RenderStereo(*camera);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(camera->AspectFollowsViewport());
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1280.0f / 720.0f);
    // The eye matrices must not remain as explicit overrides, or the camera would stop following
    // its transform and lens settings.
    EXPECT_TRUE(camera->IsViewImplicit());
    EXPECT_TRUE(camera->IsProjectionImplicit());
    EXPECT_TRUE(SameMatrix(camera->GetWorldToCameraMatrix(), view));
}

TEST_F(CameraStereoTest, WithoutAVrManagerAStereoCameraRendersNothing)
{
    Camera* camera = MakeEntityCamera();
    camera->SetAspect(3.0f);
    SetVrManager(nullptr);
    RenderStereo(*camera);
    EXPECT_TRUE(calls.empty());
    // The aspect set by hand survives, unlike after a real stereo render, so the early exit comes
    // before the aspect is touched.
    EXPECT_FLOAT_EQ(camera->GetAspect(), 3.0f);
    EXPECT_FALSE(camera->AspectFollowsViewport());
}

TEST_F(CameraStereoTest, TheDisplayLoopRendersEachEyeThroughTheCamera)
{
    // The flag is global; it is put back right after the render, ahead of the checks.
    const bool running = GetGlobalFlag();
    SetGlobalFlag(true);
    InstallCameraRenderSteps();
    GlobalCallbacks::Get().Register<GlobalList::CameraWillRender>(&CountRender);
    MakeEntityCamera();
    GetCameraRegistry()->RenderDisplayCameras(0);
    SetGlobalFlag(running);
    // One ordinary camera render per eye, although the first bracket shows a single combined cull
    // for the two.
    EXPECT_EQ(renders, 2);
    EXPECT_EQ(vr.brackets,
              (std::vector<std::string>{"camera combined", "eye 0 mode 0", "end eye 0", "eye 1 mode 0", "end eye 1",
                                        "end camera"}));
}

TEST_F(CameraStereoTest, TheCameraEndsOnTheTargetItCameWith)
{
    CameraRegistry& registry = *GetCameraRegistry();
    RenderTexture* texture = MakeCreatedTexture();
    // A kind-8 camera renders its texture in stereo; one of equal depth added after it shows
    // whether it left and re-entered the registry's list (it would go last).
    Camera* stereo = MakeEntityCamera();
    stereo->SetCameraKind(8);
    stereo->SetTargetTexture(texture);
    Camera* other = MakeEntityCamera();
    other->SetTargetTexture(MakeCreatedTexture());
    // A copy of the list, so that the comparison after the render is with the order before it.
    const std::vector<int32_t> offscreen = registry.GetOffscreenCameras();
    ASSERT_EQ(offscreen, (std::vector<int32_t>{stereo->GetInstanceId(), other->GetInstanceId()}));

    RenderStereo(*stereo);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(stereo->GetTargetTexture(), texture);
    EXPECT_EQ(stereo->GetCurrentColorSurface(0), texture->GetColorSurface());
    EXPECT_EQ(registry.GetOffscreenCameras(), offscreen);

    // A target taken away during an eye comes back.
    duringEye = [](Camera& camera) { camera.SetTargetTexture(nullptr); };
    RenderStereo(*stereo);
    // The hook cleared the target, which took the camera off the offscreen list. Restoring it adds
    // the camera again at the end, hence the swapped order in the next check.
    EXPECT_EQ(stereo->GetTargetTexture(), texture);
    EXPECT_EQ(registry.GetOffscreenCameras(), (std::vector<int32_t>{other->GetInstanceId(), stereo->GetInstanceId()}));

    // A camera without a target ends on the back buffer, even when an eye drew elsewhere.
    Camera* screen = MakeEntityCamera();
    // Runs for both eyes, so the camera is given a new texture twice before the render puts it
    // back on the screen.
    duringEye = [](Camera& camera) { camera.SetTargetTexture(current->MakeCreatedTexture()); };
    RenderStereo(*screen);
    EXPECT_EQ(screen->GetTargetTexture(), nullptr);
    EXPECT_EQ(screen->GetCurrentColorSurface(0), BackBufferColor());
    EXPECT_EQ(registry.GetOnscreenCameras(), (std::vector<int32_t>{screen->GetInstanceId()}));
}

TEST_F(CameraStereoTest, ExplicitBuffersComeBackUnlessReleasedDuringTheRender)
{
    // Static because the hook below uses it without a capture. It is assigned in a separate
    // statement, as a static's initializer runs just once per process.
    static RenderTexture* buffer = nullptr;
    buffer = MakeCreatedTexture();
    Camera* camera = MakeEntityCamera();
    const CameraBufferReference color{buffer->GetInstanceId(), CameraBufferSurface::Color};
    const CameraBufferReference depth{buffer->GetInstanceId(), CameraBufferSurface::Depth};
    ASSERT_TRUE(camera->SetTargetBuffersChecked(&color, 1, depth));
    // Setting a null texture also drops the explicit buffers, so finding them set afterwards shows
    // that the render restored them.
    duringEye = [](Camera& camera) { camera.SetTargetTexture(nullptr); };
    RenderStereo(*camera);
    EXPECT_TRUE(camera->AreTargetBuffersSet());
    EXPECT_EQ(camera->GetCurrentColorSurface(0), buffer->GetColorSurface());
    EXPECT_EQ(camera->GetCurrentDepthSurface(), buffer->GetDepthSurface());

    // Released during an eye: the surfaces are gone, and the camera ends on the screen.
    duringEye = [](Camera&) { buffer->Release(); };
    // Created after the first render, so it counts the reports of the second alone. The hook
    // releases the buffer in each eye, yet a single report is expected.
    ReportCapture reports;
    RenderStereo(*camera);
    EXPECT_FALSE(camera->AreTargetBuffersSet());
    EXPECT_EQ(camera->GetCurrentColorSurface(0), BackBufferColor());
    EXPECT_EQ(reports.CountContaining({"target buffer was released"}), 1u);
}

TEST_F(CameraStereoTest, EyeMatricesGoToTheDeviceOnlyWithAStereoFlag)
{
    GetGraphicsCaps().singlePassStereoMode = SideBySideStereoMode;
    Camera* camera = MakeEntityCamera();
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t keyword;
        int32_t mode;
    };
    const Case cases[] = {
        {"single pass", CameraRenderFlag::SinglePassStereo, SinglePassStereoKeyword, SideBySideStereoMode},
        {"instancing", CameraRenderFlag::StereoInstancing, StereoInstancingKeyword, 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Marks the end of the log so far; the loop below then sees only the calls of this case.
        const size_t from = device->calls.size();
        camera->SetStereoEyeMatrices(*device, *globals, test.flags);
        EXPECT_TRUE(globals->keywords.IsEnabled(test.keyword));
        EXPECT_EQ(device->GetStereoRenderingMode(), test.mode);
        std::vector<std::string> matrices;
        // Cuts each call's arguments down to eye and matrix kind. Searching from index 3 skips the
        // comma after the one-digit eye: in "0, 16, ..." the next comma is at 5, which leaves "0,
        // 16".
        for (size_t index = from; index < device->calls.size(); ++index)
            if (device->calls[index].slot == 30)
                matrices.push_back(device->calls[index].arguments.substr(0, device->calls[index].arguments.find(',', 3)));
        EXPECT_EQ(matrices, (std::vector<std::string>{"0, 0", "0, 1", "0, 16", "0, 17", "0, 4", "0, 5", "1, 0", "1, 1",
                                                      "1, 16", "1, 17", "1, 4", "1, 5"}));
        Matrix4x4f stored;
        // Reads a matrix back from the device, as the list above proves which kinds were sent but
        // not their contents.
        device->GetStereoMatrix(1, StereoMatrixKind::Kind16, &stored);
        EXPECT_TRUE(SameMatrix(stored, vr.eyeProjections[1]));
        camera->ResetStereoKeywords(*device, *globals, test.flags);
        EXPECT_FALSE(globals->keywords.IsEnabled(test.keyword));
        EXPECT_EQ(device->GetStereoRenderingMode(), 0);
    }
    const size_t from = device->calls.size();
    camera->SetStereoEyeMatrices(*device, *globals, CameraRenderFlag::SetViewport);
    // Compares the length of the entire log: without a stereo flag there is no device call of any
    // sort, not merely no matrix.
    EXPECT_EQ(device->calls.size(), from) << "no stereo flag";
}

TEST_F(CameraStereoTest, EyeViewportsAreTheDevicesRectsOrTheHalvesOfAWholeEyeTexture)
{
    vr.placesEyes = true;
    GetGraphicsCaps().singlePassStereoMode = SideBySideStereoMode;
    Camera* camera = MakeEntityCamera();
    // Collects the distinct eye viewports in the order of their first appearance, since a render
    // may set the same one repeatedly.
    const auto viewports = [&](size_t from) {
        std::vector<std::string> out;
        for (size_t index = from; index < device->calls.size(); ++index)
            if (device->calls[index].slot == 32 &&
                std::find(out.begin(), out.end(), device->calls[index].arguments) == out.end())
                out.push_back(device->calls[index].arguments);
        return out;
    };
    // Outside a stereo render the camera covers the screen (1280 x 720), not the eye texture
    // (640 x 480): the device's rects, scaled to the eye texture.
    size_t from = device->calls.size();
    camera->SetStereoEyeMatrices(*device, *globals, CameraRenderFlag::SinglePassStereo);
    camera->ResetStereoKeywords(*device, *globals, CameraRenderFlag::SinglePassStereo);
    // Eye 0 starts at 64 / 640 = 0.1 of the width and eye 1 at 320 / 640 = 0.5; each is 256 / 640
    // = 0.4 wide and takes the full height.
    EXPECT_EQ(viewports(from), (std::vector<std::string>{"0, {64 0 256 480}", "1, {320 0 256 480}"}));
    // A single-pass render covers the whole eye texture: each eye draws into its half.
    settings->SetStereoRenderingPath(1);
    from = device->calls.size();
    RenderStereo(*camera);
    // The 640-wide texture splits at 320, and the rects the device offers are not used.
    EXPECT_EQ(viewports(from), (std::vector<std::string>{"0, {0 0 320 480}", "1, {320 0 320 480}"}));
    // A device that does not place the eyes leaves the viewports alone, even with the single-pass
    // flag.
    vr.placesEyes = false;
    from = device->calls.size();
    camera->SetStereoEyeMatrices(*device, *globals, CameraRenderFlag::SinglePassStereo);
    camera->ResetStereoKeywords(*device, *globals, CameraRenderFlag::SinglePassStereo);
    EXPECT_TRUE(viewports(from).empty());
}

TEST_F(CameraStereoTest, FieldOfViewAndSeparationComeFromADeviceThatHasThem)
{
    const bool running = GetGlobalFlag();
    vr.suppliesOwnValues = true;
    Camera* camera = MakeEntityCamera();
    struct Case {
        const char* name;
        int32_t kind;
        bool globalFlag;
        float fieldOfView;
    };
    // The device's 110 degrees apply to kind 8 regardless of the switch and to kind 1 only while
    // it is on; otherwise the camera's own 60 remain.
    const Case cases[] = {
        {"kind 8", 8, false, 110.0f},
        {"kind 1 while the global switch is on", 1, true, 110.0f},
        {"kind 1 without it", 1, false, 60.0f},
        {"another kind", 2, true, 60.0f},
    };
    for (const Case& test : cases) {
        camera->SetCameraKind(test.kind);
        SetGlobalFlag(test.globalFlag);
        EXPECT_FLOAT_EQ(camera->GetFieldOfView(), test.fieldOfView) << test.name;
    }
    SetGlobalFlag(running);
    // Back to the kind that gave 110, so that reading 45 proves the value set on the camera
    // outranks the device's.
    camera->SetCameraKind(8);
    camera->SetFieldOfView(45.0f);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 45.0f) << "a field of view set on the camera";

    EXPECT_FLOAT_EQ(camera->GetStereoSeparation(), 0.064f);
    // Setting the view of one eye is enough to lose the device's separation. The device's value
    // must be checked before this, as nothing resets the views afterwards.
    camera->SetStereoViewMatrix(0, Matrix4x4f());
    EXPECT_FLOAT_EQ(camera->GetStereoSeparation(), CameraDefaults::StereoSeparation) << "views set by a caller";
}

}  // namespace
