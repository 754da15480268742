// The camera's target: target texture and explicit buffers with the registry lists they put
// the camera in, the surfaces and textures that go away under it, and the pass state's target
// slots given back to the temporary pool.

#include <gtest/gtest.h>

#include <vector>

#include "graphics/graphics_device.h"
#include "graphics/texture/render_texture_pool.h"
#include "objects/native_object.h"
#include "render/pipeline/camera_pass_state.h"
#include "tests/render/camera/camera_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Checks where a camera draws and which registry list that puts it in. Each test makes real render
// textures on the test device, points cameras at them through a target texture or explicit
// buffers, and compares surfaces, sizes and list order with what was handed in. Later steps
// release or destroy those textures under the cameras and count the reports that follow. The
// fixture adds a global temporary texture pool to the base camera setup, which the pass slot tests
// draw on.
class CameraTargetsTest : public CameraTest {
protected:
    void SetUp() override
    {
        // The base fixture comes up before the pool, and TearDown undoes the two in the opposite
        // order.
        CameraTest::SetUp();
        RenderTexturePool::CreateGlobal();
    }
    void TearDown() override
    {
        // The pool's textures are destroyed while the pool and the base fixture still exist; after
        // DestroyGlobal there would be no pool to reach them through.
        RenderTexturePool::Get()->DestroyAll();
        RenderTexturePool::DestroyGlobal();
        CameraTest::TearDown();
    }

    // A render texture with its surfaces made on the recording device.
    static RenderTexture* MakeCreatedTexture(int32_t width = 64, int32_t height = 32)
    {
        RenderTexture* texture = Produce<RenderTexture>();
        texture->width = width;
        texture->height = height;
        // An EXPECT, because the ASSERT macros return void and cannot be used in a function that
        // returns a value. A texture whose creation failed is therefore still returned, with the
        // failure recorded.
        EXPECT_NE(RenderTexture::EnsureCreated(texture), nullptr);
        return texture;
    }

    // Asks the device on each call instead of keeping the pointer, so a comparison uses the
    // surface that is the back buffer at that moment. The result stays null if the device writes
    // nothing.
    RenderSurface* BackBufferColor() const
    {
        RenderSurface* surface = nullptr;
        device->GetBackBufferColorSurface(&surface);
        return surface;
    }

    // Keeps the order of the braces, so comparing the result with a registry list checks the order
    // of the cameras as well as which ones are in it.
    static std::vector<int32_t> Ids(std::initializer_list<Camera*> cameras)
    {
        std::vector<int32_t> ids;
        for (Camera* camera : cameras)
            ids.push_back(camera->GetInstanceId());
        return ids;
    }
};

TEST_F(CameraTargetsTest, AnUnchangedTargetLeavesTheRegistryAlone)
{
    // Equal depths keep the order they were added in: a camera that re-entered goes last.
    CameraRegistry& registry = *GetCameraRegistry();
    RenderTexture* texture = MakeCreatedTexture();
    Camera* a = MakeEntityCamera();
    Camera* b = MakeEntityCamera();
    a->SetTargetTexture(texture);
    // b gets a texture of its own and enters the off-screen list after a. Had the repeated call
    // below taken a out and put it back, the list would read {b, a}.
    b->SetTargetTexture(MakeCreatedTexture());
    ASSERT_EQ(registry.GetOffscreenCameras(), Ids({a, b}));
    a->SetTargetTexture(texture);
    EXPECT_EQ(registry.GetOffscreenCameras(), Ids({a, b}));

    // The second entry is null although the count passed is 2, so the buffer set has a gap within
    // its count.
    RenderSurface* colors[2] = {texture->GetColorSurface(), nullptr};
    RenderSurface* depth = texture->GetDepthSurface();
    Camera* c = MakeEntityCamera();
    Camera* d = MakeEntityCamera();
    c->SetTargetBuffers(nullptr, 2, colors, depth, nullptr);
    // c was made before d, so {d, c} shows that the first explicit buffer call put c back in at
    // the end. It stays on the screen list, since explicit buffers are not a target texture.
    ASSERT_EQ(registry.GetOnscreenCameras(), Ids({d, c}));
    c->SetTargetBuffers(nullptr, 2, colors, depth, nullptr);
    EXPECT_EQ(registry.GetOnscreenCameras(), Ids({d, c}));
}

TEST_F(CameraTargetsTest, TargetBuffersAreStoredAndTheCurrentCameraStaysCurrent)
{
    CameraRegistry& registry = *GetCameraRegistry();
    // A second screen camera, made first, gives the on-screen list an order to check once the
    // other camera comes back to it.
    Camera* other = MakeEntityCamera();
    Camera* camera = MakeEntityCamera();
    RenderTexture* first = MakeCreatedTexture();
    RenderTexture* second = MakeCreatedTexture();

    // A screen camera given a texture while current: off-screen, and still the current one.
    registry.SetCurrentCamera(camera);
    camera->SetTargetTexture(first);
    EXPECT_EQ(registry.GetOffscreenCameras(), Ids({camera}));
    EXPECT_EQ(registry.GetCurrentCamera(), camera);
    EXPECT_EQ(camera->GetCurrentColorSurface(0), first->GetColorSurface());
    EXPECT_EQ(camera->GetCurrentDepthSurface(), first->GetDepthSurface());
    EXPECT_EQ(camera->GetColorTexture(0), first);
    // A target texture does not count as explicitly set buffers, even though the camera now draws
    // into that texture's surfaces.
    EXPECT_FALSE(camera->AreTargetBuffersSet());
    // Back to the screen: the back buffer's surfaces, no colour texture.
    camera->SetTargetTexture(nullptr);
    EXPECT_EQ(registry.GetOnscreenCameras(), Ids({other, camera}));
    EXPECT_EQ(registry.GetCurrentCamera(), camera);
    EXPECT_EQ(camera->GetCurrentColorSurface(0), BackBufferColor());
    EXPECT_EQ(camera->GetColorTexture(0), nullptr);

    // Two explicit colour buffers: both kept with their textures, nothing past the count.
    RenderSurface* colors[2] = {first->GetColorSurface(), second->GetColorSurface()};
    RenderTexture* textures[2] = {first, second};
    camera->SetTargetBuffers(nullptr, 2, colors, first->GetDepthSurface(), textures);
    EXPECT_EQ(camera->GetCurrentColorSurfaceCount(), 2);
    EXPECT_EQ(camera->GetCurrentColorSurface(1), second->GetColorSurface());
    // An index equal to the count reads as null, so callers can probe one past the end.
    EXPECT_EQ(camera->GetCurrentColorSurface(2), nullptr);
    EXPECT_EQ(camera->GetColorTexture(1), second);
    EXPECT_EQ(camera->GetTargetTexture(), nullptr);
    // The pixel size follows the first colour surface, and so does the aspect.
    EXPECT_EQ(camera->GetPixelWidth(), 64);
    // The textures are 64 by 32, and 64 / 32 gives 2.0.
    EXPECT_FLOAT_EQ(camera->GetAspect(), 2.0f);
    // One buffer again: the second one is gone.
    camera->SetTargetBuffers(nullptr, 1, colors, nullptr, textures);
    // The arrays passed still hold two entries, so the count of 1 alone must drop the second
    // buffer. The depth surface is null in this call.
    EXPECT_EQ(camera->GetCurrentColorSurfaceCount(), 1);
    EXPECT_EQ(camera->GetCurrentColorSurface(1), nullptr);
    EXPECT_EQ(camera->GetColorTexture(1), nullptr);
}

TEST_F(CameraTargetsTest, ReleasedSurfacesAndDestroyedTexturesTakeTheCameraBack)
{
    CameraRegistry& registry = *GetCameraRegistry();
    RenderTexture* target = MakeCreatedTexture();
    RenderTexture* scriptBuffer = MakeCreatedTexture();
    RenderTexture* unrelated = MakeCreatedTexture();
    // The order in which these cameras are made decides the on-screen list expected near the end
    // of the test.
    Camera* offscreen = MakeEntityCamera();
    offscreen->SetTargetTexture(target);
    Camera* explicitBuffers = MakeEntityCamera();
    RenderSurface* colors[1] = {scriptBuffer->GetColorSurface()};
    // With a count of 1, the address of the single pointer serves as the texture array.
    explicitBuffers->SetTargetBuffers(nullptr, 1, colors, scriptBuffer->GetDepthSurface(), &scriptBuffer);
    // The flag is raised by hand here; the last test in the file sees SetTargetBuffersChecked
    // raise it as part of a successful call.
    explicitBuffers->SetTargetBuffersSet(true);
    Camera* screen = MakeEntityCamera();
    screen->SetTargetTexture(nullptr);
    RenderSurface* const screenColor = screen->GetCurrentColorSurface(0);
    // Created after the setup, so the counts below start with the first release.
    ReportCapture reports;

    // Surfaces released under a camera that has a target texture: no report.
    target->Release();
    EXPECT_EQ(offscreen->GetCurrentColorSurface(0), nullptr);
    EXPECT_EQ(offscreen->GetCurrentDepthSurface(), nullptr);
    // Release drops the surfaces but not the texture object, so the camera keeps its target while
    // having nothing to draw into.
    EXPECT_EQ(offscreen->GetTargetTexture(), target);
    // Under a screen camera's explicit buffers: reported against that camera.
    scriptBuffer->Release();
    EXPECT_EQ(explicitBuffers->GetCurrentColorSurface(0), nullptr);
    EXPECT_EQ(explicitBuffers->GetCurrentDepthSurface(), nullptr);
    // An ASSERT, because the next line reads element 0 and must not run on an empty list.
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].context, explicitBuffers->GetInstanceId());
    // Surfaces nobody draws into change nothing.
    ASSERT_NE(screenColor, nullptr);
    unrelated->Release();
    EXPECT_EQ(screen->GetCurrentColorSurface(0), screenColor);
    EXPECT_EQ(reports.Count(), 1u);

    // The target texture destroyed: back to the screen with the back buffer, reported.
    reports.Clear();
    // The surfaces went earlier with Release, so this step is about the object itself: the camera
    // has to let go of the target and change lists.
    DestroyObjectById(target->GetInstanceId());
    EXPECT_EQ(offscreen->GetTargetTexture(), nullptr);
    EXPECT_TRUE(registry.GetOffscreenCameras().empty());
    // offscreen was made first but comes last, because it enters the on-screen list only now,
    // behind two cameras of equal depth.
    EXPECT_EQ(registry.GetOnscreenCameras(), Ids({explicitBuffers, screen, offscreen}));
    EXPECT_EQ(offscreen->GetCurrentColorSurface(0), BackBufferColor());
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.CountContaining({"target texture was destroyed"}), 1u);
    EXPECT_EQ(reports.Reports()[0].context, offscreen->GetInstanceId());
    // A destroyed texture that was no camera's target reports nothing.
    DestroyObjectById(unrelated->GetInstanceId());
    // The reports were not cleared since the previous check, so a count still at 1 means that this
    // destruction added none.
    EXPECT_EQ(reports.CountContaining({"target texture was destroyed"}), 1u);
}

TEST_F(CameraTargetsTest, PassTargetsComeFromTheSlotsAndTheCurrentRender)
{
    Camera* camera = MakeEntityCamera();
    CameraPassState& pass = camera->GetPassState();
    RenderTexture* slotTexture = MakeCreatedTexture();
    RenderTexture* rendered = MakeCreatedTexture();
    RenderTexture* active = MakeCreatedTexture();
    pass.SetTarget(7, slotTexture);
    // The same texture is stored in this slot as in slot 7, yet the table expects the camera to
    // answer with the current render's texture. The stored value must not win.
    pass.SetTarget(Camera::CurrentTargetSlot, slotTexture);
    pass.SetTarget(CameraPassState::TargetCount, slotTexture);  // ignored
    camera->SetCurrentRenderTarget(rendered);
    RenderTexture::SetActive(active, 0, -1, 0, 0);

    // Slot 0 was never filled, and -1 and TargetCount lie just outside the valid range 0 to
    // TargetCount - 1; all three read as null.
    const struct {
        int32_t index;
        RenderTexture* expected;
    } cases[] = {
        {7, slotTexture},
        {Camera::CurrentTargetSlot, rendered},
        {CameraPassState::ActiveTargetSlot, active},
        {0, nullptr},
        {-1, nullptr},
        {CameraPassState::TargetCount, nullptr},
    };
    for (const auto& test : cases)
        EXPECT_EQ(camera->GetPassTarget(test.index), test.expected) << test.index;
    // The back buffer active: slot 1 is none.
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    // Asked of the pass state directly: this slot follows the active render texture and needs
    // nothing from the camera.
    EXPECT_EQ(pass.GetTarget(CameraPassState::ActiveTargetSlot), nullptr);
    // Ids, not pointers: a destroyed texture reads as none.
    DestroyObjectById(slotTexture->GetInstanceId());
    EXPECT_EQ(pass.GetTarget(7), nullptr);
}

TEST_F(CameraTargetsTest, ReleaseTargetsGivesEveryTemporaryBackToThePool)
{
    Camera* camera = MakeEntityCamera();
    CameraPassState& pass = camera->GetPassState();
    RenderTexturePool& pool = *RenderTexturePool::Get();
    // One descriptor serves all three requests, so the textures are interchangeable to the pool
    // and differ only because all are in use at once.
    TemporaryTextureDescriptor descriptor;
    descriptor.width = 16;
    descriptor.height = 16;
    RenderTexture* buffers[3] = {};
    // The loop variable is a reference to the pointer, so each result lands in the array itself.
    for (RenderTexture*& buffer : buffers)
        buffer = pool.GetTemporary(descriptor);
    ASSERT_NE(buffers[2], nullptr);
    pass.SetTarget(0, buffers[0]);
    pass.SetTarget(10, buffers[1]);
    pass.SetTarget(15, buffers[2]);
    // Storing a texture in a slot leaves the pool's count alone: three were handed out and three
    // are still in use.
    ASSERT_EQ(pool.InUseCount(), 3u);
    pass.ReleaseTargets();
    EXPECT_EQ(pool.InUseCount(), 0u);
    // Walks all the slots, not just the three that were filled. The active slot is left out
    // because it reads the active render texture and not a stored one.
    for (int32_t slot = 0; slot < CameraPassState::TargetCount; ++slot) {
        if (slot == CameraPassState::ActiveTargetSlot)
            continue;
        EXPECT_EQ(pass.GetTarget(slot), nullptr) << slot;
    }
    // The pool hands the same textures out again.
    EXPECT_EQ(pool.GetTemporary(descriptor), buffers[0]);
}

}  // namespace

TEST_F(CameraTargetsTest, ScriptBufferSetsAreResolvedFromLiveTexturesAndRefusedWhenTheyDoNotFit)
{
    RenderTexture* first = MakeCreatedTexture(64, 32);
    RenderTexture* second = MakeCreatedTexture(64, 32);
    RenderTexture* smaller = MakeCreatedTexture(32, 32);
    using Surface = CameraBufferSurface;
    // Id 0 stands for the screen, with the surface kind choosing its colour or its depth.
    const CameraBufferReference screenColor{0, Surface::Color};
    const CameraBufferReference screenDepth{0, Surface::Depth};
    // Offset far from an id in use, so that the lookup finds no object.
    const int32_t missing = second->GetInstanceId() + 1000;
    // Each row breaks one rule and names a fragment of the expected report. The row with the
    // unknown id also pairs a texture colour with the screen depth, yet expects the lookup error:
    // ids are resolved before mixing is judged.
    const struct {
        const char* what;
        std::vector<CameraBufferReference> colors;
        CameraBufferReference depth;
        const char* error;
    } refused[] = {
        {"colours of two sizes",
         {{first->GetInstanceId(), Surface::Color}, {smaller->GetInstanceId(), Surface::Color}},
         {first->GetInstanceId(), Surface::Depth},
         "same size"},
        {"screen colour with texture colour", {screenColor, {first->GetInstanceId(), Surface::Color}}, screenDepth,
         "mixed"},
        {"screen colour with texture depth", {screenColor}, {first->GetInstanceId(), Surface::Depth}, "mixed"},
        {"depth of another size",
         {{first->GetInstanceId(), Surface::Color}},
         {smaller->GetInstanceId(), Surface::Depth},
         "size of the colour"},
        {"an id that names no render texture", {{missing, Surface::Color}}, screenDepth, "does not name"},
        {"a surface the texture lacks",
         {{first->GetInstanceId(), Surface::Resolve}},
         {first->GetInstanceId(), Surface::Depth},
         "does not name"},
    };
    Camera* camera = MakeEntityCamera();
    // Gives the camera a working target first, so the loop can tell a refusal that changes nothing
    // from one that leaves the camera half switched.
    camera->SetTargetTexture(second);
    RenderSurface* const color = camera->GetCurrentColorSurface(0);
    RenderSurface* const depth = camera->GetCurrentDepthSurface();
    for (const auto& test : refused) {
        // A new capture per row keeps the count of exactly one report from including earlier rows.
        ReportCapture reports;
        EXPECT_FALSE(camera->SetTargetBuffersChecked(test.colors.data(), int32_t(test.colors.size()), test.depth))
            << test.what;
        EXPECT_EQ(reports.Count(), 1u) << test.what;
        EXPECT_EQ(reports.CountContaining({test.error}), 1u) << test.what;
        EXPECT_EQ(camera->GetTargetTexture(), second) << test.what;
        EXPECT_EQ(camera->GetCurrentColorSurface(0), color) << test.what;
        EXPECT_EQ(camera->GetCurrentDepthSurface(), depth) << test.what;
        EXPECT_FALSE(camera->AreTargetBuffersSet()) << test.what;
    }

    // Two colour buffers of one size and a depth of the same size: the surfaces of the live
    // textures, no target texture, the camera back on the screen list.
    const CameraBufferReference colors[2] = {{first->GetInstanceId(), Surface::Color},
                                             {second->GetInstanceId(), Surface::Color}};
    ReportCapture reports;
    // The depth comes from second while the first colour comes from first: surfaces of different
    // textures may be combined as long as their sizes agree.
    ASSERT_TRUE(camera->SetTargetBuffersChecked(colors, 2, {second->GetInstanceId(), Surface::Depth}));
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(camera->GetTargetTexture(), nullptr);
    EXPECT_TRUE(camera->AreTargetBuffersSet());
    EXPECT_EQ(camera->GetCurrentColorSurface(0), first->GetColorSurface());
    EXPECT_EQ(camera->GetCurrentColorSurface(1), second->GetColorSurface());
    EXPECT_EQ(camera->GetCurrentDepthSurface(), second->GetDepthSurface());
    // The camera was off-screen with second as its target, so a successful set also has to move it
    // between the lists.
    EXPECT_EQ(GetCameraRegistry()->GetOnscreenCameras(), Ids({camera}));
    // The screen's own buffers.
    ASSERT_TRUE(camera->SetTargetBuffersChecked(&screenColor, 1, screenDepth));
    // Screen colour together with screen depth is accepted; the table above refuses the screen
    // only in combination with a texture.
    EXPECT_EQ(camera->GetCurrentColorSurface(0), BackBufferColor());
}
