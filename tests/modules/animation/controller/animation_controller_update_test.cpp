// The animation controller's frame update on a small hierarchy (root / a, a's position bound):
// the stages it asks for per update mode, what the culling mode lets an unseen controller do,
// the first-frame evaluation of a culled one, the recorder's pending delta and the manual
// update through a graph of its own. A bound controller's write-back puts a's bound value
// back, so a moved a shows whether the controller was written.

#include "modules/animation/controller/animation_controller.h"

#include <gtest/gtest.h>

#include "core/startup/global_run_flag.h"
#include "modules/animation/playback/playback_graph.h"
#include "tests/modules/animation/controller/bound_controller_fixture.h"

namespace {

using BoundControllerTest::Fixture;

// Differs from all three of a's bound values (1, 2, 3), so after MoveA the x of a reads 9 until a
// write-back replaces it.
constexpr float Moved = 9.0f;
// Not a value the evaluation writes: it tells whether the evaluation ran.
constexpr float Untouched = -5.0f;

class AnimationControllerUpdateTest : public Fixture {
protected:
    // Comes before RunFrame, EvaluatedX and anything else that reads the graph or the main set.
    // Culling and update modes may be stored earlier, as the first-frame test does.
    void Bind()
    {
        controller->SetController(asset);
        ASSERT_TRUE(controller->EnsureBound());
        ASSERT_NE(controller->GetGraph(), nullptr);
    }
    void MoveA() { a->SetLocalPosition(Vector3f(Moved, Moved, Moved)); }
    // Tells something only after MoveA, since the fixture itself starts a at x = 1 and the check
    // would hold without a write. The exact comparison is fine because 1 is represented exactly.
    bool AWritten() { return a->GetLocalPosition().x == 1.0f; }
    // A reference into the evaluation's own workspace, at the one position the fixture's clip set
    // binds. Tests plant Untouched through it and read back whether a frame overwrote it.
    float& EvaluatedX() { return controller->GetMainSet().workspace.values->positions[0].x; }

    // The two stages of one frame over the controller's own graph, moved on by delta.
    void RunFrame(float delta)
    {
        PlaybackGraph* graph = controller->GetGraph();
        // Time moves before the two passes, so the evaluation sees this frame's delta. A delta of
        // 0 still runs both passes.
        graph->Advance(delta);
        DynamicArray<StageEntry> entries(LabelTempThread);
        entries.PushBack(StageEntry{graph, controller, 0, nullptr, 0});
        // The first flag asks for the evaluation and the second for the write. They run as two
        // calls over the same entries, in the order the stages have in a real frame.
        AnimationController::UpdateBatch(entries, true, false, false);
        AnimationController::UpdateBatch(entries, false, true, false);
    }
};

TEST_F(AnimationControllerUpdateTest, TheUpdateModePicksTheStagesEvaluateFirst)
{
    // The write stage is the one right after the evaluate stage in each row. Modes 0 and 2 share
    // their stages, so only mode 1 moves the work to the early pair 0 and 1.
    const struct {
        int32_t updateMode;
        int32_t evaluateStage;
        int32_t writeStage;
    } cases[] = {{0, 3, 4}, {1, 0, 1}, {2, 3, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.updateMode);
        // No asset is set here: the requested stages follow from the stored mode alone.
        controller->StoreUpdateMode(c.updateMode);
        DynamicArray<StageCallbackRequest> requests(LabelTempThread);
        controller->GetStageCallbacks(requests);
        ASSERT_EQ(requests.Size(), 2u);
        EXPECT_EQ(requests[0].callback, &AnimationController::EvaluateStageCallback);
        EXPECT_EQ(requests[0].stage, c.evaluateStage);
        EXPECT_EQ(requests[1].callback, &AnimationController::WriteStageCallback);
        EXPECT_EQ(requests[1].stage, c.writeStage);
    }
}

TEST_F(AnimationControllerUpdateTest, ANewUpdateModeWhilePlayingMakesTheGraphAgainInItsStageAndTimeMode)
{
    Bind();
    EXPECT_EQ(controller->GetGraph()->GetStage(), 3);
    // Mode 1 belongs to stage 0, yet the graph made by Bind keeps stage 3 because the global flag
    // is not set at this point.
    controller->SetUpdateMode(1);
    EXPECT_EQ(controller->GetUpdateMode(), AnimationController::UpdateMode::FixedStep);
    EXPECT_EQ(controller->GetGraph()->GetStage(), 3) << "not playing: the mode is only stored";

    // Playing for the rest of the test; the process's flag comes back however the test ends.
    struct Playing {
        // A member initialiser runs before the constructor's body, so this holds the flag's value
        // from before it is set to true.
        const bool was = GetGlobalFlag();
        Playing() { SetGlobalFlag(true); }
        ~Playing() { SetGlobalFlag(was); }
    } playing;
    const struct {
        int32_t updateMode;
        int32_t stage;
        // The order matters: mode 1 is already stored from above, so starting with 2 makes each
        // row a real change of mode. Rows 2 and 0 share stage 3 and are told apart by the time
        // mode alone.
        TimeMode timeMode;
    } cases[] = {{2, 3, TimeMode::Unscaled}, {1, 0, TimeMode::ScaledAlt}, {0, 3, TimeMode::ScaledAlt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.updateMode);
        controller->SetUpdateMode(c.updateMode);
        // The graph is fetched anew after each change, since the one before it has been replaced.
        ASSERT_NE(controller->GetGraph(), nullptr);
        EXPECT_EQ(controller->GetGraph()->GetStage(), c.stage);
        EXPECT_EQ(controller->GetGraph()->GetTimeMode(), c.timeMode);
        // The new graph must hold the controller once: none would stop its updates and a second
        // entry would repeat them.
        ASSERT_EQ(controller->GetGraph()->GetOutputCount(), 1u);
        EXPECT_EQ(controller->GetGraph()->GetOutput(0), static_cast<PlaybackOutput*>(controller));
    }
}

TEST_F(AnimationControllerUpdateTest, TheCullingModeDecidesWhatAnUnseenControllerDoes)
{
    // Evaluated and written are separate columns because mode 1 splits them: unseen, it overwrites
    // the planted -5 but leaves a at 9. Mode 2 drops both, and a visible controller does both in
    // either mode.
    const struct {
        int32_t cullingMode;
        bool visible;
        bool evaluated;
        bool written;
    } cases[] = {
        {0, false, true, true},  // always animated: counts as seen
        {1, false, true, false},
        {2, false, false, false},
        {2, true, true, true},
        {1, true, true, true},
    };
    Bind();
    // Without this frame the unseen row of mode 2 could still evaluate as a first frame, which
    // would hide the culling.
    RunFrame(0.1f);  // the new output's first frame
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        controller->StoreCullingMode(cases[i].cullingMode);
        controller->SetVisibility(cases[i].visible);
        MoveA();
        // Both probes are set again in each round, so a result left by the previous row cannot
        // pass for this one.
        EvaluatedX() = Untouched;
        RunFrame(0.1f);
        EXPECT_EQ(EvaluatedX() != Untouched, cases[i].evaluated);
        EXPECT_EQ(AWritten(), cases[i].written);
    }
}

TEST_F(AnimationControllerUpdateTest, ACulledControllerEvaluatesItsFirstFrameUntilTimeMoves)
{
    // Stored before Bind so that the very first frame is already under culling. SetVisibility is
    // not called, so the controller stays unseen throughout.
    controller->StoreCullingMode(2);
    Bind();
    MoveA();
    EvaluatedX() = Untouched;
    // The request for a first evaluation outlives a frame of delta 0. The next frame, of 0.1,
    // still evaluates and uses the request up, and the third is culled.
    RunFrame(0.0f);
    EXPECT_NE(EvaluatedX(), Untouched) << "a new output evaluates although unseen";
    EvaluatedX() = Untouched;
    RunFrame(0.1f);
    EXPECT_NE(EvaluatedX(), Untouched) << "still asked for: the first frame had no time";
    EvaluatedX() = Untouched;
    RunFrame(0.1f);
    EXPECT_EQ(EvaluatedX(), Untouched);
    EXPECT_FALSE(AWritten()) << "an unseen controller is never written";
}

TEST_F(AnimationControllerUpdateTest, ASeenControllerWritesItsBoundTransformsEveryFrame)
{
    Bind();
    // The second round shows that the write does not depend on the first-frame evaluation.
    for (int frame = 0; frame < 2; ++frame) {
        MoveA();
        RunFrame(0.1f);
        EXPECT_TRUE(AWritten());
        EXPECT_EQ(a->GetPosition().x, 1.0f) << "the hierarchy sees the deferred write";
    }
    // The flag marks a write in progress, so it must be down again once the frame has ended.
    EXPECT_EQ(controller->GetFlags() & AnimationController::WritingToScene, 0u);
    EXPECT_FLOAT_EQ(controller->GetMainSet().frame->deltaTime, 0.1f);
}

TEST_F(AnimationControllerUpdateTest, TheWrittenTransformsChangedMessagesArriveWhoeverSendsThem)
{
    // A second controller on a hears a's changed message: it moves the root of its main set.
    Bind();
    AnimationController* watcher = AddController(a->GetEntity());
    watcher->SetController(asset);
    watcher->EnsureBound();
    ASSERT_NE(watcher->GetMainSet().rigInput, nullptr);
    ASSERT_NE(watcher->GetGraph(), nullptr);
    // Kept as a reference, so each read shows what the watcher's main set holds at that moment.
    const float& heard = watcher->GetMainSet().rigInput->transforms[0].position.x;
    const struct {
        const char* sender;
        bool watcherInTheBatch;
    } cases[] = {{"the root controller's job collects, its end frame sends", false},
                 {"two controllers write the tree: the end frame flushes it", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sender);
        MoveA();
        // MoveA sends a changed message too. Hearing 9 first proves that the watcher listens and
        // that the later 1 comes from the write-back.
        ASSERT_EQ(heard, Moved);
        PlaybackGraph* graph = controller->GetGraph();
        graph->Advance(0.1f);
        DynamicArray<StageEntry> entries(LabelTempThread);
        entries.PushBack(StageEntry{graph, controller, 0, nullptr, 0});
        if (c.watcherInTheBatch)
            entries.PushBack(StageEntry{watcher->GetGraph(), watcher, 0, nullptr, 0});
        // Evaluation and write share one call here, unlike in RunFrame, so the messages must have
        // gone out by the time it returns.
        AnimationController::UpdateBatch(entries, true, true, false);
        EXPECT_TRUE(AWritten());
        EXPECT_EQ(heard, 1.0f) << "a's world position, from the message";
        const TransformNodeRef& node = a->GetNodeRef();
        EXPECT_EQ(node.hierarchy->changeBytes[node.index], 0) << "nothing left to send";
    }
}

TEST_F(AnimationControllerUpdateTest, RecorderPlaybackEvaluatesThePendingDeltaOnce)
{
    Bind();
    controller->SetRecorderMode(1);
    // The pending 0.25 takes the place of the graph's 0.1 for one frame and is then cleared to 0.
    // The second frame therefore gets a delta of 0, not 0.1.
    controller->SetPendingDelta(0.25f);
    RunFrame(0.1f);
    EXPECT_FLOAT_EQ(controller->GetMainSet().frame->deltaTime, 0.25f);
    EXPECT_EQ(controller->GetPendingDelta(), 0.0f);
    RunFrame(0.1f);
    EXPECT_EQ(controller->GetMainSet().frame->deltaTime, 0.0f);
}

TEST_F(AnimationControllerUpdateTest, AManualUpdateEvaluatesAndWritesOnceThroughItsOwnGraph)
{
    Bind();
    MoveA();
    // No RunFrame is involved: this single call has to advance, evaluate and write. The delta of
    // 0.2 reaches the main set while the controller's own graph stays at time 0.
    controller->ManualUpdate(0.2f);
    EXPECT_TRUE(AWritten());
    EXPECT_FLOAT_EQ(controller->GetMainSet().frame->deltaTime, 0.2f);
    EXPECT_EQ(controller->GetGraph()->GetFrameData().time.seconds, 0.0) << "the own graph did not move";
    EXPECT_EQ(controller->GetGraphNode()->GetFirstEvaluation(), StateMachine::FirstEvaluation::Done)
        << "the layers ran at once, and their first evaluation ended with the frame";

    MoveA();
    // a is moved again beforehand, so the 9 that remains shows that the second manual update wrote
    // nothing.
    root->SetActive(false);
    controller->ManualUpdate(0.2f);
    EXPECT_FALSE(AWritten()) << "an inactive controller is not updated";
}

}  // namespace
