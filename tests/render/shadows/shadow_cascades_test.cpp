// Fitting shadow cascades: a stable fit keeps its texel grid while the camera moves by less
// than a texel, a cascade that cannot be fitted (no reach past the near plane, a degenerate
// slice, no caster in reach) is invalid with identity matrices, a close fit covers the casters,
// and the atlas tiles.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "math/frustum_corners.h"
#include "render/camera/frustum_planes.h"
#include "render/shadows/shadow_cascades.h"
#include "render/shadows/shadow_culling_context.h"

namespace {

// The tests drive FitShadowCascade through CascadeScene, which owns a culling context, the split
// fractions and a fit input that points at both. A test builds a scene, edits those parts, and
// then calls Fit or FitShadowCascade, which reads them at that moment. Moving the camera goes
// through MoveTo, because several matrices in the context and the input depend on the position.
// Results are judged by sending world points through worldToShadow, where 0 to 1 on each axis is
// the inside of the map.
constexpr int32_t Tile = 1024;

// Column-major storage: e[12] to e[14] hold the translation. The fourth row is ignored and nothing
// is divided by w, so this is right only for affine matrices such as an orthographic shadow matrix
// or an atlas tile, not for a perspective projection.
Vector3f Transform(const Matrix4x4f& m, const Vector3f& p)
{
    const float* e = m.data;
    return Vector3f(e[0] * p.x + e[4] * p.y + e[8] * p.z + e[12], e[1] * p.x + e[5] * p.y + e[9] * p.z + e[13],
                    e[2] * p.x + e[6] * p.y + e[10] * p.z + e[14]);
}

bool AllFinite(const Matrix4x4f& m)
{
    for (float value : m.data)
        if (!std::isfinite(value))
            return false;
    return true;
}

// A camera at position looking down -z (field of view 60, aspect 16 / 9, near 0.3, far 100,
// shadow distance 40) and a sun shining down and forward.
struct CascadeScene {
    explicit CascadeScene(const Vector3f& position = {})
    {
        context.projectionNear = context.nearClip = 0.3f;
        context.projectionFar = context.farClip = 100.0f;
        context.fieldOfView = 60.0f;
        context.aspect = 16.0f / 9.0f;
        context.shadowDistance = 40.0f;
        context.shadowProjection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 100.0f);
        // Needs shadowProjection from the line above, since MoveTo multiplies it into the clip
        // matrices and copies it into the input.
        MoveTo(position);
        // The input points into this same object, so a copied scene would still read the context
        // and fractions of the one it was copied from.
        input.context = &context;
        input.splitFractions = fractions;
        input.cascadeCount = 1;
        const Vector3f forward = Normalize(Vector3f(0.3f, -1.0f, -0.5f));
        // World z crossed with forward gives a vector along (1, 0.3, 0), perpendicular to both. It
        // would be zero for a light shining along z, so another direction needs a check here.
        Vector3f right = Normalize(Cross(Vector3f(0, 0, 1), forward));
        const Vector3f up = Cross(forward, right);
        input.lightToWorld.SetColumns3x3(right, up, forward);
        input.casterBounds = MinMaxAABB(Vector3f(-60, -5, -60), Vector3f(60, 5, 10));
    }

    // The camera has no rotation, so translating by -position is the exact inverse of
    // cameraToWorld. The input holds its own copies of the stable matrices, and they go stale
    // unless they are refreshed together with the context.
    void MoveTo(const Vector3f& position)
    {
        context.cameraToWorld.SetTranslate(position);
        context.cameraPosition = position;
        Matrix4x4f worldToCamera;
        worldToCamera.SetTranslate(-position);
        Matrix4x4f::Multiply(context.shadowProjection, worldToCamera, context.shadowWorldToClip);
        Matrix4x4f::InvertFull(context.shadowWorldToClip, context.shadowClipToWorld);
        input.stableProjection = context.shadowProjection;
        input.stableCameraToWorld = context.cameraToWorld;
    }

    ShadowCascade Fit(int32_t k = 0)
    {
        ShadowCascade cascade;
        // The reset gives the cascade a known state before the fit. The fit's return value is
        // dropped here, so callers look at valid instead.
        ResetShadowCascade(cascade);
        FitShadowCascade(input, k, Tile, Tile, cascade);
        return cascade;
    }

    ShadowCullingContext context;
    // Cascade k covers fractions[k] to fractions[k + 1] of the range from the near plane to the
    // shadow distance. With one cascade, 0 to 1 is the whole range.
    float fractions[5] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    CascadeFitInput input;
};

TEST(ShadowCascadesTest, AStableFitKeepsItsTexelGridWhileTheCameraMoves)
{
    CascadeScene scene;
    scene.input.projectionMode = 1;
    const ShadowCascade first = scene.Fit();
    ASSERT_EQ(first.valid, 1);
    ASSERT_GT(first.texelSizeX, 0.0f);
    // A fixed world point, and where it falls inside its texel.
    const Vector3f point(3.7f, 0.2f, -12.9f);
    auto texelPhase = [&](const ShadowCascade& cascade) {
        const Vector3f uv = Transform(cascade.worldToShadow, point);
        // Scaled to texels, the whole part is the texel index and the rest is the phase: a u of
        // 0.5003 is 512.307 texels, so the phase is 0.307. A map that shifts by whole texels
        // leaves it unchanged.
        const float x = uv.x * float(Tile), y = uv.y * float(Tile);
        return Vector3f(x - std::floor(x), y - std::floor(y), 0.0f);
    };
    const Vector3f phase = texelPhase(first);

    // The fixed seed makes a failing move number repeatable.
    std::mt19937 random(20261229u);
    std::uniform_real_distribution<float> step(-0.9f, 0.9f);
    Vector3f position;
    for (int32_t move = 0; move < 100; ++move) {
        // Each axis moves by at most 0.9 of a texel (0.18 in y), and the steps add up, so slow
        // drift over the walk is tested as well as a single move.
        position = position + Vector3f(step(random), step(random) * 0.2f, step(random)) * first.texelSizeX;
        scene.MoveTo(position);
        const ShadowCascade cascade = scene.Fit();
        ASSERT_EQ(cascade.valid, 1) << move;
        // Phases can be compared only while the texel size is constant; a change of scale would
        // shift them even with perfect snapping.
        EXPECT_FLOAT_EQ(cascade.texelSizeX, first.texelSizeX) << move;
        const Vector3f now = texelPhase(cascade);
        // Phases near 0 and near 1 are the same place on the grid.
        const float dx = std::fabs(now.x - phase.x), dy = std::fabs(now.y - phase.y);
        // The distance is taken around the wrap: phases 0.995 and 0.005 differ by 0.99, and the
        // smaller of 0.99 and 0.01 passes.
        EXPECT_LT(std::min(dx, 1.0f - dx), 0.02f) << move;
        EXPECT_LT(std::min(dy, 1.0f - dy), 0.02f) << move;
    }
}

TEST(ShadowCascadesTest, CascadesThatCannotBeFittedAreInvalidWithIdentityMatrices)
{
    struct Case {
        const char* name;
        int32_t mode;
        float shadowDistance;
        bool singularProjection;
        MinMaxAABB casters;
    };
    const MinMaxAABB nearby(Vector3f(-60, -5, -60), Vector3f(60, 5, 10));
    const MinMaxAABB faraway(Vector3f(5000, -5, 5000), Vector3f(5100, 5, 5100));
    // Inverted infinite bounds hold no point. Arithmetic on them can yield NaN, which is why the
    // projection is checked for finite values below.
    const MinMaxAABB empty(Vector3f(INFINITY, INFINITY, INFINITY), Vector3f(-INFINITY, -INFINITY, -INFINITY));
    // A shadow distance of 0.2 ends before the near plane at 0.3, so the slice has no depth in
    // either mode.
    const Case cases[] = {
        {"not beyond the near plane, close", 0, 0.2f, false, nearby},
        {"not beyond the near plane, stable", 1, 0.2f, false, nearby},
        {"degenerate stable slice", 1, 40.0f, true, nearby},
        {"no caster in reach", 0, 40.0f, false, faraway},
        {"no casters", 0, 40.0f, false, empty},
    };
    for (const Case& c : cases) {
        CascadeScene scene;
        scene.input.projectionMode = c.mode;
        scene.context.shadowDistance = c.shadowDistance;
        scene.input.casterBounds = c.casters;
        // Only the input's copy is zeroed. The context keeps its good matrices, so the failure has
        // to come from the stable projection, which cannot be inverted.
        if (c.singularProjection)
            for (float& value : scene.input.stableProjection.data)
                value = 0.0f;
        ShadowCascade cascade;
        ResetShadowCascade(cascade);
        EXPECT_FALSE(FitShadowCascade(scene.input, 0, Tile, Tile, cascade)) << c.name;
        EXPECT_EQ(cascade.valid, 0) << c.name;
        // The tolerance is zero: the matrix must be exactly the identity, not close to it.
        EXPECT_TRUE(cascade.worldToShadow.IsIdentity(0.0f)) << c.name;
        EXPECT_TRUE(AllFinite(cascade.projection)) << c.name;
    }
}

TEST(ShadowCascadesTest, ACloseFitCoversTheCastersItsSliceCanSee)
{
    CascadeScene scene;
    const MinMaxAABB caster(Vector3f(-1, 0, -11), Vector3f(1, 2, -9));
    scene.input.casterBounds = caster;
    const ShadowCascade cascade = scene.Fit();
    ASSERT_EQ(cascade.valid, 1);
    EXPECT_TRUE(AllFinite(cascade.worldToShadow));
    // The snap to whole texels moves the map by less than one texel.
    const float texel = 1.0f / float(Tile);
    for (int32_t corner = 0; corner < 8; ++corner) {
        // The bits of corner pick max or min per axis: corner 5 is binary 101, giving max.x,
        // min.y, max.z.
        const Vector3f p((corner & 1) ? caster.max.x : caster.min.x, (corner & 2) ? caster.max.y : caster.min.y,
                         (corner & 4) ? caster.max.z : caster.min.z);
        const Vector3f uv = Transform(cascade.worldToShadow, p);
        EXPECT_GE(uv.x, -texel) << corner;
        EXPECT_LE(uv.x, 1.0f + texel) << corner;
        EXPECT_GE(uv.y, -texel) << corner;
        EXPECT_LE(uv.y, 1.0f + texel) << corner;
        EXPECT_GE(uv.z, 0.0f) << corner;
        EXPECT_LE(uv.z, 1.0f) << corner;
    }
    // Casters elsewhere in the scene fall outside.
    const Vector3f away = Transform(cascade.worldToShadow, Vector3f(30, 0, -10));
    // At 40 units ahead the view reaches about 41 units to each side, so x = 30 would fit in a map
    // covering the whole slice. Falling outside shows that the map shrank to the caster.
    EXPECT_TRUE(away.x < 0.0f || away.x > 1.0f || away.y < 0.0f || away.y > 1.0f);
}

TEST(ShadowCascadesTest, CascadeSlicesFollowTheSplitsAndTilesTheAtlas)
{
    CascadeScene scene;
    scene.input.cascadeCount = 2;
    scene.fractions[1] = 0.25f;
    scene.fractions[2] = 1.0f;
    const ShadowCascade nearCascade = scene.Fit(0);
    const ShadowCascade farCascade = scene.Fit(1);
    ASSERT_EQ(nearCascade.valid, 1);
    ASSERT_EQ(farCascade.valid, 1);
    EXPECT_NEAR(nearCascade.nearDistance, 0.3f, 1e-4f);
    // 39.7 is the shadow distance of 40 less the near plane at 0.3, so the first cascade ends at
    // 10.225.
    EXPECT_NEAR(nearCascade.farDistance, 0.3f + 0.25f * 39.7f, 1e-3f);
    EXPECT_NEAR(farCascade.nearDistance, nearCascade.farDistance, 1e-4f);
    EXPECT_NEAR(farCascade.farDistance, 40.0f, 1e-3f);
    // Both cascades have the same number of texels, so the shorter slice must get the smaller
    // ones.
    EXPECT_LT(nearCascade.texelSizeX, farCascade.texelSizeX);

    EXPECT_TRUE(ShadowAtlasTile(0, 0, 1, 1).IsIdentity(0.0f));
    const Matrix4x4f tile = ShadowAtlasTile(1, 1, 2, 2);
    const Vector3f corner = Transform(tile, Vector3f(1, 1, 0.5f));
    EXPECT_FLOAT_EQ(corner.x, 1.0f);
    EXPECT_FLOAT_EQ(corner.y, 1.0f);
    EXPECT_FLOAT_EQ(corner.z, 0.5f);
    // The arguments run row, column, rows, columns: column 1 of 2 starts at x = 0.5 and row 0 of 1
    // at y = 0. The 2 by 2 tile above is symmetric and would not notice the two being swapped.
    const Vector3f origin = Transform(ShadowAtlasTile(0, 1, 1, 2), Vector3f(0, 0, 0));
    EXPECT_FLOAT_EQ(origin.x, 0.5f);
    EXPECT_FLOAT_EQ(origin.y, 0.0f);
}

}  // namespace
