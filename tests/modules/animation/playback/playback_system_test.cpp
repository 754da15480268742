/*
 * Tests the playback system both through whole frames, with a fake clock and a recording graphics
 * device, and by running single stages by hand. StartedGraph ties a source node to an output and
 * starts the graph; recording nodes and outputs then show what was evaluated and in which order. A
 * graph started inside a stage, like a requested destruction, waits for the next stage start, so
 * tests run one more stage before checking the result. The outputs belong to the test or its
 * fixture, not to the graph, so graphs are destroyed and a stage is run before the outputs go out
 * of scope.
 */
#include "modules/animation/playback/playback_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "core/startup/global_run_flag.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "objects/global_manager_table.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "runtime/frame_loop.h"
#include "tests/modules/animation/playback/playback_test_support.h"
#include "tests/runtime/time_test_support.h"

namespace {

// Stage, output and thread-safety flag are set before Start, because Start files the graph's
// entries by them: thread-safe graphs in the parallel list of their stage, the others in its
// main-thread list. AddOutput itself walks the source once, so a recording source has one prepare
// call logged before a stage has run. The caller must destroy the graph.
PlaybackGraph* StartedGraph(PlaybackNode* source, PlaybackOutput* output, int32_t stage, bool threadSafe = true)
{
    PlaybackGraph* graph = NewLabelled<PlaybackGraph>(PlaybackLabels::Records);
    graph->SetStage(stage);
    graph->AddOutput(source, output, -1, nullptr);
    if (!threadSafe)
        graph->GetFrameData().threadSafe = 0;
    graph->Start();
    return graph;
}

// ---- Over the frame loop ---------------------------------------------------------------------

class PlaybackFrameTest : public TimeManagerFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the time manager is made by it. The manager, the
        // active flag and the device are then put in the global places where the frame loop and
        // the stage gates look for them.
        TimeManagerFixture::SetUp();
        PlaybackSystem::Create();
        time = &Make();
        time->SetFixedDeltaTime(FixedDelta);
        time->Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        SetGlobalFlag(true);
        device = CreateRecordingGraphicsDevice();
        SetThreadGraphicsDevice(device);
        SetGraphicsActive(true);
    }
    void TearDown() override
    {
        // Graphs go before their source nodes, and one stage then carries out both kinds of
        // request while the system still exists. The device is destroyed only after the thread has
        // let go of it.
        for (PlaybackGraph* graph : graphs)
            graph->Destroy();
        for (PlaybackNode* node : nodes)
            PlaybackSystem::Get()->RequestNodeDestroy(node);
        PlaybackSystem::Get()->RunStage(2);
        PlaybackSystem::DestroyInstance();
        SetGraphicsActive(false);
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
        SetGlobalManager(TimeManager::GlobalManagerSlot, nullptr);
        SetGlobalFlag(false);
        TimeManagerFixture::TearDown();
    }

    RecordingNode* Node()
    {
        RecordingNode* node = NewLabelled<RecordingNode>(PlaybackLabels::Records, log);
        // Listed for tear-down. The nodes of a test write into one log, so the log also shows the
        // order in which graphs were evaluated.
        nodes.push_back(node);
        return node;
    }
    PlaybackGraph* Graph(int32_t stage)
    {
        PlaybackGraph* graph = StartedGraph(Node(), &output, stage);
        graphs.push_back(graph);
        return graph;
    }
    // The time manager's first two frames after a reset take a forced and a nominal step;
    // frames after them follow the clock.
    void WarmUp()
    {
        time->Update();
        FrameLoop::RunFrame();
        time->Update();
        FrameLoop::RunFrame();
    }
    // One frame after the clock moved on by `seconds`.
    void Frame(double seconds)
    {
        // The clock has to move before Update, which works out the step from it; RunFrame then
        // runs the hooks with that step.
        FakeTimePlatform::now += seconds;
        time->Update();
        FrameLoop::RunFrame();
    }

    // A power of two, so that multiples such as three steps, 0.046875 s, are exact and a step
    // count cannot slip through rounding.
    static constexpr float FixedDelta = 1.0f / 64.0f;
    TimeManager* time = nullptr;
    RecordingGraphicsDevice* device = nullptr;
    RecordingNode::Log log;
    RecordingOutput output;
    std::vector<PlaybackGraph*> graphs;
    std::vector<PlaybackNode*> nodes;
};

TEST_F(PlaybackFrameTest, TheNineHooksAreFilledUnderTheSystemsName)
{
    const FrameHookTable& hooks = FrameHookTable::Get();
    using enum FrameHookSlot;
    // Two time hooks and seven stage hooks. A hook left empty fails as well, since a null name
    // does not equal the system's.
    for (FrameHookSlot slot : {PlaybackFrameTime, PlaybackFixedTime, PlaybackStage0, PlaybackStage1, PlaybackStage2,
                               PlaybackStage3, PlaybackStage4, PlaybackStage5, PlaybackStage6})
        EXPECT_STREQ(hooks.GetFiller(slot), PlaybackSystem::HookFiller) << int32_t(slot);
    EXPECT_EQ(hooks.GetFiller(CanvasFittingLate), nullptr) << "stage 5 runs at 68, not 65";
}

TEST_F(PlaybackFrameTest, AStageZeroGraphAdvancesAndEvaluatesOncePerFixedStep)
{
    PlaybackGraph* graph = Graph(0);
    WarmUp();
    struct Case {
        const char* name;
        double seconds;
        uint32_t steps;
    };
    // One step is 0.015625 s: 0.001 s falls short of it, and 0.046875 s holds exactly three.
    const Case cases[] = {
        {"no fixed step", 0.001, 0},
        {"one fixed step", FixedDelta, 1},
        {"three fixed steps", 3.0 * FixedDelta, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The warm-up frames have already moved the graph, so frame id and time are checked as
        // differences.
        const uint32_t framesBefore = graph->GetFrameData().frameId;
        const double timeBefore = graph->GetTime();
        // Drops the walk made by AddOutput and the evaluations of earlier frames, leaving those of
        // the frame under test.
        log.prepared.clear();
        Frame(c.seconds);
        EXPECT_EQ(graph->GetFrameData().frameId, framesBefore + c.steps);
        EXPECT_NEAR(graph->GetTime() - timeBefore, c.steps * FixedDelta, 1e-6);
        EXPECT_EQ(log.prepared.size(), c.steps) << "evaluated only inside the fixed steps";
    }
}

TEST_F(PlaybackFrameTest, GatesFollowTheFrameActiveFlagAndTheDevice)
{
    PlaybackGraph* stageTwo = Graph(2);
    PlaybackGraph* stageThree = Graph(3);
    PlaybackGraph* stageSix = Graph(6);
    WarmUp();
    const uint32_t twoBefore = stageTwo->GetFrameData().frameId;
    log.prepared.clear();

    // Makes the frame inactive while the device stays ready, so a missing stage can only be due to
    // the flag.
    SetGlobalFlag(false);
    Frame(0.1);
    EXPECT_EQ(stageTwo->GetFrameData().frameId, twoBefore + 1) << "the frame-time advance is not gated";
    EXPECT_EQ(log.prepared, (std::vector<const PlaybackNode*>{stageTwo->GetSource(0), stageSix->GetSource(0)}))
        << "stage 2 and 6 run in an inactive frame, stage 3 does not";

    SetGlobalFlag(true);
    // Now the frame is active again and the device is what holds back stage 6.
    device->answers.ready = false;
    log.prepared.clear();
    Frame(0.1);
    EXPECT_EQ(log.prepared, (std::vector<const PlaybackNode*>{stageTwo->GetSource(0), stageThree->GetSource(0)}))
        << "stage 6 waits for a ready device";

    device->answers.ready = true;
    // The device is ready again, so this part tests the graphics flag alone. The two calls
    // expected are those of stages 2 and 3.
    SetGraphicsActive(false);
    log.prepared.clear();
    Frame(0.1);
    EXPECT_EQ(log.prepared.size(), 2u) << "nor without active graphics";
}

TEST_F(PlaybackFrameTest, TimeModesPickTheScaledOrTheUnscaledDelta)
{
    PlaybackGraph* scaled = Graph(2);
    PlaybackGraph* unscaled = Graph(2);
    unscaled->SetTimeMode(TimeMode::Unscaled);
    WarmUp();
    // Changed after the warm-up, so it affects just the measured frame: 0.1 s at scale 0.5 moves
    // one graph by 0.05 s and the other by the full 0.1 s.
    time->SetTimeScale(0.5f);
    const double scaledBefore = scaled->GetTime();
    const double unscaledBefore = unscaled->GetTime();
    Frame(0.1);
    EXPECT_NEAR(scaled->GetTime() - scaledBefore, 0.05, 1e-5);
    EXPECT_NEAR(unscaled->GetTime() - unscaledBefore, 0.1, 1e-5);
    EXPECT_EQ(scaled->GetFrameData().timeScale, 0.5f);
}

// ---- Stages and requests ---------------------------------------------------------------------

using PlaybackSystemTest = PlaybackSystemFixture;

// A batch callback that records its calls and may start or destroy graphs while it runs.
struct CallbackProbe {
    // Static, because a callback is a plain function pointer and has nowhere to carry a probe
    // object. One probe at a time can therefore be in use.
    static inline std::vector<size_t> calls;
    static inline std::function<void()> during;
    static void Callback(DynamicArray<StageEntry>& entries)
    {
        // The size is noted before `during` runs, so graphs it starts or destroys cannot change
        // what is recorded.
        calls.push_back(entries.Size());
        if (during)
            during();
    }
    // Clears what an earlier test left in the static members.
    CallbackProbe()
    {
        calls.clear();
        during = nullptr;
    }
    // The function holds references to locals of the test and must not outlast them.
    ~CallbackProbe() { during = nullptr; }
};

TEST_F(PlaybackSystemTest, AGraphStartedInsideAStageIsAddedAtTheNextStageStartWhateverStage)
{
    CallbackProbe probe;
    RecordingNode::Log log;
    RecordingOutput trigger;
    trigger.requests.push_back({&CallbackProbe::Callback, 2});
    // The host exists to have the callback called inside stage 2, which is where the second graph
    // gets started.
    PlaybackGraph* host = StartedGraph(MakeNode(), &trigger, 2);
    RecordingOutput output;
    PlaybackNode* lateSource = MakeNode<RecordingNode>(log);
    PlaybackGraph* late = nullptr;
    CallbackProbe::during = [&] {
        // The callback runs again in later runs of stage 2; the check keeps it to one late graph.
        if (late == nullptr)
            late = StartedGraph(lateSource, &output, 2);
    };
    System().RunStage(2);
    ASSERT_NE(late, nullptr);
    EXPECT_TRUE(log.prepared.size() == 1u) << "only AddOutput's walk; not evaluated in the stage that started it";
    EXPECT_EQ(System().GetFrameTimeGraphs().Size(), 1u);

    System().RunStage(5);  // another stage's start adds it
    EXPECT_EQ(System().GetFrameTimeGraphs().Size(), 2u);
    System().RunStage(2);
    // One walk from AddOutput and one evaluation in this stage.
    EXPECT_EQ(log.prepared.size(), 2u);
    late->Destroy();
    host->Destroy();
    System().RunStage(2);
}

TEST_F(PlaybackSystemTest, AGraphAddedAndDestroyedInOneStageIsAddedThenRemovedAndFreedOnce)
{
    CallbackProbe probe;
    RecordingOutput trigger;
    trigger.requests.push_back({&CallbackProbe::Callback, 2});
    PlaybackGraph* host = StartedGraph(MakeNode(), &trigger, 2);
    RecordingOutput output;
    PlaybackNode* source = MakeNode();
    CallbackProbe::during = [&] {
        // Started and destroyed within the same callback, so both requests are still waiting when
        // the next stage starts. Adding has to be applied first, or the removal would find nothing
        // and the graph would stay listed.
        PlaybackGraph* graph = StartedGraph(source, &output, 3);
        graph->Destroy();
        graph->Destroy();  // no longer started: queued once
        // Lets the body run just once. It has to stay the last statement, because the assignment
        // destroys the closure that is running.
        CallbackProbe::during = nullptr;
    };
    System().RunStage(2);
    System().RunStage(3);
    // The one graph left is the host.
    EXPECT_EQ(System().GetFrameTimeGraphs().Size(), 1u);
    EXPECT_EQ(System().GetParallelEntries(3).Size(), 0u);
    host->Destroy();
    host->Destroy();
    System().RunStage(0);
    EXPECT_EQ(System().GetFrameTimeGraphs().Size(), 0u);
}

TEST_F(PlaybackSystemTest, OutputsAskingForOneCallbackShareAGroupCalledOnceWithBoth)
{
    CallbackProbe probe;
    RecordingOutput a;
    RecordingOutput b;
    a.requests.push_back({&CallbackProbe::Callback, 3});
    b.requests.push_back({&CallbackProbe::Callback, 3});
    // The graphs run in stages 2 and 4 while both outputs ask for a callback in stage 3: the stage
    // of a callback does not depend on that of the graph.
    PlaybackGraph* first = StartedGraph(MakeNode(), &a, 2);
    PlaybackGraph* second = StartedGraph(MakeNode(), &b, 4);
    ASSERT_EQ(System().GetCallbackGroups(3).Size(), 1u);
    System().RunStage(2);
    EXPECT_TRUE(CallbackProbe::calls.empty());
    System().RunStage(3);
    EXPECT_EQ(CallbackProbe::calls, (std::vector<size_t>{2}));
    first->Destroy();
    second->Destroy();
    // The destruction is applied at the start of this stage, before its callbacks. The group is
    // still called, with zero entries, so a callback must cope with an empty list.
    System().RunStage(3);
    EXPECT_EQ(CallbackProbe::calls, (std::vector<size_t>{2, 0})) << "groups stay, empty";
}

TEST_F(PlaybackSystemTest, AnOutputHearsOfTopologyChangesOnlyWhenTheTreeChanged)
{
    RecordingOutput output;
    PlaybackNode* root = MakeNode();
    PlaybackNode* input = MakeNode();
    PlaybackGraph* graph = StartedGraph(root, &output, 2, false);
    // Two runs over an unchanged tree. Even the first evaluation must not count as a change.
    System().RunStage(2);
    System().RunStage(2);
    EXPECT_TRUE(output.changes.empty());
    ASSERT_TRUE(PlaybackNode::Connect(input, root, 0, -1));
    System().RunStage(2);
    ASSERT_EQ(output.changes.size(), 1u);
    EXPECT_EQ(output.changes[0].source, root);
    EXPECT_EQ(output.changes[0].port, 0);
    EXPECT_NE(graph->GetFrameData().changeFlags & GraphFrameData::ChangedTopology, 0u);
    // The new tree is now the known one, so a further run adds no second notice.
    System().RunStage(2);
    EXPECT_EQ(output.changes.size(), 1u);
    graph->Destroy();
    System().RunStage(2);
}

TEST_F(PlaybackSystemTest, RemovingOneOutputOfASharedGraphStopsOnlyThatOutput)
{
    RecordingNode::Log log;
    RecordingOutput kept;
    RecordingOutput removed;
    CallbackProbe probe;
    kept.requests.push_back({&CallbackProbe::Callback, 2});
    removed.requests.push_back({&CallbackProbe::Callback, 2});
    PlaybackNode* keptSource = MakeNode<RecordingNode>(log);
    PlaybackNode* removedSource = MakeNode<RecordingNode>(log);
    PlaybackGraph* graph = NewLabelled<PlaybackGraph>(PlaybackLabels::Records);
    graph->AddOutput(keptSource, &kept, -1, nullptr);
    graph->AddOutput(removedSource, &removed, -1, nullptr);
    graph->Start();
    // Takes effect at once, without a stage in between, and leaves the graph and its other output
    // running.
    System().RemoveOwner(&removed);
    log.prepared.clear();
    System().RunStage(2);
    EXPECT_EQ(log.prepared, (std::vector<const PlaybackNode*>{keptSource}));
    // One call with one entry: the removed output has also left the callback group they shared.
    EXPECT_EQ(CallbackProbe::calls, (std::vector<size_t>{1}));
    ASSERT_EQ(graph->GetOutputCount(), 1u);
    EXPECT_EQ(graph->GetOutput(0), &kept);

    System().RemoveOwner(&kept);  // the last output: the graph leaves the system
    EXPECT_EQ(System().GetFrameTimeGraphs().Size(), 0u);
    // The graph has left the system's lists but still exists, so the test has to destroy it.
    graph->Destroy();
    System().RunStage(2);
}

TEST_F(PlaybackSystemTest, DestructionRequestsFromEightJobThreadsApplyAtTheNextStageStart)
{
    JobQueue* queue = JobQueue::CreateMain("playback test", 8);
    ASSERT_NE(queue, nullptr);
    constexpr uint32_t Count = 256;
    struct Job {
        PlaybackNode* nodes[Count];
        Handle handles[Count];
    };
    auto job = std::make_unique<Job>();
    for (uint32_t i = 0; i < Count; ++i) {
        // Made without MakeNode on purpose: the jobs request the destruction, and the fixture must
        // not do so a second time.
        job->nodes[i] = NewLabelled<PlaybackNode>(PlaybackLabels::Records);
        job->handles[i] = Handle::Create(job->nodes[i]);
    }
    JobFence fence;
    queue->ScheduleJobForEach(
        fence, [](void* data, uint32_t i) { PlaybackSystem::Get()->RequestNodeDestroy(static_cast<Job*>(data)->nodes[i]); },
        job.get(), Count, nullptr, 0);
    // Waits until the requests are in. The handles must still be valid then, since a request from
    // a job thread is merely queued.
    fence.Sync();
    for (uint32_t i = 0; i < Count; ++i)
        EXPECT_TRUE(job->handles[i].IsValid());
    System().RunStage(2);
    for (uint32_t i = 0; i < Count; ++i)
        EXPECT_FALSE(job->handles[i].IsValid());
    DestroyMainJobQueue();
}

TEST_F(PlaybackSystemTest, ThreadSafeGraphsEvaluateAsJobsOnOneWorker)
{
    JobQueue* queue = JobQueue::CreateMain("playback test", 1);
    ASSERT_NE(queue, nullptr);
    RecordingOutput output;
    std::vector<PlaybackGraph*> started;
    for (int32_t i = 0; i < 16; ++i)
        started.push_back(StartedGraph(MakeNode(), &output, 2));
    // Started outside a stage, the graphs are listed right away. They all share one output, and
    // there are far more graphs than workers.
    ASSERT_EQ(System().GetParallelEntries(2).Size(), 16u);
    System().UpdateFrameTime();
    System().RunStage(2);
    for (PlaybackGraph* graph : started) {
        // UpdateFrameTime advances the frame id once; evaluating the graph as a job adds nothing
        // to it.
        EXPECT_EQ(graph->GetFrameData().frameId, 1u);
        graph->Destroy();
    }
    System().RunStage(2);
    DestroyMainJobQueue();
}

TEST_F(PlaybackSystemTest, AGraphWhoseSourceIsDestroyedStopsBeingEvaluated)
{
    RecordingOutput output;
    PlaybackNode* source = MakeNode();
    PlaybackGraph* graph = StartedGraph(source, &output, 2, false);
    Forget(source);
    System().RequestNodeDestroy(source);
    System().RunStage(2);  // frees the node; the graph must not read it again
    // The graph had no other source, so it drops out of the time list as well as the entries of
    // its stage.
    EXPECT_EQ(System().GetFrameTimeGraphs().Size(), 0u);
    EXPECT_EQ(System().GetMainThreadEntries(2).Size(), 0u);
    EXPECT_EQ(graph->GetSource(0), nullptr);
    System().RunStage(2);
    // Losing its source does not destroy the graph; that remains up to whoever started it.
    graph->Destroy();
    System().RunStage(2);
}

TEST_F(PlaybackSystemTest, ClearDropsTheMethodTablesAndAppliesPendingWork)
{
    const uint32_t generation = System().GetMethodTableGeneration();
    PlaybackNode* node = MakeNode();
    const Handle handle = Handle::Create(node);
    Forget(node);
    System().RequestNodeDestroy(node);
    // Stands in for a stage start here: the waiting destruction is carried out although no stage
    // has run.
    System().Clear();
    EXPECT_FALSE(handle.IsValid());
    // Whoever keeps a table index can compare the generation it was resolved under and learn that
    // the index is out of date.
    EXPECT_FALSE(System().IsMethodTableCurrent(generation));
}

}  // namespace
