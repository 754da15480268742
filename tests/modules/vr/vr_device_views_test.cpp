// The device's scales, eye texture sizes, eye viewports, aspect, eye views and culling.

#include "modules/vr/vr_device.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "modules/vr/vr_settings.h"
#include "tests/modules/vr/vr_test_support.h"
#include "tests/support/report_capture.h"

namespace {

using Logged = RecordingVRProvider::Logged;

// Checks the device's arithmetic with small numbers that can be followed by hand. Settings made
// through Table() count only before Start(), when the provider copies them into the device; after
// that a test changes the live table through the device's GetInterface().
class VRDeviceViewsTest : public VRTest {
protected:
    // A started device over the recording provider with the table the test set.
    VRDevice& Start()
    {
        Configure({"Rec"});
        StartManager({RecordingVRProvider::Record("Rec")});
        VRManager::EnsureDeviceLoaded();
        VRDevice* device = VRManager::GetCurrentDevice();
        EXPECT_NE(device, nullptr);
        // Drops the events of the start, so that a test sees only those it causes itself.
        RecordingVRProvider::Events().clear();
        return *device;
    }
    VRDeviceInterface& Table() { return RecordingVRProvider::Of(0).table; }
};

void ExpectRect(const Rectf& rect, float x, float y, float width, float height)
{
    EXPECT_FLOAT_EQ(rect.x, x);
    EXPECT_FLOAT_EQ(rect.y, y);
    EXPECT_FLOAT_EQ(rect.width, width);
    EXPECT_FLOAT_EQ(rect.height, height);
}

TEST_F(VRDeviceViewsTest, TheViewportScaleIsClampedAndOnlySetBeforeTheFirstEye)
{
    VRDevice& device = Start();
    ReportCapture reports;
    // The scale is held to the range 0 to 1, so 1.5 is stored as 1 and -0.2 as 0. The last row
    // depends on the one before it: 0.80001 is too close to the stored 0.8 to count as a change,
    // and the old value stays.
    const struct {
        float set;
        float stored;
    } cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.8f, 0.8f}, {0.80001f, 0.8f}};
    for (const auto& c : cases) {
        device.SetViewportScale(c.set);
        EXPECT_FLOAT_EQ(device.GetViewportScale(), c.stored) << c.set;
    }
    EXPECT_EQ(reports.Count(), 0u);
    // A value that is not a number cannot be clamped. It is reported and the previous 0.8 is kept,
    // while the out-of-range numbers above were clamped without a report.
    device.SetViewportScale(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(device.GetViewportScale(), 0.8f);
    EXPECT_EQ(reports.Count(), 1u);

    Camera* camera = MakeCamera();
    // Once a camera has begun, the scale is fixed for its eyes; the set below is refused with a
    // second report.
    VRManager::Instance()->BeginCamera(*camera, false);
    device.SetViewportScale(0.5f);
    EXPECT_FLOAT_EQ(device.GetViewportScale(), 0.8f);
    EXPECT_EQ(reports.Count(), 2u) << "outside the first-eye window the set is refused";
}

TEST_F(VRDeviceViewsTest, TheEyeTextureScaleSendsItsEventOnlyWhenItChanges)
{
    VRDevice& device = Start();
    // The scale starts at 1.0, so neither this set nor 1.00001, which is too near to it, counts as
    // a change.
    device.SetEyeTextureScale(1.0f);
    device.SetEyeTextureScale(1.00001f);
    EXPECT_TRUE(RecordingVRProvider::Events().empty());
    device.SetEyeTextureScale(1.25f);
    EXPECT_EQ(RecordingVRProvider::Events(), (std::vector<Logged>{{12, std::bit_cast<uint32_t>(1.25f)}}));
    // The set only marks the textures for rebuilding; they are not made again inside the call.
    EXPECT_TRUE(device.EyeTextureRebuildPending());
}

TEST_F(VRDeviceViewsTest, AnEyeTextureScaleWithoutPositiveTexturesIsRefused)
{
    VRProviderRecord record = RecordingVRProvider::Record("Rec");
    Table().eyeTextureWidth = 1000;
    Table().eyeTextureHeight = 1000;
    Table().textureSetCount = 2;
    // Built directly on the record, without the manager, so the test initialises the device and
    // shuts it down itself.
    VRDevice device(record);
    ASSERT_TRUE(device.Initialise(false));
    ReportCapture reports;
    // A scale is refused when it leaves no pixels: 1000 x 0.0001 is 0.1, which rounds to 0. Each
    // of the four values gives one report and leaves the scale at 1.
    for (float scale : {0.0001f, 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        device.SetEyeTextureScale(scale);
        EXPECT_FLOAT_EQ(device.GetEyeTextureScale(), 1.0f) << scale;
    }
    EXPECT_EQ(reports.Count(), 4u);
    device.SetEyeTextureScale(0.5f);
    EXPECT_FLOAT_EQ(device.GetEyeTextureScale(), 0.5f);
    device.Shutdown();
}

TEST_F(VRDeviceViewsTest, EyeTextureSizesRoundHalvesUp)
{
    // 1001 x 0.5 is 500.5 and becomes 501. Rounding halves to the even number would give 500, so
    // this row tells the two rules apart; 1003 x 0.5 = 501.5 becomes 502 under both.
    const struct {
        int32_t width;
        float scale;
        int32_t scaled;
    } cases[] = {{1000, 1.25f, 1250}, {1001, 0.5f, 501}, {1003, 0.5f, 502}, {1000, 1.0f, 1000}};
    VRDevice& device = Start();
    for (const auto& c : cases) {
        // The sizes are worked out from the live table at each call, so the device need not be
        // started again for each row.
        device.GetInterface().eyeTextureWidth = c.width;
        device.GetInterface().eyeTextureHeight = c.width;
        device.SetEyeTextureScale(c.scale);
        EXPECT_EQ(device.GetEyeTextureWidth(), c.scaled) << c.width << " x " << c.scale;
        EXPECT_EQ(device.GetEyeTextureHeight(), c.scaled);
    }
    // Without a size of its own each eye takes half the screen's width, as its eye textures do,
    // and the screen's height.
    device.GetInterface().eyeTextureWidth = 0;
    device.GetInterface().eyeTextureHeight = 0;
    device.SetEyeTextureScale(1.0f);
    EXPECT_EQ(device.GetEyeTextureWidth(), ScreenWidth / 2);
    EXPECT_EQ(device.GetEyeTextureHeight(), ScreenHeight);
    device.SetEyeTextureScale(0.5f);
    // Integer form of the same rounding: a half screen of 501 pixels would give (501 + 1) / 2 =
    // 251.
    EXPECT_EQ(device.GetEyeTextureWidth(), (ScreenWidth / 2 + 1) / 2);
}

TEST_F(VRDeviceViewsTest, EyeViewportsFollowTheTextureKindAndTheScale)
{
    VRDevice& device = Start();
    // In the shared target the right eye starts at 0.5 whatever the scale. Only the size shrinks:
    // half the width times 0.8 is 0.4, and the height is 0.8.
    device.SetViewportScale(0.8f);
    // No eye textures and not the screen: both eyes share one double-wide target.
    ExpectRect(device.EyeViewportOfRect(Rectf(0, 0, 1, 1), 1, 2), 0.5f, 0.0f, 0.4f, 0.8f);
    ExpectRect(device.EyeViewportOfRect(Rectf(0, 0, 1, 1), 0, 2), 0.0f, 0.0f, 0.4f, 0.8f);
    // With 1 as the last argument the rect is not halved for the eye; it is only scaled, position
    // included: 0.5 x 0.8 = 0.4 for both x and width.
    ExpectRect(device.EyeViewportOfRect(Rectf(0.5f, 0, 0.5f, 1), 1, 1), 0.4f, 0.0f, 0.4f, 0.8f);
}

TEST_F(VRDeviceViewsTest, AScreenDeviceUsesItsFixedViewportOrTheScaledRect)
{
    VRProviderRecord record = RecordingVRProvider::Record("Rec");
    // Set on the record before the device is built on it.
    record.rendersToScreen = 1;
    VRDevice device(record);
    ASSERT_TRUE(device.Initialise(false));
    device.SetViewportScale(0.5f);
    // All four numbers are halved, the position as well as the size.
    ExpectRect(device.EyeViewportOfRect(Rectf(0.2f, 0.4f, 0.6f, 0.2f), 0, 0), 0.1f, 0.2f, 0.3f, 0.1f);
    const float fixed[4] = {0.25f, 0.0f, 0.5f, 1.0f};
    std::memcpy(device.GetInterface().fixedViewport, fixed, sizeof(fixed));
    device.GetInterface().useFixedViewport = 1;
    // The fixed viewport is taken as it stands: the scale is still 0.5, yet the width stays 0.5
    // and the height 1.
    ExpectRect(device.EyeViewportOfRect(Rectf(0, 0, 1, 1), 1, 0), 0.25f, 0.0f, 0.5f, 1.0f);
    device.Shutdown();
}

TEST_F(VRDeviceViewsTest, TheAspectOfAnEmptyViewportIsTheEyeTexturesOwn)
{
    Table().eyeTextureWidth = 1600;
    Table().eyeTextureHeight = 900;
    VRDevice& device = Start();
    // Both eyes share one target here, so the eye covers half the width: 800 / 900.
    EXPECT_FLOAT_EQ(device.GetEyeAspect(Rectf(0, 0, 1, 1), 0, 2), 1600.0f * 0.5f / 900.0f);
    // A scale of zero leaves a viewport without width or height, and its own ratio would be 0 / 0.
    // The aspect falls back to 1600 / 900 instead.
    device.SetViewportScale(0.0f);
    const float aspect = device.GetEyeAspect(Rectf(0, 0, 1, 1), 0, 2);
    EXPECT_TRUE(std::isfinite(aspect));
    EXPECT_FLOAT_EQ(aspect, 1600.0f / 900.0f);
    // The table's own aspect goes before both computed ones, even while the viewport is empty.
    device.GetInterface().useAspect = 1;
    device.GetInterface().aspect = 1.25f;
    EXPECT_FLOAT_EQ(device.GetEyeAspect(Rectf(0, 0, 1, 1), 0, 2), 1.25f);
}

TEST_F(VRDeviceViewsTest, WithoutTrackingEachEyeIsMovedHalfTheSeparationToItsSide)
{
    Matrix4x4f worldToCamera;
    worldToCamera.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    // Half of 0.064 is 0.032. A view matrix moves the world and not the eye, so the left eye, 0,
    // adds 0.032 to x and the right eye subtracts it. Swapping turns the signs round, and eye 2,
    // the centre, is never moved.
    const struct {
        int32_t eye;
        bool swap;
        float x;
    } cases[] = {{0, false, 1.032f}, {1, false, 0.968f}, {0, true, 0.968f}, {1, true, 1.032f}, {2, false, 1.0f},
                 {2, true, 1.0f}};
    for (const auto& c : cases) {
        const Matrix4x4f view = VRDevice::EyeViewWithoutTracking(worldToCamera, c.eye, 0.064f, c.swap);
        EXPECT_FLOAT_EQ(view.Get(0, 3), c.x) << "eye " << c.eye << (c.swap ? " swapped" : "");
        EXPECT_FLOAT_EQ(view.Get(1, 3), 2.0f);
        EXPECT_FLOAT_EQ(view.Get(2, 3), 3.0f);
    }

    // Through a camera, byte 149 of the table swaps them.
    VRDevice& device = Start();
    Camera* camera = MakeCamera();
    camera->SetStereoSeparation(0.064f);
    Matrix4x4f left;
    device.GetEyeViewMatrix(left, *camera, 0);
    EXPECT_FLOAT_EQ(left.Get(0, 3), 0.032f);
    // Read at each call, so the change shows at once, without a reload.
    device.GetInterface().swapEyeOffsets = 1;
    device.GetEyeViewMatrix(left, *camera, 0);
    EXPECT_FLOAT_EQ(left.Get(0, 3), -0.032f);
}

TEST_F(VRDeviceViewsTest, TheCullingEyeStepsBackAndRaisesItsClipPlanes)
{
    // Half the separation divided by the tangent of half the field of view: 0.032 / tan(45) =
    // 0.032. From that far back one view takes in both eyes.
    EXPECT_FLOAT_EQ(VRDevice::CullingStepBack(0.064f, 90.0f), 0.032f);
    VRDevice& device = Start();
    Camera* camera = MakeCamera();
    camera->SetStereoSeparation(0.064f);
    camera->SetFieldOfView(90.0f);
    camera->SetNearClipPlane(0.5f);
    camera->SetFarClipPlane(100.0f);
    Matrix4x4f view;
    Matrix4x4f projection;
    float separation = 0.0f;
    device.GetCullingMatrices(*camera, view, projection, separation);
    EXPECT_FLOAT_EQ(separation, 0.064f);
    // A camera without a transform looks along +z: the culling eye sits 0.032 behind it.
    EXPECT_FLOAT_EQ(view.Get(2, 3), 0.032f);
    Matrix4x4f expected;
    // The clip planes move out by the same step, 0.5 to 0.532 and 100 to 100.032, so they stay
    // where they were in the world. The aspect is that of eye 2, the centre.
    expected.SetPerspective(90.0f, device.GetEyeAspect(camera->GetNormalizedViewportRect(), 2, 0), 0.532f, 100.032f);
    for (int32_t index = 0; index < 16; ++index)
        EXPECT_FLOAT_EQ(projection.data[index], expected.data[index]) << index;
}

}  // namespace
