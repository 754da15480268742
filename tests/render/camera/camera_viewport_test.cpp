// The camera's pixel rects on the headless screen (1280 x 720) and its world, screen and
// viewport conversions.

#include <gtest/gtest.h>

#include <cmath>

#include "graphics/graphics_device_types.h"
#include "graphics/texture/render_texture.h"
#include "runtime/frame_service_slots.h"
#include "tests/render/camera/camera_test_support.h"

namespace {

// Each test sets a camera's viewport, target or projection and compares the rects, points or rays
// it returns with values worked out by hand. Tests of rects, viewport points and frustum corners
// use a bare camera with no entity. Those that go through world space take one from
// MakeEntityCamera, whose reset transform puts it at the origin. The constants below must match
// the size of the screen the fixture creates, since the expected pixels are multiples of them.
constexpr float ScreenWidth = 1280.0f;
constexpr float ScreenHeight = 720.0f;

TEST_F(CameraTest, PixelRectsAreClampedToTheTarget)
{
    struct Case {
        Rectf viewport;
        Rectf pixels;
    };
    // The viewport's edges are clamped, not its size. A left edge of -0.25 is pixel -320 and its
    // right edge is pixel 320, so 320 pixels remain from 0. A start of 0.5 with size 1 would run
    // to 1920 x 1080 and is cut at 1280 x 720, leaving 640 x 360.
    const Case cases[] = {
        {Rectf(0, 0, 1, 1), Rectf(0, 0, ScreenWidth, ScreenHeight)},
        {Rectf(0.5f, 0.5f, 1, 1), Rectf(640, 360, 640, 360)},
        {Rectf(-0.25f, 0, 0.5f, 1), Rectf(0, 0, 320, ScreenHeight)},
        // Wholly outside: no size, its corner where the viewport put it.
        {Rectf(1.5f, 0, 0.5f, 1), Rectf(1.5f * ScreenWidth, 0, 0, ScreenHeight)},
    };
    Camera* camera = Produce<Camera>();
    camera->Reset();
    for (const Case& test : cases) {
        camera->SetNormalizedViewportRect(test.viewport);
        Rectf pixels;
        camera->GetPixelRect(pixels);
        EXPECT_EQ(pixels, test.pixels) << test.viewport.x << " " << test.viewport.y;
    }
}

TEST_F(CameraTest, PixelRectsGoBackToTheViewportAndTheAspectFollows)
{
    Camera* camera = Produce<Camera>();
    camera->Reset();
    // Divided by the screen size: 128 / 1280 and 72 / 720 give 0.1, 640 / 1280 and 360 / 720 give
    // 0.5.
    camera->SetPixelRect(Rectf(128, 72, 640, 360));
    EXPECT_EQ(camera->GetNormalizedViewportRect(), Rectf(0.1f, 0.1f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(camera->GetAspect(), 640.0f / 360.0f);
    // An aspect set by hand outlasts a later change of rect: the square of 100 x 100 pixels would
    // otherwise make it 1.
    camera->SetAspect(2.0f);
    camera->SetPixelRect(Rectf(0, 0, 100, 100));
    EXPECT_EQ(camera->GetAspect(), 2.0f);

    // A target of no size: the viewport becomes zeros.
    RenderTexture* empty = Produce<RenderTexture>();
    empty->width = 0;
    empty->height = 0;
    camera->SetTargetTexture(empty);
    camera->SetPixelRect(Rectf(10, 10, 20, 20));
    EXPECT_EQ(camera->GetNormalizedViewportRect(), Rectf());
}

TEST_F(CameraTest, AnUnknownTargetDisplayUsesTheScreenSize)
{
    Camera* camera = Produce<Camera>();
    camera->Reset();
    camera->SetTargetDisplay(5);
    Rectf target;
    camera->GetTargetRect(target, false);
    EXPECT_EQ(target, Rectf(0, 0, ScreenWidth, ScreenHeight));
    // In eye mode an active VR device gives its eye texture size.
    FakeVrManager vr;
    SetVrManager(&vr);
    camera->GetTargetRect(target, true);
    EXPECT_EQ(target, Rectf(0, 0, 640, 480));
}

TEST_F(CameraTest, TheTargetRectTakesTheTextureThenTheSurfaceThenAKnownDisplay)
{
    // The platform knows display 2 (800 x 600) beside the screen.
    FrameServiceSlots& frame = GetFrameServiceSlots();
    // The slot table outlives this test, so the entry is kept here and put back at the end. The
    // checks in between are EXPECTs, which don't return early and skip that.
    const auto savedDisplaySize = frame.GetDisplaySize;
    frame.GetDisplaySize = [](int32_t display, int32_t* width, int32_t* height) {
        if (display != 2)
            return false;
        *width = 800;
        *height = 600;
        return true;
    };
    RenderSurface offscreen;
    // Only this surface is given a texture id; the back buffer's keeps its default. The sizes all
    // differ, so a wrong choice shows in the rect: 10 x 10 would mean the back buffer's own size
    // was used instead of the display's.
    offscreen.textureId = 7;
    offscreen.width = 256;
    offscreen.height = 128;
    RenderSurface backBuffer;
    backBuffer.width = 10;
    backBuffer.height = 10;
    RenderTexture* texture = Produce<RenderTexture>();
    texture->width = 64;
    texture->height = 32;
    struct Case {
        const char* what;
        bool withTexture;
        RenderSurface* color;
        int32_t display;
        Rectf target;
    };
    const Case cases[] = {
        {"a known display", false, nullptr, 2, Rectf(0, 0, 800, 600)},
        {"an unknown display", false, nullptr, 5, Rectf(0, 0, ScreenWidth, ScreenHeight)},
        {"an off-screen surface before the display", false, &offscreen, 2, Rectf(0, 0, 256, 128)},
        {"the back buffer's surface", false, &backBuffer, 2, Rectf(0, 0, 800, 600)},
        {"the texture before everything", true, &offscreen, 2, Rectf(0, 0, 64, 32)},
    };
    Camera* camera = Produce<Camera>();
    camera->Reset();
    for (const Case& test : cases) {
        // The same pointer serves as the target texture and as the one entry of the owner list;
        // null stands for no texture in both.
        RenderTexture* owner = test.withTexture ? texture : nullptr;
        camera->SetTargetBuffers(owner, 1, &test.color, nullptr, &owner);
        camera->SetTargetDisplay(test.display);
        Rectf target;
        camera->GetTargetRect(target, false);
        EXPECT_EQ(target, test.target) << test.what;
    }
    frame.GetDisplaySize = savedDisplaySize;
}

TEST_F(CameraTest, WorldToScreenPointOfPointsInFrontInThePlaneAndBehind)
{
    // The camera at the origin looks along +z.
    Camera* camera = MakeEntityCamera();
    bool ok = false;
    const Vector3f centre = camera->WorldToScreenPoint(Vector3f(0, 0, 10), &ok);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(centre.x, ScreenWidth / 2, 1e-3f);
    EXPECT_NEAR(centre.y, ScreenHeight / 2, 1e-3f);
    // The z of a screen point is the distance along the view axis in world units, not a depth from
    // 0 to 1.
    EXPECT_NEAR(centre.z, 10.0f, 1e-5f);

    // At z = 0 the perspective divide has no divisor, so the conversion reports failure and
    // returns zeros whatever x and y are.
    const Vector3f inPlane = camera->WorldToScreenPoint(Vector3f(3, 1, 0), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(inPlane, Vector3f(0, 0, 0));

    // A point behind still converts, with a negative z. Success alone therefore doesn't mean that
    // the point is in front; the caller has to look at the sign.
    const Vector3f behind = camera->WorldToScreenPoint(Vector3f(0, 0, -4), &ok);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(behind.z, -4.0f, 1e-5f);

    // And back: the screen point at its depth is the world point.
    const Vector3f back = camera->ScreenToWorldPoint(camera->WorldToScreenPoint(Vector3f(1, 2, 10)));
    EXPECT_NEAR(back.x, 1.0f, 1e-3f);
    EXPECT_NEAR(back.y, 2.0f, 1e-3f);
    EXPECT_NEAR(back.z, 10.0f, 1e-3f);
}

TEST_F(CameraTest, ScreenRaysOfAnOrthographicCameraAreParallel)
{
    Camera* camera = MakeEntityCamera();
    camera->SetOrthographic(true);
    const Ray a = camera->ScreenPointToRay(Vector3f(10, 20, 0));
    const Ray b = camera->ScreenPointToRay(Vector3f(1200, 700, 0));
    EXPECT_EQ(a.direction, b.direction);
    EXPECT_NEAR(a.direction.z, 1.0f, 1e-6f);
    // Without perspective the screen position moves the ray's origin instead of its direction.
    EXPECT_NE(a.origin.x, b.origin.x);

    camera->SetOrthographic(false);
    const Ray c = camera->ScreenPointToRay(Vector3f(10, 20, 0));
    const Ray d = camera->ScreenPointToRay(Vector3f(1200, 700, 0));
    EXPECT_GT(std::fabs(c.direction.x - d.direction.x), 0.1f);
}

TEST_F(CameraTest, ViewportPointsMapOverThePixelRect)
{
    Camera* camera = Produce<Camera>();
    camera->Reset();
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 0.5f));
    // The pixel rect is 640 x 360 starting at (640, 0), so x is 640 + 0.5 * 640 = 960 and y is 1 *
    // 360. The z passes through unchanged both ways.
    EXPECT_EQ(camera->ViewportToScreenPoint(Vector3f(0.5f, 1, 3)), Vector3f(960, 360, 3));
    EXPECT_EQ(camera->ScreenToViewportPoint(Vector3f(960, 360, 3)), Vector3f(0.5f, 1, 3));
}

TEST_F(CameraTest, FrustumCornersLieAtTheDistanceInCornerOrder)
{
    Camera* camera = Produce<Camera>();
    camera->Reset();
    camera->SetAspect(1.0f);
    camera->SetFieldOfView(90.0f);
    Vector3f corners[4];
    camera->CalculateFrustumCorners(Rectf(0, 0, 1, 1), 10.0f, 2, corners);
    // Half of 90 degrees has a tangent of 1, so at distance 10 the half height is 10, and aspect 1
    // makes the half width the same. The order runs bottom left, top left, top right, bottom
    // right, with z positive in front of the camera.
    const Vector3f expected[4] = {{-10, -10, 10}, {-10, 10, 10}, {10, 10, 10}, {10, -10, 10}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(corners[i].x, expected[i].x, 1e-3f) << i;
        EXPECT_NEAR(corners[i].y, expected[i].y, 1e-3f) << i;
        EXPECT_NEAR(corners[i].z, expected[i].z, 1e-3f) << i;
    }
}

}  // namespace
