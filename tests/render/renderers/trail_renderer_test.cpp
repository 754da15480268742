// The trail renderer: its vertex estimate, how points are recorded and expire, the ring's
// growth, autodestruct, and the node it builds.

#include "render/renderers/trail_renderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/startup/global_run_flag.h"
#include "objects/delayed_call_scheduler.h"
#include "objects/global_manager_table.h"
#include "render/render_node.h"
#include "tests/render/render_test_support.h"

namespace {

class TrailRendererTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        wasRunning = GetGlobalFlag();
    }
    void TearDown() override
    {
        // The flag and the manager table are global. Both are put back, so a later test neither
        // inherits the running state nor finds this test's scheduler in the slot.
        SetGlobalFlag(wasRunning);
        if (scheduler != nullptr)
            SetGlobalManager(DelayedCallScheduler::GlobalManagerSlot, nullptr);
        RenderTest::TearDown();
    }
    // Fills the fixture's entity and transform, which MoveTo then uses; a second call would point
    // them at the newer entity. The transform is added before the trail.
    TrailRenderer* MakeTrail()
    {
        entity = Produce<Entity>();
        entity->SetActive(true);
        transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        TrailRenderer* trail = Produce<TrailRenderer>();
        trail->Reset();
        entity->AddComponentInternal(trail);
        return trail;
    }
    // Moves the entity and tells the trail, as the transform-changed message does.
    void MoveTo(TrailRenderer& trail, const Vector3f& position)
    {
        // The position has to be set first, since the trail is told only that something changed
        // and not where the entity now stands.
        transform->SetPosition(position);
        trail.OnTransformChanged();
    }
    bool wasRunning = false;
    Entity* entity = nullptr;
    Transform* transform = nullptr;
    DelayedCallScheduler* scheduler = nullptr;
};

TEST_F(TrailRendererTest, TheVertexEstimateCountsCornersAndCaps)
{
    // Corner vertices count once per segment, that is points - 1 times: 3 points with 2 corners
    // add 2 x 2, and 2 points with 1 corner add 1.
    const struct {
        int64_t points;
        int32_t corners;
        int32_t caps;
        uint64_t vertices;
    } cases[] = {
        {1, 0, 0, 4},     // 2 (1) + 2
        {3, 2, 0, 16},    // 2 (3 + 2 * 2) + 2
        {3, -5, 0, 8},    // a negative corner count counts as 0
        {2, 1, 3, 28},    // 2 (2 + 1) + 2 + 4 * 3 + 8
        {4, 0, -1, 10},   // no caps below 1
    };
    for (const auto& test : cases)
        EXPECT_EQ(TrailRenderer::EstimateVertexCount(test.points, test.corners, test.caps), test.vertices)
            << test.points << " points, " << test.corners << " corners, " << test.caps << " caps";
}

TEST_F(TrailRendererTest, WithALifetimeOfZeroEveryPointExpiresAtTheNextUpdate)
{
    TrailRenderer* trail = MakeTrail();
    trail->SetTime(0.0f);
    for (int32_t step = 1; step <= 4; ++step) {
        MoveTo(*trail, Vector3f(float(step), 0.0f, 0.0f));
        trail->Advance(float(step));
        // Each update drops the previous point, whose age of 1 exceeds 0, and records the new one,
        // whose age is 0. Expiry needs an age above the lifetime, so the fresh point stays.
        EXPECT_EQ(trail->GetPointCount(), 1u) << step;
    }
    // The count never reached two points, so there was never a ribbon to speak of.
    EXPECT_FALSE(trail->HadTrail());
}

TEST_F(TrailRendererTest, StandingStillAddsNoPointAfterTheFirst)
{
    TrailRenderer* trail = MakeTrail();
    // The first update records a point even though the entity has not moved.
    trail->Advance(1.0f);
    EXPECT_EQ(trail->GetPointCount(), 1u);
    // Told of a change that moves it no farther than the minimum distance.
    MoveTo(*trail, Vector3f(0.0f, TrailRenderer::DefaultMinVertexDistance, 0.0f));
    // The move is exactly the minimum distance, and a point needs more than that.
    trail->Advance(2.0f);
    EXPECT_EQ(trail->GetPointCount(), 1u);
    MoveTo(*trail, Vector3f(0.0f, 1.0f, 0.0f));
    trail->Advance(3.0f);
    // The point from t = 1 is still alive at t = 3 because the default lifetime is kept here.
    EXPECT_EQ(trail->GetPointCount(), 2u);
    EXPECT_TRUE(trail->HadTrail());
    EXPECT_EQ(trail->GetPointBounds().max.y, 1.0f);
}

TEST_F(TrailRendererTest, AFullRingGrowsAndKeepsThePointsOldestFirst)
{
    TrailRenderer* trail = MakeTrail();
    trail->SetTime(2.5f);
    // Points at t = 1 .. 3, then t = 4 expires the first, so the ring wraps before it fills.
    std::vector<float> expected;
    for (int32_t step = 1; step <= 9; ++step) {
        MoveTo(*trail, Vector3f(float(step), 0.0f, 0.0f));
        trail->Advance(float(step));
        expected.push_back(float(step));
        // Mirrors the trail's rule: a point goes once the time is strictly past its birth plus
        // 2.5. At step 4 the point of step 1 goes (4 > 3.5), while that of step 2 stays (4 < 4.5).
        while (!expected.empty() && float(step) > expected.front() + 2.5f)
            expected.erase(expected.begin());
        // Stops the test on a mismatch, as the loop below indexes the expected list by the trail's
        // count.
        ASSERT_EQ(trail->GetPointCount(), expected.size()) << step;
        for (uint32_t point = 0; point < trail->GetPointCount(); ++point)
            EXPECT_EQ(trail->GetPoint(point).position.x, expected[point]) << "step " << step << " point " << point;
    }
    // Without expiry the ring fills and grows, order kept.
    trail->SetTime(100.0f);
    for (int32_t step = 10; step <= 20; ++step) {
        MoveTo(*trail, Vector3f(float(step), 0.0f, 0.0f));
        trail->Advance(float(step));
    }
    // The points 7, 8 and 9 survived the first part and steps 10 to 20 add eleven, which makes 14.
    // The oldest has x = 7, hence the offset of 7 below.
    ASSERT_EQ(trail->GetPointCount(), 14u);
    EXPECT_GE(trail->GetCapacity(), 14u);
    for (uint32_t point = 0; point < 14; ++point)
        EXPECT_EQ(trail->GetPoint(point).position.x, float(point + 7)) << point;
}

TEST_F(TrailRendererTest, AutodestructSchedulesTheEntitysDestructionOnlyWhileTheGameRuns)
{
    scheduler = static_cast<DelayedCallScheduler*>(
        ProduceObject(&DelayedCallScheduler::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    // Registered before the trail is updated, so that the autodestruct code can find the scheduler
    // in its global slot.
    SetGlobalManager(DelayedCallScheduler::GlobalManagerSlot, scheduler);
    TrailRenderer* trail = MakeTrail();
    trail->SetAutodestruct(true);
    trail->SetTime(1.0f);
    trail->Advance(1.0f);
    MoveTo(*trail, Vector3f(5.0f, 0.0f, 0.0f));
    trail->Advance(1.5f);
    // The test needs a trail that really existed, with two points; autodestruct is then checked on
    // it running empty.
    ASSERT_TRUE(trail->HadTrail());

    // Every point expired while the game is stopped: nothing scheduled.
    SetGlobalFlag(false);
    trail->Advance(10.0f);
    EXPECT_EQ(trail->GetPointCount(), 0u);
    EXPECT_EQ(scheduler->EntryCount(), 0u);
    SetGlobalFlag(true);
    // The trail is still empty and the entity has not moved, so only the flag differs from the
    // update before. That update must not have used up the destruction.
    trail->Advance(11.0f);
    EXPECT_EQ(scheduler->EntryCount(), 1u);
    // Drops the scheduled call, so the destruction is not left pending when the test ends.
    scheduler->ClearAll();
}

TEST_F(TrailRendererTest, ANodeIsBuiltOnlyForARecordedPoint)
{
    TrailRenderer* trail = MakeTrail();
    RenderNodeQueue queue;
    // No update has run yet, so there is no point to draw and the result is -1, although a slot
    // was already reserved.
    EXPECT_EQ(trail->PrepareRenderNode(queue, RenderNodeBuildContext{nullptr, 0.0f, queue.AddNode(), nullptr}), -1);
    MoveTo(*trail, Vector3f(3, 4, 5));
    trail->UpdateBounds();
    trail->Advance(1.0f);
    RenderNodeQueue built;
    const uint32_t slot = built.AddNode();
    // The trail fills the slot reserved by the caller and returns its index; it does not add a
    // node of its own.
    ASSERT_EQ(trail->PrepareRenderNode(built, RenderNodeBuildContext{nullptr, 0.0f, slot, nullptr}), int32_t(slot));
    EXPECT_EQ(built.Node(slot).flags, TrailRenderer::RenderNodeFlags);
    EXPECT_NE(built.Node(slot).customData, nullptr);
    // The ribbon is built in world space, so the node draws it under the identity, wherever the
    // entity stands.
    EXPECT_TRUE(built.Node(slot).worldMatrix.IsIdentity(0.0f));
}

}  // namespace
