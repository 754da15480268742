// The navigation frame update: the write-back job split, frames without time, and who hears of
// the crowd's own moves.

#include <gtest/gtest.h>

#include <vector>

#include "core/threads/job_queue.h"

#include "tests/modules/navigation/nav_manager_test_support.h"

namespace {

using NavFrameUpdateTest = NavManagerTest;

// Each case compares the split with a list of sizes worked out by hand. The sizes follow from
// dividing the agents left by the jobs left, rounding down: 25 agents in 3 jobs give 25/3 = 8,
// then 17/2 = 8, then 9/1 = 9. The larger ranges therefore come last.
TEST_F(NavFrameUpdateTest, TheAgentsSplitIntoRangesOfAboutATenth)
{
    struct Case {
        int32_t agents;
        std::vector<int32_t> sizes;
    };
    std::vector<int32_t> thousand;
    // Sixteen jobs share 1000 agents: 8 * 62 + 8 * 63 = 1000. The job count is the same 16 as for
    // 200 agents, so beyond that point the ranges grow instead of the number of jobs.
    for (int32_t k = 0; k < 16; ++k)
        thousand.push_back(k < 8 ? 62 : 63);
    const Case cases[] = {
        {9, {9}},
        {10, {5, 5}},
        {25, {8, 8, 9}},
        {200, {12, 12, 12, 12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13}},
        {1000, thousand},
    };
    // In ascending counts: each case adds agents to the registry of the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agents);
        while (manager->GetAgentCount() < c.agents)
            MakeAgent(Vector3f(5, 0, 5));
        const int32_t jobs = NavMeshManager::AgentJobCount(c.agents);
        ASSERT_EQ(jobs, static_cast<int32_t>(c.sizes.size()));
        // The ranges keep pointers into both arrays, so the arrays need one slot per agent and
        // must stay alive while the ranges are read.
        std::vector<Transform*> transforms(size_t(c.agents));
        std::vector<uint32_t> masks(size_t(c.agents));
        manager->SplitAgentJobs(jobs, 0.5f, transforms.data(), masks.data());
        const NavAgentJobRange* ranges = NavMeshManager::GetAgentJobRanges();
        int32_t first = 0;
        // The running offset `first` requires the ranges to follow one another in all three arrays
        // with no gap or overlap. Two jobs sharing a slot would write the same agent, and a gap
        // would leave one unwritten.
        for (int32_t k = 0; k < jobs; ++k) {
            EXPECT_EQ(ranges[k].count, c.sizes[size_t(k)]) << k;
            EXPECT_EQ(ranges[k].agents, ranges[0].agents + first);
            EXPECT_EQ(ranges[k].transforms, transforms.data() + first);
            EXPECT_EQ(ranges[k].changeMasks, masks.data() + first);
            EXPECT_EQ(ranges[k].deltaTime, 0.5f);
            first += ranges[k].count;
        }
        EXPECT_EQ(first, c.agents);
        EXPECT_EQ(ranges[0].agents[0], manager->GetAgent(0));
    }
}

// Adds what a moving agent needs: the play flag, and a loaded mesh of two adjoining floors, so
// that the walk from x = 2 to x = 15 crosses a tile border. The base tear-down lowers the flag
// again.
class NavFramePlayTest : public NavManagerTest {
protected:
    void SetUp() override
    {
        NavManagerTest::SetUp();
        SetGlobalFlag(true);
        ASSERT_EQ(manager->LoadData(*MakeAsset({Floor(0, 0), Floor(1, 0)})), 1);
    }
};

TEST_F(NavFramePlayTest, AFrameWithoutTimeMovesNothing)
{
    NavAgent* agent = MakeAgent(Vector3f(2, 0, 5));
    ASSERT_TRUE(manager->GetCrowd()->RequestMoveTarget(agent->GetCrowdHandle(), Vector3f(15, 0, 5)));
    manager->UpdateAgents(0.0f);
    const Crowd& crowd = *manager->GetCrowd();
    EXPECT_EQ(crowd.GetAgent(agent->GetCrowdHandle()).position, Vector3f(2, 0, 5));
    // An untouched position alone could also mean that the crowd ran with a zero step. A request
    // still in its first state shows that the crowd was not run at all.
    EXPECT_EQ(crowd.GetAgent(agent->GetCrowdHandle()).moveRequestState, MoveRequestState::Requesting)
        << "the crowd did not update";
    EXPECT_EQ(agent->GetEntity()->GetTransform()->GetPosition(), Vector3f(2, 0, 5));

    // Thirty frames of 1/30 make one second of movement. Passing x = 3 from x = 2 shows that the
    // request made before the empty frame is still carried out.
    for (int frame = 0; frame < 30; ++frame)
        manager->UpdateAgents(1.0f / 30.0f);
    EXPECT_GT(agent->GetEntity()->GetTransform()->GetPosition().x, 3.0f);
}

TEST_F(NavFramePlayTest, OnlyTheAgentsEntitysOtherComponentsHearOfTheCrowdsMoves)
{
    NavAgent* agent = MakeAgent(Vector3f(2, 0, 5));
    Entity::AddComponentsByName(agent->GetEntity(), {"TransformWatcher"});
    auto* watcher = static_cast<TransformWatcher*>(
        agent->GetEntity()->QueryComponentByTypeRange(TransformWatcher::typeRecord));
    ASSERT_NE(watcher, nullptr);
    ASSERT_TRUE(manager->GetCrowd()->RequestMoveTarget(agent->GetCrowdHandle(), Vector3f(15, 0, 5)));
    // Creating the components and placing the entity may already have sent messages, so counting
    // starts here. Ten frames must then give exactly ten, one per write-back.
    watcher->count = 0;
    for (int frame = 0; frame < 10; ++frame)
        manager->UpdateAgents(1.0f / 30.0f);
    EXPECT_EQ(watcher->count, 10);
    EXPECT_EQ(watcher->lastMask & 3u, 3u);
    // The agent did not take its own rotation for someone else's: its yaw stayed cached.
    EXPECT_NE(agent->GetCachedYaw(), NavAgent::Unset);
    EXPECT_TRUE(MessageTable::Get().HasHandler(uint32_t(NavAgent::typeRecord.classIndex), TransformChangedMessage.id))
        << "delivery is back on";
}

TEST_F(NavFramePlayTest, WorkersWriteEveryRangeBack)
{
    // The main queue with workers for this test only, unless the process has one.
    const bool ownQueue = JobQueue::Get() == nullptr;
    if (ownQueue)
        JobQueue::CreateMain("navigation test", 3);
    std::vector<NavAgent*> agents;
    for (int i = 0; i < 45; ++i) {
        // Nine columns and five rows, two units apart: agent 44 stands at x = 1 + 8 * 2 = 17, z =
        // 1 + 4 * 2 = 9, still on the floors.
        agents.push_back(MakeAgent(Vector3f(1.0f + float(i % 9) * 2.0f, 0, 1.0f + float(i / 9) * 2.0f)));
        ASSERT_TRUE(manager->GetCrowd()->RequestMoveTarget(agents.back()->GetCrowdHandle(), Vector3f(10, 0, 5)));
    }
    for (int frame = 0; frame < 5; ++frame)
        manager->UpdateAgents(1.0f / 30.0f);
    const Crowd& crowd = *manager->GetCrowd();
    for (NavAgent* agent : agents) {
        const Vector3f simulated = crowd.GetAgent(agent->GetCrowdHandle()).position;
        const Vector3f written = agent->GetEntity()->GetTransform()->GetPosition();
        EXPECT_NEAR(written.x, simulated.x, 1e-5f);
        EXPECT_NEAR(written.z, simulated.z, 1e-5f);
    }
    // A queue that the process already had belongs to someone else and stays.
    if (ownQueue)
        DestroyMainJobQueue();
}

TEST_F(NavFramePlayTest, TheHookDoesNothingWithoutAMesh)
{
    NavAgent* agent = MakeAgent(Vector3f(2, 0, 5));
    ASSERT_TRUE(manager->GetCrowd()->RequestMoveTarget(agent->GetCrowdHandle(), Vector3f(15, 0, 5)));
    // The id is the one LoadData returned in SetUp. Both hooks are then called directly, and the
    // pending move request must not reach the transform.
    manager->RemoveInstance(1);
    NavMeshManager::UpdateHook();
    NavMeshManager::LateUpdateHook();
    EXPECT_EQ(agent->GetEntity()->GetTransform()->GetPosition(), Vector3f(2, 0, 5));
}

}  // namespace
