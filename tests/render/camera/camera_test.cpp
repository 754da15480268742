// The camera's checks, setters and dirty rules, its lazy matrices and frustum planes, and the
// device matrix scope.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "graphics/device_matrix_scope.h"
#include "render/command_buffer.h"
#include "render/camera/frustum_planes.h"
#include "tests/render/camera/camera_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Exercises a camera on its own: parameter checks and repairs, copying, projection and view
// matrices, frustum planes, and the callbacks and command buffers it holds. Most tests set values
// through the setters and then read a derived result, because the matrices are recomputed lazily
// when asked for. Custom matrices override the stored parameters until they are reset, and several
// tests pin down where that override ends. One test steps outside the camera and checks the scope
// that saves and restores the device's matrices. Matrix comparisons go through ExpectNear, element
// by element with an absolute tolerance.
void ExpectNear(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.data[i], b.data[i], tolerance) << "element " << i;
}

TEST_F(CameraTest, InvalidParametersAreRefused)
{
    // The setters accept these values as they come; HasValidParameters gives the verdict
    // afterwards, so a row can combine several changes before it is judged.
    struct Case {
        const char* name;
        std::function<void(Camera&)> change;
        bool valid;
    };
    // A viewport is refused when nothing of it overlaps the target. Starting at y -2 with height
    // 1.5 it ends at -0.5, below the target, while x from -0.5 to 0.5 still covers half. A near
    // clip of 0 is refused for perspective but accepted for orthographic.
    const Case cases[] = {
        {"defaults", [](Camera&) {}, true},
        {"zero viewport width", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(0, 0, 0, 1)); }, false},
        {"viewport right of the target", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(1.0f, 0, 0.5f, 1)); },
         false},
        {"viewport below the target", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(0, -2, 1, 1.5f)); }, false},
        {"viewport partly outside", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(-0.5f, 0, 1, 1)); }, true},
        {"near equal to far", [](Camera& c) { c.SetNearClipPlane(5); c.SetFarClipPlane(5); }, false},
        {"perspective with near 0", [](Camera& c) { c.SetNearClipPlane(0); }, false},
        {"orthographic with near 0", [](Camera& c) { c.SetNearClipPlane(0); c.SetOrthographic(true); }, true},
        {"orthographic of size 0", [](Camera& c) { c.SetOrthographic(true); c.SetOrthographicSize(0); }, false},
    };
    // A fresh camera per row, so one row's changes cannot decide the next row's result.
    for (const Case& test : cases) {
        Camera* camera = Produce<Camera>();
        camera->Reset();
        test.change(*camera);
        EXPECT_EQ(camera->HasValidParameters(), test.valid) << test.name;
    }
}

TEST_F(CameraTest, CheckConsistencyRepairsClipsAndRenderingPath)
{
    Camera* camera = Produce<Camera>();
    camera->Reset();
    // Near and far are both 0, so both need repair. The far clip is built on the repaired near
    // clip, which makes the order of the two repairs matter.
    camera->SetNearClipPlane(0.0f);
    camera->SetFarClipPlane(0.0f);
    camera->SetRenderingPath(7);
    camera->CheckConsistency();
    EXPECT_EQ(camera->GetNearClipPlane(), CameraDefaults::MinimumNearClip);
    EXPECT_FLOAT_EQ(camera->GetFarClipPlane(), CameraDefaults::MinimumNearClip + CameraDefaults::MinimumDepthRange);
    // The rendering path is clamped to the range -1 to 3: 7 becomes 3 here, and -4 becomes -1
    // below.
    EXPECT_EQ(camera->GetRenderingPath(), 3);
    EXPECT_TRUE(camera->HasValidParameters());
    camera->SetRenderingPath(-4);
    camera->CheckConsistency();
    EXPECT_EQ(camera->GetRenderingPath(), -1);
}

TEST_F(CameraTest, MotionVectorsWithoutDepthWarnOnceAndAddDepth)
{
    Camera* camera = Produce<Camera>();
    ReportCapture reports;
    camera->SetDepthTextureMode(DepthTextureMode::MotionVectors);
    // 5 is the motion vector flag with the depth flag added to it.
    EXPECT_EQ(camera->GetDepthTextureMode(), 5u);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
    EXPECT_EQ(reports.Reports()[0].context, camera->GetInstanceId());
    // The value already includes depth, so nothing has to be added and no second warning appears.
    camera->SetDepthTextureMode(5);
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(CameraTest, TargetEyeTellsTheVrManagerOnlyOfChanges)
{
    FakeVrManager vr;
    SetVrManager(&vr);
    Camera* camera = Produce<Camera>();
    camera->Reset();
    // Setting the value the camera already has after Reset must not reach the manager.
    camera->SetTargetEye(CameraDefaults::BothEyes);
    EXPECT_TRUE(vr.registered.empty());
    camera->SetTargetEye(1);
    camera->SetTargetEye(0);
    // The two real changes produce one registration and one unregistration, both under the
    // camera's instance id.
    EXPECT_EQ(vr.registered, std::vector<int32_t>{camera->GetInstanceId()});
    EXPECT_EQ(vr.unregistered, std::vector<int32_t>{camera->GetInstanceId()});
}

TEST_F(CameraTest, DepthResortsOnlyAnEnabledCamera)
{
    Camera* first = MakeEntityCamera(1.0f);
    Camera* second = MakeEntityCamera(2.0f);
    Camera* disabled = MakeEntityCamera(0.0f, false);
    CameraRegistry& registry = *GetCameraRegistry();
    // Lower depth comes first, and the disabled camera is absent although its depth of 0 would put
    // it in front.
    ASSERT_EQ(registry.GetOnscreenCameras(), (std::vector<int32_t>{first->GetInstanceId(), second->GetInstanceId()}));
    // Going from 1 to 3 carries first past second, which has depth 2, so the list must turn round.
    first->SetDepth(3.0f);
    EXPECT_EQ(registry.GetOnscreenCameras(), (std::vector<int32_t>{second->GetInstanceId(), first->GetInstanceId()}));
    // If a depth change put a disabled camera into the list, -1 would place it at the front.
    disabled->SetDepth(-1.0f);
    EXPECT_EQ(registry.GetOnscreenCameras(), (std::vector<int32_t>{second->GetInstanceId(), first->GetInstanceId()}));
}

TEST_F(CameraTest, CopyFromTakesTheStoredParametersButNotThePerRenderState)
{
    Camera* source = MakeEntityCamera(4.0f);
    source->SetFieldOfView(35.0f);
    source->SetNearClipPlane(0.5f);
    source->SetFarClipPlane(70.0f);
    source->SetOrthographic(true);
    source->SetCullingMask(0x00F0u);
    source->SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    source->SetSingleRenderStereo(true);
    source->SetReplacementShader(77, "RenderType");
    // State for one render, set so that the copy can be shown not to inherit it.
    source->SetNonJitteredProjectionMatrix(Matrix4x4f().SetScale(Vector3f(2, 2, 2)));
    // The layer belongs to the entity and the position to the transform. CopyFrom has to reach
    // beyond the camera's own fields for both.
    source->GetEntity()->SetLayer(9);
    GetTransformOfObject(source)->SetLocalPosition(Vector3f(1, 2, 3));

    Camera* copy = MakeEntityCamera();
    copy->CopyFrom(*source);
    // Exact comparison is right for these floats, since copied values go through no arithmetic.
    EXPECT_EQ(copy->GetDepth(), 4.0f);
    EXPECT_EQ(copy->GetFieldOfView(), 35.0f);
    EXPECT_EQ(copy->GetNearClipPlane(), 0.5f);
    EXPECT_EQ(copy->GetFarClipPlane(), 70.0f);
    EXPECT_TRUE(copy->GetOrthographic());
    EXPECT_EQ(copy->GetCullingMask(), 0x00F0u);
    EXPECT_EQ(copy->GetBackgroundColor(), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_TRUE(copy->GetSingleRenderStereo());
    EXPECT_EQ(copy->GetReplacementShaderId(), 77);
    EXPECT_EQ(copy->GetReplacementTag(), "RenderType");
    EXPECT_EQ(copy->GetEntity()->GetLayer(), 9);
    EXPECT_EQ(GetTransformOfObject(copy)->GetLocalPosition(), Vector3f(1, 2, 3));
    // The non-jittered projection belongs to the source's frame.
    ExpectNear(copy->GetNonJitteredProjectionMatrix(), copy->GetProjectionMatrix());
    // The camera id is an identity and not a parameter, so the copy keeps its own.
    EXPECT_NE(copy->GetCameraId(), source->GetCameraId());
}

// ======== Matrices ========

struct ProjectionCase {
    const char* name;
    Matrix4x4f matrix;
    // The clips the camera should report once the matrix is set: either read back from the matrix
    // or the stored ones.
    float expectedNear;
    float expectedFar;
};

TEST_F(CameraTest, EffectiveClipsComeFromADiagonalCustomProjectionOnly)
{
    Matrix4x4f diagonal;
    diagonal.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    Matrix4x4f offCentre;
    // The left and right bounds are not symmetric, which gives an off-diagonal term of (0.3 - 0.1)
    // / (0.3 + 0.1) = 0.5. Such a matrix is not used as a source for the clips.
    offCentre.SetFrustum(-0.1f, 0.3f, 0.2f, -0.1f, 0.3f, 1000.0f);
    const ProjectionCase cases[] = {
        {"diagonal perspective", diagonal, 0.3f, 1000.0f},
        {"off-diagonal terms: the stored clips", offCentre, 2.0f, 50.0f},
    };
    for (const ProjectionCase& test : cases) {
        Camera* camera = Produce<Camera>();
        camera->Reset();
        // 2 and 50 differ from the 0.3 and 1000 in both matrices, so the result shows which source
        // was used.
        camera->SetNearClipPlane(2.0f);
        camera->SetFarClipPlane(50.0f);
        EXPECT_EQ(camera->GetEffectiveNearClip(), 2.0f) << test.name;
        camera->SetProjectionMatrix(test.matrix);
        EXPECT_NEAR(camera->GetEffectiveNearClip(), test.expectedNear, 1e-4f) << test.name;
        // The tolerance is relative: 1 at a far clip of 1000 and 0.05 at 50. Recovering a distant
        // far plane subtracts nearly equal floats and loses precision.
        EXPECT_NEAR(camera->GetEffectiveFarClip(), test.expectedFar, test.expectedFar * 1e-3f) << test.name;
    }
}

TEST_F(CameraTest, ObliqueProjectionsLeaveTheNonObliqueProjectionToTheParameters)
{
    Camera* camera = Produce<Camera>();
    camera->Reset();
    // Matches the aspect of 1.0 passed to CalculateProjectionMatrix below, so both ways of
    // building the projection agree.
    camera->SetAspect(1.0f);
    Matrix4x4f fromParameters;
    camera->CalculateProjectionMatrix(camera->GetNearClipPlane(), camera->GetFarClipPlane(), camera->GetFieldOfView(),
                                      1.0f, fromParameters);
    Matrix4x4f oblique = fromParameters;
    // Index 2 is the third row of the first column. An x term in the row that produces depth tilts
    // the clip planes, which makes the projection oblique.
    oblique.data[2] = 0.25f;
    camera->SetProjectionMatrix(oblique);
    Matrix4x4f nonOblique;
    camera->GetNonObliqueProjection(camera->GetNearClipPlane(), nonOblique);
    ExpectNear(nonOblique, fromParameters, 1e-4f);

    Matrix4x4f offCentre;
    // An off-centre frustum has extra terms in the x and y rows but leaves the depth row alone, so
    // it is not oblique and must come back unchanged.
    offCentre.SetFrustum(-0.1f, 0.3f, 0.2f, -0.1f, camera->GetNearClipPlane(), camera->GetFarClipPlane());
    camera->SetProjectionMatrix(offCentre);
    camera->GetNonObliqueProjection(camera->GetNearClipPlane(), nonOblique);
    ExpectNear(nonOblique, offCentre, 1e-4f);
}

TEST_F(CameraTest, ResetProjectionRecomputesFromTheParametersOnNextUse)
{
    Camera* camera = Produce<Camera>();
    camera->Reset();
    Matrix4x4f custom;
    custom.SetScale(Vector3f(3, 3, 3));
    camera->SetProjectionMatrix(custom);
    // The new field of view is stored but must not disturb the custom matrix; it takes effect
    // after the reset, as the expected 45 degrees shows.
    camera->SetFieldOfView(45.0f);
    ExpectNear(camera->GetProjectionMatrix(), custom);
    camera->ResetProjectionMatrix();
    Matrix4x4f expected;
    expected.SetPerspective(45.0f, camera->GetAspect(), camera->GetNearClipPlane(), camera->GetFarClipPlane());
    ExpectNear(camera->GetProjectionMatrix(), expected);
}

TEST_F(CameraTest, MovingTheTransformMarksOnlyTheViewAndWorldToClip)
{
    Camera* camera = MakeEntityCamera();
    // World to clip depends on view and projection, so asking for it brings all three up to date
    // and clears their flags.
    camera->GetWorldToClipMatrix();
    ASSERT_FALSE(camera->IsViewDirty());
    ASSERT_FALSE(camera->IsProjectionDirty());
    ASSERT_FALSE(camera->IsWorldToClipDirty());
    GetTransformOfObject(camera)->SetPosition(Vector3f(0, 0, 10));
    EXPECT_TRUE(camera->IsViewDirty());
    EXPECT_TRUE(camera->IsWorldToClipDirty());
    // The projection does not depend on where the camera stands, so recomputing it after a move
    // would be wasted work.
    EXPECT_FALSE(camera->IsProjectionDirty());
    // The camera looks along its transform's +z, which view space turns into -z: a point 5 in
    // front of the new place is at view z -5.
    const Matrix4x4f& view = camera->GetWorldToCameraMatrix();
    // The camera is at z 10 and the point at z 15. The view's z scale is -1 and its z translation
    // 10, so -1 * 15 + 10 = -5.
    EXPECT_NEAR(view.Get(2, 2) * 15.0f + view.data[14], -5.0f, 1e-5f);
}

TEST_F(CameraTest, FrustumPlanesComeOutLeftRightBottomTopNearFarNormalised)
{
    Matrix4x4f scaled;
    scaled.SetScale(Vector3f(2, 2, 2));
    Plane planes[6];
    ExtractFrustumPlanes(scaled, planes);
    // Scaling by 2 keeps points with 2x between -1 and 1, so x reaches from -0.5 to 0.5. The left
    // plane comes out as (2, 0, 0, 1), and dividing by the normal's length of 2 gives (1, 0, 0,
    // 0.5).
    const Plane expected[6] = {Plane(1, 0, 0, 0.5f),  Plane(-1, 0, 0, 0.5f), Plane(0, 1, 0, 0.5f),
                               Plane(0, -1, 0, 0.5f), Plane(0, 0, 1, 0.5f),  Plane(0, 0, -1, 0.5f)};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(planes[i].normal, expected[i].normal) << "plane " << i;
        EXPECT_FLOAT_EQ(planes[i].distance, expected[i].distance) << "plane " << i;
    }
}

TEST_F(CameraTest, ADegenerateCameraAxisUsesTheFallbackAxis)
{
    Camera* camera = Produce<Camera>();
    camera->Reset();
    Matrix4x4f zero;
    // A new matrix is not zero by default, so each element is cleared. The camera axis read from
    // it then has no length and cannot be normalised.
    for (float& element : zero.data)
        element = 0.0f;
    camera->SetWorldToCameraMatrix(zero);
    Plane planes[6];
    // Starts at a value the call should not produce, so the 0 expected below proves that it was
    // written.
    float farBase = -1.0f;
    camera->CalculateFrustumPlanes(planes, Matrix4x4f(), 20.0f, farBase, true);
    EXPECT_EQ(planes[FrustumPlane::Near].normal, -FallbackAxis);
    EXPECT_FLOAT_EQ(planes[FrustumPlane::Near].distance, -camera->GetNearClipPlane());
    EXPECT_EQ(planes[FrustumPlane::Far].normal, FallbackAxis);
    EXPECT_EQ(farBase, 0.0f);
    // The far distance is the far base of 0 plus the 20 passed in.
    EXPECT_EQ(planes[FrustumPlane::Far].distance, 20.0f);
    // A custom view without force keeps the extracted planes and only reports the far base.
    camera->CalculateFrustumPlanes(planes, Matrix4x4f(), 20.0f, farBase, false);
    EXPECT_EQ(planes[FrustumPlane::Near].normal, Vector3f(0, 0, 1));
    // The identity matrix gives a far plane at distance 1, and taking off the 20 passed in leaves
    // -19 as the base.
    EXPECT_FLOAT_EQ(farBase, 1.0f - 20.0f);
}

TEST_F(CameraTest, TheNonJitteredProjectionLastsUntilThePreviousViewProjectionIsStored)
{
    Camera* camera = Produce<Camera>();
    camera->Reset();
    Matrix4x4f jitterFree;
    jitterFree.SetScale(Vector3f(4, 4, 4));
    camera->SetNonJitteredProjectionMatrix(jitterFree);
    ExpectNear(camera->GetNonJitteredProjectionMatrix(), jitterFree);
    camera->StorePreviousViewProjection();
    // Storing the previous matrices ends the override, and the getter falls back to the ordinary
    // projection.
    ExpectNear(camera->GetNonJitteredProjectionMatrix(), camera->GetProjectionMatrix());
}

TEST_F(CameraTest, DeviceMatrixScopeRestoresProjectionThenViewThenWorld)
{
    Matrix4x4f world;
    world.SetTranslate(Vector3f(1, 0, 0));
    device->SetWorldMatrix(world);
    {
        // The scope remembers the matrices as they are here, so the world matrix has to be set
        // before it and changed after it.
        DeviceMatrixScope scope(*device);
        device->SetWorldMatrix(Matrix4x4f());
        // Marks the end of the log so far, which keeps the SetWorldMatrix call just above out of
        // the count.
        const size_t before = device->calls.size();
        // Called by hand so that the restoring calls can be read from the log inside the block,
        // before the scope ends.
        scope.Restore();
        // The matrix setters among the logged calls (the projection's device form is logged too).
        std::vector<int32_t> setters;
        for (size_t call = before; call < device->calls.size(); ++call)
            if (device->calls[call].slot >= 26 && device->calls[call].slot <= 28)
                setters.push_back(device->calls[call].slot);
        // Each setter appears once, although only the world matrix was changed inside the scope.
        EXPECT_EQ(setters, (std::vector<int32_t>{28, 27, 26}));
    }
    ExpectNear(device->GetWorldMatrix(), world);
}

}  // namespace

namespace {

TEST_F(CameraTest, CommandBufferEventsAndPostRenderCallbacksStayWithTheCamera)
{
    Camera* camera = Produce<Camera>();
    camera->Reset();
    EXPECT_EQ(camera->GetCommandBufferEvents().GetEventCount(), Camera::CommandBufferEventCount);
    CommandBuffer* buffer = CommandBuffer::Create(LabelCoreRecords);
    ASSERT_TRUE(camera->GetCommandBufferEvents().Add(4, buffer));
    // One reference belongs to this test from Create and the second to the camera's event list.
    EXPECT_EQ(buffer->GetRefCount(), 2);

    struct Log {
        std::vector<int> calls;
    } log;
    // The callbacks capture nothing and reach the log through the data pointer, which must outlive
    // their registration.
    const auto first = [](Camera&, void* data) { static_cast<Log*>(data)->calls.push_back(1); };
    const auto second = [](Camera&, void* data) { static_cast<Log*>(data)->calls.push_back(2); };
    EXPECT_TRUE(camera->AddPostRenderCallback(first, &log));
    EXPECT_TRUE(camera->AddPostRenderCallback(second, &log));
    // The same function and data may be registered twice, and it then runs twice, in the order of
    // registration.
    EXPECT_TRUE(camera->AddPostRenderCallback(first, &log));
    EXPECT_FALSE(camera->AddPostRenderCallback(nullptr, &log));
    camera->RunPostRenderCallbacks();
    EXPECT_EQ(log.calls, (std::vector<int>{1, 2, 1}));
    // One removal drops both registrations of the pair, so {1, 2, 1} shrinks to {2}.
    camera->RemovePostRenderCallback(first, &log);
    log.calls.clear();
    camera->RunPostRenderCallbacks();
    EXPECT_EQ(log.calls, std::vector<int>{2});

    // A copy takes neither; the camera's end gives the buffer's reference back.
    Camera* copy = Produce<Camera>();
    copy->Reset();
    copy->CopyFrom(*camera);
    EXPECT_EQ(copy->GetCommandBufferEvents().TotalCount(), 0u);
    log.calls.clear();
    copy->RunPostRenderCallbacks();
    EXPECT_TRUE(log.calls.empty());
    DestroyObjectById(camera->GetInstanceId());
    // The count falls from 2 to 1, leaving the test's own reference, which keeps the buffer valid
    // for this check and is released last.
    EXPECT_EQ(buffer->GetRefCount(), 1);
    buffer->Release();
}

}  // namespace
