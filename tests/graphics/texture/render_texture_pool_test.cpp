// The temporary render-texture pool: reuse order, camera-sized requests, the requests it
// refuses, ageing with a manual frame counter, releases, script temporaries and the failed
// texture it hands out all the same.

#include "graphics/texture/render_texture_pool.h"

#include <gtest/gtest.h>

#include "graphics/graphics_caps.h"
#include "graphics/texture/render_texture.h"
#include "math/rect.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Slot number under which the recording device counts surface discards. The count runs from the
// start of a test, so a test that wants the discards of one step takes a count before it and
// subtracts.
constexpr int32_t DiscardSurfaceContentsSlot = 93;

// Switch read by FakeCamera, which has no parameter through which it could reach the fixture.
// SetUp turns it back on, so a test that clears it does not affect the next one.
bool cameraPresent = true;

// Plays the current camera, with an 800 x 600 pixel rectangle. When it returns false it leaves the
// three outputs untouched, so the pool has to go by the result and not by the rectangles.
bool FakeCamera(RectInt* pixels, Rectf* normalized, bool* viewportFlag)
{
    if (!cameraPresent)
        return false;
    *pixels = RectInt{0, 0, 800, 600};
    *normalized = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    *viewportFlag = true;
    return true;
}

// Gives each test a new global pool, a working fake camera and unchanged render-texture
// capabilities, on top of the recording device that TextureTest supplies.
class RenderTexturePoolTest : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        // Capabilities are global state and one test sets the maximum size to 0, so the copy taken
        // here is put back in AfterStop.
        savedCaps = GetGraphicsCaps().renderTextures;
        cameraPresent = true;
        GetTextureServiceSlots().CurrentCameraRects = &FakeCamera;
        RenderTexturePool::CreateGlobal();
        pool = RenderTexturePool::Get();
    }
    void BeforeStop() override
    {
        // The active texture is unbound first, because releasing a texture that is still bound
        // reports an error and rebinds the back buffer.
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        pool->DestroyAll();
        RenderTexturePool::DestroyGlobal();
    }
    void AfterStop() override { GetGraphicsCaps().renderTextures = savedCaps; }

    // Only the size and depth format are set; the other fields keep their defaults. Two calls with
    // the same side therefore describe equal requests, which is what the reuse tests rely on.
    static TemporaryTextureDescriptor Square(int32_t side)
    {
        TemporaryTextureDescriptor descriptor;
        descriptor.width = side;
        descriptor.height = side;
        descriptor.depthFormat = 2;
        return descriptor;
    }

    RenderTexturePool* pool = nullptr;
    RenderTextureCaps savedCaps;
};

TEST_F(RenderTexturePoolTest, EqualRequestsGetTheirOwnTexturesAndTheEarlierReleasedComesBackFirst)
{
    RenderTexture* first = pool->GetTemporary(Square(64));
    RenderTexture* second = pool->GetTemporary(Square(64));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->IsCreated());
    EXPECT_EQ(pool->CreatedCount(), 2u);
    // Released in the opposite order to their creation, so the next two requests show that reuse
    // follows the order of release and not the order in which the textures were made.
    pool->ReleaseTemporary(second);
    pool->ReleaseTemporary(first);
    EXPECT_EQ(pool->FreeCount(), 2u);
    EXPECT_EQ(pool->GetTemporary(Square(64)), second);
    EXPECT_EQ(pool->GetTemporary(Square(64)), first);
    EXPECT_EQ(pool->CreatedCount(), 2u);
    EXPECT_EQ(pool->InUseCount(), 2u);
    // Another key makes a new texture.
    EXPECT_NE(pool->GetTemporary(Square(32)), nullptr);
    EXPECT_EQ(pool->CreatedCount(), 3u);
}

TEST_F(RenderTexturePoolTest, TakingAndAgeingFreeTexturesKeepsTheOthersInReleaseOrder)
{
    // Five free textures of sizes 8, 16, 8, 16, 8 released in that order, the last two a frame
    // after the others.
    RenderTexture* made[5];
    // Even indices get side 8 and odd ones side 16: made[0], made[2] and made[4] share one key,
    // made[1] and made[3] the other.
    for (int32_t index = 0; index < 5; ++index)
        made[index] = pool->GetTemporary(Square(index % 2 == 0 ? 8 : 16));
    for (int32_t index = 0; index < 5; ++index) {
        // This step ages only the three textures already released. They stand at age 1 when
        // made[3] and made[4] join the list at age 0.
        if (index == 3)
            pool->AgeFreeList(15);
        pool->ReleaseTemporary(made[index]);
    }
    // The first 16 comes from the middle; the 8s stay oldest first.
    EXPECT_EQ(pool->GetTemporary(Square(16)), made[1]);
    EXPECT_EQ(pool->FreeCount(), 4u);
    EXPECT_EQ(pool->GetTemporary(Square(8)), made[0]);
    // Going through use and back resets the age and moves both to the end. The list is now made[2]
    // at age 1, then made[3], made[4], made[0] and made[1] at age 0.
    pool->ReleaseTemporary(made[0]);
    pool->ReleaseTemporary(made[1]);
    // made[2] was released a frame before the others: the ageing drops it alone.
    const int32_t oldest = made[2]->GetInstanceId();
    // Fourteen steps bring made[2] to age 15 and the others to 14. The limit of 15 is still
    // allowed, so nothing is destroyed yet.
    for (int32_t frame = 0; frame < 14; ++frame)
        pool->AgeFreeList(15);
    EXPECT_EQ(RenderTexture::FromInstanceId(oldest), made[2]);
    EXPECT_EQ(pool->FreeCount(), 5u);
    pool->AgeFreeList(15);
    // The fifteenth step takes made[2] to 16, past the limit. Its id was read while it was alive,
    // so the lookup does not touch the destroyed object.
    EXPECT_EQ(RenderTexture::FromInstanceId(oldest), nullptr);
    EXPECT_EQ(pool->FreeCount(), 4u);
    // What is left must still be in the order made[3], made[4], made[0], made[1]. The 8s therefore
    // come back as 4 then 0, and the 16s as 3 then 1.
    EXPECT_EQ(pool->GetTemporary(Square(8)), made[4]);
    EXPECT_EQ(pool->GetTemporary(Square(8)), made[0]);
    EXPECT_EQ(pool->GetTemporary(Square(16)), made[3]);
    EXPECT_EQ(pool->GetTemporary(Square(16)), made[1]);
    EXPECT_EQ(pool->FreeCount(), 0u);
    // Counts the textures ever made: the destroyed made[2] is still included, and none of the
    // reuses added to it.
    EXPECT_EQ(pool->CreatedCount(), 5u);
}

TEST_F(RenderTexturePoolTest, SizesBelowOneComeFromTheCurrentCamera)
{
    struct Case {
        int32_t width, height;
        int32_t expectedWidth, expectedHeight;
    };
    // Zero takes the camera's full size. A negative side divides it: -2 gives 800 / 2 = 400 by 600
    // / 2 = 300. One side below 1 is enough for both to come from the camera, so the 256 in the
    // last case is ignored.
    for (const Case& c : {Case{0, 0, 800, 600}, Case{-2, -2, 400, 300}, Case{0, 256, 800, 600}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        TemporaryTextureDescriptor descriptor;
        descriptor.width = c.width;
        descriptor.height = c.height;
        RenderTexture* texture = pool->GetTemporary(descriptor);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetWidth(), c.expectedWidth);
        EXPECT_EQ(texture->GetHeight(), c.expectedHeight);
    }
    // Without a camera there is no size to fall back on. A function that answers false and a slot
    // with no function at all must both lead to null.
    cameraPresent = false;
    EXPECT_EQ(pool->GetTemporary(TemporaryTextureDescriptor{}), nullptr);
    GetTextureServiceSlots().CurrentCameraRects = nullptr;
    EXPECT_EQ(pool->GetTemporary(TemporaryTextureDescriptor{}), nullptr);
}

TEST_F(RenderTexturePoolTest, ImpossibleRequestsGiveNullWithoutAMessage)
{
    ReportCapture reports;
    // A cube request of side 0 is refused although a camera is present, and so is 128 x 64 with
    // its unequal sides. The 128 x 128 request shows that the cube option alone is not the
    // obstacle.
    TemporaryTextureDescriptor cube = Square(0);
    cube.options = TemporaryTextureOption::Cube;
    EXPECT_EQ(pool->GetTemporary(cube), nullptr);
    cube.width = 128;
    cube.height = 64;
    EXPECT_EQ(pool->GetTemporary(cube), nullptr);
    cube.height = 128;
    EXPECT_NE(pool->GetTemporary(cube), nullptr);
    for (int32_t samples : {3, 0, 16}) {
        TemporaryTextureDescriptor descriptor = Square(16);
        descriptor.antiAliasing = samples;
        EXPECT_EQ(pool->GetTemporary(descriptor), nullptr) << samples;
    }
    // One capture spans the whole test, so this covers each refusal above as well as the cube that
    // was granted.
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(RenderTexturePoolTest, AFreeTextureIsReusedAtAgeFifteenAndDestroyedAtSixteen)
{
    RenderTexture* texture = pool->GetTemporary(Square(16));
    pool->ReleaseTemporary(texture);
    // Fifteen steps bring the age exactly to the limit; a texture goes only when its age is
    // greater than the limit.
    for (int32_t frame = 0; frame < 15; ++frame)
        pool->AgeFreeList(15);
    EXPECT_EQ(pool->GetTemporary(Square(16)), texture) << "still there at age 15";
    // The second release starts again from age 0, so it takes a full sixteen steps to pass the
    // limit and not just one more.
    pool->ReleaseTemporary(texture);
    const int32_t instanceId = texture->GetInstanceId();
    for (int32_t frame = 0; frame < 16; ++frame)
        pool->AgeFreeList(15);
    EXPECT_EQ(pool->FreeCount(), 0u);
    EXPECT_EQ(RenderTexture::FromInstanceId(instanceId), nullptr) << "destroyed at age 16";

    // Age 0 (a scene change) destroys every free texture at once.
    RenderTexture* other = pool->GetTemporary(Square(16));
    pool->ReleaseTemporary(other);
    pool->AgeFreeList(0);
    EXPECT_EQ(pool->FreeCount(), 0u);
}

TEST_F(RenderTexturePoolTest, ReleasesAreCheckedAndScriptTemporariesAreDiscardedOnReuse)
{
    RenderTexture* texture = pool->GetTemporary(Square(16));
    pool->ReleaseTemporary(texture);
    {
        ReportCapture reports;
        // Releasing a texture that is already free gives one message carrying its instance id and
        // must not list it twice, or two later requests could receive the same texture. Null is
        // ignored without a message.
        pool->ReleaseTemporary(texture);
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].context, texture->GetInstanceId());
        pool->ReleaseTemporary(nullptr);
        EXPECT_EQ(reports.Count(), 1u);
    }
    EXPECT_EQ(pool->FreeCount(), 1u);

    // The script option is not part of the key, so this request finds the free texture made by the
    // plain request above.
    TemporaryTextureDescriptor scripted = Square(16);
    scripted.options = TemporaryTextureOption::FromScript;
    const size_t discardsBefore = device->CountOf(DiscardSurfaceContentsSlot);
    RenderTexture* reused = pool->GetTemporary(scripted);
    EXPECT_EQ(reused, texture);
    EXPECT_EQ(reused->createdFromScript, 1);
    EXPECT_EQ(device->CountOf(DiscardSurfaceContentsSlot) - discardsBefore, 2u) << "colour and depth";
    EXPECT_EQ(reused->GetSettings().wrapMode, 1);
    EXPECT_EQ(reused->GetSettings().anisoLevel, 0);

    // A new script temporary is not created until it is used.
    TemporaryTextureDescriptor fresh = Square(8);
    fresh.options = TemporaryTextureOption::FromScript;
    RenderTexture* lazy = pool->GetTemporary(fresh);
    ASSERT_NE(lazy, nullptr);
    EXPECT_FALSE(lazy->IsCreated());
}

TEST_F(RenderTexturePoolTest, ATextureWhoseCreationFailsIsHandedOutAndBindsTheBackBuffer)
{
    // With a maximum side of 0 no size can be created, yet the pool still returns an object.
    // Callers cannot take a non-null result as proof that surfaces exist.
    GetGraphicsCaps().renderTextures.maxSize = 0;
    RenderTexture* texture = nullptr;
    {
        ReportCapture reports;
        texture = pool->GetTemporary(Square(64));
        EXPECT_GE(reports.Count(), 1u);
    }
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->IsCreated());
    // A separate capture takes whatever the bind reports; only the surface that ends up bound is
    // checked.
    ReportCapture reports;
    RenderTexture::SetActive(texture, 0, -1, 0, 0);
    RenderSurface* bound = nullptr;
    RenderSurface* backColor = nullptr;
    device->GetActiveColorSurface(&bound, 0);
    device->GetBackBufferColorSurface(&backColor);
    EXPECT_EQ(bound, backColor);
}


// A temporary is handed out with the stereo mode its request names, a reused one too; the
// scope gives the pool's mode for a stretch and puts the outer one back.
TEST_F(RenderTexturePoolTest, TemporariesTakeTheRequestedStereoModeAndTheScopeRestoresThePoolsMode)
{
    TemporaryTextureDescriptor stereo = Square(64);
    stereo.stereoEyeMode = 2;
    RenderTexture* made = pool->GetTemporary(stereo);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->stereoEyeMode, 2);
    pool->ReleaseTemporary(made);
    // Square leaves the mode at its default, so the reused texture must drop from 2 to 0 and not
    // keep the mode of its previous user.
    EXPECT_EQ(pool->GetTemporary(Square(64)), made) << "the mode is not part of the key";
    EXPECT_EQ(made->stereoEyeMode, 0);

    ASSERT_EQ(pool->GetStereoMode(), 0);
    {
        const TemporaryStereoModeScope outer(2);
        EXPECT_EQ(pool->GetStereoMode(), 2);
        {
            // The inner scope uses 0, which differs from the outer 2, so a scope that reset to a
            // fixed mode on exit instead of the saved one would fail the check after it.
            const TemporaryStereoModeScope inner(0);
            EXPECT_EQ(pool->GetStereoMode(), 0);
        }
        EXPECT_EQ(pool->GetStereoMode(), 2) << "a nested render leaves the outer mode";
    }
    EXPECT_EQ(pool->GetStereoMode(), 0);
}

}  // namespace
