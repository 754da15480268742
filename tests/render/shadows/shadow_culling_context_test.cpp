// The shadow culling context a camera's cull fills: the stable-fit sphere and its offset, the
// shadow frustum of cameras with and without an apex at the eye, the fade values, the copy that
// keeps its culling parameters, and the receiver test against the sphere or the far plane.

#include <gtest/gtest.h>

#include <cmath>

#include "math/aabb.h"
#include "objects/global_manager_table.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/culling_parameters.h"
#include "render/camera/frustum_planes.h"
#include "render/shadows/shadow_culling_context.h"
#include "render/shadows/shadow_sphere.h"
#include "runtime/quality_settings.h"
#include "tests/render/camera/camera_test_support.h"

namespace {

// Checks how a shadow culling context is worked out from a camera and the quality level, and how
// receivers are then tested against it. The fixture installs one QualitySettings with a shadow
// distance of 40 as the global manager; tests change it or the camera and call Prepared again,
// since a context already built is not expected to follow. The fade and sphere functions are
// called directly, without a context. The last test goes through Camera::Cull instead and reads
// the context held by the results.
class ShadowCullingContextTest : public CameraTest {
protected:
    void RegisterTestClasses() override { QualitySettings::RegisterClass(); }

    void SetUp() override
    {
        CameraTest::SetUp();
        quality = Produce<QualitySettings>();
        // Reset runs before the distance is set, so no default can replace the 40 that the
        // expected values are built on.
        quality->Reset();
        quality->SetShadowDistance(40.0f);
        SetGlobalManager(QualitySettings::Slot, quality);
    }

    void TearDown() override
    {
        // The slot is emptied before the base fixture is torn down, the reverse of SetUp, so the
        // global table does not keep pointing at this test's settings.
        SetGlobalManager(QualitySettings::Slot, nullptr);
        CameraTest::TearDown();
    }

    // A camera at (0, 0, 5) looking down +z with a far clip of 100.
    Camera* MakeCamera()
    {
        Camera* camera = MakeEntityCamera();
        GetTransformOfObject(camera)->SetPosition(Vector3f(0, 0, 5));
        // The far clip lies beyond the quality level's 40, so the shadow distance is 40 unless a
        // test pulls the far clip in.
        camera->SetFarClipPlane(100.0f);
        return camera;
    }

    // Runs Prepare without a cull and returns the context by value, so contexts taken before and
    // after a settings change can be held side by side.
    static ShadowCullingContext Prepared(Camera& camera)
    {
        ShadowCullingContext context;
        ShadowCullingContext::Prepare(camera, nullptr, -1, nullptr, context);
        return context;
    }

    // The same object that sits in the global manager slot, which is why a setter called here
    // shows up in the next Prepared.
    QualitySettings* quality = nullptr;
};

// Callers pass a tolerance of 0 where a matrix must be carried over untouched, and a small one
// where it was recomputed.
bool MatricesEqual(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    return Matrix4x4f::ApproximatelyEqual(a, b, tolerance);
}

TEST_F(ShadowCullingContextTest, StableFitPlacesTheSphereAheadAndProjectionZeroLeavesTheDefaults)
{
    Camera* camera = MakeCamera();
    camera->SetFieldOfView(60.0f);

    quality->SetShadowProjection(1);
    const ShadowCullingContext stable = Prepared(*camera);
    const float k = GetShadowSphereOffset(false, 60.0f);
    EXPECT_EQ(stable.stableFit, 1);
    EXPECT_FLOAT_EQ(stable.shadowDistance, 40.0f);
    // The sphere moves ahead by k times the distance and shrinks by as much, so its far end stays
    // at the shadow distance. With k = 0.25 the centre is at z = 15 and the radius 30, ending at
    // 45 = 5 + 40.
    EXPECT_NEAR(stable.shadowSphereCentre.z, 5.0f + k * 40.0f, 1e-4f);
    EXPECT_NEAR(stable.shadowSphereCentre.x, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(stable.shadowSphereRadius, (1.0f - k) * 40.0f);
    EXPECT_FLOAT_EQ(stable.shadowSphereRadiusSquared, stable.shadowSphereRadius * stable.shadowSphereRadius);

    quality->SetShadowProjection(0);
    const ShadowCullingContext close = Prepared(*camera);
    EXPECT_EQ(close.stableFit, 0);
    // Without stable fit the sphere fields hold defaults that say nothing about the camera, so
    // stableFit has to be looked at before they are used.
    EXPECT_EQ(close.shadowSphereCentre, FallbackAxis);
    EXPECT_FLOAT_EQ(close.shadowSphereRadius, ShadowConstants::DefaultSphereRadius);
}

TEST_F(ShadowCullingContextTest, SphereOffsetFallsWithTheFieldOfViewAndIsFixedWhenOrthographic)
{
    struct Case {
        bool orthographic;
        float fieldOfView;
        float expected;
    };
    using namespace ShadowConstants;
    // The perspective cases fit scale * (1 - fieldOfView / limit), held between 0 and the scale:
    // half the limit gives half the scale, twice the limit gives 0 and not a negative offset, and
    // -30 gives no more than the full scale.
    const Case cases[] = {
        {false, 0.0f, SphereOffsetScale},
        {false, -30.0f, SphereOffsetScale},
        {false, SphereOffsetFieldOfView * 0.5f, SphereOffsetScale * 0.5f},
        {false, SphereOffsetFieldOfView, 0.0f},
        {false, SphereOffsetFieldOfView * 2.0f, 0.0f},
        {true, 0.0f, OrthographicSphereOffset},
        {true, 170.0f, OrthographicSphereOffset},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(GetShadowSphereOffset(c.orthographic, c.fieldOfView), c.expected)
            << c.orthographic << " " << c.fieldOfView;

    Camera* camera = MakeCamera();
    camera->SetOrthographic(true);
    // A narrow perspective angle would give an offset of its own; the radius below shows that the
    // orthographic constant is used instead.
    camera->SetFieldOfView(10.0f);
    quality->SetShadowProjection(1);
    const ShadowCullingContext context = Prepared(*camera);
    EXPECT_FLOAT_EQ(context.shadowSphereRadius, (1.0f - OrthographicSphereOffset) * 40.0f);
}

TEST_F(ShadowCullingContextTest, AnObliqueNearPlaneGetsARebuiltShadowFrustumAndANormalCameraKeepsItsOwn)
{
    Camera* camera = MakeCamera();
    const ShadowCullingContext normal = Prepared(*camera);
    EXPECT_TRUE(MatricesEqual(normal.shadowWorldToClip, camera->GetWorldToClipMatrix(), 0.0f));
    EXPECT_TRUE(MatricesEqual(normal.cameraWorldToClip, camera->GetWorldToClipMatrix(), 0.0f));

    // Tilt the near plane: clip z now also depends on view x.
    Matrix4x4f oblique = camera->GetProjectionMatrix();
    oblique.Get(2, 0) += 0.5f;
    camera->SetProjectionMatrix(oblique);
    Matrix4x4f inverse;
    ASSERT_TRUE(Matrix4x4f::InvertFull(camera->GetWorldToClipMatrix(), inverse));
    // Confirms that the tilted matrix really fails the eye test; otherwise the comparison below
    // would not exercise the rebuilt frustum.
    EXPECT_FALSE(IsFrustumFromEyePosition(inverse, camera->GetPosition(),
                                          camera->GetFarClipPlane() / camera->GetNearClipPlane()));

    const ShadowCullingContext rebuilt = Prepared(*camera);
    Matrix4x4f perspective;
    // The expected frustum comes from the camera's near, far, field of view and aspect, so nothing
    // of the custom projection remains in it.
    camera->CalculateProjectionMatrix(camera->GetNearClipPlane(), camera->GetFarClipPlane(), camera->GetFieldOfView(),
                                      camera->GetAspect(), perspective);
    Matrix4x4f expected;
    Matrix4x4f::Multiply(perspective, camera->GetWorldToCameraMatrix(), expected);
    EXPECT_TRUE(MatricesEqual(rebuilt.shadowWorldToClip, expected, 1e-6f));
    // Only the shadow matrices are rebuilt; the camera's own matrix keeps the oblique projection,
    // so the two must not be used interchangeably.
    EXPECT_TRUE(MatricesEqual(rebuilt.cameraWorldToClip, camera->GetWorldToClipMatrix(), 0.0f));
    Matrix4x4f expectedInverse;
    Matrix4x4f::InvertFull(expected, expectedInverse);
    EXPECT_TRUE(MatricesEqual(rebuilt.shadowClipToWorld, expectedInverse, 1e-4f));
}

TEST_F(ShadowCullingContextTest, PlanesStopAtTheShadowDistanceAndTheirCopyAtTheFarClip)
{
    Camera* camera = MakeCamera();
    camera->SetFarClipPlane(30.0f);
    const ShadowCullingContext context = Prepared(*camera);
    // The quality level's 40 lies beyond the far clip.
    EXPECT_FLOAT_EQ(context.shadowDistance, 30.0f);
    EXPECT_FLOAT_EQ(context.shadowDistanceOverProjectionFar, 1.0f);
    const Plane& far = context.planesAtShadowDistance[FrustumPlane::Far];
    EXPECT_EQ(far.normal, Vector3f(0, 0, -1));
    // The normal points back at the camera, so the plane's distance is the camera's share, 5, plus
    // the reach: 5 + 30 = 35, which puts the plane at z = 35.
    EXPECT_FLOAT_EQ(context.farPlaneBase, 5.0f);
    EXPECT_FLOAT_EQ(far.distance, 5.0f + 30.0f);
    EXPECT_FLOAT_EQ(context.planesAtFarClip[FrustumPlane::Far].distance, 5.0f + 30.0f);

    quality->SetShadowDistance(10.0f);
    const ShadowCullingContext nearer = Prepared(*camera);
    // With a shadow distance of 10 only the first set moves, to 5 + 10 = 15, while the far clip
    // copy stays at 35.
    EXPECT_FLOAT_EQ(nearer.planesAtShadowDistance[FrustumPlane::Far].distance, 5.0f + 10.0f);
    EXPECT_FLOAT_EQ(nearer.planesAtFarClip[FrustumPlane::Far].distance, 5.0f + 30.0f);
    EXPECT_NEAR(nearer.cameraForward.z, 1.0f, 1e-6f);
}

TEST_F(ShadowCullingContextTest, FadeValuesRiseOverTheBandAndWithoutAFadeEndAreConstant)
{
    Camera* camera = MakeCamera();
    float out[4];
    ComputeShadowFadeParameters(*camera, 0.75f, 40.0f, 0.0f, out);
    // The first value is one minus the strength: 1 - 0.75 = 0.25.
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[1], ShadowConstants::NoFadeScale);
    // A fade end of 0 gives scale 0 and offset 1, so scale * distance + offset is 1 at every
    // distance and nothing is divided by an empty band.
    EXPECT_FLOAT_EQ(out[2], 0.0f);
    EXPECT_FLOAT_EQ(out[3], 1.0f);

    ComputeShadowFadeParameters(*camera, 1.0f, 40.0f, 40.0f, out);
    const float start = 40.0f - 40.0f * ShadowConstants::FadeBandFraction;
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 100.0f / 40.0f);
    // Scale and offset form a line that is 0 where the band starts and 1 at the fade end of 40.
    // The terms nearly cancel at the start, hence an absolute tolerance.
    EXPECT_NEAR(out[2] * start + out[3], 0.0f, 1e-5f);
    EXPECT_NEAR(out[2] * 40.0f + out[3], 1.0f, 1e-5f);
}

TEST_F(ShadowCullingContextTest, TheShadowSphereValueCarriesTheStableFitFlag)
{
    Camera* camera = MakeCamera();
    float sphere[4];
    float distance = 0.0f, radius = 0.0f;
    quality->SetShadowProjection(0);
    GetShadowSphere(*camera, sphere, distance, radius);
    EXPECT_FLOAT_EQ(distance, 40.0f);
    EXPECT_FLOAT_EQ(radius, 40.0f);
    EXPECT_EQ(sphere[3], 0.0f);
    // With projection 0 this function still gives a usable sphere, centred on the camera with the
    // full distance as radius, whereas the context keeps its defaults.
    EXPECT_EQ(Vector3f(sphere[0], sphere[1], sphere[2]), Vector3f(0, 0, 5));

    quality->SetShadowProjection(1);
    GetShadowSphere(*camera, sphere, distance, radius);
    EXPECT_EQ(sphere[3], 1.0f);
    // These need an offset above 0, so the camera's default field of view must stay below the
    // angle at which the offset runs out.
    EXPECT_LT(radius, 40.0f);
    EXPECT_GT(sphere[2], 5.0f);
}

TEST_F(ShadowCullingContextTest, ReceiversOutsideTheSphereOrBeyondTheFarPlaneGetNoShadows)
{
    Camera* camera = MakeCamera();
    const AABB nearBox(Vector3f(0, 0, 15), Vector3f(1, 1, 1));
    const AABB farBox(Vector3f(0, 0, 60), Vector3f(1, 1, 1));
    // The camera is at z = 5, so the limit is at z = 45. This box is centred on it and counts as
    // within, because part of it is nearer.
    const AABB straddling(Vector3f(0, 0, 45), Vector3f(1, 1, 1));
    const AABB sideways(Vector3f(200, 0, 15), Vector3f(1, 1, 1));

    quality->SetShadowProjection(0);
    const ShadowCullingContext planar = Prepared(*camera);
    EXPECT_TRUE(IsWithinShadowDistance(planar, nearBox));
    EXPECT_FALSE(IsWithinShadowDistance(planar, farBox));
    EXPECT_TRUE(IsWithinShadowDistance(planar, straddling));
    // Only the far plane is asked.
    EXPECT_TRUE(IsWithinShadowDistance(planar, sideways));

    quality->SetShadowProjection(1);
    const ShadowCullingContext stable = Prepared(*camera);
    EXPECT_TRUE(IsWithinShadowDistance(stable, nearBox));
    EXPECT_FALSE(IsWithinShadowDistance(stable, farBox));
    // At x = 200 the box is far outside a radius of at most 40, though the far plane alone let it
    // through.
    EXPECT_FALSE(IsWithinShadowDistance(stable, sideways));
}

TEST_F(ShadowCullingContextTest, TheCullFillsTheContextAndACopyKeepsItsOwnParameters)
{
    Camera* camera = MakeCamera();
    camera->SetCullingMask(0x0Fu);
    float distances[32] = {};
    distances[3] = 12.0f;
    camera->SetLayerCullDistances(distances);
    CameraCullingResults results;
    ASSERT_TRUE(camera->Cull(results));
    const ShadowCullingContext* context = results.shadowCullingContext;
    ASSERT_NE(context, nullptr);
    EXPECT_FLOAT_EQ(context->shadowDistance, 40.0f);
    EXPECT_EQ(context->cullingMask, 0x0Fu);
    EXPECT_EQ(context->cameraPosition, Vector3f(0, 0, 5));
    EXPECT_FLOAT_EQ(context->layerCullDistances[3], 12.0f);
    // The context points into the results it belongs to, so that pointer is good only while the
    // results live.
    EXPECT_EQ(context->cullingParameters, &results.parameters);
    EXPECT_EQ(context->replacementTag, -1);

    CullingParameters other;
    ShadowCullingContext copy;
    // Set before CopyFrom, which must leave it alone; a plain assignment would point the copy at
    // the results' parameters.
    copy.cullingParameters = &other;
    copy.CopyFrom(*context);
    EXPECT_EQ(copy.cullingParameters, &other);
    EXPECT_FLOAT_EQ(copy.shadowDistance, 40.0f);
    EXPECT_TRUE(MatricesEqual(copy.shadowWorldToClip, context->shadowWorldToClip, 0.0f));
}

}  // namespace
