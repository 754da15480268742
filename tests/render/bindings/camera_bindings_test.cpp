// The camera's property calls on the fake runtime: the render path as set and as resolved, the
// registry re-sorted by a depth change, the pixel rectangle of a target without area, the
// culling matrix until one is set, and the refusal of a destroyed camera.

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/texture/screen_manager.h"
#include "math/matrix4x4.h"
#include "math/rect.h"
#include "tests/render/bindings/camera_bindings_fixture.h"

namespace {

// The comparison is by bytes, so it suits checking that a matrix was copied unchanged: zeros that
// differ only in sign count as different.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(&a, &b, sizeof(Matrix4x4f)) == 0; }

TEST_F(CameraBindingsTest, RenderPathReadsAsSetWhileTheActualPathIsResolved)
{
    Camera* camera = MakeCamera();
    ScriptObjectPtr wrapper = WrapperOf(camera);
    // Each row pairs the value set with the value resolved from it: -1 resolves to 1, while 0 and
    // 1 resolve to themselves. The setting must still read back as -1, so resolving does not
    // overwrite it.
    const struct {
        int32_t set;
        int32_t actual;
    } cases[] = {{-1, 1}, {0, 0}, {1, 1}};
    for (const auto& c : cases) {
        CameraCall<void>("SetRenderPathSetting", wrapper, c.set);
        EXPECT_EQ(CameraCall<int32_t>("GetRenderPathSetting", wrapper), c.set);
        EXPECT_EQ(CameraCall<int32_t>("GetActualRenderPath", wrapper), c.actual) << c.set;
    }
    EXPECT_EQ(Raised(), "");
}

TEST_F(CameraBindingsTest, DepthOfAnEnabledCameraResortsTheRegistry)
{
    Camera* first = MakeCamera(0.0f);
    Camera* second = MakeCamera(1.0f);
    // This is a reference to the registry's own list, so the second comparison sees the new order
    // without asking for the list again.
    const std::vector<int32_t>& onscreen = GetCameraRegistry()->GetOnscreenCameras();
    ASSERT_EQ(onscreen, (std::vector<int32_t>{first->GetInstanceId(), second->GetInstanceId()}));
    // The first camera moves from depth 0 to 5, past the second at depth 1, so the order flips.
    // The count of 2 further down shows that it was moved and not listed twice.
    CameraCall<void>("SetDepth", WrapperOf(first), 5.0f);
    EXPECT_EQ(onscreen, (std::vector<int32_t>{second->GetInstanceId(), first->GetInstanceId()}));
    EXPECT_EQ(CameraCall<float>("GetDepth", WrapperOf(first)), 5.0f);
    EXPECT_EQ(CameraCall<int32_t>("GetAllCamerasCount"), 2);
}

TEST_F(CameraBindingsTest, PixelRectOnATargetWithoutAreaGivesAnAllZeroViewport)
{
    // The zeros expected below follow only from a back buffer without area, so the test stops here
    // if a screen exists.
    ASSERT_EQ(ScreenManager::Get(), nullptr) << "the back buffer must have no area here";
    Camera* camera = MakeCamera();
    ScriptObjectPtr wrapper = WrapperOf(camera);
    const Rectf pixels(10.0f, 20.0f, 100.0f, 50.0f);
    CameraCall<void>("SetPixelRect", wrapper, &pixels);
    // It starts as ones, so the zeros compared below must have been written by the call.
    Rectf normalized(1.0f, 1.0f, 1.0f, 1.0f);
    CameraCall<void>("GetNormalizedViewportRect", wrapper, &normalized);
    EXPECT_EQ(normalized, Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(CameraCall<int32_t>("GetPixelWidth", wrapper), 0);
}

TEST_F(CameraBindingsTest, CullingMatrixReadsAsTheProjectionUntilOneIsSet)
{
    Camera* camera = MakeCamera();
    ScriptObjectPtr wrapper = WrapperOf(camera);
    CameraCall<void>("SetFieldOfView", wrapper, 45.0f);
    Matrix4x4f projection, culling;
    CameraCall<void>("GetProjectionMatrix", wrapper, &projection);
    CameraCall<void>("GetCullingMatrix", wrapper, &culling);
    EXPECT_TRUE(SameMatrix(culling, projection));

    Matrix4x4f custom;
    custom.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    CameraCall<void>("SetCullingMatrix", wrapper, &custom);
    CameraCall<void>("GetCullingMatrix", wrapper, &culling);
    EXPECT_TRUE(SameMatrix(culling, custom));
    // The projection is read again to show that the override works one way: a culling matrix of
    // its own leaves the projection as it was.
    CameraCall<void>("GetProjectionMatrix", wrapper, &projection);
    EXPECT_FALSE(SameMatrix(projection, custom));
}

TEST_F(CameraBindingsTest, DestroyedCameraRaisesAndStaticLookupsAnswerWithoutOne)
{
    // No camera is made in this test and SetUp emptied the registry, so the static lookups below
    // find nothing and answer null or 0. They take no wrapper, which is why they do not raise as
    // the two instance calls do.
    ScriptObjectPtr dead = DeadWrapper(cameraClass);
    CameraCall<float>("GetFieldOfView", dead);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    CameraCall<void>("SetDepth", dead, 2.0f);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    EXPECT_EQ(CameraCall<ScriptObjectPtr>("GetCurrentCamera"), nullptr);
    EXPECT_EQ(CameraCall<ScriptObjectPtr>("GetMainCamera"), nullptr);
    EXPECT_EQ(CameraCall<int32_t>("GetAllCamerasCount"), 0);
}

}  // namespace
