// The crowd's update phases driven through Crowd::Update: agents crossing a circle, going
// around a box, repairing paths after a filter change, separating, stopping, yielding by
// priority, sharing an off-mesh link, and results that do not depend on the job count.

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/threads/job_queue.h"
#include "modules/navigation/nav_geometry.h"
#include "modules/navigation/obstacle_shapes.h"
#include "tests/modules/navigation/crowd_test_support.h"

namespace {

// At this step the 1200-update limit of the obstacle test is 20 s and the 120 updates of the
// job-count test are 2 s. Both call Update on a crowd of their choice instead of going through
// Step.
constexpr float Dt = 1.0f / 60.0f;

float Distance2D(const Vector3f& a, const Vector3f& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// A floor whose quads listed in flagged (world quad coordinates on a 2 x 2 tile floor) carry
// flags 2, so that an agent with mask 1 may not enter them.
class CrowdFlaggedFloorTest : public CrowdTest {
protected:
    // The list has to be complete at construction because BuildFloor reads it while it creates the
    // tiles.
    explicit CrowdFlaggedFloorTest(std::vector<std::pair<int, int>> quads) : flagged(std::move(quads)) {}
    void BuildFloor(int tilesX = 2, int tilesZ = 2) override
    {
        for (int tz = 0; tz < tilesZ; ++tz) {
            for (int tx = 0; tx < tilesX; ++tx) {
                NavTileBuilder::Tile tile = NavTileBuilder::Grid(tx, tz, 10.0f, 10);
                // Division picks the tile and the remainder picks the quad in it: (19, 1) belongs
                // to tile (1, 0) and is polygon 1 * 10 + 9 = 19 there. A quad outside the floor
                // matches no tile and is dropped without an error.
                for (const auto& [x, z] : flagged)
                    if (x / 10 == tx && z / 10 == tz)
                        tile.polys[size_t((z % 10) * 10 + x % 10)].flags = 2;
                // The flags must be written before this call, since they reach the mesh as part of
                // the tile data that is added here.
                tileRefs.push_back(AddOrFail(tile));
            }
        }
    }
    // Installs the path through the listed quads for an agent standing in the first.
    void Install(int handle, const std::vector<std::pair<int, int>>& quads)
    {
        // The list must not be empty, because its last quad supplies the target. The agent has to
        // stand in the first quad: a path that meets the agent's polygon further on is cut to
        // start there, and the comparison at the end would fail.
        std::vector<NavPolyRef> path;
        for (const auto& [x, z] : quads)
            path.push_back(Quad(x, z));
        const auto& [lx, lz] = quads.back();
        crowd->SetAgentPath(handle, Agent(handle).position, Centre(lx, lz), path.data(), int(path.size()), false);
        // A failed ASSERT leaves this helper but not the test that called it, so the test runs on
        // with whatever corridor the agent has.
        ASSERT_EQ(CorridorOf(handle), path);
    }
    std::vector<std::pair<int, int>> flagged;
};

// With these two quads excluded, a path along row 0 that starts at (3, 0) has (5, 0) as its first
// allowed polygon, and the way there leads through row 1.
class CrowdRepairTest : public CrowdFlaggedFloorTest {
protected:
    CrowdRepairTest() : CrowdFlaggedFloorTest({{3, 0}, {4, 0}}) {}
};

// Gives 21 quads: the whole of row 0 across both tiles, then (19, 1). A path that follows them and
// ends in (19, 2) has its first allowed polygon at index 21, which is what puts it out of the
// repair's reach.
std::vector<std::pair<int, int>> LongExcludedRow()
{
    std::vector<std::pair<int, int>> quads;
    for (int x = 0; x < 20; ++x)
        quads.push_back({x, 0});
    quads.push_back({19, 1});
    return quads;
}

class CrowdLongExclusionTest : public CrowdFlaggedFloorTest {
protected:
    CrowdLongExclusionTest() : CrowdFlaggedFloorTest(LongExcludedRow()) {}
};

// Two islands, tiles (0, 0) and (2, 0), joined by a two-way link from (8.5, 5.5) to (22.5, 5.5).
class CrowdLinkTest : public CrowdTest {
protected:
    // The requested size is ignored. Tile (1, 0) is left out, so nothing but the link spans the
    // gap from x = 10 to x = 20, and an agent that reaches the far island must have used it.
    void BuildFloor(int, int) override
    {
        tileRefs.push_back(AddOrFail(NavTileBuilder::Grid(0, 0, 10.0f, 10)));
        tileRefs.push_back(AddOrFail(NavTileBuilder::Grid(2, 0, 10.0f, 10)));
        NavOffMeshLinkParams link;
        link.start = Vector3f(8.5f, 0.0f, 5.5f);
        link.end = Vector3f(22.5f, 0.0f, 5.5f);
        link.flags = 1;
        link.direction = 1;
        linkRef = mesh->AddOffMeshLink(link);
    }
    // The override declares no default arguments, and it hides the base class's name, so a call
    // without arguments on this type needs this overload.
    void BuildFloor() { BuildFloor(0, 0); }
    // The auto-traverse flag makes the crowd carry the agent over the link by itself. Without it
    // the agent stays in OnOffMeshLink until CompleteOffMeshLink is called.
    static NavAgentParams LinkParams()
    {
        return Params(CrowdUpdateFlags::ObstacleAvoidance | CrowdUpdateFlags::AutoBraking |
                      CrowdUpdateFlags::AutoTraverseOffMeshLinks);
    }
    NavPolyRef linkRef = 0;
};

class CrowdWideTest : public CrowdTest {
protected:
    // The size is fixed at 4 x 4 tiles of 10 units, whatever the caller asks for, because the
    // job-count test draws positions up to 39 on both axes.
    void BuildFloor(int, int) override { CrowdTest::BuildFloor(4, 4); }
};

}  // namespace

TEST_F(CrowdTest, EightAgentsCrossACircleWithoutOverlapping)
{
    // Agents stand 45 degrees apart on a circle of radius 5 and head for the opposite point, so
    // their straight routes all meet in the centre at about the same time. Neighbours start 2 * 5
    // * sin(22.5 degrees), about 3.8, apart, so no pair is close at the beginning.
    const Vector3f centre(10.0f, 0.0f, 10.0f);
    const int count = 8;
    std::vector<int> handles;
    std::vector<Vector3f> targets;
    for (int i = 0; i < count; ++i) {
        const float angle = 2.0f * 3.14159265f * float(i) / float(count);
        const Vector3f offset(5.0f * std::cos(angle), 0.0f, 5.0f * std::sin(angle));
        handles.push_back(Add(centre + offset));
        targets.push_back(centre - offset);
    }
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(crowd->RequestMoveTarget(handles[size_t(i)], targets[size_t(i)]));

    std::vector<int> arrivedAt(count, -1);
    // One counter per pair, stored at i * count + j with j > i, so the pair (2, 5) uses entry 21.
    // The other entries stay 0.
    std::vector<int> closeRun(count * count, 0);
    int longestCloseRun = 0;
    for (int update = 1; update <= 1200; ++update) {
        Step(1);
        for (int i = 0; i < count; ++i) {
            const Vector3f& p = Agent(handles[size_t(i)]).position;
            // The comparison is exact on x and z: the agent has to end on its target, not just
            // near it. The first such update is kept, so a later nudge off the target does not
            // undo an arrival.
            if (arrivedAt[size_t(i)] < 0 && p.x == targets[size_t(i)].x && p.z == targets[size_t(i)].z)
                arrivedAt[size_t(i)] = update;
            for (int j = i + 1; j < count; ++j) {
                int& run = closeRun[size_t(i * count + j)];
                // Counts consecutive updates with the centres under 0.9 apart. A single update at
                // 0.9 or more sets the run back to 0, so three close updates, a clear one and four
                // close ones give a longest run of 4, not 7.
                run = Distance2D(p, Agent(handles[size_t(j)]).position) < 0.9f * 1.0f ? run + 1 : 0;
                longestCloseRun = std::max(longestCloseRun, run);
            }
        }
    }
    for (int i = 0; i < count; ++i)
        EXPECT_GT(arrivedAt[size_t(i)], 0) << "agent " << i << " did not arrive within 20 s";
    EXPECT_LE(longestCloseRun, 5) << "overlaps are resolved within a few updates";
}

TEST_F(CrowdTest, AnAgentGoesAroundObstacles)
{
    const Vector3f x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    struct Case {
        const char* name;
        bool box;
        Vector3f size;
    };
    const Case cases[] = {{"box", true, {1.0f, 1.0f, 1.0f}}, {"capsule", false, {0.8f, 1.5f, 0.8f}}};
    for (const Case& c : cases) {
        // A crowd of its own for each case keeps the box of the first case out of the way of the
        // second.
        Crowd* local = MakeCrowd();
        ASSERT_NE(local, nullptr);
        int obstacle = -1;
        ASSERT_TRUE(local->AddObstacle(obstacle));
        const Vector3f centre(10.0f, 1.0f, 10.0f);
        local->SetObstacleMotion(obstacle, centre, Vector3f());
        if (c.box)
            local->SetObstacleBox(obstacle, c.size, x, y, z);
        else
            local->SetObstacleCapsule(obstacle, c.size, x, y, z);
        int a = -1;
        // The agent starts and ends 0.05 off the obstacle's centre line, so the two ways around
        // are not exactly equal in length.
        ASSERT_TRUE(local->AddAgent(a, Vector3f(4.0f, 0.0f, 10.05f), Params()));
        ASSERT_TRUE(local->RequestMoveTarget(a, Vector3f(16.0f, 0.0f, 10.05f)));
        // The obstacle never moves, so its corners are worked out once. For the box they span 9 to
        // 11 on x and z and 0 to 2 on y, which puts it on the floor and across the agent's
        // straight route.
        Vector3f corners[8];
        const float half[3] = {c.size.x, c.size.y, c.size.z};
        OrientedBoxCorners(corners, centre, half, x, y, z);
        float deepest = 0.0f;
        bool passed = false;
        for (int update = 0; update < 1200 && !passed; ++update) {
            local->Update(Dt);
            const CrowdAgent& agent = local->GetAgent(a);
            // The overlap is measured for the part of the obstacle between the agent's feet and
            // its top, since the agent is an upright shape of limited height.
            const float yMin = agent.position.y, yMax = agent.position.y + agent.params.height;
            float depth = 0.0f;
            if (c.box)
                BoxSlicePenetration(depth, corners, agent.position, agent.params.radius, yMin, yMax);
            else
                CapsuleSlicePenetration(depth, centre, c.size, y, agent.position, agent.params.radius, yMin, yMax);
            deepest = std::max(deepest, depth);
            // The box ends at x = 11 and the capsule before that, so 12.5 is well behind either
            // one. Stopping here keeps the later approach to the target out of the measurement.
            passed = agent.position.x > 12.5f;
        }
        EXPECT_TRUE(passed) << c.name << ": the agent got past";
        EXPECT_LE(deepest, 0.1f * 0.5f) << c.name;
    }
}

TEST_F(CrowdRepairTest, AFilterChangeRepairsThePathAroundTheExcludedStart)
{
    const int a = Add(Centre(3, 0));
    Install(a, {{3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}});
    const std::vector<NavPolyRef> installed = CorridorOf(a);
    NavAgentParams params = Agent(a).params;
    params.areaMask = 1;  // (3, 0) and (4, 0) are excluded now
    // The parameters were copied from the agent and changed in one field, so the new mask is the
    // sole difference the crowd sees.
    crowd->UpdateAgentParameters(a, params);
    // Without the temporary buffer for the new path the agent is left for a later update.
    NavTileBuilder::GetCounters().failAt = NavTileBuilder::GetCounters().allocations + 1;
    // The failure is set for the next counted allocation, so the repair buffer has to be the first
    // one this update makes. An allocation added ahead of it in the update would take the failure
    // instead.
    Step(1);
    NavTileBuilder::GetCounters().failAt = -1;
    EXPECT_EQ(CorridorOf(a), installed);
    Step(1);
    const std::vector<NavPolyRef> path = CorridorOf(a);
    // Five polygons, (5, 0) to (9, 0), are kept from the old path, and at least one allowed
    // polygon must come before them because the agent starts on an excluded one.
    ASSERT_GE(path.size(), 6u);
    EXPECT_TRUE(crowd->GetAgentFilter(a).Passes(mesh->GetPolyUserValue(path[0]))) << "a polygon it may stand on";
    for (NavPolyRef ref : path)
        EXPECT_TRUE(crowd->GetAgentFilter(a).Passes(mesh->GetPolyUserValue(ref)));
    const auto next = std::find(path.begin(), path.end(), Quad(5, 0));
    ASSERT_NE(next, path.end()) << "the repair reaches the next allowed polygon";
    // The repair replaces the front of the path and leaves the rest alone, so from (5, 0) on the
    // corridor must equal the installed one.
    EXPECT_EQ(std::vector<NavPolyRef>(next, path.end()),
              (std::vector<NavPolyRef>{Quad(5, 0), Quad(6, 0), Quad(7, 0), Quad(8, 0), Quad(9, 0)}));
    EXPECT_EQ(Agent(a).agentState, CrowdAgentState::Walking);
}

TEST_F(CrowdLongExclusionTest, WithNoAllowedPolygonInTheWindowTheAgentIsResetAndReRequested)
{
    const int a = Add(Centre(0, 0));
    std::vector<std::pair<int, int>> quads;
    for (int x = 0; x < 20; ++x)
        quads.push_back({x, 0});
    quads.push_back({19, 1});
    quads.push_back({19, 2});
    Install(a, quads);
    NavAgentParams params = Agent(a).params;
    params.areaMask = 1;
    crowd->UpdateAgentParameters(a, params);
    Step(1);
    // The agent stands at (0.5, 0.5). Quad (0, 1) begins 0.5 away at z = 1, while the next allowed
    // one, (1, 1), is about 0.7 away at its corner.
    EXPECT_EQ(Agent(a).corridor.FirstPoly(), Quad(0, 1)) << "reset on the nearest allowed polygon";
    // The reset and the new request both fall within the one update above, so the flag must
    // already be cleared again.
    EXPECT_EQ(Agent(a).flags & CrowdAgentFlags::NeedsRequest, 0);
    EXPECT_EQ(Agent(a).destinationPoly, Quad(19, 2)) << "requested again to its destination";
    Step(3);
    EXPECT_EQ(Agent(a).corridor.LastPoly(), Quad(19, 2));
    for (NavPolyRef ref : CorridorOf(a))
        EXPECT_TRUE(crowd->GetAgentFilter(a).Passes(mesh->GetPolyUserValue(ref)));
}

TEST_F(CrowdTest, CoincidentAgentsArePushedApartSideways)
{
    const int a = Add(Centre(5, 5));
    const int b = Add(Centre(5, 5));
    ASSERT_TRUE(crowd->RequestMoveTarget(a, Centre(9, 5)));
    ASSERT_TRUE(crowd->RequestMoveTarget(b, Centre(9, 5)));
    Step(1);
    const Vector3f start = Centre(5, 5);
    const Vector3f pa = Agent(a).position, pb = Agent(b).position;
    // The push is sideways to the desired velocity, so the checks on x and z below mean something
    // only if that velocity points along +x.
    ASSERT_GT(Agent(a).desiredVelocity.x, 0.0f);
    EXPECT_EQ(pa.x, start.x) << "no push along the desired velocity";
    EXPECT_EQ(pb.x, start.x);
    EXPECT_LT(pa.z, start.z) << "slot 0 to the right of +x";
    EXPECT_GT(pb.z, start.z) << "slot 1 to the left";
    // Equal and opposite pushes leave the midpoint of the pair where it was.
    EXPECT_FLOAT_EQ(start.z - pa.z, pb.z - start.z);
}

TEST_F(CrowdTest, AStoppingDistanceStopsSteeringShortOfTheTarget)
{
    // No update flags are set, so neither braking nor avoidance can be the reason for a speed of
    // zero. Both agents have 0.9 to go: that is inside the first stopping distance of 1.0 and
    // outside the second of 0.5.
    NavAgentParams params = Params(0);
    params.stoppingDistance = 1.0f;
    const int a = Add(Vector3f(4.6f, 0.0f, 5.5f), params);
    params.stoppingDistance = 0.5f;
    const int b = Add(Vector3f(4.6f, 0.0f, 7.5f), params);
    ASSERT_TRUE(crowd->RequestMoveTarget(a, Vector3f(5.5f, 0.0f, 5.5f)));
    ASSERT_TRUE(crowd->RequestMoveTarget(b, Vector3f(5.5f, 0.0f, 7.5f)));
    Step(1);
    // The quad border at x = 5 lies between agent and target, so the stop has to come from the
    // distance and not from sharing a polygon with the target.
    ASSERT_EQ(Agent(a).corridor.Length(), 2);
    EXPECT_NEAR(Agent(a).remainingDistance, 0.9f, 1e-5f);
    EXPECT_EQ(Agent(a).desiredSpeed, 0.0f);
    EXPECT_EQ(Agent(a).desiredVelocity, Vector3f());
    EXPECT_GT(Agent(b).desiredSpeed, 0.0f) << "0.9 is beyond a stopping distance of 0.5";
}

TEST_F(CrowdTest, ALessImportantAgentYieldsToAMoreImportantOne)
{
    NavAgentParams important = Params(CrowdUpdateFlags::ObstacleAvoidance);
    important.priority = 60;
    NavAgentParams minor = important;
    minor.priority = 40;
    // The agents face each other in one row, 3 apart, with swapped directions. They are the first
    // two in the pool, and the literal indices 1 and 0 in the loop stand for b and a.
    const int a = Add(Centre(8, 10), important);
    const int b = Add(Centre(11, 10), minor);
    ASSERT_TRUE(crowd->RequestMoveTarget(a, Centre(14, 10)));
    ASSERT_TRUE(crowd->RequestMoveTarget(b, Centre(5, 10)));
    bool bListedA = false;
    float aside = 0.0f;
    for (int update = 0; update < 60; ++update) {
        Step(1);
        const CrowdAgent& first = Agent(a);
        for (int k = 0; k < first.neighbourCount; ++k)
            EXPECT_NE(first.neighbours[k].index, 1) << "the less important agent is not listed";
        EXPECT_EQ(first.newVelocity, first.desiredVelocity) << "nothing to avoid: it keeps its course";
        const CrowdAgent& second = Agent(b);
        // One listing in 60 updates is enough, since the two may be out of each other's range
        // before they meet or after they pass.
        for (int k = 0; k < second.neighbourCount; ++k)
            bListedA = bListedA || second.neighbours[k].index == 0;
        // The largest offset is kept because b may have returned to its row by the last update.
        aside = std::max(aside, std::fabs(second.position.z - 10.5f));
    }
    EXPECT_TRUE(bListedA);
    EXPECT_GT(aside, 0.5f) << "the less important agent stepped aside";
    EXPECT_NEAR(Agent(a).position.z, 10.5f, 1e-4f);
}

TEST_F(CrowdLinkTest, OneAgentAtATimeCrossesALink)
{
    ASSERT_NE(linkRef, 0u);
    // Agent a starts 2 from the link and b about 4.1, so a gets there first and b finds the link
    // taken.
    const int a = Add(Vector3f(6.5f, 0.0f, 5.5f), LinkParams());
    const int b = Add(Vector3f(4.5f, 0.0f, 4.5f), LinkParams());
    ASSERT_TRUE(crowd->RequestMoveTarget(a, Vector3f(27.5f, 0.0f, 5.5f)));
    ASSERT_TRUE(crowd->RequestMoveTarget(b, Vector3f(27.5f, 0.0f, 3.5f)));
    bool bWaited = false, extrapolated = false;
    CrowdAgentState previousA = CrowdAgentState::Walking;
    for (int update = 0; update < 1200; ++update) {
        Step(1);
        const CrowdAgent& first = Agent(a);
        const CrowdAgent& second = Agent(b);
        EXPECT_FALSE(first.agentState == CrowdAgentState::OnOffMeshLink &&
                     second.agentState == CrowdAgentState::OnOffMeshLink)
            << "update " << update;
        if (first.agentState == CrowdAgentState::OnOffMeshLink && second.agentState == CrowdAgentState::WaitingForLink) {
            bWaited = true;
            EXPECT_LT(Distance2D(second.position, Vector3f(8.5f, 0.0f, 5.5f)), 0.5f * CrowdTuning::LinkTriggerFactor + 0.1f)
                << "b waits at the link start";
        }
        // The previous state is needed to catch the one update in which the traversal ends,
        // because the position is past the link end just then.
        if (previousA == CrowdAgentState::OnOffMeshLink && first.agentState == CrowdAgentState::Walking) {
            // The traversal ended this update: past the link end along the link, then on the mesh.
            extrapolated = first.position.x > 22.5f && first.velocity.x > 0.0f;
            EXPECT_EQ(first.position, first.corridor.Position());
        }
        previousA = first.agentState;
        // The far island begins at x = 20, so beyond 22 both have left the gap. Requiring b to be
        // walking makes sure the link is no longer in use when its occupancy is checked below.
        if (second.position.x > 22.0f && first.position.x > 22.0f && second.agentState == CrowdAgentState::Walking)
            break;
    }
    EXPECT_TRUE(bWaited);
    EXPECT_TRUE(extrapolated);
    EXPECT_GT(Agent(b).position.x, 22.0f) << "b crossed after a";
    EXPECT_FALSE(crowd->IsLinkOccupied(linkRef));
}

TEST_F(CrowdLinkTest, WithoutAutoTraversalTheAgentStaysOnTheLinkUntilCompleted)
{
    const int a = Add(Vector3f(7.5f, 0.0f, 5.5f), Params());
    ASSERT_TRUE(crowd->RequestMoveTarget(a, Vector3f(27.5f, 0.0f, 5.5f)));
    for (int update = 0; update < 600 && Agent(a).agentState != CrowdAgentState::OnOffMeshLink; ++update)
        Step(1);
    ASSERT_EQ(Agent(a).agentState, CrowdAgentState::OnOffMeshLink);
    const Vector3f held = Agent(a).position;
    Step(30);
    EXPECT_EQ(Agent(a).position, held) << "nothing moves it across";
    crowd->CompleteOffMeshLink(a, true);
    EXPECT_EQ(Agent(a).agentState, CrowdAgentState::Walking);
    // Completion clears the link reference but leaves linkEnd readable, which is why the position
    // can still be compared with it.
    EXPECT_EQ(Agent(a).position, crowd->GetAgentOffMeshState(a).linkEnd);
    EXPECT_EQ(crowd->GetAgentOffMeshState(a).linkRef, 0u);
    Step(1);
    EXPECT_FALSE(crowd->IsLinkOccupied(linkRef));
    crowd->CompleteOffMeshLink(a, true);  // no link: nothing happens
    EXPECT_EQ(Agent(a).agentState, CrowdAgentState::Walking);
}

TEST_F(CrowdLinkTest, RemovingAnAgentOnALinkReleasesIt)
{
    int a = Add(Vector3f(7.5f, 0.0f, 5.5f), LinkParams());
    ASSERT_TRUE(crowd->RequestMoveTarget(a, Vector3f(27.5f, 0.0f, 5.5f)));
    for (int update = 0; update < 600 && Agent(a).agentState != CrowdAgentState::OnOffMeshLink; ++update)
        Step(1);
    ASSERT_EQ(Agent(a).agentState, CrowdAgentState::OnOffMeshLink);
    ASSERT_TRUE(crowd->IsLinkOccupied(linkRef));
    crowd->RemoveAgent(a);
    EXPECT_FALSE(crowd->IsLinkOccupied(linkRef));
    // The new agent must be able to enter the link: an occupancy left over from the removed agent
    // would keep it waiting and the loop would run out.
    const int b = Add(Vector3f(7.5f, 0.0f, 5.5f), LinkParams());
    ASSERT_TRUE(crowd->RequestMoveTarget(b, Vector3f(27.5f, 0.0f, 5.5f)));
    bool started = false;
    for (int update = 0; update < 600 && !started; ++update) {
        Step(1);
        started = Agent(b).agentState == CrowdAgentState::OnOffMeshLink;
    }
    EXPECT_TRUE(started);
    // While on a link the agent has no finite remaining distance, and it steers for the link end
    // instead of a path corner.
    EXPECT_EQ(crowd->GetAgentRemainingDistance(b), std::numeric_limits<float>::infinity());
    EXPECT_EQ(crowd->GetAgentSteeringTarget(b), crowd->GetAgentOffMeshState(b).linkEnd);
}

TEST_F(CrowdWideTest, ResultsDoNotDependOnTheJobCount)
{
    // 200 agents on the 40 x 40 floor, starts and targets from a fixed sequence.
    auto run = [&](Crowd& target) {
        // The state is seeded inside the lambda, so both runs draw the same starts and targets.
        // The multiplication wraps, which is well defined for unsigned values.
        uint32_t state = 12345u;
        auto next = [&]() {
            state = state * 1664525u + 1013904223u;
            // Dropping 8 bits leaves 24, which a float holds exactly, so the result is at least 0
            // and below 1 and positions stay between 1 and 39.
            return float(state >> 8) / float(1u << 24);
        };
        std::vector<int> handles;
        for (int i = 0; i < 200; ++i) {
            int handle = -1;
            EXPECT_TRUE(target.AddAgent(handle, Vector3f(1.0f + 38.0f * next(), 0.0f, 1.0f + 38.0f * next()), Params()));
            handles.push_back(handle);
        }
        for (int handle : handles)
            target.RequestMoveTarget(handle, Vector3f(1.0f + 38.0f * next(), 0.0f, 1.0f + 38.0f * next()));
        for (int update = 0; update < 120; ++update)
            target.Update(Dt);
        std::vector<float> values;
        for (int handle : handles) {
            const CrowdAgent& agent = target.GetAgent(handle);
            for (const Vector3f& v : {agent.position, agent.velocity})
                values.insert(values.end(), {v.x, v.y, v.z});
        }
        return values;
    };
    // This run has to come before the main queue is created, otherwise it would have workers too
    // and the comparison would prove nothing.
    const std::vector<float> alone = run(*crowd);
    JobQueue::CreateMain("crowd test", 3);
    ASSERT_GE(JobQueue::GetWorkerCount(), 1);
    Crowd* threaded = MakeCrowd();
    ASSERT_NE(threaded, nullptr);
    const std::vector<float> spread = run(*threaded);
    DestroyMainJobQueue();
    ASSERT_EQ(alone.size(), spread.size());
    // Comparing bytes is stricter than comparing floats: +0 and -0 count as different here.
    EXPECT_EQ(std::memcmp(alone.data(), spread.data(), alone.size() * sizeof(float)), 0)
        << "bit-identical with and without workers";
}
