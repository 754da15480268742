/*
 * Checks which transitions an animation state machine takes, what it writes to its memory, output
 * and clip nodes on the way, and that its builders give back what they allocate. The first tests
 * call the transition and condition functions directly on small definitions. The fixture tests
 * follow one path: MakeClips fills the clip tables, Start builds the machine's records and points
 * the shared input at them, the test sets parameters, Step evaluates frames, and the checks read
 * memory, output and the node graph. MakeClips has to come before Start, which takes raw pointers
 * into the tables. The builder tests at the end count live allocations instead of evaluating
 * frames.
 */
#include "modules/animation/runtime/state_machine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/runtime/animation_constants.h"
#include "tests/modules/animation/recording_blob_allocator.h"
#include "tests/modules/animation/runtime/state_machine_test_support.h"

namespace {

using namespace StateMachineTest;
using AnimationConstants::kInfinitePeriod;
using AnimationConstants::kMirrorCycleShift;

constexpr uint32_t FloatId = 11;
constexpr uint32_t IntId = 12;
constexpr uint32_t BoolId = 13;
constexpr uint32_t TriggerId = 14;
constexpr uint32_t SecondBoolId = 15;
constexpr uint32_t SecondTriggerId = 16;
// No parameter list in these tests declares this id, so a condition on it exercises the failed
// lookup.
constexpr uint32_t MissingId = 99;

// ===== Exit times and conditions =====

TEST(StateMachineTransitionTest, ExitTimesPassInTheCycleTheyFallIn)
{
    BlobArena arena(16 * 1024);
    Builder build{arena};
    struct Case {
        const char* name;
        bool hasExitTime;
        float exitTime, before, now;
        bool passes;
        float overshoot;
    };
    // An exit time up to 1 repeats in each cycle. From 1.8 to 2.8 the point 1.75 is already past,
    // so 2.75 counts and the overshoot is 0.05; from 1.6 the point 1.75 is still ahead, so the
    // overshoot is 2.8 - 1.75 = 1.05. An exit time of 2.5 is an absolute point instead: 2.4 to 2.6
    // crosses it, while 3.4 to 3.6 does not count as another crossing.
    const Case cases[] = {
        {"in the cycle of now", true, 0.75f, 1.8f, 2.8f, true, 0.05f},
        {"in the cycle of before", true, 0.75f, 1.6f, 2.8f, true, 1.05f},
        {"not reached", true, 0.75f, 1.1f, 1.5f, false, 0.0f},
        {"above the unit weight, crossed", true, 2.5f, 2.4f, 2.6f, true, 0.1f},
        {"above the unit weight, crossed before", true, 2.5f, 3.4f, 3.6f, false, 0.0f},
        {"no exit time and no conditions", false, 0.75f, 0.0f, 5.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransitionDefinition* transition = build.Transition(0);
        transition->hasExitTime = c.hasExitTime ? 1 : 0;
        transition->exitTime = c.exitTime;
        // Starts at a value no case expects, so the failing cases also prove that the call writes
        // 0 when the transition does not pass.
        float overshoot = -1.0f;
        // Null layout and values are enough here because these transitions carry no conditions to
        // look up.
        EXPECT_EQ(StateMachine::TestTransition(*transition, nullptr, nullptr, c.before, c.now, overshoot), c.passes);
        EXPECT_NEAR(overshoot, c.overshoot, 1e-5f);
    }
}

TEST(StateMachineTransitionTest, ConditionsTakeOnlyTheModesOfTheirParameterType)
{
    BlobArena arena(16 * 1024);
    Builder build{arena};
    Parameters parameters(arena, {{FloatId, ValueType::Float},
                                  {IntId, ValueType::Integer},
                                  {BoolId, ValueType::Bool},
                                  {TriggerId, ValueType::Trigger}});
    // The values are chosen so that a wrong type would often give the opposite answer: the float
    // and the integer are nonzero, the bool is set and the trigger is not.
    parameters.SetFloat(FloatId, 0.5f);
    parameters.SetInt(IntId, 3);
    parameters.SetBool(BoolId, true);
    parameters.SetBool(TriggerId, false);
    struct Case {
        ConditionMode mode;
        uint32_t id;
        float threshold;
        bool passes;
    };
    using M = ConditionMode;
    // Integer thresholds are compared as floats: 3 > 2.5 passes, and 3 against 3.5 is not equal,
    // which truncating the threshold to 3 would turn into a match. In the failing rows a lenient
    // reading would pass: a set bool read as 1 is greater than -1, and a missing parameter read as
    // 0 is less than 9.
    const Case cases[] = {
        {M::BoolTrue, BoolId, 0, true},      {M::BoolFalse, BoolId, 0, false},   {M::BoolTrue, TriggerId, 0, false},
        {M::BoolFalse, TriggerId, 0, true},  {M::Greater, FloatId, 0.25f, true}, {M::Less, FloatId, 0.25f, false},
        {M::Greater, IntId, 2.5f, true},     {M::Less, IntId, 2.5f, false},      {M::IntEqual, IntId, 3.0f, true},
        {M::IntNotEqual, IntId, 3.0f, false}, {M::IntEqual, IntId, 3.5f, false}, {M::IntNotEqual, IntId, 4.0f, true},
        // Every other combination fails.
        {M::IntEqual, FloatId, 0.5f, false}, {M::BoolTrue, FloatId, 0, false},  {M::BoolTrue, IntId, 0, false},
        {M::Greater, BoolId, -1.0f, false},  {M::IntEqual, BoolId, 1.0f, false}, {ConditionMode(5), IntId, 3, false},
        {M::BoolTrue, MissingId, 0, false},  {M::Less, MissingId, 9.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << uint32_t(c.mode) << " on parameter " << c.id);
        ConditionDefinition* condition = build.Condition(c.mode, c.id, c.threshold);
        EXPECT_EQ(StateMachine::EvaluateCondition(*condition, parameters.layout, parameters.values), c.passes);
    }
    // With an exit time the conditions must hold as well; without one they decide alone.
    TransitionDefinition* both = build.Transition(0, {build.Condition(M::BoolTrue, BoolId),
                                                      build.Condition(M::BoolTrue, TriggerId)});
    float overshoot = 0.0f;
    // The bool holds but the trigger is still false, and all conditions of a transition have to
    // hold together.
    EXPECT_FALSE(StateMachine::TestTransition(*both, parameters.layout, parameters.values, 0, 1, overshoot));
    parameters.SetBool(TriggerId, true);
    EXPECT_TRUE(StateMachine::TestTransition(*both, parameters.layout, parameters.values, 0, 1, overshoot));
    both->hasExitTime = 1;
    both->exitTime = 0.75f;
    // Both conditions hold by now, so the failure comes from the exit time alone: 0.1 to 0.5 does
    // not reach 0.75.
    EXPECT_FALSE(StateMachine::TestTransition(*both, parameters.layout, parameters.values, 0.1f, 0.5f, overshoot));
}

// ===== Evaluation =====

// One layer's machine over clips of the given lengths, with its memory, output, workspace and
// node graph.
class StateMachineEvaluateTest : public AnimNodeTest::Fixture {
protected:
    // Clip inputs per mixer. The workspace and the node graph are both built with this number, so
    // the weights computed for a tree fit the mixer that receives them.
    static constexpr int32_t Slots = 2;

    // Has to be declared before the builder and the parameters: members are initialised in
    // declaration order, and both take this context's arena.
    AnimNodeTest::Context context;
    Builder build{context.arena};
    Parameters parameters{context.arena,
                          {{FloatId, ValueType::Float},
                           {IntId, ValueType::Integer},
                           {BoolId, ValueType::Bool},
                           {TriggerId, ValueType::Trigger},
                           {SecondBoolId, ValueType::Bool},
                           {SecondTriggerId, ValueType::Trigger}}};
    FakeDispatcher dispatcher;
    PlayRequest request;
    std::vector<AnimationClip*> clipTable;
    std::vector<const ClipRuntimeDefinition*> clipData;
    std::vector<float> timingWeights;
    // One flag per trigger, looked up by the parameter's index and not by its id. Evaluation marks
    // the triggers it consumed here; the parameter values themselves stay as the test set them.
    std::vector<uint8_t> triggerMask = std::vector<uint8_t>(4, 0);
    StateMachineDefinition* machine = nullptr;
    StateMachineMemory* memory = nullptr;
    StateMachineOutput* output = nullptr;
    StateMachineWorkspace* workspace = nullptr;
    std::unique_ptr<LayerGraph> graph;
    StateMachineInput input;

    // Appends to both tables in step, so a clip index means the same clip in the asset table and
    // in the runtime data. Calling it after Start could reallocate the vectors and leave the input
    // with dangling pointers.
    void MakeClips(const std::vector<float>& lengths)
    {
        for (float length : lengths) {
            ClipRuntimeDefinition* runtime = AnimNodeTest::BuildGenericClip(context.arena, {1, 0, 1, 0, 0}, length);
            clipTable.push_back(ClipWith(runtime, false));
            clipData.push_back(runtime);
        }
    }
    // Builds fresh memory, output, workspace and graph for the machine and can be called again
    // within a test to restart from the default state. Parameters, trigger flags, the request and
    // recorded messages are kept across calls, so tests that loop over cases reset what they
    // changed. A failed assertion leaves this method but not the calling test.
    void Start(StateMachineDefinition* built)
    {
        machine = built;
        ASSERT_NE(machine, nullptr);
        memory = StateMachineMemory::Create(*machine, context.arena);
        output = StateMachineOutput::Create(*machine, context.arena);
        workspace = StateMachineWorkspace::Create(*machine, Slots, context.arena);
        ASSERT_TRUE(memory != nullptr && output != nullptr && workspace != nullptr);
        workspace->parameterLayout = parameters.layout;
        workspace->triggerFlags = triggerMask.data();
        workspace->triggerFlagCount = uint32_t(triggerMask.size());
        graph = std::make_unique<LayerGraph>(machine->treeSlotCount, Slots,
                                             [this]<class T>() { return Node<T>(); });
        // Connects the output to the root mixer of each motion set and zeroes the inputs of the
        // state mixers, so that a weight found later was written by the evaluation.
        for (uint32_t set = 0; set < machine->treeSlotCount; ++set) {
            output->rootMixers[set] = graph->roots[set];
            for (MixerNode* mixer : graph->sets[set].mixers)
                for (int32_t slot = 0; slot < mixer->GetInputCount(); ++slot)
                    mixer->SetInputWeight(slot, 0.0f);
        }
        // By default motion set 0 alone decides the timing. The check for an empty vector covers a
        // machine with a tree slot count of 0, which has no first weight to set.
        timingWeights.assign(machine->treeSlotCount, 0.0f);
        if (!timingWeights.empty())
            timingWeights[0] = 1.0f;
        // From here on the input holds raw pointers into the fixture's members. Changes to the
        // request or the parameters reach the next evaluation without another Start, but a vector
        // that may reallocate needs its pointer taken again.
        input.clips = clipTable.data();
        input.clipData.clips = clipData.data();
        input.clipData.count = uint32_t(clipData.size());
        input.parameters = parameters.values;
        input.timingWeights = timingWeights.data();
        input.request = &request;
        // The usual case of a controller that has evaluated before; a test of the first frame
        // overrides this after Start.
        input.firstEvaluationDone = StateMachine::FirstEvaluation::Done;
        input.dispatcher = &dispatcher;
    }
    // Runs the given number of evaluations with the same delta. No controller runs here to reset
    // consumed triggers, so a test that sets one clears it itself before the next step.
    void Step(float delta, int32_t frames = 1)
    {
        input.deltaTime = delta;
        for (int32_t frame = 0; frame < frames; ++frame)
            StateMachine::Evaluate(*machine, input, *output, *memory, *workspace);
    }
    // Returns what is connected to the root input at this moment. The mixers listed in the graph's
    // sets keep their creation order, so comparing the two shows whether the inputs were swapped.
    AnimGraphNode* Mixer(int32_t slot, uint32_t set = 0) const { return graph->At(set, slot); }
    float RootWeight(int32_t slot, uint32_t set = 0) const { return graph->sets[set].root->GetInputWeight(slot); }
};

// Follows one transition through its whole life in steps of 0.25: two frames before the exit time,
// the frame that takes it, one halfway, one that completes it and one that swaps the mixers.
TEST_F(StateMachineEvaluateTest, AnExitTimeTransitionBlendsOverItsDurationAndSwapsTheMixersNextFrame)
{
    MakeClips({1.0f, 2.0f});
    StateDefinition* spin = build.State(2, 1);
    StateDefinition* idle = build.State(1, 0, {build.ExitTransition(1, 0.75f, 0.5f)});
    Start(build.Machine({idle, spin}));
    // Both mixers are kept by pointer before anything runs, so the later checks can tell which of
    // them sits at which root input.
    MixerNode* const first = graph->sets[0].mixers[0];
    MixerNode* const second = graph->sets[0].mixers[1];

    Step(0.25f, 2);
    EXPECT_EQ(memory->inTransition, 0);
    EXPECT_FLOAT_EQ(memory->currentTime, 0.5f);
    EXPECT_FLOAT_EQ(memory->currentPeriod, 1.0f);
    EXPECT_EQ(graph->Clip(first, 0)->GetClip(), clipTable[0]) << "the current state's clips are bound";
    EXPECT_EQ(first->GetInputWeight(0), 1.0f);
    EXPECT_EQ(memory->motionSetWeights[0], 1.0f);
    EXPECT_FLOAT_EQ(float(graph->Clip(first, 0)->GetTime()), 0.5f);

    // The time moves from 0.5 to 0.75 in a clip of length 1, which just meets the exit time.
    Step(0.25f);
    ASSERT_EQ(memory->inTransition, 1) << "the exit time 0.75 is reached";
    EXPECT_EQ(memory->nextState, 1);
    EXPECT_EQ(memory->transitionIndex, 0);
    EXPECT_EQ(memory->transitionSource, 0);
    EXPECT_EQ(memory->eventFlags, StateMachineMemory::TransitionStarted);
    EXPECT_EQ(output->nextStateCode, StateMachine::Entering);
    EXPECT_EQ(graph->Clip(second, 0)->GetClip(), clipTable[1]) << "the next state's clips are bound";
    EXPECT_EQ(graph->Clip(second, 0)->GetEventCode(), int32_t(StateMachine::Entering));
    EXPECT_FLOAT_EQ(memory->transitionTime, 0.0f) << "the frame that takes it does not advance it";
    EXPECT_FLOAT_EQ(memory->nextPeriod, 2.0f);

    // A step of 0.25 over a duration of 0.5 brings the transition to 0.5, so both root inputs
    // weigh one half. The next state plays a clip of length 2, so its own time moves by 0.25 / 2 =
    // 0.125.
    Step(0.25f);
    EXPECT_FLOAT_EQ(memory->transitionTime, 0.5f);
    EXPECT_FLOAT_EQ(RootWeight(0), 0.5f);
    EXPECT_FLOAT_EQ(RootWeight(1), 0.5f);
    EXPECT_FLOAT_EQ(memory->nextTime, 0.125f);

    // The transition goes from 0.5 to 1 and ends. The state indices change in this frame, but the
    // graph keeps its connections until the next one, so the leaving state's clip can still get
    // its leaving code.
    Step(0.25f);
    EXPECT_EQ(memory->inTransition, 0) << "completed";
    EXPECT_EQ(memory->currentState, 1);
    EXPECT_EQ(memory->previousState, 0);
    EXPECT_EQ(memory->swapPending, 1);
    EXPECT_EQ(output->currentStateCode, StateMachine::Leaving);
    EXPECT_EQ(graph->Clip(first, 0)->GetEventCode(), int32_t(StateMachine::Leaving));
    EXPECT_EQ(Mixer(0), first) << "the mixers swap only at the next evaluation";

    Step(0.25f);
    EXPECT_EQ(Mixer(0), second);
    EXPECT_EQ(Mixer(1), first);
    EXPECT_EQ(graph->Clip(first, 0)->GetClip(), nullptr) << "the parked mixer is cleared";
    EXPECT_EQ(RootWeight(0), 1.0f);
    EXPECT_EQ(RootWeight(1), 0.0f);
    // Three steps of 0.125 since the transition was taken: the time the state gathered as the next
    // state carries over when it becomes the current one.
    EXPECT_FLOAT_EQ(memory->currentTime, 0.375f);
    EXPECT_EQ(memory->swapPending, 0);
}

TEST_F(StateMachineEvaluateTest, AnActiveClipCountsTheStartOfItsRangeOnlyInTheFirstEvaluation)
{
    MakeClips({1.0f});
    struct Case {
        uint32_t firstEvaluation;
        uint32_t code;
    };
    using namespace StateMachine::FirstEvaluation;
    // Of the three values, ThisFrame alone gives the code that counts the start of the range. The
    // machine is started anew for each, because its memory would otherwise carry the state over
    // from the previous case.
    for (const Case c : {Case{NotYet, StateMachine::EnteringWithoutStart}, Case{ThisFrame, StateMachine::Entering},
                         Case{Done, StateMachine::EnteringWithoutStart}}) {
        SCOPED_TRACE(c.firstEvaluation);
        Start(build.Machine({build.State(1, 0)}));
        input.firstEvaluationDone = c.firstEvaluation;
        Step(0.1f);
        ClipNode* clip = graph->Clip(graph->sets[0].mixers[0], 0);
        EXPECT_EQ(clip->GetEventCode(), int32_t(c.code));
        // The phase on the clip node is the input value passed through unchanged.
        EXPECT_EQ(clip->GetPhase(), int32_t(c.firstEvaluation));
        EXPECT_EQ(output->currentStateCode, c.code);
    }
}

TEST_F(StateMachineEvaluateTest, AStateOfZeroSpeedStandsStillAndATransitionOfZeroDurationEndsInOneFrame)
{
    MakeClips({1.0f, 1.0f});
    StateDefinition* still = build.State(1, 0);
    still->speed = 0.0f;
    Start(build.Machine({still}));
    Step(0.5f, 3);
    // With a speed of 0 the period is infinite, so three steps of 0.5 add nothing to the
    // normalised time.
    EXPECT_EQ(memory->currentPeriod, kInfinitePeriod);
    EXPECT_EQ(memory->currentTime, 0.0f);

    // One very small and one very large step: a zero duration must end the transition in the frame
    // that takes it, however little time passes.
    for (const float delta : {0.001f, 10.0f}) {
        SCOPED_TRACE(delta);
        StateDefinition* to = build.State(2, 1);
        StateDefinition* from = build.State(1, 0, {build.Transition(1, {build.Condition(ConditionMode::BoolTrue, BoolId)})});
        Start(build.Machine({from, to}));
        parameters.SetBool(BoolId, true);
        Step(delta);
        EXPECT_EQ(memory->inTransition, 0);
        EXPECT_EQ(memory->currentState, 1) << "the transition time grew by the complement base at once";
        parameters.SetBool(BoolId, false);
    }
}

// A from-state whose exit-time transition to B runs for a long time, and an any-state
// transition to C on the bool.
TEST_F(StateMachineEvaluateTest, TheInterruptionSourceDecidesWhetherARunningTransitionCanBeCut)
{
    MakeClips({1.0f, 1.0f, 1.0f});
    struct Case {
        StateMachine::InterruptionSource source;
        bool interrupted;
    };
    for (const Case c : {Case{StateMachine::InterruptionSource::None, false},
                         Case{StateMachine::InterruptionSource::Current, true}}) {
        SCOPED_TRACE(int32_t(c.source));
        // The duration of 100 keeps the transition running through all the steps below, so it can
        // change only by being cut.
        TransitionDefinition* slow = build.ExitTransition(1, 0.5f, 100.0f);
        slow->interruptionSource = int32_t(c.source);
        StateDefinition* a = build.State(1, 0, {slow});
        TransitionDefinition* any = build.Transition(2, {build.Condition(ConditionMode::BoolTrue, BoolId)});
        Start(build.Machine({a, build.State(2, 1), build.State(3, 2)}, {any}));
        parameters.SetBool(BoolId, false);
        // The first step reaches 0.3 and the second 0.6, which crosses the exit time of 0.5 and
        // starts the transition to state 1.
        Step(0.3f, 2);
        ASSERT_EQ(memory->inTransition, 1);
        ASSERT_EQ(memory->nextState, 1);
        // Taken before the interruption, while the snapshot node is still spare and the first
        // mixer still plays the current state.
        PoseSnapshotNode* spare = graph->sets[0].spare;
        MixerNode* current = graph->sets[0].mixers[0];

        parameters.SetBool(BoolId, true);
        Step(0.1f);
        EXPECT_EQ(memory->nextState, c.interrupted ? 2 : 1);
        EXPECT_EQ(output->interrupted, c.interrupted ? 1 : 0);
        EXPECT_EQ(memory->snapshotInUse, c.interrupted ? 1 : 0);
        // The cast gives both branches of the conditional a common node type. With an interruption
        // the old state's mixer moves to input 2, the place the snapshot came from.
        EXPECT_EQ(Mixer(0), c.interrupted ? static_cast<AnimGraphNode*>(spare) : current)
            << "an interruption puts the snapshot at root input 0";
        EXPECT_EQ(Mixer(2), c.interrupted ? static_cast<AnimGraphNode*>(current) : spare);
        if (c.interrupted) {
            // The snapshot stands in for the state until the transition completes; then the
            // mixers turn so that slot 1 holds a state mixer again.
            Step(0.1f, 2);
            ASSERT_EQ(memory->inTransition, 0);
            Step(0.1f);
            // The target state's mixer arrives at input 0, the mixer parked at input 2 moves to
            // input 1, and the snapshot returns to input 2, ready for another interruption.
            EXPECT_EQ(Mixer(0), graph->sets[0].mixers[1]);
            EXPECT_EQ(Mixer(1), current);
            EXPECT_EQ(Mixer(2), spare);
            EXPECT_EQ(memory->snapshotInUse, 0);
        }
    }
}

TEST_F(StateMachineEvaluateTest, OrderedInterruptionLetsOnlyEarlierTransitionsOfTheListCut)
{
    MakeClips({1.0f, 1.0f, 1.0f, 1.0f});
    struct Case {
        const char* name;
        uint32_t cutBy;
        int32_t nextState;
    };
    const Case cases[] = {{"listed before", BoolId, 2}, {"listed after", SecondBoolId, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list order is what counts: this transition has index 0, the running one index 1 and
        // the last one index 2. A cut by index 0 leads to state 2, while index 2 must not act
        // although its condition holds.
        TransitionDefinition* before = build.Transition(2, {build.Condition(ConditionMode::BoolTrue, BoolId)});
        TransitionDefinition* running = build.Transition(1, {build.Condition(ConditionMode::BoolTrue, TriggerId)});
        running->duration = 100.0f;
        running->interruptionSource = int32_t(StateMachine::InterruptionSource::Current);
        TransitionDefinition* after = build.Transition(3, {build.Condition(ConditionMode::BoolTrue, SecondBoolId)});
        StateDefinition* a = build.State(1, 0, {before, running, after});
        Start(build.Machine({a, build.State(2, 1), build.State(3, 2), build.State(4, 3)}));
        parameters.SetBool(TriggerId, true);
        Step(0.1f);
        // Cleared by hand so that the running transition's own condition cannot hold again in the
        // next step.
        parameters.SetBool(TriggerId, false);
        ASSERT_EQ(memory->transitionIndex, 1);

        parameters.SetBool(c.cutBy, true);
        Step(0.1f);
        EXPECT_EQ(memory->nextState, c.nextState);
        // Start does not reset parameters, so a bool left set would fire in the next case.
        parameters.SetBool(c.cutBy, false);
    }
}

TEST_F(StateMachineEvaluateTest, AnAnyStateTransitionToTheCurrentStateIsSkippedUnlessItMayOrATransitionRuns)
{
    MakeClips({1.0f, 1.0f});
    struct Case {
        const char* name;
        bool toSelf;
        bool duringTransition;
        bool taken;
    };
    const Case cases[] = {{"skipped", false, false, false},
                          {"may go to itself", true, false, true},
                          {"during a transition", false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransitionDefinition* any = build.Transition(0, {build.Condition(ConditionMode::BoolTrue, BoolId)});
        // Decides whether the any-state transition may lead to the state that is already current.
        // The third case leaves it off and still expects the transition, because state 0 is then
        // being left.
        any->canTransitionToSelf = c.toSelf ? 1 : 0;
        any->duration = 100.0f;
        TransitionDefinition* away = build.Transition(1, {build.Condition(ConditionMode::BoolTrue, TriggerId)});
        away->duration = 100.0f;
        // Needed for the third case: without an interruption source the running transition could
        // not be cut at all.
        away->interruptionSource = int32_t(StateMachine::InterruptionSource::Current);
        Start(build.Machine({build.State(1, 0, {away}), build.State(2, 1)}, {any}));
        if (c.duringTransition) {
            parameters.SetBool(TriggerId, true);
            Step(0.1f);
            parameters.SetBool(TriggerId, false);
            ASSERT_EQ(memory->nextState, 1);
        }
        parameters.SetBool(BoolId, true);
        Step(0.1f);
        parameters.SetBool(BoolId, false);
        // A source of -1 stands for the any-state list, where a state's own transition records
        // that state's index. The duration of 100 keeps the transition running, so these fields
        // can still be read.
        EXPECT_EQ(memory->inTransition == 1 && memory->nextState == 0 && memory->transitionSource == -1, c.taken);
    }
}

TEST_F(StateMachineEvaluateTest, OnlyTheTriggersOfATakenTransitionAreConsumed)
{
    MakeClips({1.0f, 1.0f});
    // Trigger flags are addressed by the parameter's index, so the ids are resolved once here.
    const uint32_t takenTrigger = parameters.Of(TriggerId).index;
    const uint32_t failedTrigger = parameters.Of(SecondTriggerId).index;
    // Listed first and half satisfied: its trigger is set but its bool stays false. It is
    // therefore tested and fails before the next transition is taken, and its trigger must not be
    // consumed.
    TransitionDefinition* failing = build.Transition(
        1, {build.Condition(ConditionMode::BoolTrue, SecondTriggerId), build.Condition(ConditionMode::BoolTrue, BoolId)});
    TransitionDefinition* taken = build.Transition(1, {build.Condition(ConditionMode::BoolTrue, TriggerId)});
    taken->duration = 100.0f;
    Start(build.Machine({build.State(1, 0, {failing, taken}), build.State(2, 1)}));
    parameters.SetBool(TriggerId, true);
    parameters.SetBool(SecondTriggerId, true);
    Step(0.1f);
    EXPECT_EQ(memory->transitionIndex, 1);
    EXPECT_EQ(triggerMask[takenTrigger], 1) << "reset by the controller after the layers ran";
    EXPECT_EQ(triggerMask[failedTrigger], 0) << "stays set";
}

TEST_F(StateMachineEvaluateTest, SelectorChainsNotifyTheirBehavioursAndEndInStateZeroWithoutAWay)
{
    MakeClips({1.0f, 1.0f, 1.0f});
    constexpr uint32_t EntryId = 77;
    constexpr uint32_t ExitId = 88;
    // A destination at or above this base names a selector instead of a state: base is the entry
    // selector and base + 1 the exit selector.
    const uint32_t base = ControllerConstants::SelectorDestinationBase;
    SelectorStateDefinition* entry = build.Selector(true, EntryId, {build.SelectorTransition(base + 1)});
    SelectorStateDefinition* exit = build.Selector(
        false, ExitId, {build.SelectorTransition(1, {build.Condition(ConditionMode::BoolTrue, BoolId)})});
    TransitionDefinition* go = build.Transition(base, {build.Condition(ConditionMode::BoolTrue, TriggerId)});
    // The default state is 2, the one that owns the transition, so ending in state 0 cannot be
    // confused with staying put. The lambda builds a new machine over the same states and
    // selectors for each run.
    auto Make = [&] { return build.Machine({build.State(1, 0), build.State(2, 1), build.State(3, 2, {go})}, {}, {entry, exit}, 1, 2); };

    Start(Make());
    parameters.SetBool(TriggerId, true);
    // The path is state 2, entry selector, exit selector. The exit selector's one transition needs
    // the bool, which is false, so the chain falls back to state 0.
    Step(0.1f);
    EXPECT_EQ(memory->nextState, 0) << "the exit selector has no passing transition";
    EXPECT_EQ(memory->eventFlags, StateMachineMemory::TransitionStarted | StateMachineMemory::EntrySelectorPassed |
                                      StateMachineMemory::ExitSelectorPassed);
    // An assertion that stops the test, since the checks below index both messages. Their order is
    // the order in which the chain passes the selectors.
    ASSERT_EQ(dispatcher.messages.size(), 2u);
    EXPECT_EQ(dispatcher.messages[0].pathId, EntryId);
    EXPECT_EQ(dispatcher.messages[0].type, BehaviourDispatcher::StateMachineEntryMessage);
    EXPECT_EQ(dispatcher.messages[1].pathId, ExitId);
    EXPECT_EQ(dispatcher.messages[1].type, BehaviourDispatcher::StateMachineExitMessage);

    // With the bool set the chain reaches state 1; a behaviour that destroys the controller at
    // the first selector stops the evaluation there.
    Start(Make());
    // The trigger is still set from the first run, so the bool is the one thing that differs, and
    // it opens the way out of the exit selector.
    parameters.SetBool(BoolId, true);
    Step(0.1f);
    EXPECT_EQ(memory->nextState, 1);

    dispatcher.messages.clear();
    // Lets the dispatcher report its death from within the first notification. The exit selector
    // then gets no message, although the parameters would let the chain through to state 1.
    dispatcher.onNotify = [this] { dispatcher.alive = false; };
    Start(Make());
    Step(0.1f);
    EXPECT_EQ(dispatcher.messages.size(), 1u);
    EXPECT_EQ(memory->transitionIndex, StateMachineMemory::NoTransition) << "nothing written after the death";
    EXPECT_EQ(graph->Clip(graph->sets[0].mixers[1], 0)->GetClip(), nullptr);
}

TEST_F(StateMachineEvaluateTest, APlayRequestWaitsForItsStateAndThenForcesTheTransition)
{
    MakeClips({1.0f, 1.0f});
    // A competing transition back to state 0. Once the bool is set it would pass, which makes the
    // later check for state 1 show that the request took precedence.
    TransitionDefinition* any = build.Transition(0, {build.Condition(ConditionMode::BoolTrue, BoolId)});
    any->canTransitionToSelf = 1;
    Start(build.Machine({build.State(1, 0), build.State(2, 1)}, {any}));
    Step(0.1f);
    request.stateId = 12345;
    request.duration = 0.5f;
    // Marks the request as waiting. It stays set while no state matches the id, so the request is
    // tried again in later frames.
    memory->startPending = 1;
    Step(0.1f);
    EXPECT_EQ(memory->startPending, 1) << "no state has that id";
    EXPECT_EQ(memory->inTransition, 0);

    request.stateId = 2;
    request.normalizedOffset = 0.25f;
    parameters.SetBool(BoolId, true);
    Step(0.1f);
    EXPECT_EQ(memory->startPending, 0);
    EXPECT_EQ(memory->inTransition, 1);
    EXPECT_EQ(memory->forcedTransition, 1);
    EXPECT_EQ(memory->nextState, 1) << "automatic transitions are not tested";
    // The next state begins at the requested offset of 0.25 and is not advanced by the frame's 0.1
    // in the same evaluation.
    EXPECT_FLOAT_EQ(memory->nextTime, 0.25f);
    EXPECT_EQ(output->interrupted, 0);
    EXPECT_EQ(graph->Clip(graph->sets[0].mixers[1], 0)->GetClip(), clipTable[1]);
}

TEST_F(StateMachineEvaluateTest, WithoutADispatcherTheEvaluationEndsAfterThePlayRequest)
{
    MakeClips({1.0f, 1.0f});
    Start(build.Machine({build.State(1, 0, {build.ExitTransition(1, 0.1f, 0.0f)}), build.State(2, 1)}));
    // Has to follow Start, which sets the dispatcher. The step of 0.5 passes the exit time of 0.1,
    // so the transition would be taken if the evaluation went on; the state's time still advances.
    input.dispatcher = nullptr;
    Step(0.5f);
    EXPECT_FLOAT_EQ(memory->currentTime, 0.5f);
    EXPECT_EQ(memory->inTransition, 0);
}

// ===== Blend-tree playback =====

TEST_F(StateMachineEvaluateTest, AStateWithoutTreesHasNoDurationAndWeighsNothing)
{
    MakeClips({1.0f});
    StateDefinition* empty = build.State(1, -1);
    Start(build.Machine({empty}));
    MixerNode* mixer = graph->sets[0].mixers[0];
    // A leftover weight of 1, so that the zeros below prove that a state without trees clears its
    // mixer and does not merely leave it alone.
    mixer->SetInputWeight(0, 1.0f);
    // The returned duration is 0, yet the step below advances the time by the full 0.25, since a
    // zero length is replaced before dividing.
    EXPECT_EQ(StateMachine::EvaluateStateMotion(*empty, output->rootMixers, *workspace, input, false), 0.0f);
    for (int32_t slot = 0; slot < mixer->GetInputCount(); ++slot)
        EXPECT_EQ(mixer->GetInputWeight(slot), 0.0f);
    Step(0.25f);
    EXPECT_FLOAT_EQ(memory->currentTime, 0.25f) << "played as a duration of kUnitWeight";
}

TEST_F(StateMachineEvaluateTest, SynchronisedLayersThatAffectTimingOverrideTheLayersBelow)
{
    MakeClips({1.0f, 2.0f, 4.0f});
    // One tree for each motion set, over clips of length 1, 2 and 4, so the resulting duration
    // shows which layers took part.
    std::vector<BlendTreeDefinition*> trees;
    for (uint32_t clip = 0; clip < 3; ++clip)
        trees.push_back(BlendTree::CreateSingleClip(clip, context.arena));
    StateDefinitionParts parts;
    parts.blendTrees = trees.data();
    parts.motionSetCount = 3;
    StateDefinition* state = StateDefinition::Create(parts, context.arena);
    Start(build.Machine({state}, {}, {}, 3));
    struct Case {
        float middle, top, duration;
    };
    // Each layer blends its own duration over the result from below. A middle weight of 0.5 gives
    // 1 + 0.5 * (2 - 1) = 1.5, a top weight of 1 then replaces that with 4, and with both at 0 the
    // base length of 1 remains.
    for (const Case c : {Case{0.5f, 1.0f, 4.0f}, Case{0.5f, 0.0f, 1.5f}, Case{0.0f, 0.0f, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << c.middle << ", " << c.top);
        timingWeights = {1.0f, c.middle, c.top};
        // Taken again because assigning to the vector may move its storage.
        input.timingWeights = timingWeights.data();
        EXPECT_FLOAT_EQ(StateMachine::EvaluateStateMotion(*state, output->rootMixers, *workspace, input, false),
                        c.duration);
    }
    // The last case gave this set a timing weight of 0, so timing weights change the duration but
    // not the weights of the clips.
    EXPECT_EQ(graph->sets[2].mixers[0]->GetInputWeight(0), 1.0f) << "every motion set weighs its leaves";
}

TEST_F(StateMachineEvaluateTest, MirrorAndCycleOffsetReachTheClipNodes)
{
    MakeClips({1.0f});
    BlendTreeDefinition* tree = BlendTree::CreateSingleClip(0, context.arena);
    // The leaf is edited in place after the state is built, and the evaluation sees the change
    // through the tree.
    BlendTreeNode& leaf = *tree->nodes[0].Get();
    leaf.cycleOffset = 0.125f;
    StateDefinitionParts parts;
    parts.blendTrees = &tree;
    parts.speed = 2.0f;
    parts.mirror = true;
    parts.cycleOffset = 0.25f;
    parts.nameId = 5;
    parts.tagId = 6;
    StateDefinition* state = StateDefinition::Create(parts, context.arena);
    Start(build.Machine({state}));
    ClipNode* clip = graph->Clip(graph->sets[0].mixers[0], 0);
    struct Case {
        const char* name;
        uint8_t leafMirror;
        bool mirrored;
    };
    // The state mirrors in both cases, and the two flags act as an exclusive or: mirrored twice is
    // unmirrored. The cycle shift is still added once, even where the mirrors cancel.
    for (const Case c : {Case{"a mirrored leaf in a mirrored state plays unmirrored", 1, false},
                         Case{"a plain leaf plays mirrored", 0, true}}) {
        SCOPED_TRACE(c.name);
        leaf.mirror = c.leafMirror;
        StateMachine::EvaluateStateMotion(*state, output->rootMixers, *workspace, input, false);
        EXPECT_EQ(clip->GetStateInfo().stateIds[0], 5u);
        EXPECT_EQ(clip->GetStateInfo().tagId, 6u);
        EXPECT_EQ(clip->GetStateInfo().loop, 1);
        EXPECT_FLOAT_EQ(clip->GetSpeed(), 2.0f);
        EXPECT_EQ(clip->GetMirror(), c.mirrored);
        EXPECT_FLOAT_EQ(clip->GetCycleOffset(), 0.125f + 0.25f + kMirrorCycleShift) << "the mirror shift either way";
    }

    // With a parameter id set, the parameter's value replaces the state's fixed offset of 0.25.
    // Turning the state's mirror off also removes the shift, as the leaf's own flag was left at 0
    // by the last case.
    state->cycleOffsetParameterId = FloatId;
    state->mirror = 0;
    struct OffsetCase {
        float parameter, offset;
    };
    // The parameter is clamped to 0 to 1 before the leaf's offset is added: -0.5 counts as 0, and
    // 1.5 counts as 1, giving 1.125.
    for (const OffsetCase c : {OffsetCase{-0.5f, 0.0f}, OffsetCase{1.5f, 1.0f}, OffsetCase{0.5f, 0.5f}}) {
        SCOPED_TRACE(c.parameter);
        parameters.SetFloat(FloatId, c.parameter);
        StateMachine::EvaluateStateMotion(*state, output->rootMixers, *workspace, input, false);
        EXPECT_FLOAT_EQ(clip->GetCycleOffset(), 0.125f + c.offset);
    }
}

// ===== Builders and records =====

TEST(StateMachineBuildersTest, StatesIndexTheirTreesDenselyAndReleaseWhatTheyMade)
{
    RecordingAllocator allocator;
    BlendTreeDefinition* first = BlendTree::CreateSingleClip(0, allocator);
    BlendTreeDefinition* third = BlendTree::CreateSingleClip(2, allocator);
    // Counted before the state is built, so the final comparison separates the caller's trees from
    // what the builders took.
    const size_t treePieces = allocator.live.size();
    // The gap in the middle shows the dense storage: motion sets 0, 1 and 2 map to tree 0, no tree
    // and tree 1, so two trees are stored for three sets.
    BlendTreeDefinition* trees[] = {first, nullptr, third};
    TransitionDefinition* transition = TransitionDefinition::New(allocator);
    StateDefinitionParts parts;
    parts.transitions = &transition;
    parts.transitionCount = 1;
    parts.blendTrees = trees;
    parts.motionSetCount = 3;
    parts.nameId = 1;
    parts.pathId = 2;
    parts.fullPathId = 3;
    parts.tagId = 4;
    StateDefinition* state = StateDefinition::Create(parts, allocator);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->blendTreeIndices.Size(), 3u);
    EXPECT_EQ(state->blendTreeIndices[0], 0);
    EXPECT_EQ(state->blendTreeIndices[1], ControllerConstants::NoBlendTree);
    EXPECT_EQ(state->blendTreeIndices[2], 1);
    ASSERT_EQ(state->blendTrees.Size(), 2u);
    EXPECT_EQ(state->blendTrees[1].Get(), third);
    EXPECT_EQ(BlendTreeForSelector(*state, 2), third);
    EXPECT_EQ(state->transitions[0].Get(), transition);
    EXPECT_EQ(state->idA, 1u);
    EXPECT_EQ(state->idB, 2u);
    EXPECT_EQ(state->id, 3u);
    EXPECT_EQ(state->idC, 4u);
    EXPECT_EQ(state->speed, 1.0f);
    EXPECT_EQ(state->flagA, 1);
    EXPECT_EQ(state->flagB, 1);
    EXPECT_EQ(state->flagC, 1);

    // A null state is a legal entry and keeps its index. The id search further down has to step
    // over it before it answers -1.
    StateDefinition* states[] = {state, nullptr};
    StateMachineDefinition* machine = StateMachineDefinition::Create(states, 2, 1, nullptr, 0, nullptr, 0, 3, allocator);
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->states.Size(), 2u);
    EXPECT_TRUE(machine->states[1].IsNull());
    EXPECT_EQ(machine->anyStateTransitions.Data(), nullptr) << "no array for a count of 0";
    EXPECT_EQ(machine->defaultState, 1u);
    EXPECT_EQ(machine->treeSlotCount, 3u);
    EXPECT_EQ(StateMachine::FindStateById(*machine, 2), 0);
    EXPECT_EQ(StateMachine::FindStateById(*machine, 9), -1);

    // The 4 is the number of clip outputs each motion set can hold. The node weights follow the
    // trees instead, and a single-clip tree needs one.
    StateMachineWorkspace* workspace = StateMachineWorkspace::Create(*machine, 4, allocator);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->motionSetCount, 3u);
    EXPECT_EQ(workspace->blendOutputs[2]->capacity, 4u);
    EXPECT_EQ(workspace->blendMemories[1]->nodeWeights.Size(), 1u) << "sized for the largest chosen tree";
    // Users are released before what they point to. Each release gives back its own pieces alone:
    // the machine leaves its state, and the state leaves its transition and trees, which would
    // otherwise be freed twice and show up as stray frees.
    StateMachineWorkspace::Release(workspace, allocator);
    StateMachineDefinition::Release(machine, allocator);
    StateDefinition::Release(state, allocator);
    allocator.Deallocate(transition);
    EXPECT_EQ(allocator.live.size(), treePieces) << "only the caller's trees are left";
    EXPECT_EQ(allocator.strayFrees, 0);
}

TEST(StateMachineBuildersTest, ARefusedPieceFreesWhatWasTaken)
{
    // Three limits that cut the creation off at different points. The test does not fix which of
    // them is enough, so it accepts both a null result and a finished workspace.
    for (size_t capacity : {size_t(80), size_t(200), size_t(400)}) {
        SCOPED_TRACE(capacity);
        RecordingAllocator allocator(capacity);
        // A bare machine without states is enough, as the slot count alone makes the workspace
        // allocate for three motion sets.
        StateMachineDefinition machine;
        machine.treeSlotCount = 3;
        StateMachineWorkspace* workspace = StateMachineWorkspace::Create(machine, 8, allocator);
        if (workspace == nullptr) {
            EXPECT_TRUE(allocator.live.empty());
        }
        // Also runs when creation returned null, so releasing a null workspace must do nothing and
        // must not count as a stray free.
        StateMachineWorkspace::Release(workspace, allocator);
        EXPECT_TRUE(allocator.live.empty());
        EXPECT_EQ(allocator.strayFrees, 0);
    }
}

}  // namespace
