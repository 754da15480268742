// The controller recorder's ring of frames on hand-made records (a two-machine run state and an
// output record), then the controller's recorder modes on a bound controller: its speed rules,
// the restore of a recorded frame and a restore that cannot have its block.

#include "modules/animation/controller/controller_recorder.h"

#include <gtest/gtest.h>

#include <new>

#include "modules/animation/controller/evaluation_records.h"
#include "modules/animation/playback/playback_graph.h"
#include "modules/animation/runtime/animation_constants.h"
#include "modules/animation/runtime/controller_run_state.h"
#include "tests/modules/animation/controller/bound_controller_fixture.h"
#include "tests/modules/animation/recording_blob_allocator.h"
#include "tests/support/report_capture.h"

namespace {

using AnimationConstants::InvalidTime;

// Frame times start at 0 and grow by this step, so the frame numbered n, counted from 0, is
// expected at n * Delta: five frames end at 0.4.
constexpr float Delta = 0.1f;

// The run state and its machines are built in blocks taken from records, and the tests change them
// and the output in place between frames. What a recorded frame holds must therefore be a copy, or
// each frame would show the latest values.
class ControllerRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state = new (records.Allocate(sizeof(ControllerRunState), 16)) ControllerRunState();
        // This is raw memory for the pointer array. Each element is constructed where it will stay
        // before Set is called on it, and each machine gets a block of its own.
        auto* machines = static_cast<OffsetPtr<StateMachineMemory>*>(
            records.Allocate(2 * sizeof(OffsetPtr<StateMachineMemory>), 4));
        for (int32_t machine = 0; machine < 2; ++machine) {
            new (&machines[machine]) OffsetPtr<StateMachineMemory>();
            machines[machine].Set(new (records.Allocate(sizeof(StateMachineMemory), 4)) StateMachineMemory());
        }
        // The count must match the two elements filled above, since whoever walks the run states
        // goes by it.
        state->stateMachineRunStates.count = 2;
        state->stateMachineRunStates.data.Set(machines);
    }
    // count frames, the output's root x and the first machine's state the frame's number.
    void Record(int32_t count)
    {
        // recorded is a member, so numbering carries on over calls: after Record(5), Record(1)
        // writes a frame with root x 5. A test that starts the recorder again and wants numbers
        // from 0 must reset it.
        for (int32_t frame = 0; frame < count; ++frame, ++recorded) {
            output.transforms[0].position.x = float(recorded);
            state->stateMachineRunStates[0]->currentState = recorded;
            recorder.RecordFrame(Delta, output, state);
        }
    }
    // Valid only for a frame recorded with a run state; without one, data is null and must not be
    // dereferenced.
    static const ControllerRunState& StateOf(const RecordedFrame& frame)
    {
        return *static_cast<const ControllerRunState*>(frame.state.data);
    }
    static float RootXOf(const RecordedFrame& frame)
    {
        return static_cast<const HumanoidInputRecord*>(frame.output.data)->transforms[0].position.x;
    }

    RecordingAllocator records;
    ControllerRunState* state = nullptr;
    HumanoidInputRecord output;
    ControllerRecorder recorder;
    // Counts the frames handed to the recorder, refused ones included, so it can run ahead of what
    // the ring holds.
    int32_t recorded = 0;
};

// Frames 0, 1 and 2 fill indices 0, 1 and 2, then frame 3 overwrites index 0 and frame 4 index 1.
// The oldest frame left is at index 2 and the newest, also the current one, at index 1.
TEST_F(ControllerRecorderTest, ARingOfThreeKeepsTheLastThreeOfFiveFrames)
{
    recorder.Start(3);
    Record(5);
    EXPECT_EQ(recorder.GetCapacity(), 3);
    EXPECT_EQ(recorder.GetFirst(), 2);
    EXPECT_EQ(recorder.GetLast(), 1);
    EXPECT_EQ(recorder.GetCurrent(), 1);
    // Indices from the oldest frame to the newest. They hold the frames numbered 2, 3 and 4, so 2
    // + i gives the root x and the state, and the time in steps.
    const int32_t order[3] = {2, 0, 1};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const RecordedFrame& frame = recorder.GetFrame(order[i]);
        EXPECT_FLOAT_EQ(frame.time, (2 + i) * Delta) << "frames 3 to 5";
        EXPECT_EQ(RootXOf(frame), float(2 + i));
        EXPECT_EQ(StateOf(frame).stateMachineRunStates[0]->currentState, 2 + i);
    }
    // The start time moves on as old frames are overwritten: it is the oldest kept frame's 0.2,
    // not the 0 where recording began.
    EXPECT_FLOAT_EQ(recorder.GetStartTime(), 2 * Delta);
    EXPECT_FLOAT_EQ(recorder.GetStopTime(), 4 * Delta);
}

TEST_F(ControllerRecorderTest, StartSizesTheRingAndRecordingWithoutAStartIsRefused)
{
    {
        // The braces end this capture before the later one opens, which keeps the two expected
        // warning counts apart.
        ReportCapture reports;
        Record(2);
        ASSERT_EQ(reports.Count(), 2u) << "one warning a frame";
        EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
        EXPECT_EQ(recorder.GetFrameCount(), 0u);
        EXPECT_EQ(recorder.GetStartTime(), InvalidTime) << "no current frame";
        EXPECT_EQ(recorder.Seek(0.0f), nullptr);
    }
    // A capacity of 0 means no limit. recorded already stands at 2 from the refused frames, yet
    // the stop time is 24 steps for 25 frames: times come from the recorder's own frames, not from
    // the numbers written into them.
    recorder.Start(0);
    Record(25);
    EXPECT_EQ(recorder.GetCapacity(), 0) << "unbounded";
    EXPECT_EQ(recorder.GetFrameCount(), 25u);
    EXPECT_EQ(recorder.GetFirst(), 0);
    EXPECT_FLOAT_EQ(recorder.GetStopTime(), 24 * Delta);

    ReportCapture reports;
    // A capacity above the maximum is cut down to it with one warning, not refused. The 25 frames
    // from before are dropped as well, which leaves no current frame and no stop time.
    recorder.Start(20000);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
    EXPECT_EQ(recorder.GetCapacity(), ControllerRecorder::MaxFrameCount);
    EXPECT_EQ(recorder.GetCurrent(), -1) << "the frames went with the new start";
    EXPECT_EQ(recorder.GetStopTime(), InvalidTime);
}

TEST_F(ControllerRecorderTest, ASeekSelectsTheFrameAtOrBeforeTheTimeAndMarksItsMachinesForRebinding)
{
    recorder.Start(3);
    Record(5);  // times 0.2, 0.3, 0.4 in indices 2, 0, 1
    // A time before the oldest frame gives the oldest and a time past the newest gives the newest.
    // In between the earlier frame wins, so 0.25 finds the frame of 0.2, while the exact times 0.3
    // and 0.4 find their own.
    const struct {
        float time;
        int32_t index;
    } cases[] = {{0.0f, 2}, {0.25f, 2}, {0.3f, 0}, {0.35f, 0}, {0.4f, 1}, {9.0f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        const RecordedFrame* frame = recorder.Seek(c.time);
        ASSERT_NE(frame, nullptr);
        // Seek hands out the recorder's stored frame itself, so the marks it sets stay in the ring
        // and are seen through GetFrame too.
        EXPECT_EQ(frame, &recorder.GetFrame(c.index));
        EXPECT_EQ(recorder.GetCurrent(), c.index);
        // Both machines are checked because Record changes only the first one: the mark must not
        // depend on a machine having changed.
        for (uint32_t machine = 0; machine < 2; ++machine)
            EXPECT_EQ(StateOf(*frame).stateMachineRunStates[machine]->rebindPending, 1) << machine;
    }
    EXPECT_EQ(state->stateMachineRunStates[0]->rebindPending, 0) << "only the snapshot is marked";
    EXPECT_NE(StateOf(recorder.GetFrame(0)).stateMachineRunStates[0].Get(),
              StateOf(recorder.GetFrame(0)).stateMachineRunStates[1].Get())
        << "alike run states keep blocks of their own";

    // A frame without a run state restores none and marks nothing.
    ControllerRecorder plain;
    plain.Start(2);
    plain.RecordFrame(Delta, output, nullptr);
    const RecordedFrame* frame = plain.Seek(0.0f);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->state.data, nullptr);
}

// The seek to 0.15 makes index 1, of time 0.1, current. The next frame goes to index 2 with time
// 0.2, and the old frames at 0.3 and 0.4 no longer count, so recording after a seek shortens the
// ring.
TEST_F(ControllerRecorderTest, RecordingOnAfterASeekBackReplacesTheFramesThatFollowed)
{
    // Capacity 8 leaves room for all frames without wrapping, so the bounded and the unbounded
    // ring must give the same indices.
    for (const int32_t capacity : {0, 8}) {
        SCOPED_TRACE(capacity);
        // Starting again drops the previous round's frames, and the reset below makes the
        // replacing frame number 5 in both rounds.
        recorder.Start(capacity);
        recorded = 0;
        Record(5);
        ASSERT_NE(recorder.Seek(0.15f), nullptr);
        Record(1);  // frame "5" follows the frame of time 0.1
        EXPECT_EQ(recorder.GetLast(), 2);
        EXPECT_FLOAT_EQ(recorder.GetStopTime(), 2 * Delta);
        const RecordedFrame* last = recorder.Seek(9.0f);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(RootXOf(*last), 5.0f) << "the new frame, not an old one past it";
    }
}

// ---- The controller's recorder modes ----------------------------------------------------------

class ControllerRecorderModesTest : public BoundControllerTest::Fixture {
protected:
    // A failed ASSERT here returns from Bind only; the test that called it runs on.
    void Bind()
    {
        controller->SetController(asset);
        ASSERT_TRUE(controller->EnsureBound());
        ASSERT_NE(controller->GetGraphNode(), nullptr);
    }
    // The graph is advanced first so that the evaluation sees this frame's delta. The same single
    // entry then goes through UpdateBatch twice, with a different flag set each time, and a frame
    // is complete only after both calls.
    void RunFrame(float delta)
    {
        PlaybackGraph* graph = controller->GetGraph();
        graph->Advance(delta);
        DynamicArray<StageEntry> entries(LabelTempThread);
        entries.PushBack(StageEntry{graph, controller, 0, nullptr, 0});
        AnimationController::UpdateBatch(entries, true, false, false);
        AnimationController::UpdateBatch(entries, false, true, false);
    }
    // count frames recorded, the controller's entity moved to x = the frame's number before
    // each: the output's root follows it outside the recorder's replays.
    void RecordFrames(int32_t count)
    {
        // Unlike Record, this counts from 0 on each call.
        for (int32_t frame = 0; frame < count; ++frame) {
            root->GetTransform()->SetPosition(Vector3f(float(frame), 0.0f, 0.0f));
            RunFrame(Delta);
        }
    }
    // The pointer is read afresh on each call because restoring an output can put another block in
    // the set.
    float RootX() { return controller->GetMainSet().rigInput->transforms[0].position.x; }
    // The run state's flag: 1 while it is held, so that it evaluates only when forced, and 0 while
    // it runs normally.
    uint8_t Held() { return controller->GetGraphNode()->GetMemory()->flag; }
    // As a number the mode is 0 when off, 1 in playback and 2 while recording.
    int32_t Mode() { return static_cast<int32_t>(controller->GetRecorderMode()); }
};

TEST_F(ControllerRecorderModesTest, TheModesAndSpeedFollowTheirRules)
{
    Bind();
    controller->SetSpeed(-1.0f);
    EXPECT_EQ(controller->GetSpeed(), 0.0f) << "off: a negative speed is stopped";
    controller->SetSpeed(1.0f);

    controller->StartRecording(4);
    EXPECT_EQ(Mode(), 2);
    // outputMode is also the byte size of the standalone output block, so any value but 0 means
    // that the set has one.
    EXPECT_NE(controller->GetMainSet().outputMode, 0u) << "the output made standalone";
    controller->StartPlayback();
    EXPECT_EQ(Mode(), 2) << "playback refused while recording";
    EXPECT_EQ(controller->GetPlaybackTime(), InvalidTime);
    // Recording accepts a negative speed, unlike the off mode above. The sign decides the hold: -1
    // sets it and the return to 1 releases it.
    controller->SetSpeed(-1.0f);
    EXPECT_EQ(controller->GetSpeed(), -1.0f);
    EXPECT_EQ(Held(), 1) << "recording backwards holds the run state";
    controller->SetSpeed(1.0f);
    EXPECT_EQ(Held(), 0);
    controller->StopRecording();
    EXPECT_EQ(Mode(), 0);

    // Playback can be entered although no frame was recorded; the run state is held all the same,
    // and the capacity of 4 is still there from the recording.
    controller->StartPlayback();
    EXPECT_EQ(Mode(), 1);
    EXPECT_EQ(Held(), 1);
    EXPECT_EQ(controller->GetRecorder().GetCapacity(), 4);
    controller->StartRecording(9);
    EXPECT_EQ(Mode(), 1) << "in playback only the output is made standalone";
    EXPECT_EQ(controller->GetRecorder().GetCapacity(), 4) << "the recorder was not started again";
    controller->SetSpeed(-0.5f);
    EXPECT_EQ(controller->GetSpeed(), -0.5f);
    EXPECT_EQ(Held(), 1) << "a speed set in playback keeps the run state held";
    // Leaving playback ends the hold and does not keep the -0.5: the speed is 0, in line with the
    // off mode's rule against negative speeds.
    controller->StopPlayback();
    EXPECT_EQ(Mode(), 0);
    EXPECT_EQ(controller->GetSpeed(), 0.0f);
    EXPECT_EQ(Held(), 0);
}

TEST_F(ControllerRecorderModesTest, PlaybackRestoresTheRecordedFrameAtATime)
{
    Bind();
    controller->StartRecording(3);
    RecordFrames(5);  // root x 2, 3, 4 at times 0.2, 0.3, 0.4
    controller->StopRecording();
    EXPECT_FLOAT_EQ(controller->GetRecorderStartTime(), 0.2f);
    EXPECT_FLOAT_EQ(controller->GetRecorderStopTime(), 0.4f);

    // Called before StartPlayback on purpose: the root must still show the last recorded frame's 4
    // and not the 3 stored at 0.3.
    controller->SetPlaybackTimeScript(0.3f);
    EXPECT_EQ(RootX(), 4.0f) << "outside playback the script's seek does nothing";
    controller->StartPlayback();
    // The pending delta is the time asked for less the time of the frame found: 0.0 - 0.2 = -0.2,
    // 0.35 - 0.3 = 0.05 and 2.0 - 0.4 = 1.6. The playback time keeps the value asked for, even
    // outside the recorded range.
    const struct {
        float time;
        float rootX;
        float pendingDelta;
    } cases[] = {{0.0f, 2.0f, -0.2f}, {0.35f, 3.0f, 0.05f}, {2.0f, 4.0f, 1.6f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        controller->SetPlaybackTimeScript(c.time);
        EXPECT_EQ(RootX(), c.rootX);
        EXPECT_NEAR(controller->GetPendingDelta(), c.pendingDelta, 1e-6f);
        EXPECT_EQ(controller->GetPlaybackTime(), c.time);
        const ControllerRunState& memory = *controller->GetGraphNode()->GetMemory();
        EXPECT_EQ(memory.flag, 1) << "the restored run state evaluates only when forced";
        for (const OffsetPtr<StateMachineMemory>& machine : memory.stateMachineRunStates)
            EXPECT_EQ(machine->rebindPending, 1) << "the clips are bound again at the next evaluation";
    }
    // The last seek left a pending delta of 1.6 and both machines marked. One evaluation must use
    // up both, or they would be applied again on the following frame.
    RunFrame(Delta);
    EXPECT_EQ(controller->GetPendingDelta(), 0.0f) << "the next evaluation took the pending delta";
    EXPECT_EQ(controller->GetGraphNode()->GetMemory()->stateMachineRunStates[0]->rebindPending, 0);
}

TEST_F(ControllerRecorderModesTest, RecordingBackwardsWalksBackFrameByFrame)
{
    Bind();
    controller->StartRecording(0);
    RecordFrames(4);  // times 0 to 0.3
    controller->SetSpeed(-1.0f);
    // The current frame has root x 3, so the first step back gives 2. At the oldest frame it
    // stays, hence the second 0. The test last placed the entity at x = 3, so the lower values
    // come from the recorded frames.
    for (const float rootX : {2.0f, 1.0f, 0.0f, 0.0f}) {
        RunFrame(Delta);
        EXPECT_EQ(RootX(), rootX);
    }
    EXPECT_EQ(controller->GetRecorder().GetFrameCount(), 4u) << "nothing recorded while going back";
}

TEST_F(ControllerRecorderModesTest, ARestoreThatCannotHaveItsBlockKeepsTheOutputAndClearsTheTimes)
{
    Bind();
    // Without frames: nothing to restore.
    controller->StartPlayback();
    // Set to a value other than 0 so that the clearing shows. With no frame to restore, the
    // playback time becomes 0, neither the 1.0 asked for nor InvalidTime.
    controller->SetPendingDelta(0.5f);
    controller->SetPlaybackTime(1.0f);
    EXPECT_EQ(controller->GetPlaybackTime(), 0.0f);
    EXPECT_EQ(controller->GetPendingDelta(), 0.0f);

    // A recorded output larger than the current block, and an allocator that refuses.
    ControllerEvaluationSet& set = controller->GetMainSet();
    // Gives the set an output block of exactly one record, the size against which the larger
    // output is compared below.
    ASSERT_TRUE(set.MakeOutputStandalone());
    HumanoidInputRecord* before = set.rigInput;
    before->transforms[0].position.x = 7.0f;
    // Sixteen bytes more than the current block holds, so it cannot be reused and a new one must
    // be allocated. The bytes are zero, which is why the root x reads 0 once the restore succeeds.
    alignas(16) uint8_t larger[sizeof(HumanoidInputRecord) + 16] = {};
    // With no buffer and a size of 0 it has nothing to give, so the allocation fails before the
    // old output is touched.
    FixedBufferBlobAllocator refusing(nullptr, 0);
    EXPECT_FALSE(set.RestoreOutput(larger, sizeof(larger), refusing));
    EXPECT_EQ(set.rigInput, before);
    EXPECT_EQ(set.rigInput->transforms[0].position.x, 7.0f) << "the previous output intact";
    EXPECT_EQ(set.outputMode, sizeof(HumanoidInputRecord));

    // One that accepts: the copy is made first, then it takes the old block's place.
    RecordingAllocator accepting;
    ASSERT_TRUE(set.RestoreOutput(larger, sizeof(larger), accepting));
    EXPECT_NE(set.rigInput, before);
    EXPECT_EQ(set.rigInput->transforms[0].position.x, 0.0f);
    EXPECT_EQ(set.outputMode, sizeof(larger));
    // The controller belongs to the fixture and outlives the local allocator, so the set must give
    // the block back before the test ends.
    controller->ResetState();
    EXPECT_TRUE(accepting.live.empty()) << "the set gave the block back to its allocator";
}

}  // namespace
