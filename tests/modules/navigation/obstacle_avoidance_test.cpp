// The sampled avoidance: its early answers, the pattern limits, the time-of-impact terms of
// circles, edges and walls, and what capsule and box obstacles add.

#include <gtest/gtest.h>

#include <cmath>

#include "fuzz/nav_tile_builder.h"
#include "modules/navigation/crowd_tuning.h"
#include "modules/navigation/obstacle_avoidance.h"

namespace {

AvoidanceParams Params(uint8_t divisions, uint8_t rings, uint8_t depth)
{
    AvoidanceParams params;
    params.velocityBias = CrowdTuning::DefaultVelocityBias;
    params.desiredVelocityWeight = CrowdTuning::DefaultDesiredVelocityWeight;
    params.currentVelocityWeight = CrowdTuning::DefaultCurrentVelocityWeight;
    params.timeOfImpactWeight = CrowdTuning::DefaultTimeOfImpactWeight;
    params.divisions = divisions;
    params.rings = rings;
    params.depth = depth;
    return params;
}

// Only the time-of-impact term counts: the penalty is 1 / (tmin / horizon + C_toi).
AvoidanceParams ImpactOnly()
{
    AvoidanceParams params;
    params.timeOfImpactWeight = 1.0f;
    return params;
}

class ObstacleAvoidanceTest : public ::testing::Test {
protected:
    void SetUp() override { query.Reset(Vector3f(0, 0, 0), 0.5f, 2.0f); }
    // The tmin that ProcessSample used for candidate v, recovered from the penalty.
    float ImpactTime(float vx, float vz, float horizon = 2.0f)
    {
        query.Prepare(horizon, 3.0f, ImpactOnly());
        const float penalty = query.ProcessSample(vx, vz, Vector3f(), Vector3f());
        return (1.0f / penalty - CrowdTuning::TimeOfImpactOffset) * horizon;
    }

    ObstacleAvoidanceQuery query;
};

}  // namespace

TEST_F(ObstacleAvoidanceTest, SamplerCases)
{
    const Vector3f dvel(2.0f, 0.0f, 1.0f);
    Vector3f out(9, 9, 9);

    // No neighbours and no walls: the desired velocity, 0 samples.
    EXPECT_EQ(query.SampleVelocityAdaptive(Vector3f(), dvel, 0.5f, 2.0f, 3.0f, out, 2.0f, Params(7, 3, 3)), 0);
    EXPECT_EQ(out, dvel);

    query.AddCircle(Vector3f(20, 0, 20), 0.5f, 1.0f, Vector3f());
    // A maximum speed below epsilon: a zero velocity.
    EXPECT_EQ(query.SampleVelocityAdaptive(Vector3f(), dvel, 0.5f, 2.0f, 1e-6f, out, 2.0f, Params(7, 3, 3)), 0);
    EXPECT_EQ(out, Vector3f());
    // A horizon below epsilon: the desired velocity.
    EXPECT_EQ(query.SampleVelocityAdaptive(Vector3f(), dvel, 0.5f, 2.0f, 3.0f, out, 0.0f, Params(7, 3, 3)), 0);
    EXPECT_EQ(out, dvel);

    // Depth 0: the biased centre with its sideways offset, nothing scored.
    EXPECT_EQ(query.SampleVelocityAdaptive(Vector3f(), dvel, 0.5f, 2.0f, 3.0f, out, 2.0f, Params(7, 3, 0)), 0);
    const float bias = CrowdTuning::DefaultVelocityBias, side = CrowdTuning::SidewaysBias;
    EXPECT_EQ(out, Vector3f(bias * dvel.x + side * dvel.z, 0.0f, bias * dvel.z - side * dvel.x));

    // Divisions 0 and rings 9 use 1 division and 3 rings; a slow desired velocity keeps every
    // candidate under the speed limit, so each of the 1 + 3 points is scored per iteration.
    const Vector3f slow(0.1f, 0.0f, 0.0f);
    EXPECT_EQ(query.SampleVelocityAdaptive(Vector3f(), slow, 0.5f, 2.0f, 3.0f, out, 2.0f, Params(0, 9, 2)), 8);
    EXPECT_EQ(query.PatternDivisions(), 1);
    EXPECT_EQ(query.PatternRings(), 3);
    // The full pattern: at most depth * (1 + 7 * 3) scores.
    EXPECT_LE(query.SampleVelocityAdaptive(Vector3f(), dvel, 0.5f, 2.0f, 3.0f, out, 2.0f, Params(7, 3, 3)), 66);
    EXPECT_LE(out.x * out.x + out.z * out.z, (3.0f + CrowdTuning::EpsilonVelocity) * (3.0f + CrowdTuning::EpsilonVelocity));
}

TEST_F(ObstacleAvoidanceTest, AnAgentAheadIsAvoided)
{
    // A standing agent 3 ahead on the desired line: the chosen velocity turns aside.
    query.AddCircle(Vector3f(3, 0, 0), 0.5f, 1.0f, Vector3f());
    Vector3f out;
    const Vector3f dvel(3.0f, 0.0f, 0.0f);
    EXPECT_GT(query.SampleVelocityAdaptive(dvel, dvel, 0.5f, 2.0f, 3.0f, out, 2.0f, Params(7, 3, 3)), 0);
    EXPECT_GT(std::fabs(out.z), 0.1f) << "out " << out.x << ", " << out.z;
    // Straight at it, contact comes when the gap of 2 is closed.
    EXPECT_NEAR(ImpactTime(1.0f, 0.0f), 2.0f, 1e-4f);
    EXPECT_NEAR(ImpactTime(0.0f, 1.0f), 2.0f, 1e-4f) << "sideways never meets it: tmin stays the horizon";
}

TEST_F(ObstacleAvoidanceTest, WallSegments)
{
    // A far wall ahead (x = 2) and, listed after it, a wall touching the agent straight ahead
    // (x = 0.05): tmin is 0 whatever the other segments. Walls run with the agent on their
    // left-hand (kept) side.
    query.AddBoundarySegment(Vector3f(2, 0, 5), Vector3f(2, 0, -5));
    ASSERT_EQ(query.SegmentCount(), 1);
    EXPECT_NEAR(ImpactTime(1.0f, 0.0f), 2.0f, 1e-3f) << "t = 2 would give 4 after the wall weight, capped by the horizon";
    EXPECT_NEAR(ImpactTime(1.0f, 0.0f, 10.0f), 2.0f / CrowdTuning::EqualPriorityWeight, 1e-3f);
    query.AddBoundarySegment(Vector3f(0.05f, 0, 5), Vector3f(0.05f, 0, -5));
    ASSERT_EQ(query.SegmentCount(), 2);
    EXPECT_EQ(query.GetSegment(1).touch, 1);
    EXPECT_EQ(ImpactTime(1.0f, 0.0f, 10.0f), 0.0f);
    EXPECT_EQ(ImpactTime(-1.0f, 0.0f, 10.0f), 10.0f) << "moving away from a touching wall ignores it";

    // A wall the agent stands behind (negative side, not touching) is not added.
    query.Reset(Vector3f(0, 0, 0), 0.5f, 2.0f);
    query.AddBoundarySegment(Vector3f(2, 0, -5), Vector3f(2, 0, 5));
    EXPECT_EQ(query.SegmentCount(), 0);
}

TEST_F(ObstacleAvoidanceTest, ObstacleShapesAddCirclesAndEdges)
{
    const Vector3f up(0, 1, 0), x(1, 0, 0), z(0, 0, 1);
    // An upright capsule through the band: its slice is a point pair at the same place, two
    // circles and one edge of thickness own radius + capsule radius.
    query.AddCapsuleObstacle(Vector3f(3, 1, 0), Vector3f(0.5f, 2.0f, 0.5f), up, Vector3f());
    EXPECT_EQ(query.CircleCount(), 2);
    ASSERT_EQ(query.EdgeCount(), 1);
    EXPECT_EQ(query.GetEdge(0).thickness, 1.0f);
    EXPECT_EQ(query.GetCircle(0).radius, 1.0f);

    // A box 3 to the east: only the edge facing the agent and its two end circles (radius the
    // own radius alone) are added; the three edges that face away are left out.
    query.Reset(Vector3f(0, 0, 0), 0.5f, 2.0f);
    query.AddBoxObstacle(Vector3f(3, 1, 0), Vector3f(1, 1.5f, 1), x, up, z, Vector3f());
    ASSERT_EQ(query.EdgeCount(), 1);
    EXPECT_EQ(query.GetEdge(0).px, 2.0f);
    EXPECT_EQ(query.GetEdge(0).qx, 2.0f);
    EXPECT_EQ(query.CircleCount(), 2);
    EXPECT_EQ(query.GetCircle(0).radius, 0.5f);
    // The face at x = 2 thickened by the own radius is entered after 1.5, at the edge's middle,
    // which halves the time: hits near the middle count as more imminent.
    EXPECT_NEAR(ImpactTime(1.0f, 0.0f), 0.75f, 1e-4f);

    // An agent inside the outline, farther than the touch distance from every pushed-out
    // edge, faces no edge: nothing is added. So does a box wholly above the band.
    query.Reset(Vector3f(3, 0, 0), 0.5f, 2.0f);
    query.AddBoxObstacle(Vector3f(3, 1, 0), Vector3f(2, 1.5f, 2), x, up, z, Vector3f());
    EXPECT_EQ(query.EdgeCount(), 0);
    EXPECT_EQ(query.CircleCount(), 0);
    query.Reset(Vector3f(0, 0, 0), 0.5f, 2.0f);
    query.AddBoxObstacle(Vector3f(3, 5, 0), Vector3f(1, 1, 1), x, up, z, Vector3f());
    EXPECT_EQ(query.EdgeCount() + query.CircleCount(), 0);
}

TEST_F(ObstacleAvoidanceTest, CapacitiesDropWhatDoesNotFit)
{
    for (int i = 0; i < 200; ++i) {
        query.AddCircle(Vector3f(float(i), 0, 1), 0.1f, 1.0f, Vector3f());
        query.AddBoundarySegment(Vector3f(float(i), 0, 1), Vector3f(float(i) + 0.5f, 0, 1));
        query.AddCapsuleObstacle(Vector3f(float(i), 1, 3), Vector3f(0.2f, 1, 0.2f), Vector3f(0, 1, 0), Vector3f());
    }
    EXPECT_EQ(query.CircleCount(), ObstacleAvoidanceQuery::MaxCircles);
    EXPECT_EQ(query.SegmentCount(), ObstacleAvoidanceQuery::MaxSegments);
    EXPECT_EQ(query.EdgeCount(), ObstacleAvoidanceQuery::MaxEdges);
    NavTileBuilder::InstallCountingHooks();
    ObstacleAvoidanceQuery* made = ObstacleAvoidanceQuery::Create();
    ASSERT_NE(made, nullptr);
    made->Clear();
    EXPECT_EQ(made->CircleCount() + made->SegmentCount() + made->EdgeCount(), 0);
    ObstacleAvoidanceQuery::Destroy(made);
    ObstacleAvoidanceQuery::Destroy(nullptr);
    EXPECT_EQ(NavTileBuilder::GetCounters().live, 0);
    NavSetAllocHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
}
