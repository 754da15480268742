// The batched frame update over fake controllers: which controllers the culling rules let
// through, the deltas they evaluate with, the order of the steps and of the guard around the
// script-reaching ones, the layer IK passes of humanoids, and the same work on worker threads.

#include "modules/animation/controller/controller_batch_update.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/threads/job_queue.h"
#include "modules/animation/playback/playback_graph.h"
#include "modules/animation/playback/playback_output.h"
#include "objects/native_object.h"

namespace {

// The order of the write-backs across every fake and thread.
std::atomic<uint64_t> writeSequence{0};

// One controller whose answers the test sets and whose steps land in a log.
class FakeController : public PlaybackOutput, public BatchedController, public BatchedHumanoid {
public:
    explicit FakeController(int32_t id) : id(id) {}

    void GetStageCallbacks(DynamicArray<StageCallbackRequest>&) override {}
    void OnTopologyChanged(const GraphFrameData&, PlaybackNode*, int32_t) override {}

    // Force stands in for being active and enabled, but not for being bound. The step is logged
    // before the answer is worked out, so a refused controller still leaves a "prepare" in its
    // log.
    bool PrepareEvaluation(const StageEntry&, bool force) override
    {
        Log("prepare");
        return (activeAndEnabled || force) && bound;
    }
    int32_t GetCullingModeValue() const override { return cullingMode; }
    bool IsVisible() const override { return visible; }
    bool GetForceEvaluate() const override { return forceEvaluate; }
    void ClearForceEvaluate() override { forceEvaluate = false; }
    bool UsesUnscaledDelta() const override { return unscaled; }
    RecorderMode GetRecorderMode() const override { return recorderMode; }
    float GetPlaybackSpeed() const override { return speed; }
    // std::to_string prints a float with six decimals, so a seek by 0.5 is logged as "seek
    // 0.500000", the exact text the delta test searches for.
    void SeekPlayback(float delta) override { Log("seek " + std::to_string(delta)); }
    void SetInputDelta(float delta) override { inputDelta = delta; }
    float GetInputDelta() const override { return inputDelta; }
    // Reading empties the store: a second take returns 0. A test can therefore tell from
    // pendingDelta whether the batch took the delta or left it alone.
    float TakePendingDelta() override
    {
        const float delta = pendingDelta;
        pendingDelta = 0.0f;
        return delta;
    }
    void BeginEvaluation() override { Log("begin"); }
    void EvaluateDirect() override { Log("direct"); }
    // The input delta is copied at the moment of evaluation, so evaluatedDelta shows what this
    // step really ran with, even if the input is set again later.
    void EvaluateJob() override
    {
        ++evaluations;
        evaluatedDelta = inputDelta;
        Log("evaluate");
    }
    // The guard flags are read while the callback runs, since they may be different again once the
    // batch has returned. Unbinding comes last, so the step itself is still logged and its effect
    // shows in what follows: IsBound, PrepareWrite and LayerHasIKPass all answer false from then
    // on.
    void FireEvents() override
    {
        guardDuringEvents = GetCallbackGuardFlags();
        Log("events");
        if (unbindInEvents)
            bound = false;
    }
    bool DispatchBehaviours(uint32_t mask) override
    {
        Log("behaviours " + std::to_string(mask));
        return false;
    }
    void ApplyRootMotionStep() override
    {
        guardDuringRootMotion = GetCallbackGuardFlags();
        Log("root motion");
    }
    void EndFirstFrames() override { Log("end first frames"); }

    bool IsActiveAndEnabled() const override { return activeAndEnabled; }
    // Unlike PrepareEvaluation this leaves no log entry, so a controller refused at the write
    // stage keeps an empty log.
    bool PrepareWrite() override { return bound; }
    bool IsBound() const override { return bound; }
    uint32_t GetMaxLayerCount() const override { return layerCount; }
    // The null answer marks a generic controller; the humanoid-only steps, retarget, the IK solves
    // and the layer callbacks, then stay out of its log.
    BatchedHumanoid* AsHumanoid() override { return humanoid ? this : nullptr; }
    // The mark is used up by the next WriteBackJob. A repeated write needs a new mark before it,
    // so the writes counter follows the marks and not the number of job calls.
    void SetWritePending(bool pending) override { writePending = pending; }
    // The two values are kept until the next call and decide what IKJob logs: nothing when not
    // enabled, "ik first" when pass is set and "ik" otherwise. The humanoid log shows the first
    // solve running with pass set and the per-layer ones without it.
    void SetIKFlags(bool pass, bool enabled) override
    {
        ikPass = pass;
        ikEnabled = enabled;
    }
    bool LayerHasIKPass(uint32_t layer) const override { return bound && ikLayers.count(layer) != 0; }
    void RunLayerIKCallback(uint32_t layer) override
    {
        ikCallbacks.push_back(layer);
        Log("ik callback " + std::to_string(layer));
    }
    void RetargetJob() override { Log("retarget"); }
    void IKJob() override
    {
        if (ikEnabled)
            Log(ikPass ? "ik first" : "ik");
    }
    // Does nothing without a pending mark. With one, it clears the mark, counts the write and
    // records who made it and when.
    void WriteBackJob() override
    {
        if (!writePending)
            return;
        writePending = false;
        ++writes;
        // The shared atomic counter gives each write a distinct number across all fakes and
        // threads, so two writes of different controllers can be put in order without comparing
        // clocks.
        writtenBy.push_back(WrittenBy{std::this_thread::get_id(), writeSequence.fetch_add(1)});
        Log("write");
    }
    const void* GetTargetTree() override { return tree; }
    WrittenTree GetWrittenTree() override { return WrittenTree{tree, collectable}; }
    void CollectChangesJob() override { Log("collect"); }
    // The guard is sampled here as in FireEvents. Only the graph delta is kept; the second value
    // is ignored.
    void EndFrame(float graphDelta, float) override
    {
        guardDuringEndFrame = GetCallbackGuardFlags();
        endFrameDelta = graphDelta;
        Log("end frame");
    }

    void Log(const std::string& step)
    {
        // The lock covers appending only. Tests read the log without it, so they must do so after
        // the batch has returned.
        std::lock_guard<std::mutex> lock(logMutex);
        log.push_back(step);
    }

    int32_t id;
    // Left at these defaults, a controller is bound, active, visible, generic and in culling mode
    // 0, so it is both evaluated and written. Each test changes only the answers its case depends
    // on.
    bool bound = true;
    bool activeAndEnabled = true;
    bool visible = true;
    bool forceEvaluate = false;
    bool unscaled = false;
    bool humanoid = false;
    bool unbindInEvents = false;
    const void* tree = nullptr;
    bool collectable = true;
    int32_t cullingMode = 0;
    RecorderMode recorderMode = RecorderMode::Off;
    float speed = 1.0f;
    float pendingDelta = 0.0f;
    // The three deltas below start at -1, a value that no test expects, so a step that was skipped
    // cannot pass for one that ran with 0.
    float inputDelta = -1.0f;
    float evaluatedDelta = -1.0f;
    float endFrameDelta = -1.0f;
    uint32_t layerCount = 1;
    std::set<uint32_t> ikLayers;
    bool ikPass = false;
    bool ikEnabled = false;
    bool writePending = false;
    int32_t evaluations = 0;
    int32_t writes = 0;
    std::vector<uint32_t> ikCallbacks;
    uint32_t guardDuringEvents = 0;
    uint32_t guardDuringRootMotion = 0;
    uint32_t guardDuringEndFrame = 0;
    struct WrittenBy {
        std::thread::id thread;
        uint64_t sequence;
    };
    // Holds one entry per write that really happened, in order, so the index is the round: entry 0
    // follows the first solve and entry 1 the first layer pass.
    std::vector<WrittenBy> writtenBy;
    std::mutex logMutex;
    std::vector<std::string> log;
};

BatchedController* AsFake(PlaybackOutput* output)
{
    // The cast must go down to FakeController first. PlaybackOutput and BatchedController are
    // separate bases of it, and the implicit conversion on return then moves the pointer to the
    // right one. This holds because the fixture puts nothing but FakeControllers into its entries.
    return static_cast<FakeController*>(output);
}

class ControllerBatchUpdateTest : public ::testing::Test {
protected:
    // A graph whose last advance moved it by delta seconds.
    void SetGraphDelta(double delta)
    {
        // The clock starts at 2 seconds, not 0, so the step has to be taken as the difference of
        // the two times: a delta of 0.1 gives 2.1 against 2.0, and the bare time would be visibly
        // wrong.
        graph.GetFrameData().previousTime.seconds = 2.0;
        graph.GetFrameData().time.seconds = 2.0 + delta;
    }
    FakeController& Add()
    {
        // Each fake sits behind a unique_ptr, so the references handed out and the raw pointers in
        // the entries stay valid when the vector grows. The id is the index, and controllers[i]
        // belongs to the i-th entry.
        controllers.push_back(std::make_unique<FakeController>(static_cast<int32_t>(controllers.size())));
        entries.PushBack(StageEntry{&graph, controllers.back().get(), 0, nullptr, 0});
        return *controllers.back();
    }
    void Run(bool evaluate, bool write, bool force = false)
    {
        ControllerBatchUpdate::Run(entries, AsFake, evaluate, write, force, unscaledDelta);
    }

    PlaybackGraph graph;
    std::vector<std::unique_ptr<FakeController>> controllers;
    DynamicArray<StageEntry> entries{Label68};
    // Differs from every graph step the tests set, so the evaluated delta shows which clock it
    // came from.
    float unscaledDelta = 0.25f;
};

TEST_F(ControllerBatchUpdateTest, CullingDecidesWhatIsEvaluatedAndWhatIsWritten)
{
    struct Case {
        int32_t cullingMode;
        bool visible;
        bool forceEvaluate;
        bool evaluated;
        bool written;
    };
    const Case cases[] = {
        {0, true, false, true, true},
        {1, false, false, true, false},   // evaluated, never written while unseen
        {2, false, false, false, false},  // skipped whole
        {2, false, true, true, false},    // the first frame, or just seen again
        {2, true, false, true, true},
    };
    // The step must not be zero here: the force byte checked at the end is dropped only in a frame
    // with time, as the next test shows from the other side.
    SetGraphDelta(0.1);
    for (const Case& c : cases) {
        FakeController& controller = Add();
        controller.cullingMode = c.cullingMode;
        controller.visible = c.visible;
        controller.forceEvaluate = c.forceEvaluate;
    }
    Run(true, true);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Fourth case as an example: mode 2, unseen and forced gives evaluations 1 but writes 0.
        // Forcing lets a controller through to evaluation only and does not make an unseen one
        // written.
        EXPECT_EQ(controllers[i]->evaluations, cases[i].evaluated ? 1 : 0);
        EXPECT_EQ(controllers[i]->writes, cases[i].written ? 1 : 0);
        // The rule is also asked directly, so that the predicate and the batch that applies it
        // cannot drift apart.
        EXPECT_EQ(ControllerBatchUpdate::ShouldEvaluate(cases[i].cullingMode, cases[i].visible, cases[i].forceEvaluate),
                  cases[i].evaluated);
    }
    // An unseen controller that evaluated in a frame with time drops its force byte.
    EXPECT_FALSE(controllers[3]->forceEvaluate);
}

TEST_F(ControllerBatchUpdateTest, ForceEvaluateStaysWhileTheGraphDoesNotMove)
{
    // Both times are 2.0, so the step is 0. The evaluation still takes place because of the force
    // byte, yet the byte survives for a later frame that does move.
    SetGraphDelta(0.0);
    FakeController& controller = Add();
    controller.cullingMode = 2;
    controller.visible = false;
    controller.forceEvaluate = true;
    Run(true, false);
    EXPECT_EQ(controller.evaluations, 1);
    EXPECT_TRUE(controller.forceEvaluate);
}

TEST_F(ControllerBatchUpdateTest, EachControllerEvaluatesWithItsDelta)
{
    struct Case {
        bool unscaled;
        BatchedController::RecorderMode recorderMode;
        float speed;
        float expectedDelta;
        bool seeks;
        bool direct;
    };
    using Mode = BatchedController::RecorderMode;
    const Case cases[] = {
        {false, Mode::Off, 1.0f, 0.5f, false, false},
        {true, Mode::Off, 1.0f, 0.25f, false, false},
        // A playback seek evaluates the delta it left, at once.
        {false, Mode::Playback, 1.0f, 0.125f, false, true},
        {false, Mode::Record, 1.0f, 0.5f, false, false},
        // Replaying a recording backwards seeks by the frame delta, then plays what the seek left.
        {false, Mode::Record, -1.0f, 0.125f, true, true},
    };
    // The graph step 0.5, the unscaled delta 0.25 and the pending delta 0.125 are all different
    // and exact in binary, so each expected value names one source. In the last case two of them
    // are used: the seek receives 0.5 and the evaluation then runs with the 0.125 taken from the
    // pending store.
    SetGraphDelta(0.5);
    for (const Case& c : cases) {
        FakeController& controller = Add();
        controller.unscaled = c.unscaled;
        controller.recorderMode = c.recorderMode;
        controller.speed = c.speed;
        controller.pendingDelta = 0.125f;
    }
    Run(true, false);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const FakeController& controller = *controllers[i];
        EXPECT_FLOAT_EQ(controller.evaluatedDelta, cases[i].expectedDelta);
        const auto has = [&](const std::string& step) {
            return std::find(controller.log.begin(), controller.log.end(), step) != controller.log.end();
        };
        EXPECT_EQ(has("seek 0.500000"), cases[i].seeks);
        EXPECT_EQ(has("direct"), cases[i].direct);
        // The pending delta is used up only by the two seek cases.
        EXPECT_FLOAT_EQ(controller.pendingDelta, cases[i].direct ? 0.0f : 0.125f);
    }
}

TEST_F(ControllerBatchUpdateTest, AForcedBatchTakesInactiveControllersAndEvaluatesThemDirectly)
{
    SetGraphDelta(0.1);
    FakeController& inactive = Add();
    inactive.activeAndEnabled = false;
    // Refused by PrepareEvaluation, the inactive controller is neither evaluated nor written,
    // although the write stage was asked for too. This run leaves the first of the two "prepare"
    // entries expected below.
    Run(true, true);
    EXPECT_EQ(inactive.evaluations, 0);
    EXPECT_EQ(inactive.writes, 0);

    // Force gets the inactive controller through both stages. It also brings in "direct" ahead of
    // "evaluate", which an unforced batch logs only for a controller that seeks.
    Run(true, true, true);
    EXPECT_EQ(inactive.log, (std::vector<std::string>{"prepare", "prepare", "begin", "direct", "evaluate", "events",
                                                      "behaviours 7", "root motion", "end first frames", "write",
                                                      "end frame"}));
}

TEST_F(ControllerBatchUpdateTest, ScriptReachingStepsRunBehindTheGuardExceptTheRootMotionStep)
{
    SetGraphDelta(0.1);
    // The previous flags are kept and replaced by 0, so that the zero expected during root motion
    // and after the run can only mean that the batch took its own guard down. They are put back at
    // the end, since the flags outlive this test.
    const uint32_t before = SetCallbackGuardFlags(0);
    FakeController& controller = Add();
    Run(true, true);
    EXPECT_EQ(controller.guardDuringEvents & ControllerBatchUpdate::CallbackGuardDeferDestroy, 1u);
    EXPECT_EQ(controller.guardDuringEndFrame & ControllerBatchUpdate::CallbackGuardDeferDestroy, 1u);
    // The root motion step lies between two guarded steps, so the guard has to be lifted for it
    // and raised again before the frame ends.
    EXPECT_EQ(controller.guardDuringRootMotion, 0u);
    EXPECT_EQ(GetCallbackGuardFlags(), 0u);
    EXPECT_FLOAT_EQ(controller.endFrameDelta, 0.1f);
    SetCallbackGuardFlags(before);
}

TEST_F(ControllerBatchUpdateTest, AControllerUnboundByItsEventsSkipsTheRestOfTheStage)
{
    SetGraphDelta(0.1);
    FakeController& unbinding = Add();
    unbinding.unbindInEvents = true;
    FakeController& other = Add();
    Run(true, true);
    // After "events" nothing more is logged: no behaviours, no root motion, no write and no end of
    // frame. A controller has to be asked again whether it is bound after its scripts have run.
    EXPECT_EQ(unbinding.log, (std::vector<std::string>{"prepare", "begin", "evaluate", "events"}));
    // Losing one controller does not end the batch; the one behind it is still carried through to
    // its write.
    EXPECT_EQ(other.writes, 1);
}

TEST_F(ControllerBatchUpdateTest, HumanoidIKPassesCallBackPerSwitchedLayerAndWriteAgain)
{
    SetGraphDelta(0.1);
    FakeController& humanoid = Add();
    humanoid.humanoid = true;
    humanoid.layerCount = 3;
    humanoid.ikLayers = {0, 2};
    FakeController& generic = Add();
    Run(false, true);
    // Layer 1 lies between the two but has no IK pass, so it gets no callback and causes no
    // further solve or write.
    EXPECT_EQ(humanoid.ikCallbacks, (std::vector<uint32_t>{0, 2}));
    // After the first solve and after each of the two passes.
    EXPECT_EQ(humanoid.writes, 3);
    EXPECT_EQ(humanoid.log, (std::vector<std::string>{"retarget", "ik first", "write", "ik callback 0", "ik", "write",
                                                      "ik callback 2", "ik", "write", "end frame"}));
    EXPECT_EQ(generic.log, (std::vector<std::string>{"write", "end frame"}));
}

TEST_F(ControllerBatchUpdateTest, ChangesAreCollectedAfterEveryWriteOnlyInTreesOneControllerWrites)
{
    SetGraphDelta(0.1);
    // The array only supplies distinct addresses to serve as tree identities; its contents are not
    // read.
    const int trees[3] = {};
    FakeController& humanoid = Add();
    humanoid.humanoid = true;
    humanoid.layerCount = 2;
    humanoid.ikLayers = {1};
    humanoid.tree = &trees[0];
    FakeController& outer = Add();
    outer.tree = &trees[1];
    FakeController& inner = Add();
    inner.tree = &trees[1];
    FakeController& propertyWriter = Add();
    propertyWriter.tree = &trees[2];
    propertyWriter.collectable = false;
    // Its tree stays null, so there is nothing to collect from. The others miss the step for
    // different reasons: outer and inner share a tree, and propertyWriter has one to itself that
    // is marked as not collectable.
    FakeController& nowhere = Add();
    Run(false, true);
    // The collecting step follows the second write, not the first; run between the two it would
    // miss what the layer pass changed.
    EXPECT_EQ(humanoid.log, (std::vector<std::string>{"retarget", "ik first", "write", "ik callback 1", "ik", "write",
                                                      "collect", "end frame"}));
    for (FakeController* flushing : {&outer, &inner, &propertyWriter, &nowhere})
        EXPECT_EQ(flushing->log, (std::vector<std::string>{"write", "end frame"})) << flushing->id;
}

TEST_F(ControllerBatchUpdateTest, AnUnboundOrUnseenControllerIsNotWritten)
{
    SetGraphDelta(0.1);
    FakeController& unbound = Add();
    unbound.bound = false;
    FakeController& unseen = Add();
    unseen.visible = false;
    unseen.cullingMode = 1;
    Run(false, true);
    // Not even "end frame" is logged: a controller turned away at the write stage is left out of
    // everything that comes after it.
    EXPECT_TRUE(unbound.log.empty());
    EXPECT_TRUE(unseen.log.empty());
}

TEST_F(ControllerBatchUpdateTest, TheBatchDeltaIsTheFirstGraphsStep)
{
    // With no entry there is no graph to ask, and the answer is 0. This has to be checked before
    // the first Add.
    EXPECT_EQ(ControllerBatchUpdate::BatchDelta(entries), 0.0f);
    SetGraphDelta(1.0 / 30.0);
    Add();
    EXPECT_FLOAT_EQ(ControllerBatchUpdate::BatchDelta(entries), static_cast<float>(1.0 / 30.0));
}

TEST_F(ControllerBatchUpdateTest, WorkerThreadsDoWhatTheMainThreadAloneDoes)
{
    const auto runAll = [this](int32_t workers) {
        controllers.clear();
        entries.Resize(0);
        // A queue that already exists is used as it is and left alive; only one created here is
        // destroyed here.
        const bool ownQueue = workers > 0 && JobQueue::Get() == nullptr;
        if (ownQueue)
            JobQueue::CreateMain("controller batch test", workers);
        SetGraphDelta(0.1);
        for (int32_t i = 0; i < 64; ++i) {
            FakeController& controller = Add();
            // The remainders mix the cases. Number 6 is a humanoid with three layers and an IK
            // pass on layer 2, in mode 0; number 10 is generic, unseen and in mode 1, so evaluated
            // but not written; number 5 is unseen in mode 2 and skipped. The IK layer i % 4 is the
            // last of 1 + i % 4 layers, so it is always in range.
            controller.humanoid = i % 3 == 0;
            controller.layerCount = 1 + static_cast<uint32_t>(i % 4);
            if (i % 2 == 0)
                controller.ikLayers = {static_cast<uint32_t>(i % 4)};
            controller.visible = i % 5 != 0;
            controller.cullingMode = i % 3;
        }
        Run(true, true);
        if (ownQueue)
            DestroyMainJobQueue();
        std::vector<std::vector<std::string>> logs;
        // Logs are compared controller by controller. The order of steps within one controller
        // must be the same with and without workers, while the order between controllers is left
        // open.
        for (const auto& controller : controllers)
            logs.push_back(controller->log);
        return logs;
    };
    const auto alone = runAll(0);
    const auto parallel = runAll(4);
    EXPECT_EQ(alone, parallel);
}

TEST_F(ControllerBatchUpdateTest, ControllersOfOneTreeAreWrittenOneAfterTheOtherOnOneThread)
{
    // Each write-back marks its whole tree's pending bits, so two in one tree must not run at
    // once. Trees 0-7 have generic writers, 8-15 humanoids written again in a layer's IK pass;
    // a tree's four writers lie far apart in the batch.
    constexpr int32_t TreeCount = 16;
    const bool ownQueue = JobQueue::Get() == nullptr;
    if (ownQueue)
        JobQueue::CreateMain("controller batch test", 4);
    // A failing ASSERT returns from the test at once, so the queue is destroyed by a destructor
    // and not by a call at the end. It is declared before the trees and the batch run, and goes
    // away on every path out.
    struct QueueGuard {
        bool own;
        ~QueueGuard()
        {
            if (own)
                DestroyMainJobQueue();
        }
    } queueGuard{ownQueue};
    const int trees[TreeCount] = {};
    SetGraphDelta(0.1);
    for (int32_t i = 0; i < 4 * TreeCount; ++i) {
        FakeController& controller = Add();
        // Controllers 3, 19, 35 and 51 all write tree 3, so the writers of a tree are 16 entries
        // apart. A plain split of the batch into ranges could hand them to different threads.
        const int32_t tree = i % TreeCount;
        controller.tree = &trees[tree];
        controller.humanoid = tree >= TreeCount / 2;
        controller.layerCount = 2;
        controller.ikLayers = {1};
    }
    Run(false, true);
    for (int32_t tree = 0; tree < TreeCount; ++tree) {
        SCOPED_TRACE(tree);
        const FakeController& first = *controllers[tree];
        // Humanoids write after the first solve and again after the pass of layer 1; generic
        // controllers write once, whatever their layer settings.
        ASSERT_EQ(first.writtenBy.size(), first.humanoid ? 2u : 1u);
        for (size_t round = 0; round < first.writtenBy.size(); ++round) {
            for (int32_t writer = 1; writer < 4; ++writer) {
                const FakeController& later = *controllers[tree + writer * TreeCount];
                // Must stop the test on a mismatch, because the lines below index writtenBy by the
                // round of the first writer.
                ASSERT_EQ(later.writtenBy.size(), first.writtenBy.size());
                // The thread has to be the same within one round only. Nothing is asked about a
                // tree moving to another thread for its second round.
                EXPECT_EQ(later.writtenBy[round].thread, first.writtenBy[round].thread) << "round " << round;
                // Each writer is compared with the one just before it in the same tree, so rising
                // numbers along the chain prove batch order for all four. The absolute numbers
                // mean nothing, as the counter runs on across tests.
                const FakeController& before = *controllers[tree + (writer - 1) * TreeCount];
                EXPECT_GT(later.writtenBy[round].sequence, before.writtenBy[round].sequence)
                    << "batch order, round " << round;
            }
        }
    }
}

}  // namespace
