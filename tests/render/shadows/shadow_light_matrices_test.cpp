// Local lights' shadow matrices: the six cube faces see every direction exactly once and look
// along their axes, the near plane bound, and a spot light's world-to-shadow.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "math/vector4.h"
#include "render/lighting/light_constants.h"
#include "render/shadows/shadow_light_matrices.h"

namespace {

// Checks the shadow matrices of point and spot lights by sending known points through them and
// looking at where they land. Apply leaves the result undivided, so InsideClip can compare against
// w and the tests divide only where they need depth or map coordinates. Point lights go through a
// view and then a projection for each face; the spot light is checked through its combined
// world-to-shadow matrix, in both depth directions.
Vector4f Apply(const Matrix4x4f& m, const Vector3f& p)
{
    // Elements are stored column by column, with the translation in e[12] to e[14]; the point is
    // taken with w = 1.
    const float* e = m.data;
    return Vector4f(e[0] * p.x + e[4] * p.y + e[8] * p.z + e[12], e[1] * p.x + e[5] * p.y + e[9] * p.z + e[13],
                    e[2] * p.x + e[6] * p.y + e[10] * p.z + e[14], e[3] * p.x + e[7] * p.y + e[11] * p.z + e[15]);
}

// A point behind the eye has a negative w and fails, since no absolute value is below it. Points
// exactly on a boundary pass.
bool InsideClip(const Vector4f& c) { return std::fabs(c.x) <= c.w && std::fabs(c.y) <= c.w && std::fabs(c.z) <= c.w; }

TEST(ShadowLightMatricesTest, CubeFacesSeeEveryDirectionOnceAndLookAlongTheirAxes)
{
    const Vector3f position(2, 3, -4);
    PointShadowFaces faces;
    ComputePointShadowFaces(position, 10.0f, 0.2f, faces);
    const Vector3f axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int32_t face = 0; face < 6; ++face) {
        EXPECT_EQ(faces.directions[face], axes[face]) << face;
        const Vector4f ahead = Apply(faces.views[face], position + axes[face] * 5.0f);
        EXPECT_NEAR(ahead.x, 0.0f, 1e-5f) << face;
        EXPECT_NEAR(ahead.y, 0.0f, 1e-5f) << face;
        // Views look down -z, so a point 5 units along the face's axis comes out at z = -5.
        EXPECT_NEAR(ahead.z, -5.0f, 1e-5f) << face;
        // Each view keeps handedness: right x up = back.
        const Vector3f* rows = CubeFaceBases[face];
        const Vector3f cross = Cross(rows[0], rows[1]);
        EXPECT_EQ(cross, rows[2]) << face;
    }
    std::mt19937 random(79u);
    std::uniform_real_distribution<float> component(-1.0f, 1.0f);
    for (int32_t sample = 0; sample < 500; ++sample) {
        const Vector3f direction(component(random), component(random), component(random));
        // Very short vectors are dropped before Normalize, where a length near 0 would give no
        // reliable direction.
        if (Magnitude(direction) < 0.1f)
            continue;
        // Every point is 5 units from the light, half the range of 10, so the sides of the faces
        // decide the count and not the range.
        const Vector3f point = position + Normalize(direction) * 5.0f;
        int32_t seen = 0;
        for (int32_t face = 0; face < 6; ++face) {
            const Vector4f inView = Apply(faces.views[face], point);
            seen += InsideClip(Apply(faces.projections[face], Vector3f(inView.x, inView.y, inView.z))) ? 1 : 0;
        }
        // Points on a shared edge may count twice; every point is seen.
        EXPECT_GE(seen, 1) << sample;
        // Three faces meet at a cube corner, so a point there may be counted three times.
        EXPECT_LE(seen, 3) << sample;
    }
}

TEST(ShadowLightMatricesTest, TheNearPlaneBoundFollowsTheRangeUpToItsCap)
{
    EXPECT_FLOAT_EQ(GetPointShadowNear(10.0f), 10.0f * LightConstants::ShadowNearPlaneRangeFactor);
    EXPECT_FLOAT_EQ(GetPointShadowNear(1e6f), LightConstants::ShadowNearPlaneCap);
    PointShadowFaces faces;
    ComputePointShadowFaces(Vector3f(), 10.0f, 0.0f, faces);
    // The far plane reaches past the range.
    const Vector4f atRange = Apply(faces.projections[5], Vector3f(0, 0, -10.0f));
    // A far plane exactly at the range would give a depth of 1 here.
    EXPECT_LT(atRange.z / atRange.w, 1.0f);
}

TEST(ShadowLightMatricesTest, ASpotLightsAxisMapsToTheMapsCentre)
{
    // A spot at (0, 5, 0) looking down: its local +z is world -y.
    Matrix4x4f lightToWorld;
    lightToWorld.SetTranslationAndAxes(Vector3f(0, 5, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
    Matrix4x4f worldToLight;
    Matrix4x4f::InvertFull(lightToWorld, worldToLight);
    const float cotangent = 1.0f / std::tan(0.5f * 60.0f * 3.14159265f / 180.0f);
    for (bool reversed : {false, true}) {
        Matrix4x4f view, projection, worldToShadow;
        ComputeSpotShadowMatrices(worldToLight, cotangent, 10.0f, 0.2f, reversed, view, projection, worldToShadow);
        // The origin is 5 units down the light's axis, half its range.
        const Vector4f centre = Apply(worldToShadow, Vector3f(0, 0, 0));
        EXPECT_NEAR(centre.x / centre.w, 0.5f, 1e-5f) << reversed;
        EXPECT_NEAR(centre.y / centre.w, 0.5f, 1e-5f) << reversed;
        const float depth = centre.z / centre.w;
        EXPECT_GT(depth, 0.0f) << reversed;
        EXPECT_LT(depth, 1.0f) << reversed;
        // Off the cone's edge: outside the map.
        const Vector4f outside = Apply(worldToShadow, Vector3f(8, 0, 0));
        // At 5 units the 60 degree cone reaches about 2.9 sideways. For x = 8, 8 / 5 * 1.732 is
        // about 2.77 in clip space, or 0.5 + 2.77 / 2 = 1.89 on the map.
        EXPECT_GT(outside.x / outside.w, 1.0f) << reversed;
    }
}

}  // namespace
