// The agent's requests: what an agent out of the crowd answers, the remaining distance along
// its corners, paths handed in, sampling along the path, off-mesh link data and activation,
// and the per-agent area costs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_mesh_query.h"
#include "modules/navigation/off_mesh_link.h"
#include "tests/modules/navigation/nav_manager_test_support.h"

namespace {

// The agent's answer for a destination or a remaining distance that it does not know.
constexpr float Infinity = std::numeric_limits<float>::infinity();

// Runs agents through the manager on two floor tiles side by side, reaching from x = 0 to x = 20.
// Tests that need other ground remove this instance and load their own.
class NavAgentRequestsTest : public NavManagerTest {
protected:
    void SetUp() override
    {
        NavManagerTest::SetUp();
        SetGlobalFlag(true);
        // The number is checked because tests later pass a literal 1 to RemoveInstance.
        ASSERT_EQ(manager->LoadData(*MakeAsset({Floor(0, 0), Floor(1, 0)})), 1);
    }
    // Frames until the agent's path request is answered.
    void Plan(NavAgent& agent)
    {
        // Gives up after three frames without failing the test, so callers check for a path or
        // corners themselves. It stops at the first answer, which keeps the agent's movement
        // small.
        for (int frame = 0; frame < 3 && agent.IsPathPending(); ++frame)
            manager->UpdateAgents(1.0f / 30.0f);
    }
    // Returns the crowd's own record by reference, so tests can read the position and corridor and
    // also write to them. The agent must be in the crowd, since its handle picks the record.
    CrowdAgent& Slot(const NavAgent& agent) { return manager->GetCrowd()->GetAgentCorridor(agent.GetCrowdHandle()); }
};

// The point (50, 0, 50) is far off the floor, so the agent gets no place in the crowd. Plain
// queries then answer with defaults and stay silent, while each request fails with one error that
// names the agent.
TEST_F(NavAgentRequestsTest, AnAgentOutOfTheCrowdAnswersDefaultsAndReportsOnlyRequests)
{
    NavAgent* agent = MakeAgent(Vector3f(50, 0, 50));
    ASSERT_FALSE(agent->IsOnNavMesh());
    // Capturing starts after the agent is made, so anything reported while placing it off the mesh
    // is not counted.
    ReportCapture reports;
    EXPECT_EQ(agent->GetDestination(), Vector3f(Infinity, Infinity, Infinity));
    EXPECT_FALSE(agent->HasPath());
    EXPECT_EQ(agent->GetPathStatus(), NavPathStatus::Invalid);
    EXPECT_EQ(agent->GetVelocity(), Vector3f());
    EXPECT_EQ(agent->GetNextOffMeshLinkData().valid, 0);
    NavPath copied;
    // Set to Complete first, so that Invalid afterwards proves CopyPath wrote the status.
    copied.status = NavPathStatus::Complete;
    agent->CopyPath(copied);
    EXPECT_EQ(copied.status, NavPathStatus::Invalid);
    EXPECT_EQ(reports.Count(), 0u) << "the quiet queries";

    struct Case {
        const char* what;
        bool (*request)(NavAgent&);
    };
    // Each lambda turns its request into a bool that is false when refused. The distance has no
    // such result, so it is compared with Infinity, its answer for unknown.
    const Case cases[] = {
        {"set destination", [](NavAgent& a) { return a.SetDestination(Vector3f(5, 0, 5)); }},
        {"remaining distance", [](NavAgent& a) { return a.GetRemainingDistance() != Infinity; }},
        {"raycast",
         [](NavAgent& a) {
             NavHit hit;
             return a.Raycast(Vector3f(5, 0, 5), hit);
         }},
        {"sample along the path",
         [](NavAgent& a) {
             NavHit hit;
             return a.SampleAlongPath(~0u, 5.0f, hit);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports.Clear();
        EXPECT_FALSE(c.request(*agent));
        // An ASSERT, because the next lines read report 0, which must exist.
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
        EXPECT_EQ(reports.Reports()[0].context, agent->GetInstanceId());
    }
}

TEST_F(NavAgentRequestsTest, TheRemainingDistanceIsKnownOnlyWhenTheCornersReachTheEnd)
{
    NavAgent* agent = MakeAgent(Vector3f(2, 0, 2));
    ASSERT_TRUE(agent->SetDestination(Vector3f(18, 0, 8)));
    EXPECT_EQ(agent->GetDestination(), Vector3f(18, 0, 8)) << "the requested point while the path is pending";
    // The frames run here may move the agent off (2, 0, 2), so the distance below is measured from
    // its slot. From the starting point it would be the root of 16 * 16 + 6 * 6, about 17.09.
    Plan(*agent);
    ASSERT_TRUE(agent->HasPath());
    // Straight across the open floor: one corner, the end.
    EXPECT_NEAR(agent->GetRemainingDistance(), Magnitude(Vector3f(18, 0, 8) - Slot(*agent).position), 1e-3f);

    // Round three walls: more corners than the four the crowd looks ahead.
    agent->SetEnabled(false);
    // The first floor covers the same ground as the walled tile, so it has to go before that tile
    // is loaded.
    manager->RemoveInstance(1);
    std::vector<int> walls;
    // Quad (x, z) is polygon z * 10 + x. Columns 2 and 8 are walled for z = 0 to 7 and open in the
    // north; column 5 is walled for z = 9 down to 2 and open in the south. The way therefore turns
    // at (2, 8), (3, 8), (5, 2), (6, 2), (8, 8) and (9, 8) before the end, seven corners in all.
    for (int z = 0; z < 8; ++z) {
        walls.push_back(z * 10 + 2);
        walls.push_back((9 - z) * 10 + 5);
        walls.push_back(z * 10 + 8);
    }
    ASSERT_EQ(manager->LoadData(*MakeAsset({NavTileBuilder::Grid(0, 0, 10.0f, 10, walls)})), 1);
    NavAgent* walker = MakeAgent(Vector3f(0.5f, 0, 0.5f));
    ASSERT_TRUE(walker->SetDestination(Vector3f(9.5f, 0, 0.5f)));
    Plan(*walker);
    ASSERT_TRUE(walker->HasPath());
    EXPECT_EQ(walker->GetRemainingDistance(), Infinity);
}

TEST_F(NavAgentRequestsTest, AFiveCornerPathHasARemainingDistanceOnceItsFirstCornerIsPassed)
{
    // Two walls one quad wide: column 3 rises from the south side to z = 8, column 6 hangs from
    // the north side down to z = 2. The way from the west to the east goes round both ends:
    // (3, 8), (4, 8), (6, 2), (7, 2) and the end, five corners, one more than the crowd sees.
    manager->RemoveInstance(1);
    std::vector<int> walls;
    for (int z = 0; z < 8; ++z)
        walls.push_back(z * 10 + 3);
    for (int z = 2; z < 10; ++z)
        walls.push_back(z * 10 + 6);
    ASSERT_GT(manager->LoadData(*MakeAsset({NavTileBuilder::Grid(0, 0, 10.0f, 10, walls)})), 0);
    const Vector3f end(8.5f, 0, 5);
    NavAgent* agent = MakeAgent(Vector3f(1.5f, 0, 1.5f));
    ASSERT_TRUE(agent->SetDestination(end));
    Plan(*agent);
    ASSERT_TRUE(agent->HasPath());
    EXPECT_EQ(agent->GetRemainingDistance(), Infinity) << "the end lies past the four corners seen";

    // The corners after (3, 8). That one is left out because the distance becomes known only when
    // it is behind the agent.
    const Vector3f rest[] = {Vector3f(4, 0, 8), Vector3f(6, 0, 2), Vector3f(7, 0, 2), end};
    float remaining = Infinity;
    Vector3f at;
    // At most 600 frames, 20 seconds of walking, so an agent that gets stuck ends the loop and
    // fails the ASSERT below. The position is read in the same frame as the distance, because the
    // two are compared.
    for (int frame = 0; frame < 600 && remaining == Infinity; ++frame) {
        manager->UpdateAgents(1.0f / 30.0f);
        remaining = agent->GetRemainingDistance();
        at = Slot(*agent).position;
    }
    ASSERT_NE(remaining, Infinity);
    // The agent starts at z = 1.5 and the wall ends at z = 8. The limit lies somewhat lower, as a
    // corner may count as passed shortly before the agent stands on it.
    EXPECT_GT(at.z, 6.5f) << "known only once the agent is round the first wall's end";
    // The length from the agent along the corners still ahead: the second corner of the first
    // wall may be passed in the same frame as the first.
    const auto along = [&](int first) {
        // Adds the straight line to the first corner still ahead and the fixed legs after it. For
        // along(0) the legs are 6.32 + 1 + 3.35, about 10.68; along(1) leaves out the first of
        // them and goes straight to (6, 2), with 4.35 to follow.
        float length = Magnitude(rest[first] - at);
        for (int k = first + 1; k < 4; ++k)
            length += Magnitude(rest[k] - rest[k - 1]);
        return length;
    };
    EXPECT_LT(std::min(std::fabs(remaining - along(0)), std::fabs(remaining - along(1))), 0.05f)
        << remaining << " from " << at.x << ", " << at.z;
}

// One agent plans a path and another takes it over, which shows that a path is not tied to the
// agent that calculated it.
TEST_F(NavAgentRequestsTest, PathsHandedInKeepWhatTheAgentCanUse)
{
    // Both in the same floor cell, so the handed path starts under the agent.
    NavAgent* agent = MakeAgent(Vector3f(2.3f, 0, 5.5f));
    NavAgent* other = MakeAgent(Vector3f(2.6f, 0, 5.5f));
    NavPath path;
    ASSERT_GT(other->CalculatePath(Vector3f(17, 0, 5), path), 0);
    EXPECT_EQ(path.status, NavPathStatus::Complete);
    // The capacity is a multiple of the step, both for a calculated path and for a copied one
    // below.
    EXPECT_EQ(path.polygons.Capacity() % NavPath::CapacityStep, 0u);
    EXPECT_TRUE(agent->SetPath(path)) << "the path starts near enough to join";
    EXPECT_EQ(Slot(*agent).corridor.LastPoly(), path.polygons[path.polygons.Size() - 1]);

    NavPath copied;
    agent->CopyPath(copied);
    EXPECT_EQ(copied.status, NavPathStatus::Complete);
    EXPECT_EQ(copied.polygons.Size(), uint32_t(Slot(*agent).corridor.Length()));
    EXPECT_EQ(copied.polygons.Capacity() % NavPath::CapacityStep, 0u);

    NavPath invalid;
    // Refusing a path has an effect: the path taken over above is lost as well.
    EXPECT_FALSE(agent->SetPath(invalid));
    EXPECT_FALSE(agent->HasPath()) << "an invalid path resets the agent's";

    NavPath untouched;
    // Partial serves as a mark. A target with a NaN coordinate is refused with 0, and the mark
    // shows that the path object was not written.
    untouched.status = NavPathStatus::Partial;
    EXPECT_EQ(agent->CalculatePath(Vector3f(std::nanf(""), 0, 0), untouched), 0);
    EXPECT_EQ(untouched.status, NavPathStatus::Partial);
}

TEST_F(NavAgentRequestsTest, APathWithAnUnreachablePolygonIsFollowedUpToIt)
{
    // An island two tiles east of the floor, with no tile between.
    ASSERT_GT(manager->LoadData(*MakeAsset({Floor(3, 0)})), 0);
    NavPolyRef island = 0;
    Vector3f nearest;
    const NavQueryFilter filter;
    // Tile 3 covers x from 30 to 40, so a small box around (35, 0, 5) can only find a polygon of
    // the island.
    ASSERT_EQ(manager->GetQuery()->FindNearestPoly(Vector3f(35, 0, 5), Vector3f(1, 1, 1), filter, &island, &nearest),
              NavSuccess);
    ASSERT_NE(island, 0u);

    // Stands in the same quad as the agents made below, so the path it finds starts under them.
    NavAgent* planner = MakeAgent(Vector3f(2.6f, 0, 5.5f));
    NavPath found;
    ASSERT_GT(planner->CalculatePath(Vector3f(17, 0, 5), found), 0);
    ASSERT_EQ(found.status, NavPathStatus::Complete);
    const uint32_t length = found.polygons.Size();
    // With three or more polygons, length / 2 is at least 1 and less than length. Both cases then
    // keep a usable first part, and the two places differ.
    ASSERT_GE(length, 3u);

    struct Case {
        const char* what;
        uint32_t islandAt;  // where the island's polygon goes into the found path
    };
    const Case cases[] = {{"the last polygon", length}, {"a polygon in the middle", length / 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NavPath path;
        ASSERT_TRUE(path.SetPolygonCount(length + 1));
        // The island is inserted and replaces nothing, since from moves on only when a found
        // polygon is copied. With 4 polygons and islandAt 2 the result is 0, 1, island, 2, 3.
        for (uint32_t i = 0, from = 0; i <= length; ++i)
            path.polygons[i] = i == c.islandAt ? island : found.polygons[from++];
        path.status = NavPathStatus::Complete;
        path.source = found.source;
        // Only the path that ends on the island has its target there; the other keeps the target
        // that was found.
        path.target = c.islandAt == length ? nearest : found.target;

        NavAgent* agent = MakeAgent(Vector3f(2.3f, 0, 5.5f));
        // False means that the path was not taken whole. The part before the island is still
        // followed, as the corridor checks show.
        EXPECT_FALSE(agent->SetPath(path));
        const PathCorridor& corridor = Slot(*agent).corridor;
        ASSERT_EQ(corridor.Length(), int(c.islandAt)) << "the corridor stops before the island";
        EXPECT_EQ(corridor.LastPoly(), found.polygons[c.islandAt - 1]);
        NavPath copied;
        agent->CopyPath(copied);
        EXPECT_EQ(copied.status, NavPathStatus::Partial);

        // The agent walks the usable part to its end and no further.
        const float before = Slot(*agent).position.x;
        // Ten seconds of frames, which gives the agent time to go past the end of the usable part
        // if nothing held it back.
        for (int frame = 0; frame < 300; ++frame)
            manager->UpdateAgents(1.0f / 30.0f);
        const Vector3f at = Slot(*agent).position;
        EXPECT_GT(at.x, before + 1.0f);
        EXPECT_LT(at.x, 20.0f) << "the island stays out of reach";
        // The next case puts its agent at the same point, so this one is switched off first.
        agent->SetEnabled(false);
    }
}

// The result tells whether the area mask stopped the sampling, not whether the distance was
// reached. On a path of about 6 units, asking for 0, 3 or 100 returns false as long as the mask
// has every bit set.
TEST_F(NavAgentRequestsTest, SamplingStopsAtTheAgentOrAtTheDistanceGiven)
{
    NavAgent* agent = MakeAgent(Vector3f(2, 0, 5));
    ASSERT_TRUE(agent->SetDestination(Vector3f(8, 0, 5)));
    Plan(*agent);
    ASSERT_GT(Slot(*agent).cornerCount, 0);
    NavHit hit;
    EXPECT_FALSE(agent->SampleAlongPath(~0u, 0.0f, hit));
    EXPECT_EQ(hit.position, Slot(*agent).position);
    EXPECT_EQ(hit.distance, 0.0f);
    EXPECT_EQ(hit.hit, 0);

    EXPECT_FALSE(agent->SampleAlongPath(~0u, 100.0f, hit)) << "the path ends before the distance";

    EXPECT_FALSE(agent->SampleAlongPath(~0u, 3.0f, hit));
    EXPECT_FLOAT_EQ(hit.distance, 3.0f);

    // Standing on area 0 while the mask leaves it out.
    EXPECT_TRUE(agent->SampleAlongPath(~1u, 3.0f, hit));
    // ~1u clears bit 0 alone. Sampling stops before it moves, so the distance is 0 although 3 was
    // asked for.
    EXPECT_EQ(hit.distance, 0.0f);
    EXPECT_EQ(hit.hit, 1);
}

// Area 31 is the last one in the table and takes its cost without a report.
TEST_F(NavAgentRequestsTest, AreaCostsOutsideTheTableAreRefused)
{
    NavAgent* agent = MakeAgent(Vector3f(2, 0, 5));
    ReportCapture reports;
    agent->SetAreaCost(31, 4.0f);
    EXPECT_EQ(agent->GetAreaCost(31), 4.0f);
    EXPECT_EQ(reports.Count(), 0u);
    // 32 is the first area past the end, and -1 becomes 4294967295, the largest value the
    // parameter can hold.
    for (uint32_t area : {32u, static_cast<uint32_t>(-1)}) {
        reports.Clear();
        agent->SetAreaCost(area, 9.0f);
        EXPECT_EQ(agent->GetAreaCost(area), 0.0f);
        // The refused write and the read that answers 0 come to two reports together.
        ASSERT_EQ(reports.Count(), 2u) << area;
        EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    }
}

TEST_F(NavAgentRequestsTest, OffMeshLinksOnTheWayAreDescribedAndSwitchedFromTheAgent)
{
    Entity* holder = Entity::CreateWithComponents("link", {"Transform"});
    Entity::AddComponentsByName(holder, {"OffMeshLink"});
    auto* component = static_cast<OffMeshLink*>(holder->QueryComponentByTypeRange(OffMeshLink::typeRecord));
    Entity* start = Entity::CreateWithComponents("start", {"Transform"});
    start->GetTransform()->SetPosition(Vector3f(2, 0, 5));
    Entity* end = Entity::CreateWithComponents("end", {"Transform"});
    end->GetTransform()->SetPosition(Vector3f(15, 0, 5));
    component->SetStartTransform(start->GetTransform());
    component->SetEndTransform(end->GetTransform());
    component->UpdatePositions();
    // Read only after UpdatePositions, because both ends were set just before it.
    const NavPolyRef link = component->GetLinkRef();
    ASSERT_NE(link, 0u);

    NavAgent* agent = MakeAgent(Vector3f(2, 0, 5));
    CrowdAgent& slot = Slot(*agent);
    // A corridor that starts on the link: that link is not the next one.
    const NavPolyRef floor = slot.corridor.FirstPoly();
    // The corridors are written by hand, so the test decides where the link stands without
    // planning a path. With the link first the agent is already on it, and no later one follows.
    const NavPolyRef onLink[] = {link, floor};
    slot.corridor.SetCorridor(Vector3f(3, 0, 5), *manager->GetQuery(), onLink, 2, false);
    EXPECT_EQ(agent->GetNextOffMeshLinkData().valid, 0);
    // The same two polygons the other way round: the link now lies ahead and is reported with its
    // owner.
    const NavPolyRef beforeLink[] = {floor, link};
    slot.corridor.SetCorridor(Vector3f(15, 0, 5), *manager->GetQuery(), beforeLink, 2, false);
    const OffMeshLinkData next = agent->GetNextOffMeshLinkData();
    EXPECT_EQ(next.valid, 1);
    EXPECT_EQ(next.activated, 1);
    EXPECT_EQ(next.ownerInstanceId, component->GetInstanceId());

    // Crossing it: switching it off reaches the component; on again after leaving does nothing.
    slot.agentState = CrowdAgentState::OnOffMeshLink;
    // State and reference are both set directly, so the agent counts as crossing without having
    // walked to the link.
    manager->GetCrowd()->SetAgentOffMeshLinkRef(agent->GetCrowdHandle(), link);
    EXPECT_EQ(agent->GetCurrentOffMeshLinkData().valid, 1);
    agent->ActivateCurrentOffMeshLink(false);
    EXPECT_FALSE(component->GetActivated());
    // Switching the link off has to reach the mesh as well as the component, where its flags
    // become 0.
    EXPECT_EQ(manager->GetMesh()->GetOffMeshLinkByRef(link)->flags, 0u);
    slot.agentState = CrowdAgentState::Walking;
    // Only the state has changed and the slot still holds the link's reference, so it is the state
    // that makes this call do nothing.
    agent->ActivateCurrentOffMeshLink(true);
    EXPECT_FALSE(component->GetActivated()) << "the agent has left the link";
    slot.agentState = CrowdAgentState::OnOffMeshLink;
    agent->ActivateCurrentOffMeshLink(true);
    EXPECT_TRUE(component->GetActivated());

    // The slot keeps its old reference after the component is disabled, so describing the link
    // must cope with a reference that no longer leads to one.
    component->SetEnabled(false);
    EXPECT_EQ(agent->GetCurrentOffMeshLinkData().valid, 0) << "a removed link is described as nothing";
}

}  // namespace
