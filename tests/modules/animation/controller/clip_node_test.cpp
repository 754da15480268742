/*
 * Checks the clip node alone, under a mixer in a running graph, and in many trees evaluated by
 * parallel jobs. Most tests follow one path: a clip gets runtime data and is entered in the
 * context's bindings, a node takes the clip, BindTree resolves the data, and Evaluate or
 * CollectEvents reads the node's current and previous time. Expected values are worked out
 * separately, from the linear curves or through the clip functions called directly. Setting the
 * time twice is the common way to give a node both times without a graph. Nodes must be bound
 * again whenever their clip's data changes.
 */
#include "modules/animation/controller/clip_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/threads/job_queue.h"
#include "modules/animation/controller/mixer_node.h"
#include "modules/animation/playback/graph_frame_data.h"
#include "modules/animation/playback/playback_graph.h"
#include "modules/animation/runtime/clip_root_motion.h"
#include "modules/animation/runtime/controller_run_state.h"
#include "modules/animation/runtime/humanoid_pose_arithmetic.h"
#include "modules/animation/runtime/rotation_lanes.h"
#include "tests/modules/animation/controller/anim_node_test_support.h"
#include "tests/modules/animation/runtime/humanoid_clip_fixture.h"

namespace {

using namespace AnimNodeTest;
using AnimationConstants::kEventBoundaryEpsilon;

using ClipNodeTest = Fixture;

// The id matters as much as the times: a node that has already prepared a frame of this id does
// not advance again.
GraphFrameData FrameAt(uint32_t id, double previous, double now)
{
    GraphFrameData frame;
    frame.frameId = id;
    frame.previousTime.seconds = previous;
    frame.time.seconds = now;
    return frame;
}

TEST_F(ClipNodeTest, TimeAdvancesOncePerFrameAndTheFirstMovingFrameStartsThePhase)
{
    Context context;
    auto* node = Node<ClipNode>();
    AnimationClip* clip = ClipWith(BuildGenericClip(context.arena, {1, 0, 1, 0, 1}, 2.0f));
    node->SetClip(clip);
    EXPECT_EQ(node->GetDuration(), 2.0) << "the duration is the clip's length";
    // Half speed makes clip time differ from graph time in every check below.
    node->SetSpeed(0.5f);

    // Previous and current time are equal, so the delta is 0 and the node stays in phase 0.
    node->PrepareFrame(FrameAt(1, 0.0, 0.0), nullptr);
    EXPECT_EQ(node->GetPhase(), 0) << "a frame that does not move does not start";
    EXPECT_EQ(node->GetEventCode(), ClipEventCode::Plain);
    // The frame moves by 0.4, which half speed turns into 0.2 of clip time. This first movement
    // takes the node to phase 1 and gives the Started code for one frame.
    node->PrepareFrame(FrameAt(2, 0.0, 0.4), nullptr);
    EXPECT_EQ(node->GetPhase(), 1);
    EXPECT_EQ(node->GetEventCode(), ClipEventCode::Started);
    EXPECT_FLOAT_EQ(float(node->GetTime()), 0.2f);
    // Advancing again on the same id would give 0.4. A node reached twice in one frame must not
    // run at double speed.
    node->PrepareFrame(FrameAt(2, 0.0, 0.4), nullptr);
    EXPECT_FLOAT_EQ(float(node->GetTime()), 0.2f) << "once per frame id";
    // A step of 0.2 at half speed adds 0.1, so the time goes from 0.2 to 0.3 and the old value
    // becomes the previous time.
    node->PrepareFrame(FrameAt(3, 0.4, 0.6), nullptr);
    EXPECT_EQ(node->GetPhase(), 2);
    EXPECT_EQ(node->GetEventCode(), ClipEventCode::Plain);
    EXPECT_FLOAT_EQ(node->GetPreviousTime(), 0.2f);
    EXPECT_FLOAT_EQ(float(node->GetTime()), 0.3f);
    EXPECT_EQ(node->GetTraversalMode(), 1) << "played directly: entered at any weight";

    // Driven by a state machine: the machine's time and event code stand through the frame.
    StateMachineMemory machine;
    node->SetStateMachineMemory(&machine);
    // The current time comes first and the previous one second.
    node->SetStateTimes(0.5, 0.45);
    node->SetEventCode(ClipEventCode::Entering);
    // Left to itself the node would add 0.1 for this frame. With a machine attached it keeps 0.5
    // and 0.45, and the event code is not reset to Plain.
    node->PrepareFrame(FrameAt(4, 0.6, 0.8), nullptr);
    EXPECT_EQ(node->GetTraversalMode(), 0);
    EXPECT_FLOAT_EQ(float(node->GetTime()), 0.5f);
    EXPECT_FLOAT_EQ(node->GetPreviousTime(), 0.45f);
    EXPECT_EQ(node->GetEventCode(), ClipEventCode::Entering);
    // Detached again, with known times, so that the 0.3 set next is what SetTime has to move into
    // the previous time.
    node->SetStateMachineMemory(nullptr);
    node->SetStateTimes(0.3, 0.2);

    // Times set from outside: kept as given, NaN as 0, huge ones capped; inputs are not told.
    struct TimeProbe : PlaybackNode {
        // Counts the calls, so a node that passed its time on to its inputs would show up as a
        // count above 0.
        int calls = 0;
        void SetTime(double) override { ++calls; }
    };
    auto* probe = Node<TimeProbe>();
    ASSERT_TRUE(node->AddInputSlot(probe, -1));
    // Each SetTime shifts the old current time into the previous one: 0.3 here. Later tests rely
    // on this to set up a pair of times.
    node->SetTime(1.25);
    EXPECT_EQ(node->GetTime(), 1.25);
    EXPECT_FLOAT_EQ(node->GetPreviousTime(), 0.3f);
    node->SetTime(std::nan(""));
    EXPECT_EQ(node->GetTime(), 0.0);
    // A finite value, so it takes the limit and not the NaN path.
    node->SetTime(1.0e300);
    EXPECT_EQ(node->GetTime(), ClipNode::TimeLimit);
    EXPECT_EQ(probe->calls, 0);
    node->SetClip(nullptr);
    EXPECT_EQ(node->GetDuration(), 0.0);
}

// Clip time of a looping one-second clip at normalised time a, sampled by search.
std::vector<float> Sampled(const ClipRuntimeDefinition& clip, float a)
{
    float fraction;
    int32_t cycles;
    // Wraps the looping clip: for a clip running from 0 to 1, a = 1.2 gives t = 0.2 with one whole
    // cycle counted.
    const float t = ClipTime(a, clip.startTime, clip.stopTime, clip.parameterC, true, 1.0f, fraction, cycles, a < 0);
    std::vector<float> values(3);
    // The curves are linear from 0: read them back through the value pairs' slopes.
    for (uint32_t curve = 0; curve < 3; ++curve) {
        const ClipValuePair& pair = clip.valuePairs[curve];
        // Straight interpolation between the pair's two values: a quarter of the way through the
        // clip gives the first value plus a quarter of the difference. The clip must have a length
        // above 0.
        values[curve] = pair.firstValue + (pair.secondValue - pair.firstValue) * (t - clip.startTime) / (clip.stopTime - clip.startTime);
    }
    return values;
}

// A test output at stage 2: its batch callback evaluates every entry's tree and collects
// its events.
struct EvaluatingOutput : PlaybackOutput {
    // The stage callback is a plain function that receives only the entries, so everything else it
    // needs sits in statics. The test sets them before the graph runs.
    static inline Context* context = nullptr;
    static inline AnimOutput* output = nullptr;
    static inline ClipEventRequestList* events = nullptr;
    static inline int evaluations = 0;

    static void Evaluate(DynamicArray<StageEntry>& entries)
    {
        for (StageEntry& entry : entries) {
            // The source is the node the output was added with, here the mixer, so evaluation
            // starts at the root of the tree.
            auto* root = static_cast<AnimGraphNode*>(entry.source);
            // The defaults go in first, so whatever the tree leaves alone holds a default and not
            // last frame's result.
            AnimGraphNode::EvaluateDefaultOutput(context->constant, context->frame, *output);
            AnimEvaluationTarget target{output, 0};
            root->Evaluate(context->constant, context->Input(), target);
            // Emptied before each collection. Otherwise the list would hold 2, 4 and then 6
            // requests, and the check for 2 per frame would fail.
            events->requests.Resize(0);
            root->CollectEvents(1.0f, *events);
            // Lets the test prove that a frame evaluated the tree exactly once.
            ++evaluations;
        }
    }
    void GetStageCallbacks(DynamicArray<StageCallbackRequest>& requests) override
    {
        // Stage 2 is the stage the test runs by hand after each Advance.
        requests.PushBack(StageCallbackRequest{&Evaluate, 2});
    }
    void OnTopologyChanged(const GraphFrameData&, PlaybackNode*, int32_t) override {}
};

TEST_F(ClipNodeTest, TwoClipsUnderAMixerBlendTheirValuesMotionAndEventsInAGraph)
{
    Context context;
    context.constant.rootMotion = 1;
    const GenericClipShape shapes[2] = {{1.0f, 0.0f, -2.0f, 3.0f, 1.5f}, {0.5f, 1.0f, 4.0f, -1.0f, -0.5f}};
    // The weights add up to 1, so the expected result is the plain weighted sum, with no default
    // mixed in and nothing to normalise.
    const float weights[2] = {0.3f, 0.7f};
    const float speeds[2] = {1.0f, 0.5f};
    auto* mixer = Node<MixerNode>();
    ClipNode* clipNodes[2];
    AnimationClip* clips[2];
    for (int i = 0; i < 2; ++i) {
        clips[i] = ClipWith(BuildGenericClip(context.arena, shapes[i]));
        // The clip must be in the context's bindings before BindTree runs, because the node finds
        // its data through the context.
        context.Bind(clips[i]);
        clipNodes[i] = Node<ClipNode>();
        clipNodes[i]->SetClip(clips[i]);
        clipNodes[i]->SetSpeed(speeds[i]);
        // The slot of -1 appends, so clip i becomes input i. The weights and the order of the
        // event requests depend on that.
        ASSERT_TRUE(AnimGraphNode::ConnectInput(clipNodes[i], mixer, 0, -1));
        mixer->SetInputWeight(i, weights[i]);
    }
    // Called on the mixer alone, after the connections are made; the check that follows shows that
    // the bind reaches the inputs.
    AnimGraphNode::BindTree(mixer, context.constant);
    ASSERT_NE(clipNodes[1]->GetBoundData(), nullptr);

    AnimOutput* output = AnimOutput::Create(context.constant, context.arena);
    ClipEventRequestList events;
    EvaluatingOutput::context = &context;
    EvaluatingOutput::output = output;
    EvaluatingOutput::events = &events;
    EvaluatingOutput::evaluations = 0;
    EvaluatingOutput sink;
    PlaybackGraph* graph = NewLabelled<PlaybackGraph>(PlaybackLabels::Records);
    graph->AddOutput(mixer, &sink, -1, nullptr);
    graph->GetFrameData().threadSafe = 0;
    graph->Start();

    // Three steps of 0.4 take the first clip to 0.4, 0.8 and 1.2, so its last frame crosses the
    // loop of a one-second clip. The second, at half speed, reaches 0.2, 0.4 and 0.6 and does not
    // wrap.
    const float step = 0.4f;
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        // The context's delta is set to the same step as the graph's. The motion is scaled by the
        // first and the clip times move by the second, so they have to agree.
        context.frame.deltaTime = step;
        graph->Advance(step);
        PlaybackSystem::Get()->RunStage(2);
        // With no target asked for, the evaluation does no target matching that could alter the
        // motion.
        ASSERT_EQ(EvaluationFrameState().targetIndex, -1);
        ASSERT_EQ(EvaluatingOutput::evaluations, frame + 1);
        float expected[2] = {0.0f, 0.0f};
        float expectedMotion = 0.0f;
        for (int i = 0; i < 2; ++i) {
            const ClipRuntimeDefinition& clip = *clips[i]->GetRuntime();
            const float now = float(clipNodes[i]->GetTime());
            const float before = clipNodes[i]->GetPreviousTime();
            // Before any wrapping: the node keeps the running time, so the first clip shows 1.2
            // here and not 0.2.
            EXPECT_NEAR(now, speeds[i] * step * float(frame + 1), 1e-5f);
            const std::vector<float> values = Sampled(clip, now);
            expected[0] += weights[i] * values[0];
            expected[1] += weights[i] * values[1];
            ClipPlayback playback;
            playback.currentTime = now;
            playback.previousTime = before;
            playback.speed = speeds[i];
            const std::vector<float> previous = Sampled(clip, before);
            RootMotionRecord record;
            ClipRootMotion::Compute(clip, playback, previous.data(), values.data(), record, false);
            // The record holds a velocity per second while the output is compared as motion over
            // the frame, so each clip's share is multiplied by the step of 0.4 before the weights
            // add them up.
            expectedMotion += weights[i] * record.linearVelocity.x * step;

            // Events: the range from the previous to the current clip time, the first frame
            // reaching back by the boundary epsilon.
            ASSERT_EQ(events.requests.Size(), 2u);
            const ClipEventRequest& request = events.requests[uint32_t(i)];
            EXPECT_EQ(request.clip, clips[i]);
            EXPECT_FLOAT_EQ(request.weight, weights[i]);
            EXPECT_FLOAT_EQ(request.effectiveSpeed, speeds[i]);
            float fraction;
            int32_t previousCycles;
            int32_t currentCycles;
            const float from = ClipTime(before, 0.0f, 1.0f, 0.0f, true, 1.0f, fraction, previousCycles, false);
            float to = ClipTime(now, 0.0f, 1.0f, 0.0f, true, 1.0f, fraction, currentCycles, false);
            // Adds the cycles passed in this frame. For the first clip's last frame the times 0.8
            // and 1.2 wrap to 0.8 and 0.2, and one cycle added gives a range from 0.8 to 1.2 that
            // runs forward across the loop.
            to += float(currentCycles - previousCycles);
            // The first frame starts at 0, so its range begins just below it. An event placed
            // exactly at the clip's start then falls inside.
            EXPECT_NEAR(request.previousTime, frame == 0 ? from - kEventBoundaryEpsilon : from, 1e-6f);
            EXPECT_NEAR(request.currentTime, to, 1e-5f);
        }
        EXPECT_NEAR(output->values->floats[0], expected[0], 1e-5f);
        EXPECT_NEAR(output->values->floats[1], expected[1], 1e-5f);
        // A mask of 1 marks the value as written by the tree and not left at its default.
        EXPECT_EQ(output->mask->floats[0], 1);
        EXPECT_NEAR(output->motion->linearVelocity.x, expectedMotion, 1e-5f);
    }
    // The graph goes first, with one more stage run to let the playback system finish with it,
    // because its output still names the mixer that is released last.
    graph->Destroy();
    PlaybackSystem::Get()->RunStage(2);
    AnimGraphNode::ReleaseTreeRecursive(mixer);
}

TEST_F(ClipNodeTest, EventRangesAcrossALoopAndAtAStatesExit)
{
    Context context;
    auto* node = Node<ClipNode>();
    AnimationClip* clip = ClipWith(BuildGenericClip(context.arena, {1, 0, 1, 0, 0}));
    context.Bind(clip);
    node->SetClip(clip);
    AnimGraphNode::BindTree(node, context.constant);
    ClipEventRequestList events;
    // No frame has been prepared yet, so the node is in phase 0 and full weight makes no
    // difference.
    node->CollectEvents(1.0f, events);
    EXPECT_EQ(events.requests.Size(), 0u) << "nothing before the clip started";

    // Two frames are needed: the first carries the Started code, which would move the start of the
    // range back by the epsilon, and the second brings the code to Plain.
    node->PrepareFrame(FrameAt(1, 0.0, 0.1), nullptr);
    node->PrepareFrame(FrameAt(2, 0.1, 0.2), nullptr);  // playing, plain code
    // From cycle 3 to cycle 4 in one frame: the range ends one length past the wrapped time.
    node->SetTime(3.9);
    // The previous time is now 3.9 and the current 4.1. They wrap to 0.9 in cycle 3 and 0.1 in
    // cycle 4, and the one cycle between them makes the end 1.1.
    node->SetTime(4.1);
    node->CollectEvents(1.0f, events);
    ASSERT_EQ(events.requests.Size(), 1u);
    EXPECT_NEAR(events.requests[0].previousTime, 0.9f, 1e-5f);
    EXPECT_NEAR(events.requests[0].currentTime, 1.1f, 1e-5f);

    // Leaving the state: cut where the transition (from 0.95, a tenth of the clip) ends.
    StateMachineMemory transition;
    // The transition ends at 0.95 + 0.1 = 1.05, before the 1.1 the clip time has reached, so the
    // range is cut there. Its start stays at 0.9.
    transition.transitionStartTime = 0.95f;
    transition.transitionDuration = 0.1f;
    node->SetStateMachineMemory(&transition);
    node->SetEventCode(ClipEventCode::Exiting);
    events.requests.Resize(0);
    // The weight is 0 on purpose: the Exiting code alone must be enough for the request to be
    // made.
    node->CollectEvents(0.0f, events);
    ASSERT_EQ(events.requests.Size(), 1u) << "a state being left collects at zero weight";
    EXPECT_NEAR(events.requests[0].currentTime, 1.05f, 1e-5f);
    EXPECT_NEAR(events.requests[0].previousTime, 0.9f, 1e-5f);

    // At zero weight with a plain code nothing is collected.
    node->SetEventCode(ClipEventCode::Plain);
    // The list is emptied first, so the 0 below cannot be confused with the request from the
    // state's exit.
    events.requests.Resize(0);
    node->CollectEvents(0.0f, events);
    EXPECT_EQ(events.requests.Size(), 0u);
    AnimGraphNode::ReleaseTreeRecursive(node);
}

TEST_F(ClipNodeTest, BindingFollowsTheClipsDataAndAZeroLengthClipSamplesItsStart)
{
    Context context;
    auto* node = Node<ClipNode>();
    AnimationClip* clip = ClipWith(BuildGenericClip(context.arena, {1, 0.25f, 1, 0.5f, 0}, 0.0f), false);
    context.Bind(clip);
    node->SetClip(clip);
    AnimGraphNode::BindTree(node, context.constant);
    const ClipRuntimeDefinition* first = clip->GetRuntime();
    EXPECT_EQ(node->GetBoundData(), first);
    // With a length of 0 there is nothing to divide the time by, so any time has to sample the
    // start. The first curve rises by 1 per second from 0.25, and 0.95 in its place would show
    // that the 0.7 was used as it is.
    node->SetTime(0.7);
    AnimOutput* output = AnimOutput::Create(context.constant, context.arena);
    AnimEvaluationTarget target{output, 0};
    node->Evaluate(context.constant, context.Input(), target);
    EXPECT_FLOAT_EQ(output->values->floats[0], 0.25f) << "length 0: normalised time 0";
    EXPECT_FLOAT_EQ(output->values->floats[1], 0.5f);

    // New data for the same clip: the next bind takes it at once.
    clip->runtime = BuildGenericClip(context.arena, {0, 4.0f, 0, 5.0f, 0});
    // The clip pointer is unchanged and only its data is new. A bind that compared clips alone
    // would keep the old data and the 0.25.
    AnimGraphNode::BindTree(node, context.constant);
    EXPECT_EQ(node->GetBoundData(), clip->GetRuntime());
    node->Evaluate(context.constant, context.Input(), target);
    // The new curve is flat at 4, so the node's time plays no part in this value.
    EXPECT_FLOAT_EQ(output->values->floats[0], 4.0f);

    // Without data the defaults stand and nothing is written.
    clip->runtime = nullptr;
    // Pointer and size are cleared together, so the clip does not report a size for data it no
    // longer has.
    clip->runtimeSize = 0;
    AnimGraphNode::BindTree(node, context.constant);
    EXPECT_EQ(node->GetBoundData(), nullptr);
    // Evaluating an unbound node is allowed. The mask of 0 tells a reader of the output that this
    // clip supplied no value.
    node->Evaluate(context.constant, context.Input(), target);
    EXPECT_EQ(output->mask->floats[0], 0);
    AnimGraphNode::ReleaseTreeRecursive(node);
}

// clip as the only entry of a humanoid evaluation's binding table.
AnimationClip* BindHumanoidClip(Context& context, AnimationClip* clip)
{
    context.constant.humanoid = 1;
    ClipBindingTableEntry entry;
    entry.clip = clip;
    context.entries.push_back(entry);
    // The pointer goes into the vector's storage, so it is taken after the push_back, and adding
    // another entry later could leave it dangling. The count of 1 fits only a context that had no
    // entries before.
    context.constant.clipBindings = context.entries.data();
    context.constant.clipBindingCount = 1;
    return clip;
}

TEST_F(ClipNodeTest, AHumanoidClipGivesTheClipsPoseAndItsMirror)
{
    Context context;
    BlobArena clipArena;
    ClipRuntimeDefinition* runtime = HumanoidClipFixture::Build(clipArena);
    AnimationClip* clip = BindHumanoidClip(context, ClipWith(runtime, false));
    auto* node = Node<ClipNode>();
    node->SetClip(clip);
    AnimGraphNode::BindTree(node, context.constant);
    AnimOutput* output = AnimOutput::Create(context.constant, context.arena);
    ASSERT_NE(output->humanPose, nullptr);

    // Both rounds write into the same output, so the mirrored one has to replace the pose of the
    // first completely.
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored);
        node->SetMirror(mirrored);
        node->SetTime(0.3);
        // The second call moves 0.3 into the previous time. The root motion is computed between
        // the two, and the playback below gets the same pair.
        node->SetTime(0.45);
        AnimEvaluationTarget target{output, 0};
        node->Evaluate(context.constant, context.Input(), target);

        // The clip pose builder at the same times.
        ClipPlayback playback;
        playback.currentTime = 0.45f;
        playback.previousTime = 0.3f;
        playback.mirror = mirrored;
        std::vector<float> previous(HumanoidClipFixture::CurveCount);
        // Values at both times are needed: the root motion compares them, while the pose itself is
        // built from the current ones alone.
        std::vector<float> current(HumanoidClipFixture::CurveCount);
        HumanoidClipFixture::ReferenceValues(*runtime->clipData, 0.3f, previous.data());
        HumanoidClipFixture::ReferenceValues(*runtime->clipData, 0.45f, current.data());
        RootMotionRecord record;
        ClipRootMotion::Compute(*runtime, playback, previous.data(), current.data(), record, true);
        HumanoidPose expected;
        // The pose is initialised before the clip is evaluated into it, since the evaluation need
        // not fill every member.
        HumanoidPose::Init(expected);
        HumanoidPose::EvaluateClip(*runtime, playback, current.data(), record, expected);
        for (int dof = 0; dof < HumanTables::BodyDofCount; ++dof)
            EXPECT_NEAR(output->humanPose->bodyValues[dof], expected.bodyValues[dof], 1e-5f) << dof;
        EXPECT_NEAR(output->humanPose->root.position.z, expected.root.position.z, 1e-5f);
        EXPECT_NEAR(output->humanPose->goals[0].target.position.y, expected.goals[0].target.position.y, 1e-5f);
        // Both hands are compared because a mirror that forgot to swap them would still give a
        // right body.
        EXPECT_NEAR(output->humanPose->hands[0].fingerValues[0], expected.hands[0].fingerValues[0], 1e-6f);
        EXPECT_NEAR(output->humanPose->hands[1].fingerValues[0], expected.hands[1].fingerValues[0], 1e-6f);
        EXPECT_NEAR(output->basePose->bodyValues[1], expected.bodyValues[1], 1e-5f) << "the base pose is the pose";
    }
    AnimGraphNode::ReleaseTreeRecursive(node);
    // The data lies in clipArena, which ends with this scope, while the clip object is not
    // destroyed here. Clearing the pointer keeps the clip from referring to freed memory.
    clip->runtime = nullptr;
    clip->runtimeSize = 0;
}

TEST_F(ClipNodeTest, TargetMatchingGivesTheTargetAtTheTargetTimeSeenFromTheCurrentMotion)
{
    {
        SCOPED_TRACE("generic clip: the root's remaining motion");
        Context context;
        context.constant.rootMotion = 1;
        // The last number is the root's motion, 2 per second. The value curves are all zero and
        // take no part.
        AnimationClip* clip = ClipWith(BuildGenericClip(context.arena, {0.0f, 0.0f, 0.0f, 0.0f, 2.0f}));
        context.Bind(clip);
        auto* node = Node<ClipNode>();
        node->SetClip(clip);
        AnimGraphNode::BindTree(node, context.constant);
        AnimOutput* output = AnimOutput::Create(context.constant, context.arena);
        node->SetTime(0.1);
        node->SetTime(0.25);
        AnimEvaluationTarget target{output, 0};

        // Evaluated first without a target, so the zero shows that the match below comes from the
        // target index and time.
        node->Evaluate(context.constant, context.Input(), target);
        EXPECT_EQ(output->motion->finalTransform.position.x, 0.0f) << "no target, no match";
        context.frame.targetIndex = 0;
        context.frame.targetTime = 0.75f;
        node->Evaluate(context.constant, context.Input(), target);
        // The motion up to the current time: 0.25 seconds at 2 per second. The match is seen from
        // here, so it is the 0.75 - 0.25 = 0.5 seconds still to go that give 1.
        EXPECT_NEAR(output->motion->transformB.position.x, 0.5f, 1e-5f);
        EXPECT_NEAR(output->motion->finalTransform.position.x, 1.0f, 1e-5f) << "2 per second over half a second";
        AnimGraphNode::ReleaseTreeRecursive(node);
    }
    {
        SCOPED_TRACE("humanoid clip: the body and a goal on top of the root's match");
        Context context;
        BlobArena clipArena;
        AnimationClip* clip = BindHumanoidClip(context, ClipWith(HumanoidClipFixture::Build(clipArena), false));
        auto* node = Node<ClipNode>();
        // A second node on the same clip, set to the target time, supplies the pose that the
        // matched transforms are checked against.
        auto* atTarget = Node<ClipNode>();
        node->SetClip(clip);
        atTarget->SetClip(clip);
        AnimGraphNode::BindTree(node, context.constant);
        AnimGraphNode::BindTree(atTarget, context.constant);
        AnimOutput* output = AnimOutput::Create(context.constant, context.arena);
        AnimOutput* poseAtTarget = AnimOutput::Create(context.constant, context.arena);
        node->SetTime(0.2);
        node->SetTime(0.3);
        atTarget->SetTime(0.7);
        AnimEvaluationTarget targetPose{poseAtTarget, 0};
        atTarget->Evaluate(context.constant, context.Input(), targetPose);

        // Must equal the time given to atTarget above, or the two sides would describe different
        // poses.
        context.frame.targetTime = 0.7f;
        TrsTransform matched[3];
        // Index 0 is the root, 1 the body and 3 the goal compared with goals[1] below.
        const int32_t indices[3] = {0, 1, 3};
        for (int i = 0; i < 3; ++i) {
            context.frame.targetIndex = indices[i];
            AnimEvaluationTarget target{output, 0};
            node->Evaluate(context.constant, context.Input(), target);
            // Copied out at once, because the next round evaluates into the same output.
            matched[i] = output->motion->finalTransform;
        }
        // If the goal lay on the root, the comparison below would pass even without the goal's own
        // offset. This makes sure there is one in the x and y axes.
        const float goalShift = std::fabs(matched[2].position.x - matched[0].position.x) +
                                std::fabs(matched[2].position.y - matched[0].position.y);
        EXPECT_GT(goalShift, 1e-3f) << "the goal stands off the root's match";
        using namespace RotationLanes;
        // The expected body is the root's match with the pose at the target time applied on top.
        // The order of the two matters, since the pose is given relative to the root.
        const TrsTransform body = Store(Compose(Load(matched[0]), Load(poseAtTarget->humanPose->root)));
        const TrsTransform goal = Store(Compose(Load(matched[0]), Load(poseAtTarget->humanPose->goals[1].target)));
        for (int lane = 0; lane < 3; ++lane) {
            EXPECT_NEAR((&matched[1].position.x)[lane], (&body.position.x)[lane], 1e-4f) << lane;
            EXPECT_NEAR((&matched[2].position.x)[lane], (&goal.position.x)[lane], 1e-4f) << lane;
        }
        for (int lane = 0; lane < 4; ++lane) {
            // Compared lane by lane, so the quaternion's sign must agree too, although both signs
            // stand for the same rotation.
            EXPECT_NEAR((&matched[1].rotation.x)[lane], (&body.rotation.x)[lane], 1e-4f) << lane;
            EXPECT_NEAR((&matched[2].rotation.x)[lane], (&goal.rotation.x)[lane], 1e-4f) << lane;
        }
        AnimGraphNode::ReleaseTreeRecursive(node);
        AnimGraphNode::ReleaseTreeRecursive(atTarget);
        // As in the test above, the clip must let go of its data before clipArena is gone.
        clip->runtime = nullptr;
        clip->runtimeSize = 0;
    }
}

TEST_F(ClipNodeTest, TreesOfDifferentGraphsEvaluateInParallelJobsAsTheyDoInTurn)
{
    constexpr uint32_t TreeCount = 64;
    Context context;
    context.constant.rootMotion = 1;
    context.frame.deltaTime = 0.1f;
    AnimationClip* clips[2] = {ClipWith(BuildGenericClip(context.arena, {1.0f, 0.5f, -1.0f, 2.0f, 1.0f})),
                               ClipWith(BuildGenericClip(context.arena, {0.25f, 3.0f, 2.0f, -1.0f, -2.0f}))};
    context.Bind(clips[0]);
    context.Bind(clips[1]);
    // One block that every job reaches through a single pointer. Each job uses only its own tree's
    // root and output, and the context is shared for reading.
    struct Work {
        Context* context;
        MixerNode* roots[TreeCount];
        AnimOutput* serial[TreeCount];
        AnimOutput* parallel[TreeCount];
    };
    auto work = std::make_unique<Work>();
    work->context = &context;
    for (uint32_t tree = 0; tree < TreeCount; ++tree) {
        MixerNode* mixer = Node<MixerNode>();
        for (int i = 0; i < 2; ++i) {
            auto* clipNode = Node<ClipNode>();
            clipNode->SetClip(clips[i]);
            clipNode->SetTime(0.01 * tree);
            // Gives every tree its own pair of times. Tree 10 has a previous time of 0.1 and
            // current times of 0.47 and 0.84, so results that landed in the wrong tree would not
            // match.
            clipNode->SetTime(0.01 * tree + 0.37 * (i + 1));
            AnimGraphNode::ConnectInput(clipNode, mixer, 0, -1);
            // The sum of the weights runs from 0.7 for tree 0 to 1.33 for tree 63, which covers
            // mixers below and above full weight.
            mixer->SetInputWeight(i, i == 0 ? 0.2f + 0.01f * float(tree) : 0.5f);
        }
        AnimGraphNode::BindTree(mixer, context.constant);
        work->roots[tree] = mixer;
        work->serial[tree] = AnimOutput::Create(context.constant, context.arena);
        work->parallel[tree] = AnimOutput::Create(context.constant, context.arena);
    }
    // Captures nothing, so that it converts to a plain function pointer. Both passes run this same
    // code, and a difference can come only from how it was scheduled.
    const auto evaluate = [](Work& w, uint32_t tree, AnimOutput* output) {
        AnimGraphNode::EvaluateDefaultOutput(w.context->constant, w.context->frame, *output);
        AnimEvaluationTarget target{output, 0};
        w.roots[tree]->Evaluate(w.context->constant, w.context->Input(), target);
    };
    // The reference pass is finished before the queue exists. The jobs then evaluate the same
    // nodes again, so an evaluation must not move their times.
    for (uint32_t tree = 0; tree < TreeCount; ++tree)
        evaluate(*work, tree, work->serial[tree]);

    JobQueue* queue = JobQueue::CreateMain("animation node test", 8);
    ASSERT_NE(queue, nullptr);
    // Static, so the job function can use it without a capture: that function has to convert to a
    // plain pointer as well. It is assigned before anything is scheduled.
    static void (*run)(Work&, uint32_t, AnimOutput*) = nullptr;
    run = +evaluate;
    JobFence fence;
    queue->ScheduleJobForEach(
        fence,
        [](void* data, uint32_t tree) {
            Work& w = *static_cast<Work*>(data);
            run(w, tree, w.parallel[tree]);
        },
        work.get(), TreeCount, nullptr, 0);
    // The wait comes before the queue is destroyed and before any result is read or node released.
    fence.Sync();
    DestroyMainJobQueue();

    for (uint32_t tree = 0; tree < TreeCount; ++tree) {
        SCOPED_TRACE(tree);
        // Compared exactly, without a tolerance: the same operations on the same inputs must give
        // the same bits on any thread.
        EXPECT_EQ(work->parallel[tree]->values->floats[0], work->serial[tree]->values->floats[0]);
        EXPECT_EQ(work->parallel[tree]->values->floats[1], work->serial[tree]->values->floats[1]);
        EXPECT_EQ(work->parallel[tree]->motion->linearVelocity.x, work->serial[tree]->motion->linearVelocity.x);
        AnimGraphNode::ReleaseTreeRecursive(work->roots[tree]);
    }
}

}  // namespace
