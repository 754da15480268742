/*
 * Sweeps pairs of shapes along given motions and checks the state and time at which they meet. One
 * helper builds a sweep, another runs the query over the whole of it, so a result t is a fraction
 * from 0 to 1. Circles have an answer known in closed form; random turning boxes are checked by
 * measuring their distance at the reported time.
 */
#include "modules/physics2d/engine/time_of_impact2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "modules/physics2d/engine/circle_shape2d.h"
#include "modules/physics2d/engine/polygon_shape2d.h"
#include "tests/modules/physics2d/engine/physics2d_test_support.h"

namespace {

Sweep2D Linear(Vector2f from, Vector2f to, float a0 = 0.0f, float a = 0.0f)
{
    Sweep2D sweep;
    sweep.c0 = from;
    sweep.c = to;
    sweep.a0 = a0;
    sweep.a = a;
    return sweep;
}

TimeOfImpactResult2D Impact(const Shape2D& a, const Sweep2D& sa, const Shape2D& b, const Sweep2D& sb)
{
    TimeOfImpactQuery2D query;
    query.proxyA.Set(a, 0);
    query.proxyB.Set(b, 0);
    query.sweepA = sa;
    query.sweepB = sb;
    query.tMax = 1.0f;
    TimeOfImpactResult2D result;
    ComputeTimeOfImpact2D(result, query);
    return result;
}

TEST(TimeOfImpact2D, OverlapSeparationAndTouching)
{
    CircleShape2D circle;
    circle.radius = 0.5f;
    const Sweep2D still = Linear({0.0f, 0.0f}, {0.0f, 0.0f});

    const TimeOfImpactResult2D overlapped = Impact(circle, still, circle, Linear({0.0f, 0.0f}, {3.0f, 0.0f}));
    EXPECT_EQ(overlapped.state, ImpactState2D::Overlapped);
    EXPECT_EQ(overlapped.t, 0.0f);

    const TimeOfImpactResult2D separated = Impact(circle, still, circle, Linear({0.0f, 5.0f}, {4.0f, 5.0f}));
    EXPECT_EQ(separated.state, ImpactState2D::Separated);
    EXPECT_EQ(separated.t, 1.0f);

    // The centres are 5 − 10t apart, and the radii add up to 1, so exact contact would be at t =
    // 0.4. The target lies three slops closer, which makes t slightly larger; it never drops below
    // one slop, even for tiny shapes.
    const TimeOfImpactResult2D touching = Impact(circle, still, circle, Linear({5.0f, 0.0f}, {-5.0f, 0.0f}));
    ASSERT_EQ(touching.state, ImpactState2D::Touching);
    const float centres = 5.0f - 10.0f * touching.t;
    const float target = std::fmax(Physics2DLinearSlop, 1.0f - 3.0f * Physics2DLinearSlop);
    EXPECT_NEAR(centres, target, ImpactBand);
    static_assert(ImpactRootTolerance <= ImpactBand);
}

// The boxes start at least 4 apart and their corners reach only about 0.56 from the centre, so no
// trial begins overlapped. The seed is fixed, but the distribution's values may differ between
// standard libraries, so the count of touching trials at the end is a loose bound.
TEST(TimeOfImpact2D, TurningBoxesStopAtTheTargetAndNeverReportPenetration)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    PolygonShape2D box;
    box.SetBox(0.5f, 0.25f);
    int touching = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const Sweep2D sa = Linear({0.0f, 0.0f}, {unit(random), unit(random)}, 0.0f, 3.0f * unit(random));
        const Sweep2D sb = Linear({4.0f, 2.0f * unit(random)}, {-3.0f, unit(random)}, 1.0f, 5.0f * unit(random));
        const TimeOfImpactResult2D r = Impact(box, sa, box, sb);
        ASSERT_NE(r.state, ImpactState2D::Unknown);
        EXPECT_GE(r.t, 0.0f);
        EXPECT_LE(r.t, 1.0f);
        if (r.state != ImpactState2D::Touching)
            continue;
        ++touching;
        DistanceQuery2D query;
        query.proxyA.Set(box, 0);
        query.proxyB.Set(box, 0);
        query.transformA = sa.TransformAt(r.t);
        query.transformB = sb.TransformAt(r.t);
        WitnessCache2D cache;
        DistanceResult2D distance;
        ComputeDistance2D(distance, cache, query);
        // A distance above zero means the shapes, taken without their skins, haven't crossed at
        // time t. The upper bound shows they did get as close as two skins.
        EXPECT_GT(distance.distance, 0.0f) << trial;
        EXPECT_LT(distance.distance, 2.0f * box.radius + ImpactBand) << trial;
    }
    EXPECT_GT(touching, 50);
}

}  // namespace
