// The cascades a directional light's casters are drawn into: one cascade leaves every mask at 1,
// a caster behind the camera reaches only the first cascade's volume, one that stretches into
// the last slice is drawn there too, and a stable fit drops cascades whose sphere is out of reach.

#include <gtest/gtest.h>

#include "math/aabb.h"
#include "render/camera/frustum_planes.h"
#include "render/shadows/shadow_cascades.h"
#include "render/shadows/shadow_caster_entry.h"
#include "render/shadows/shadow_caster_masks.h"
#include "render/shadows/shadow_culling_context.h"

namespace {

// A camera at the origin looking down -z (field of view 60, near 0.3, far 100, shadow distance
// 40) under a sun shining straight down, with the quality level's four-cascade splits.
struct MaskScene {
    MaskScene()
    {
        context.projectionNear = context.nearClip = 0.3f;
        context.projectionFar = context.farClip = 100.0f;
        context.fieldOfView = 60.0f;
        context.aspect = 1.0f;
        context.shadowDistance = 40.0f;
        context.shadowProjection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
        context.shadowWorldToClip = context.shadowProjection;
        Matrix4x4f::InvertFull(context.shadowWorldToClip, context.shadowClipToWorld);
        ExtractFrustumPlanes(context.shadowWorldToClip, context.planesAtShadowDistance);
        context.farPlaneBase = 0.0f;
        context.planesAtShadowDistance[FrustumPlane::Far] = Plane(Vector3f(0, 0, 1), 40.0f);
        lightToWorld.SetColumns3x3(Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
    }

    void Fit(int32_t count, int32_t mode)
    {
        n = count;
        CascadeFitInput input;
        input.context = &context;
        input.projectionMode = mode;
        input.stableProjection = context.shadowProjection;
        input.splitFractions = fractions;
        input.cascadeCount = count;
        input.lightToWorld = lightToWorld;
        input.casterBounds = MinMaxAABB(Vector3f(-100, -5, -100), Vector3f(100, 5, 100));
        for (int32_t k = 0; k < count; ++k) {
            ResetShadowCascade(cascades[k]);
            ASSERT_TRUE(FitShadowCascade(input, k, 512, 512, cascades[k])) << k;
        }
    }

    uint32_t MaskOf(const AABB& box, int32_t mode)
    {
        ShadowCasterEntry entry;
        entry.bounds = &box;
        ComputeCascadeCasterMasks(&entry, 1, cascades, n, lightToWorld, context, mode);
        return entry.cascadeMask;
    }

    ShadowCullingContext context;
    Matrix4x4f lightToWorld;
    float fractions[5] = {0.0f, 1.0f / 15.0f, 3.0f / 15.0f, 7.0f / 15.0f, 1.0f};
    ShadowCascade cascades[4];
    int32_t n = 1;
};

TEST(ShadowCasterMasksTest, OneCloseFitCascadeKeepsEveryMaskAtOne)
{
    MaskScene scene;
    scene.fractions[1] = 1.0f;
    scene.Fit(1, 0);
    EXPECT_EQ(scene.MaskOf(AABB(Vector3f(0, 0, 50), Vector3f(1, 1, 1)), 0), 1u);
    EXPECT_EQ(scene.MaskOf(AABB(Vector3f(0, 0, -10), Vector3f(1, 1, 1)), 0), 1u);
}

TEST(ShadowCasterMasksTest, CastersAreDrawnIntoTheCascadesWhoseSlicesTheyReach)
{
    MaskScene scene;
    scene.Fit(4, 0);
    struct Case {
        const char* name;
        AABB box;
        uint32_t mask;
    };
    // Slices end at about 2.9, 8.2, 18.7 and 40 units ahead.
    const Case cases[] = {
        {"behind the camera", AABB(Vector3f(0, 0, 20), Vector3f(1, 1, 1)), 0x1u},
        {"stretching from behind into the last slice", AABB(Vector3f(0, 0, -5), Vector3f(1, 1, 25)), 0xFu},
        {"in the third slice", AABB(Vector3f(0, -1, -12), Vector3f(0.5f, 0.5f, 0.5f)), 0x4u},
        {"high above the last slice", AABB(Vector3f(0, 60, -30), Vector3f(1, 1, 1)), 0x8u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scene.MaskOf(c.box, 0), c.mask) << c.name;
}

TEST(ShadowCasterMasksTest, AStableFitDropsCascadesWhoseSphereIsOutOfReach)
{
    MaskScene scene;
    scene.Fit(4, 1);
    // Far to the side of the view: no cascade's sphere reaches it across the light's view.
    EXPECT_EQ(scene.MaskOf(AABB(Vector3f(500, 0, -20), Vector3f(1, 1, 1)), 1), 0u);
    // Inside the nearest slice only.
    EXPECT_EQ(scene.MaskOf(AABB(Vector3f(0, -0.5f, -1.5f), Vector3f(0.2f, 0.2f, 0.2f)), 1) & 0x1u, 0x1u);
}

}  // namespace
