// The crowd's registries and requests: the agent pool and its growth, the job split, move
// requests through the path queue, installed paths, resets and area-mask changes.

#include <cmath>

#include "tests/modules/navigation/crowd_test_support.h"

namespace {

// Tile (0, 0) has its quads 3 to 6 of row 0 (x 3..6, z 0..1) flagged 2; an agent whose mask
// is 1 may not enter them.
class CrowdFlagsTest : public CrowdTest {
protected:
    void BuildFloor(int tilesX = 2, int tilesZ = 2) override
    {
        for (int tz = 0; tz < tilesZ; ++tz) {
            for (int tx = 0; tx < tilesX; ++tx) {
                NavTileBuilder::Tile tile = NavTileBuilder::Grid(tx, tz, 10.0f, 10);
                // In row 0 the polygon index equals x, so the loop can use the quad number
                // directly. The other quads keep the builder's flags, which a mask of 1 accepts.
                if (tx == 0 && tz == 0)
                    for (int quad = 3; quad <= 6; ++quad)
                        tile.polys[size_t(quad)].flags = 2;
                tileRefs.push_back(AddOrFail(tile));
            }
        }
    }
};

}  // namespace

TEST_F(CrowdTest, InitWritesTheDefaultQualitySets)
{
    Crowd* fresh = MakeCrowd();
    ASSERT_NE(fresh, nullptr);
    // Init runs on a second crowd so that the fixture's own crowd keeps the sets its binding left;
    // the last check reads those and shows that the sets belong to one crowd each.
    ASSERT_TRUE(fresh->Init(4));
    for (int set = 0; set < Crowd::AvoidanceSetCount; ++set) {
        const AvoidanceParams& params = fresh->GetAvoidanceParams(set);
        EXPECT_EQ(params.divisions, 7) << set;
        EXPECT_EQ(params.rings, 3) << set;
        EXPECT_EQ(params.depth, 3) << set;
        EXPECT_EQ(params.velocityBias, CrowdTuning::DefaultVelocityBias) << set;
    }
    EXPECT_EQ(crowd->GetAvoidanceParams(1).divisions, 5) << "the fixture's binding changed set 1";
}

TEST_F(CrowdTest, ThePoolGrowsByDoublingAndReusesFreedSlots)
{
    int handles[5];
    // Slots are handed out in ascending order, and the capacity must stay at 4 until a fifth agent
    // asks for room.
    for (int i = 0; i < 4; ++i) {
        handles[i] = Add(Centre(i + 1, 1));
        EXPECT_EQ(handles[i], i);
        EXPECT_EQ(crowd->GetAgentCapacity(), 4) << "no growth for the first four";
    }
    handles[4] = Add(Centre(5, 1));
    EXPECT_EQ(handles[4], 4);
    EXPECT_EQ(crowd->GetAgentCapacity(), 8);
    // Growth links the new slots into the free list in order: slot 4 goes to the fifth agent, and
    // 5, 6 and 7 remain. The last one points to 8, the capacity, which marks the end of the list.
    EXPECT_EQ(crowd->GetFreeAgentHead(), 5);
    EXPECT_EQ(crowd->GetNextFreeAgent(5), 6);
    EXPECT_EQ(crowd->GetNextFreeAgent(6), 7);
    EXPECT_EQ(crowd->GetNextFreeAgent(7), 8);

    // RemoveAgent writes -1 into the handle it is given, so a copy is passed.
    int removed = handles[2];
    crowd->RemoveAgent(removed);
    EXPECT_EQ(removed, -1);
    EXPECT_EQ(crowd->GetFreeAgentHead(), 2);
    // A freed slot goes to the front of the list and points to the old head, so the next agent
    // gets slot 2 before 5.
    EXPECT_EQ(crowd->GetNextFreeAgent(2), 5);
    EXPECT_EQ(Add(Centre(9, 9)), 2) << "the freed slot is reused first";
}

TEST_F(CrowdTest, AnAddedAgentStandsIdleOnTheMeshAndFarAgentsAreRefused)
{
    // The handle starts with a value that could be a real one, so the -1 below must have been
    // written by the refused call.
    int handle = 7;
    EXPECT_FALSE(crowd->AddAgent(handle, Vector3f(50, 0, 50), Params()));
    EXPECT_EQ(handle, -1);
    EXPECT_FALSE(crowd->AddAgent(handle, Vector3f(5, 10, 5), Params())) << "far above the floor";

    NavAgentParams params = Params();
    params.obstacleAvoidanceType = 9;  // past the five sets
    // The point is 0.3 above the floor, near enough to be accepted and dropped to height 0. The
    // point 10 above it was refused.
    handle = Add(Vector3f(3.25f, 0.3f, 4.75f), params);
    const CrowdAgent& agent = Agent(handle);
    EXPECT_EQ(agent.agentState, CrowdAgentState::Idle);
    EXPECT_EQ(agent.moveRequestState, MoveRequestState::None);
    EXPECT_EQ(agent.position, Vector3f(3.25f, 0.0f, 4.75f)) << "the nearest point, at the surface height";
    // Compared as a whole, so a new agent may carry no other flag, such as a pending path or
    // request.
    EXPECT_EQ(agent.flags, CrowdAgentFlags::Active);
    EXPECT_EQ(agent.params.obstacleAvoidanceType, 4) << "the quality is clamped to the last set";
    EXPECT_EQ(CorridorOf(handle), std::vector<NavPolyRef>{Quad(3, 4)});
    EXPECT_EQ(crowd->GetAgentRemainingDistance(handle), 0.0f);
    // An update of the parameters is a second way in for this index, so it has to clamp as well as
    // AddAgent does.
    params.obstacleAvoidanceType = 200;
    crowd->UpdateAgentParameters(handle, params);
    EXPECT_EQ(Agent(handle).params.obstacleAvoidanceType, 4);
    crowd->Update(1.0f / 60.0f);  // samples with the clamped set
}

TEST_F(CrowdTest, AFailedGrowthKeepsTheAgentsItHad)
{
    for (int i = 0; i < 4; ++i)
        Add(Centre(i + 1, 2));
    // Round k lets the k-th allocation from now on fail, so the failure moves one step further
    // through the growth each time, until it hits an allocation that AddAgent can do without or
    // comes after its last one.
    bool grew = false;
    for (int64_t failAt = 1; failAt <= 20 && !grew; ++failAt) {
        NavTileBuilder::GetCounters().failAt = NavTileBuilder::GetCounters().allocations + failAt;
        int handle = -1;
        grew = crowd->AddAgent(handle, Centre(8, 8), Params());
        // Switched off before the checks, so that the failure is confined to AddAgent.
        NavTileBuilder::GetCounters().failAt = -1;
        if (!grew) {
            EXPECT_EQ(handle, -1);
            EXPECT_EQ(crowd->GetAgentCapacity(), 4) << "failing allocation " << failAt;
        }
        // After a failed round and after the successful one, the four old agents must have the
        // same positions and corridors: growth may not give up the old storage before the new one
        // is complete.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(Agent(i).position, Centre(i + 1, 2)) << "failing allocation " << failAt;
            EXPECT_EQ(CorridorOf(i), std::vector<NavPolyRef>{Quad(i + 1, 2)});
        }
    }
    EXPECT_TRUE(grew);
    EXPECT_EQ(crowd->GetAgentCapacity(), 8);
    // The first growth that succeeded was the one whose grid could not be made: the old grid,
    // sized for 4 agents and 4 obstacles, stays.
    EXPECT_EQ(crowd->GetGrid()->PoolSize(), Crowd::GridEntriesPerSlot * (4 + 4));
    Step(2);  // the grown crowd (and the old grid, if its recreation failed) still updates
}

TEST(CrowdJobSplitTest, JobCountsAndRanges)
{
    struct Case {
        int agents, workers, jobs;
    };
    // The expected counts fit one job per 50 agents, rounded down, with at most 8 per worker, 16
    // in total and never fewer than 1. For 1000 agents and one worker that is 20 by size, cut to
    // 8; for 10000 agents it is 200, cut to 16.
    const Case cases[] = {{49, 3, 1}, {800, 0, 1}, {5, 0, 1}, {800, 3, 16}, {120, 3, 2}, {101, 3, 2},
                          {100, 1, 2}, {1000, 1, 8}, {10000, 127, 16}};
    for (const Case& c : cases)
        EXPECT_EQ(Crowd::JobCount(c.agents, c.workers), c.jobs) << c.agents << " agents, " << c.workers << " workers";

    int begins[Crowd::MaxJobs], sizes[Crowd::MaxJobs];
    Crowd::SplitJobRanges(101, 2, begins, sizes);
    EXPECT_EQ(begins[0], 0);
    EXPECT_EQ(sizes[0], 50);
    EXPECT_EQ(begins[1], 50);
    EXPECT_EQ(sizes[1], 51);
    // With 803 agents, 16 jobs get 50 each and 3 are left over, so the first 13 ranges hold 50 and
    // the last 3 hold 51: 650 + 153 = 803.
    for (int count : {16, 17, 799, 800, 803}) {
        Crowd::SplitJobRanges(count, 16, begins, sizes);
        int total = 0;
        for (int k = 0; k < 16; ++k) {
            // Each range must begin where the one before it ended. A gap would leave agents
            // without an update, and an overlap would let two jobs write the same agent.
            EXPECT_EQ(begins[k], total);
            total += sizes[k];
            if (k > 0) {
                EXPECT_GE(sizes[k], sizes[k - 1]) << "larger ranges last";
                EXPECT_LE(sizes[k] - sizes[0], 1);
            }
        }
        EXPECT_EQ(total, count);
    }
}

TEST_F(CrowdTest, MoveRequestsWithinTheLastPolygonOnlyRetarget)
{
    const int a = Add(Centre(2, 2));
    // The point lies in quad (2, 2), where the agent already stands, so the corridor takes the new
    // target at once and nothing is put on the request list.
    EXPECT_TRUE(crowd->RequestMoveTarget(a, Vector3f(2.2f, 0.0f, 2.8f)));
    EXPECT_EQ(Agent(a).moveRequestState, MoveRequestState::None);
    EXPECT_EQ(crowd->GetRequestCount(), 0);
    EXPECT_EQ(Agent(a).corridor.Target(), Vector3f(2.2f, 0.0f, 2.8f));
    EXPECT_EQ(Agent(a).agentState, CrowdAgentState::Walking);
    Step(1);
    // The handle counter is still at its first value, 1; the value 0 is what an empty slot holds.
    EXPECT_EQ(crowd->GetPathQueue().NextHandle(), 1u) << "no path query was made";

    // No polygon near the destination: false, no destination polygon, corridor unchanged.
    const std::vector<NavPolyRef> before = CorridorOf(a);
    // A refused request clears the destination polygon but not the corridor, so the agent can go
    // on with the path it had.
    EXPECT_FALSE(crowd->RequestMoveTarget(a, Vector3f(80, 0, 80)));
    EXPECT_EQ(Agent(a).destinationPoly, 0u);
    EXPECT_EQ(CorridorOf(a), before);
    EXPECT_EQ(crowd->GetRequestCount(), 0);
}

TEST_F(CrowdTest, RequestsAreServedOneAtATimeInListOrder)
{
    // A small budget spreads a search over many updates. With a large one it could finish within
    // the first update, and the waiting states below would never be seen.
    crowd->SetPathIterationBudget(4);
    const int a = Add(Centre(0, 0));
    const int b = Add(Centre(0, 19));
    ASSERT_TRUE(crowd->RequestMoveTarget(a, Centre(19, 19)));
    ASSERT_TRUE(crowd->RequestMoveTarget(b, Centre(19, 0)));
    // Requesting just puts the agents on the list; the first search starts in the next update.
    EXPECT_EQ(crowd->GetRequestCount(), 2);
    EXPECT_EQ(crowd->GetRequestList()[0], a);

    Step(1);
    EXPECT_EQ(Agent(a).moveRequestState, MoveRequestState::WaitingForPath) << "a's search takes many updates";
    EXPECT_EQ(Agent(b).moveRequestState, MoveRequestState::Requesting) << "b waits its turn";
    EXPECT_EQ(CorridorOf(a).size(), 1u) << "a waits in place";

    // A second request to another polygon abandons a's search and lists it again last.
    ASSERT_TRUE(crowd->RequestMoveTarget(a, Centre(10, 10)));
    // The count is still 2: the agent is moved to the end of the list and not entered twice, and b
    // comes to the front.
    EXPECT_EQ(crowd->GetRequestCount(), 2);
    EXPECT_EQ(crowd->GetRequestList()[0], b);
    EXPECT_EQ(crowd->GetRequestList()[1], a);
    EXPECT_EQ(Agent(a).moveRequestState, MoveRequestState::Requesting);
    // The slot is released inside the request call, not in the next update, so b can start its
    // search right away.
    EXPECT_EQ(crowd->GetPathQueue().Slot().handle, 0u);
    EXPECT_EQ(crowd->GetCurrentPathHandle(), 0u);

    // b is served first, then a.
    int bDone = -1, aDone = -1;
    // The limit of 200 updates keeps a stuck search from hanging the test; the checks after the
    // loop then report which agent was not served.
    for (int update = 1; update <= 200 && (aDone < 0 || bDone < 0); ++update) {
        Step(1);
        if (bDone < 0 && Agent(b).moveRequestState == MoveRequestState::None)
            bDone = update;
        if (aDone < 0 && Agent(a).moveRequestState == MoveRequestState::None)
            aDone = update;
        EXPECT_LE(crowd->GetRequestCount(), 2);
    }
    ASSERT_GT(bDone, 0);
    ASSERT_GT(aDone, 0);
    EXPECT_LT(bDone, aDone);
    EXPECT_EQ(Agent(b).corridor.LastPoly(), Quad(19, 0));
    EXPECT_EQ(Agent(a).corridor.LastPoly(), Quad(10, 10));
    EXPECT_EQ(Agent(a).flags & CrowdAgentFlags::PathPending, 0);
}

TEST_F(CrowdTest, AFailedSearchInvalidatesTheCorridorAndIsRequestedAgain)
{
    // The search must still be running when the tile is removed, so the budget is kept small
    // enough that one update cannot finish it.
    crowd->SetPathIterationBudget(2);
    NavAgentParams params = Params(CrowdUpdateFlags::AutoRepath);
    const int a = Add(Centre(1, 1), params);
    ASSERT_TRUE(crowd->RequestMoveTarget(a, Centre(15, 15)));
    Step(1);
    ASSERT_EQ(Agent(a).moveRequestState, MoveRequestState::WaitingForPath);
    // The destination's tile goes while the search runs: the search fails.
    uint8_t* data = nullptr;
    int32_t size = 0;
    ASSERT_EQ(mesh->RemoveTile(tileRefs[3], &data, &size), NavSuccess);
    Step(1);
    // A failed search ends the request and marks the corridor invalid instead of leaving the agent
    // waiting for a path that cannot come.
    EXPECT_FALSE(Agent(a).corridor.IsValid());
    EXPECT_EQ(Agent(a).moveRequestState, MoveRequestState::None);
    // The next update's validity phase asks again (the destination now answers no polygon).
    Step(1);
    EXPECT_EQ(Agent(a).flags & CrowdAgentFlags::NeedsRequest, 0) << "the flag was served by the main phase";
    // The value 0 shows that the request was really made again: the first one had found a polygon,
    // and the lookup finds none now that the tile is gone.
    EXPECT_EQ(Agent(a).destinationPoly, 0u) << "re-requested, and the point has no polygon now";
}

TEST_F(CrowdTest, ResetPathLeavesTheRequestToTheNextUpdate)
{
    crowd->SetPathIterationBudget(2);
    const int a = Add(Centre(1, 1));
    ASSERT_TRUE(crowd->RequestMoveTarget(a, Centre(18, 18)));
    Step(1);
    ASSERT_EQ(Agent(a).moveRequestState, MoveRequestState::WaitingForPath);
    // The reset makes the agent's own position its destination and sets it idle, but leaves the
    // list and the running search alone. The next update notices and drops both.
    crowd->ResetPath(a);
    EXPECT_EQ(Agent(a).moveRequestState, MoveRequestState::WaitingForPath);
    EXPECT_EQ(crowd->GetRequestCount(), 1);
    EXPECT_EQ(Agent(a).agentState, CrowdAgentState::Idle);
    EXPECT_EQ(Agent(a).requestedDestination, Agent(a).position);
    Step(1);
    EXPECT_EQ(Agent(a).moveRequestState, MoveRequestState::None);
    EXPECT_EQ(crowd->GetRequestCount(), 0);
    EXPECT_EQ(crowd->GetPathQueue().Slot().handle, 0u);
    EXPECT_EQ(CorridorOf(a), std::vector<NavPolyRef>{Quad(1, 1)});
}

TEST_F(CrowdTest, RemovingAWaitingAgentFreesThePathQueue)
{
    crowd->SetPathIterationBudget(2);
    // Not const, because RemoveAgent overwrites the handle.
    int a = Add(Centre(1, 1));
    const int b = Add(Centre(2, 1));
    ASSERT_TRUE(crowd->RequestMoveTarget(a, Centre(18, 18)));
    ASSERT_TRUE(crowd->RequestMoveTarget(b, Centre(18, 1)));
    Step(1);
    crowd->RemoveAgent(a);
    EXPECT_EQ(crowd->GetRequestCount(), 1);
    EXPECT_EQ(crowd->GetRequestList()[0], b);
    // The queue has a single slot. If the search of the removed agent stayed in it, b could not be
    // served, and the 60 updates below would not bring its path.
    EXPECT_EQ(crowd->GetPathQueue().Slot().handle, 0u);
    Step(60);
    EXPECT_EQ(Agent(b).corridor.LastPoly(), Quad(18, 1));
}

TEST_F(CrowdFlagsTest, AnInstalledPathThroughAnExcludedPolygonIsRejected)
{
    NavAgentParams params = Params();
    params.areaMask = 1;
    const int a = Add(Centre(1, 0), params);
    // The last two quads are excluded for a mask of 1. The path is refused as a whole and not cut
    // after (2, 0): the agent keeps the polygon it stands on, with the corridor marked invalid.
    std::vector<NavPolyRef> path = {Quad(1, 0), Quad(2, 0), Quad(3, 0), Quad(4, 0)};
    crowd->SetAgentPath(a, Centre(1, 0), Centre(4, 0), path.data(), int(path.size()), false);
    EXPECT_EQ(CorridorOf(a), std::vector<NavPolyRef>{Quad(1, 0)});
    EXPECT_FALSE(Agent(a).corridor.IsValid());
    EXPECT_EQ(Agent(a).agentState, CrowdAgentState::Idle);

    // A path that holds the agent's polygon and passes the filter is taken from there.
    path = {Quad(0, 1), Quad(1, 1), Quad(1, 0), Quad(2, 0), Quad(2, 1)};
    crowd->SetAgentPath(a, Centre(0, 1), Centre(2, 1), path.data(), int(path.size()), false);
    // The agent is in (1, 0), the third entry, so the two before it are dropped. The start point
    // passed in is not where the agent is, and it is not moved there.
    EXPECT_EQ(CorridorOf(a), (std::vector<NavPolyRef>{Quad(1, 0), Quad(2, 0), Quad(2, 1)}));
    EXPECT_TRUE(Agent(a).corridor.IsValid());
    EXPECT_EQ(Agent(a).agentState, CrowdAgentState::Walking);
    // The corners are found during the call itself, with no update in between.
    EXPECT_GT(Agent(a).cornerCount, 0);
    EXPECT_EQ(Agent(a).requestedDestination, Centre(2, 1));

    // A path that does not hold it: the corridor is moved from start to the agent.
    path = {Quad(0, 1), Quad(0, 0), Quad(1, 0)};
    crowd->ResetPath(a);
    crowd->WarpAgentPosition(a, Centre(0, 0));
    crowd->SetAgentPath(a, Centre(0, 1), Centre(1, 0), path.data(), 2, false);
    EXPECT_EQ(CorridorOf(a), std::vector<NavPolyRef>{Quad(0, 0)});
    EXPECT_EQ(Agent(a).agentState, CrowdAgentState::Walking);

    // An empty path resets and invalidates.
    crowd->SetAgentPath(a, Centre(0, 0), Centre(0, 0), nullptr, 0, false);
    // A null pointer is accepted here because the count is 0.
    EXPECT_FALSE(Agent(a).corridor.IsValid());
    EXPECT_EQ(Agent(a).agentState, CrowdAgentState::Idle);
}

TEST_F(CrowdTest, AreaMaskChangesMakeOnlyLongerCorridorsStale)
{
    NavAgentParams params = Params();
    const int standing = Add(Centre(1, 1), params);
    params.areaMask = 3;
    crowd->UpdateAgentParameters(standing, params);
    // With one polygon and no corners there is nothing ahead that the new mask could rule out, so
    // the corridor need not be checked again.
    EXPECT_FALSE(Agent(standing).corridor.IsStale()) << "one polygon, no corners";
    EXPECT_EQ(crowd->GetAgentFilter(standing).includeMask, 3u);

    const int walking = Add(Centre(1, 3), Params());
    ASSERT_TRUE(crowd->RequestMoveTarget(walking, Centre(6, 3)));
    Step(2);
    // Both conditions are needed first: a corridor of one polygon would not go stale, and one that
    // was stale already would make the check after the change meaningless.
    ASSERT_GT(Agent(walking).corridor.Length(), 1);
    ASSERT_FALSE(Agent(walking).corridor.IsStale());
    crowd->UpdateAgentParameters(walking, params);
    EXPECT_TRUE(Agent(walking).corridor.IsStale());

    // A search in progress loses its mesh stamp on any mask change.
    crowd->SetPathIterationBudget(2);
    const int waiting = Add(Centre(2, 2), Params());
    ASSERT_TRUE(crowd->RequestMoveTarget(waiting, Centre(18, 18)));
    Step(1);
    ASSERT_EQ(Agent(waiting).moveRequestState, MoveRequestState::WaitingForPath);
    // Asserted to be nonzero beforehand, so that the 0 afterwards can come from the mask change
    // alone.
    ASSERT_NE(crowd->GetPathQueue().Slot().meshStamp, 0);
    crowd->UpdateAgentParameters(waiting, params);
    EXPECT_EQ(crowd->GetPathQueue().Slot().meshStamp, 0);
}

TEST_F(CrowdTest, RemainingDistanceIsCachedOrComputedFromTheCorners)
{
    const int a = Add(Centre(1, 1), Params(0));
    ASSERT_TRUE(crowd->RequestMoveTarget(a, Centre(1, 4)));
    Step(1);
    const float cached = Agent(a).remainingDistance;
    // The centres are 3 apart. The tolerance leaves room for the little the agent may move in the
    // first update.
    EXPECT_NEAR(cached, 3.0f, 0.1f);
    EXPECT_EQ(crowd->GetAgentRemainingDistance(a), cached);
    crowd->WarpAgentPosition(a, Centre(1, 2));  // walking: only the position moves
    // A negative value marks the cached distance as not computed. The warp has to set it, or the
    // getter would go on returning the distance from the old position.
    EXPECT_LT(Agent(a).remainingDistance, 0.0f) << "not computed";
    // From z = 2.5 to z = 4.5 is 2. The getter works this out and leaves the marker in place, so
    // the field is still negative afterwards.
    EXPECT_NEAR(crowd->GetAgentRemainingDistance(a), 2.0f, 0.1f) << "computed afresh, not stored";
    EXPECT_LT(Agent(a).remainingDistance, 0.0f);
    EXPECT_TRUE(crowd->HasPath(a));
    EXPECT_EQ(crowd->GetAgentDestination(a), Agent(a).corridor.Target());
}

TEST_F(CrowdTest, ObstaclePoolAndAreaCosts)
{
    int handles[5];
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(crowd->AddObstacle(handles[i]));
        EXPECT_EQ(handles[i], i);
        EXPECT_EQ(crowd->GetObstacle(i).kind, CrowdObstacleShape::Capsule);
    }
    EXPECT_EQ(crowd->GetObstacleCapacity(), 8);
    const float c = std::sqrt(0.5f);
    // The box is turned 45 degrees about y, with sizes 1, 2 and 3 along its own axes.
    crowd->SetObstacleBox(handles[1], Vector3f(1, 2, 3), Vector3f(c, 0, -c), Vector3f(0, 1, 0), Vector3f(c, 0, c));
    EXPECT_EQ(crowd->GetObstacle(1).kind, CrowdObstacleShape::Box);
    // The extent on x adds up each size times the x part of its axis: 1 * 0.707 + 2 * 0 + 3 *
    // 0.707, about 2.83.
    EXPECT_EQ(crowd->GetObstacle(1).boundsExtents.x, 1.0f * c + 3.0f * c);
    int removed = handles[3];
    crowd->RemoveObstacle(removed);
    EXPECT_EQ(removed, -1);
    int again = -1;
    ASSERT_TRUE(crowd->AddObstacle(again));
    // The freed slot 3 is used again before the unused slots from 5 on.
    EXPECT_EQ(again, 3);

    // Area costs: the default filter and every agent whose cost differs; a walking agent's
    // longer corridor goes stale.
    const int a = Add(Centre(1, 1));
    ASSERT_TRUE(crowd->RequestMoveTarget(a, Centre(6, 1)));
    Step(2);
    ASSERT_FALSE(Agent(a).corridor.IsStale());
    crowd->SetAreaCost(0, 2.0f);
    EXPECT_EQ(crowd->GetDefaultFilter().areaCost[0], 2.0f);
    EXPECT_EQ(crowd->GetAgentFilter(a).areaCost[0], 2.0f);
    EXPECT_TRUE(Agent(a).corridor.IsStale());
    // Entries from the third on are zero by initialisation. The count of 40 goes past area 31, the
    // last valid index.
    const float costs[40] = {3.0f, 4.0f};
    crowd->SetAgentAreaCosts(a, costs, 40);
    EXPECT_EQ(crowd->GetAgentFilter(a).areaCost[1], 4.0f);
    crowd->SetAreaCost(32, 1.0f);  // out of range: ignored
    crowd->SetAgentAreaCost(a, -1, 1.0f);
}

TEST_F(CrowdTest, TwoCrowdsKeepTheirOwnJobScratch)
{
    // Binding or purging one crowd must not free the job queries of another.
    Crowd* other = MakeCrowd();
    ASSERT_NE(other, nullptr);
    const int a = Add(Centre(2, 2));
    int b = -1;
    ASSERT_TRUE(other->AddAgent(b, Centre(2, 2), Params()));
    ASSERT_TRUE(crowd->RequestMoveTarget(a, Centre(15, 12)));
    ASSERT_TRUE(other->RequestMoveTarget(b, Centre(15, 12)));
    for (int update = 0; update < 30; ++update) {
        crowd->Update(1.0f / 60.0f);
        other->Update(1.0f / 60.0f);
        // The second crowd is bound again in the middle of the run, while the first is using its
        // own job queries; the first must carry on in the next round as if nothing had happened.
        if (update == 10) {
            ASSERT_TRUE(other->BindNavMesh(mesh, nullptr, SearchSize, 4096));
        }
    }
    other->Purge();
    Step(30);
    // The agent starts at x = 2.5, so it must have covered at least 1.5 in 60 updates, half of
    // them after the other crowd was purged.
    EXPECT_GT(Agent(a).position.x, 4.0f) << "the first crowd kept walking";
}
