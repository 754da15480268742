// Coroutines on the installed Mono with compiler-made C# iterators (csharp/CoroutineUser.cs), a
// fake clock and the scheduler's passes run in a frame's order. The owner is a small enabled
// component that keeps a coroutine list and stops its coroutines when it is deactivated. Mono
// starts once per process: every case runs in its own process (gtest_discover_tests).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "objects/delayed_call_scheduler.h"
#include "objects/enabled_component.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/message_catalogue.h"
#include "objects/object_destruction.h"
#include "objects/time_source_slots.h"
#include "platform/mono/mono_script_runtime.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "runtime/async_operation.h"
#include "scripting/behaviour.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_bridge_slots.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "scripting/script_coroutine.h"
#include "scripting/script_invocation.h"
#include "scripting/script_web_wait_slot.h"
#include "tests/objects/test_class_registration.h"
#include "tests/platform/mono/mono_test_runtime.h"
#include "tests/scripting/scripting_test_library.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/engine_test_startup.h"
#include "tests/support/report_capture.h"

namespace {

// Drives the coroutine scheduler by hand and checks, from text that the C# iterators trace, in
// which frame and pass each step runs. A case starts an iterator on the owner component, which
// runs it up to its first wait inside the start call, then advances the fake clock frame by frame
// and compares the traces. The trace is emptied by reading, so each check sees what happened since
// the last one. Live records are counted against a baseline to show when a coroutine's record is
// freed. The later cases repeat this through a Behaviour with a script instance.
const std::string ScriptDir = ENGINE_TEST_SCRIPT_DIR;

// Runs coroutines: the head of its list, stopped when the component leaves its entity's
// active state.
class CoroutineOwner : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 312;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &EnabledComponent::typeRecord, "CoroutineOwner", PersistentId,
                       &ConstructObject<CoroutineOwner>);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    CoroutineOwner(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}
    void Deactivate(DeactivateMode mode) override
    {
        // The coroutines are stopped before the base class deactivates, so no step of this owner
        // stays scheduled afterwards.
        ScriptCoroutine::StopAll(Owner());
        EnabledComponent::Deactivate(mode);
    }
    // Pairs the component with the address of its list head, not with the head itself, so that
    // starting and stopping can change which record comes first. The result points into the
    // component and must not outlive it.
    ScriptCoroutineOwner Owner() { return ScriptCoroutineOwner{this, &coroutines}; }
    ScriptCoroutine* coroutines = nullptr;
};

// One value serves as fixed, frame and active time, so a wait depends on nothing but how often
// Frame() has moved the clock. The state is static because the slot functions are lambdas without
// captures.
struct FakeClock {
    static inline double now = 0;
    static inline int32_t frame = 0;
    static void Install()
    {
        now = 0;
        frame = 0;
        TimeSourceSlots& slots = GetTimeSourceSlots();
        slots.FixedStepTime = [] { return now; };
        slots.FrameTime = [] { return now; };
        slots.ActiveTime = [] { return now; };
        slots.FrameCount = [] { return frame; };
    }
    // Assigning a default-constructed table replaces all the slots at once, including those that
    // Install did not set.
    static void Uninstall() { GetTimeSourceSlots() = TimeSourceSlots{}; }
};

// An operation that the test completes by hand.
class TestOperation : public AsyncOperation {};

// The web module's wait, held until the test completes the request.
struct FakeWebWait {
    static inline void* request = nullptr;
    static inline ScriptWebWaitSlot::DoneFunction done = nullptr;
    static inline NativeObject* owner = nullptr;
    static inline void* userData = nullptr;
    static inline ScriptWebWaitSlot::CleanupFunction cleanup = nullptr;
    static void CallWhenDone(void* waitedRequest, ScriptWebWaitSlot::DoneFunction doneFunction, NativeObject* waiter,
                             void* data, ScriptWebWaitSlot::CleanupFunction cleanupFunction)
    {
        // The arguments are only stored. Nothing is called back here, so the coroutine stays
        // suspended until Complete().
        request = waitedRequest;
        done = doneFunction;
        owner = waiter;
        userData = data;
        cleanup = cleanupFunction;
    }
    // Needs a wait that CallWhenDone has stored. The cleanup comes after the done call because
    // both receive the same user data, which the cleanup lets go of.
    static void Complete()
    {
        done(owner, userData);
        cleanup(userData);
        done = nullptr;
    }
};

// The trace of one pass: its name in the frame and what the scripts traced in it.
struct Pass {
    std::string phase;
    std::string trace;
};

class ScriptCoroutineMonoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), ScriptingTestLibrary()};
        // Handed over as a callback, so that the startup registers the test's component at its own
        // point in the sequence.
        options.registerClasses = [] { CoroutineOwner::RegisterClass(); };
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        FakeClock::Install();

        ASSERT_TRUE(StartMonoForTests(ScriptDir, "engine-coroutine-tests"));
        api = &GetScriptRuntimeApi();
        ScriptImagePtr core = LoadTestAssembly(ScriptDir + "/" + ScriptCore::CoreAssemblyName);
        user = LoadTestAssembly(ScriptDir + "/EngineTestCoroutines.dll");
        ASSERT_NE(core, nullptr);
        ASSERT_NE(user, nullptr);
        // Registered before the first script method runs, since Mono resolves a native call when
        // managed code reaches it.
        ScriptCoroutine::RegisterNativeCalls();

        scriptCore = MakeScriptCoreOverCoreImage(core);
        ASSERT_NE(scriptCore, nullptr);
        ASSERT_NE(CoreScriptClasses::Current(), nullptr);

        scheduler = static_cast<DelayedCallScheduler*>(
            ProduceObject(&DelayedCallScheduler::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        // ScriptCoroutine is never handed the scheduler; it finds it through this global slot, so
        // the slot must be filled before a case starts a coroutine.
        SetGlobalManager(DelayedCallScheduler::GlobalManagerSlot, scheduler);

        scriptsClass = api->FindClass(user, "EngineTests.Coroutines", "Scripts");
        ASSERT_NE(scriptsClass, nullptr);
        owner = MakeOwner(true);
        // Leaked() is relative to this count. The trace and the reports are emptied next, so a
        // case sees only its own output.
        baseline = ScriptCoroutine::LiveRecordCount();
        Trace();
        reports.Clear();
    }

    // Undoes SetUp roughly in reverse. googletest also calls it when an assertion stopped SetUp
    // halfway, hence the null checks.
    void TearDown() override
    {
        GetScriptWebWaitSlot() = ScriptWebWaitSlot{};
        // The owner goes while the scheduler still exists, because stopping its coroutines takes
        // their calls out of it. A case that destroyed the entity itself has set the pointer to
        // null.
        if (ownerEntity != nullptr)
            DestroyObjectChecked(ownerEntity, true);
        if (scheduler != nullptr) {
            // The slot is emptied before the scheduler dies, so nothing can find a dangling
            // pointer through it.
            SetGlobalManager(DelayedCallScheduler::GlobalManagerSlot, nullptr);
            NativeObject::Destroy(scheduler);
        }
        ScriptCoroutine::ApplyQueuedFinalisers();
        // Both functions leave their lists before the classes are dropped by hand, so a later run
        // of either list cannot call them again.
        ScriptClassCache::BuildList().Unregister(&CoreScriptClasses::Build);
        ScriptClassCache::DropList().Unregister(&CoreScriptClasses::Drop);
        CoreScriptClasses::Drop();
        if (scriptCore != nullptr)
            NativeObject::Destroy(scriptCore);
        startup.Stop();
        FakeClock::Uninstall();
        // The runtime goes last, after the objects that hold script classes and handles.
        MonoScriptRuntimeUninstall();
    }

    // The first entity made is remembered and destroyed by TearDown. A case that makes another one
    // must destroy it itself, as those with a sleeping, other or doomed owner do.
    CoroutineOwner* MakeOwner(bool active)
    {
        Entity* entity = static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        entity->SetName("Runner");
        CoroutineOwner* component = static_cast<CoroutineOwner*>(
            ProduceObject(&CoroutineOwner::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        // Added while the entity is still inactive, so that activating the entity also activates
        // the component.
        entity->AddComponentInternal(component);
        if (active)
            entity->SetActive(true);
        if (ownerEntity == nullptr)
            ownerEntity = entity;
        return component;
    }

    ScriptMethodHandle Method(const char* name) { return ScriptClass::FindMethodAny(scriptsClass, name); }

    // A static method of Scripts with the arguments the push function gives.
    ScriptObjectPtr Call(const char* name, const std::function<void(ScriptInvocation&)>& push = {})
    {
        ScriptInvocation invocation(Method(name));
        if (push)
            push(invocation);
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr result = invocation.Invoke(&exception);
        // An exception fails the case under the method's name but does not end it; the result is
        // returned either way.
        EXPECT_EQ(exception, nullptr) << name;
        return result;
    }
    // Traces its name with a number at each step and with "End" at the last. With 3 steps, "t"
    // gives t0 during the start and then t1, t2 and tEnd, one per frame.
    ScriptObjectPtr Ticker(const char* name, int32_t steps)
    {
        return Call("Ticker", [&](ScriptInvocation& call) {
            call.PushString(name);
            call.PushInt(steps);
        });
    }
    // Counts up like Ticker but has no end, so a coroutine made from it runs until something stops
    // it.
    ScriptObjectPtr Forever(const char* name)
    {
        return Call("Forever", [&](ScriptInvocation& call) { call.PushString(name); });
    }
    // Traces "Before", yields the given value once, then traces "After" and ends. The yielded
    // value alone decides how long the coroutine waits between the two.
    ScriptObjectPtr YieldOnce(const char* name, ScriptObjectPtr value)
    {
        return Call("YieldOnce", [&](ScriptInvocation& call) {
            call.PushString(name);
            call.PushObject(value);
        });
    }

    // A null result does not always mean a refusal: a coroutine that already ended inside the
    // start call, or failed there, also leaves no record to return. The start method matters only
    // to cases that stop by name.
    ScriptCoroutine* Start(ScriptObjectPtr enumerator, const char* startMethod = nullptr)
    {
        ScriptCoroutine* record = nullptr;
        ScriptCoroutine::Start(owner->Owner(), enumerator,
                               startMethod != nullptr ? Method(startMethod) : ScriptMethodHandle{}, &record);
        return record;
    }

    // Returns the text traced since the last call, separated by spaces, and empties it. Cases
    // therefore also call it just to discard traces they don't check.
    std::string Trace()
    {
        ScriptInvocation take(ScriptClass::FindMethodAny(api->FindClass(user, "EngineTests.Coroutines", "Trace"), "Take"));
        return ScriptString::ToStdString(static_cast<ScriptStringPtr>(take.Invoke(nullptr)));
    }

    // One frame's scheduler passes in the frame's order; only the passes that traced.
    std::vector<Pass> Frame()
    {
        // The clock moves before the passes, so a step sees the new time. 0.25 is exact in binary,
        // so the sums carry no rounding error.
        FakeClock::now += 0.25;
        ++FakeClock::frame;
        std::vector<Pass> passes;
        // The frame mask runs twice, as update and late update. A step that became due again
        // within its own frame would show here: Ticker would give "t1 t2" in one frame instead of
        // "t1|t2".
        const std::pair<const char*, uint32_t> order[] = {
            {"before-fixed", DelayedCallBeforeFixedLoop}, {"fixed", DelayedCallFixedStep},
            {"update", DelayedCallFrame}, {"late-update", DelayedCallFrame}, {"end-of-frame", DelayedCallRendering}};
        for (const auto& [phase, mask] : order) {
            scheduler->Run(mask);
            // Taken after each single pass, so that a trace is credited to the pass that caused
            // it.
            std::string trace = Trace();
            if (!trace.empty())
                passes.push_back(Pass{phase, trace});
        }
        return passes;
    }
    // The frames' traces joined, one "|" per frame.
    std::string Frames(int32_t count)
    {
        // Passes within a frame are joined by a space. Frames without a trace still count: four
        // frames of a three-step Ticker give "t1|t2|tEnd|", and two silent frames give "|".
        std::string out;
        for (int32_t i = 0; i < count; ++i) {
            std::string frame;
            for (const Pass& pass : Frame())
                frame += (frame.empty() ? "" : " ") + pass.trace;
            out += (i == 0 ? "" : "|") + frame;
        }
        return out;
    }

    // Counts live records, not running coroutines. A finished or stopped record that a managed
    // coroutine object still holds is included, so some cases rightly expect more than zero.
    int32_t Leaked() const { return ScriptCoroutine::LiveRecordCount() - baseline; }

    // Declared before the startup, so it is constructed earlier and destroyed later than the
    // startup.
    ReportCapture reports;
    EngineTestStartup startup;
    const ScriptRuntimeApi* api = nullptr;
    ScriptImagePtr user = nullptr;
    ScriptClassPtr scriptsClass = nullptr;
    ScriptCore* scriptCore = nullptr;
    DelayedCallScheduler* scheduler = nullptr;
    // The entity that TearDown still has to destroy, or null if there is none.
    Entity* ownerEntity = nullptr;
    CoroutineOwner* owner = nullptr;
    int32_t baseline = 0;
};

}  // namespace

// ---- Stepping -------------------------------------------------------------------------------------

TEST_F(ScriptCoroutineMonoTest, YieldingNullAdvancesOncePerFrameAndTheEndFreesTheRecord)
{
    ScriptCoroutine* record = Start(Ticker("t", 3));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Trace(), "t0");
    EXPECT_EQ(owner->coroutines, record);
    // The fourth, silent frame shows that nothing is stepped once the iterator has ended.
    EXPECT_EQ(Frames(4), "t1|t2|tEnd|");
    EXPECT_EQ(owner->coroutines, nullptr);
    EXPECT_EQ(scheduler->EntryCount(), 0u);
    EXPECT_EQ(Leaked(), 0);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ScriptCoroutineMonoTest, ANestedEnumeratorResumesItsOuterCoroutineWhenItEnds)
{
    // Ended in its first step: the outer one continues next frame.
    ASSERT_NE(Start(Call("OuterOfQuick")), nullptr);
    EXPECT_EQ(Trace(), "outer0 quick");
    EXPECT_EQ(Frames(2), "outer1|");

    // Ended later: the outer one continues in the pass in which the nested one ends.
    ASSERT_NE(Start(Call("OuterOf", [](ScriptInvocation& call) { call.PushInt(2); })), nullptr);
    // The nested iterator takes its first step inside the outer one's start, so both traces are
    // there before a frame has run.
    EXPECT_EQ(Trace(), "outer0 in0");
    EXPECT_EQ(Frames(3), "in1|inEnd outer1|");
    EXPECT_EQ(Leaked(), 0);
}

TEST_F(ScriptCoroutineMonoTest, WaitingForACoroutineObject)
{
    // Started through the call that returns the managed coroutine object, since that object is
    // what the waiters yield.
    ScriptObjectPtr awaited = ScriptCoroutine::StartFromEnumerator(owner->Owner(), Ticker("a", 2));
    ASSERT_NE(awaited, nullptr);
    ASSERT_NE(Start(YieldOnce("b", awaited)), nullptr);
    // A second waiter for the same coroutine is reported once and never resumes: nothing
    // holds it any more.
    EXPECT_EQ(Start(YieldOnce("c", awaited)), nullptr);
    EXPECT_EQ(reports.CountContaining({"already waits"}), 1u);
    EXPECT_EQ(reports.Reports().back().mode, ReportMode::Log);
    // "cBefore" is there although c was refused: a coroutine runs up to its yield before the
    // yielded value is looked at.
    EXPECT_EQ(Trace(), "a0 bBefore cBefore");

    // The waiter resumes in the pass in which the awaited coroutine ends.
    std::vector<Pass> first = Frame();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].trace, "a1");
    std::vector<Pass> second = Frame();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].trace, "aEnd bAfter");
    EXPECT_EQ(Frames(2), "|");

    // A finished coroutine is waited for at once.
    ASSERT_EQ(ScriptCoroutine::RecordOfObject(awaited)->finished, 1);
    // Null here means that d ran to its end within the start call, as the trace below shows. No
    // further report is added.
    EXPECT_EQ(Start(YieldOnce("d", awaited)), nullptr);
    EXPECT_EQ(Trace(), "dBefore dAfter");
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(ScriptCoroutineMonoTest, EachWaitResumesInItsPass)
{
    struct Case {
        const char* name;
        // A function rather than an object, so each yielded value is created only when its case
        // runs and no managed object waits in the table.
        std::function<ScriptObjectPtr()> value;
        int32_t frame;  // 1 = the first frame after the start
        const char* phase;
        bool reported;
    };
    const float nan = std::nanf("");
    // The frames follow from the 0.25 s clock step. A wait of 0.6 s is not over after 0.25 or 0.5
    // but is at 0.75, so it resumes in frame 3. Zero and NaN both resume in the next frame, NaN
    // with an error.
    const Case cases[] = {
        {"null", [] { return nullptr; }, 1, "update", false},
        {"seconds", [&] { return Call("Seconds", [](ScriptInvocation& c) { c.PushFloat(0.6f); }); }, 3, "update", false},
        {"zero seconds", [&] { return Call("Seconds", [](ScriptInvocation& c) { c.PushFloat(0.0f); }); }, 1, "update", false},
        {"NaN seconds", [&] { return Call("Seconds", [&](ScriptInvocation& c) { c.PushFloat(nan); }); }, 1, "update", true},
        {"fixed step", [&] { return Call("FixedStep"); }, 1, "fixed", false},
        {"end of frame", [&] { return Call("EndOfFrame"); }, 1, "end-of-frame", false},
        {"other object", [&] { return Call("NotAnEnumerator"); }, 1, "update", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        reports.Clear();
        ASSERT_NE(Start(YieldOnce("w", test.value())), nullptr);
        EXPECT_EQ(Trace(), "wBefore");
        int32_t frame = 0;
        std::string phase;
        // Four frames are one more than the longest wait needs. A late resume shows up as a wrong
        // frame number, and a missing one leaves frame 0 and an empty phase.
        for (int32_t i = 1; i <= 4 && phase.empty(); ++i) {
            for (const Pass& pass : Frame()) {
                if (pass.trace == "wAfter") {
                    frame = i;
                    phase = pass.phase;
                }
            }
        }
        EXPECT_EQ(frame, test.frame);
        EXPECT_EQ(phase, test.phase);
        EXPECT_EQ(reports.Count(), test.reported ? 1u : 0u);
        if (test.reported) {
            EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
        }
        EXPECT_EQ(Leaked(), 0);
    }
}

TEST_F(ScriptCoroutineMonoTest, AnExceptionEndsTheCoroutinesProgressWithOneReport)
{
    // Raised by the step.
    ASSERT_NE(Start(Call("ThrowAfterOneStep")), nullptr);
    EXPECT_EQ(Trace(), "thrower0");
    // The exception comes in the first of these frames. The other two show that the coroutine is
    // not stepped again.
    EXPECT_EQ(Frames(3), "||");
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::ScriptException);
    // The report carries the owner's instance id, which ties the script's error to the component
    // that ran it.
    EXPECT_EQ(reports.Reports()[0].context, owner->GetInstanceId());
    EXPECT_EQ(Leaked(), 0);

    // Raised by the current value.
    reports.Clear();
    // The first step succeeds, as "moved" shows, and reading the current value then throws. All of
    // this happens inside the start call, so no record comes back.
    EXPECT_EQ(Start(Call("CurrentFails")), nullptr);
    EXPECT_EQ(Trace(), "moved");
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::ScriptException);
    EXPECT_EQ(reports.Reports()[0].context, owner->GetInstanceId());
    EXPECT_EQ(scheduler->EntryCount(), 0u);
    EXPECT_EQ(Leaked(), 0);
}

TEST_F(ScriptCoroutineMonoTest, StartsThatAreRefused)
{
    // No enumerator: no step or current method to ask for.
    ScriptCoroutine* record = nullptr;
    // The object is no enumerator, so Ticker's method handle serves only to give the report a
    // name, which is looked for below.
    EXPECT_FALSE(ScriptCoroutine::Start(owner->Owner(), Call("NotAnEnumerator"), Method("Ticker"), &record));
    EXPECT_EQ(record, nullptr);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Log);
    EXPECT_NE(reports.Reports()[0].text.find("Ticker"), std::string::npos);

    // An owner on an inactive entity.
    reports.Clear();
    CoroutineOwner* sleeping = MakeOwner(false);
    EXPECT_EQ(ScriptCoroutine::StartFromEnumerator(sleeping->Owner(), Ticker("s", 2)), nullptr);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    // A C# iterator's body does not run until its first step, so the empty trace proves that the
    // refused start took none.
    EXPECT_EQ(Trace(), "");
    EXPECT_EQ(Leaked(), 0);
    DestroyObjectChecked(sleeping->GetEntity(), true);
}

TEST_F(ScriptCoroutineMonoTest, AStepForAnObjectThatIsNotTheOwnerRunsNothing)
{
    ScriptCoroutine* record = Start(Forever("f"));
    ASSERT_NE(record, nullptr);
    Trace();
    CoroutineOwner* other = MakeOwner(true);
    // The scheduler's callback is called directly with a valid record but a different component.
    // The step is turned away with an error, and the iterator is not touched.
    EXPECT_EQ(ScriptCoroutine::ScheduledStep(other, record), 1);
    EXPECT_EQ(Trace(), "");
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    DestroyObjectChecked(other->GetEntity(), true);
}

// ---- Stopping and lifetime ------------------------------------------------------------------------

TEST_F(ScriptCoroutineMonoTest, StoppingAWaiterDetachesItAndTheAwaitedOneRunsOn)
{
    ScriptObjectPtr awaited = ScriptCoroutine::StartFromEnumerator(owner->Owner(), Ticker("a", 2));
    ScriptCoroutine* waiter = Start(YieldOnce("b", awaited));
    ASSERT_NE(waiter, nullptr);
    Trace();
    ScriptCoroutine::StopRecord(owner->Owner(), waiter);
    // The awaited record must drop its pointer to the stopped waiter, or its end would resume a
    // record that is gone.
    EXPECT_EQ(ScriptCoroutine::RecordOfObject(awaited)->waiter, nullptr);
    EXPECT_EQ(Frames(3), "a1|aEnd|");
    EXPECT_EQ(Leaked(), 1);  // the finished record the coroutine object still holds
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ScriptCoroutineMonoTest, StoppingByNameCancelsThePendingStepsOfThatStartMethod)
{
    // The method is passed along because stopping by name looks for the method a coroutine was
    // started with. Both coroutines share it, so one stop ends both.
    for (const char* name : {"x", "y"})
        ASSERT_NE(Start(Forever(name), "Forever"), nullptr);
    ASSERT_NE(Start(Ticker("t", 3), "Ticker"), nullptr);
    EXPECT_EQ(Trace(), "x0 y0 t0");
    ScriptCoroutine::StopByName(owner->Owner(), "Forever");
    EXPECT_EQ(Frames(2), "t1|t2");
    // What is left is Ticker's record; the two stopped ones were freed at once because no managed
    // object holds them.
    EXPECT_EQ(Leaked(), 1);
    ScriptCoroutine::StopByName(owner->Owner(), "Ticker");
    EXPECT_EQ(Frames(1), "");
    EXPECT_EQ(Leaked(), 0);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ScriptCoroutineMonoTest, StoppingByEnumeratorStopsTheChainThatItStarted)
{
    // The enumerator is kept because it is the key for the stop below. Five steps keep the nested
    // coroutine running well past the frames checked.
    ScriptObjectPtr outer = Call("OuterOf", [](ScriptInvocation& call) { call.PushInt(5); });
    ScriptCoroutine* record = Start(outer);
    ASSERT_NE(record, nullptr);
    // The link runs both ways: the outer record points to the one it awaits, and that one points
    // back to its waiter.
    ASSERT_NE(record->awaited, nullptr);
    EXPECT_EQ(record->awaited->waiter, record);
    EXPECT_EQ(Trace(), "outer0 in0");
    ScriptCoroutine::StopByEnumerator(owner->Owner(), outer);
    EXPECT_EQ(Frames(2), "|");
    EXPECT_EQ(owner->coroutines, nullptr);
    EXPECT_EQ(Leaked(), 0);

    // By record: the record itself and the nested one it waits for.
    record = Start(Call("OuterOf", [](ScriptInvocation& call) { call.PushInt(5); }));
    ASSERT_NE(record, nullptr);
    Trace();
    ScriptCoroutine::StopRecord(owner->Owner(), record);
    EXPECT_EQ(Frames(2), "|");
    EXPECT_EQ(Leaked(), 0);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ScriptCoroutineMonoTest, DestroyingTheOwnerDropsItsCallsAndFreesItsRecords)
{
    ASSERT_NE(Start(Forever("f")), nullptr);
    // Together the three starts cover a step due next frame, a timed wait and a nested chain. Five
    // seconds are 20 frames here, so the timed wait is surely still pending when the owner goes.
    ASSERT_NE(Start(YieldOnce("s", Call("Seconds", [](ScriptInvocation& c) { c.PushFloat(5.0f); }))), nullptr);
    ASSERT_NE(Start(Call("OuterOf", [](ScriptInvocation& call) { call.PushInt(5); })), nullptr);
    EXPECT_GT(scheduler->EntryCount(), 0u);
    DestroyObjectChecked(ownerEntity, true);
    // Tells TearDown that the entity is already gone, so it is not destroyed twice.
    ownerEntity = nullptr;
    EXPECT_EQ(scheduler->EntryCount(), 0u);
    EXPECT_EQ(Leaked(), 0);
    Trace();
    EXPECT_EQ(Frames(2), "|");
}

// An owner destroyed earlier in a pass takes its waiting step with it: the step neither runs
// nor reports, and the other coroutines run on.
TEST_F(ScriptCoroutineMonoTest, AnOwnerDestroyedEarlierInAPassIsNotStepped)
{
    ASSERT_NE(Start(Forever("a")), nullptr);
    CoroutineOwner* doomed = MakeOwner(true);
    // Has no captures, so that it converts to the plain function the scheduler takes; the entity
    // travels as user data.
    const auto destroy = [](NativeObject*, void* entity) -> int32_t {
        DestroyObjectChecked(static_cast<Entity*>(entity), true);
        return 0;
    };
    // Scheduled before b starts and in the same pass, so that it comes ahead of b's step. It is
    // booked under the surviving owner's id and so does not belong to the entity it destroys.
    scheduler->Schedule(destroy, owner->GetInstanceId(), 0.0f, doomed->GetEntity(), 0.0f, nullptr, DelayedCallFrame);
    ScriptCoroutine* doomedRecord = nullptr;
    ScriptCoroutine::Start(doomed->Owner(), Forever("b"), ScriptMethodHandle{}, &doomedRecord);
    ASSERT_NE(doomedRecord, nullptr);
    EXPECT_EQ(Trace(), "a0 b0");
    EXPECT_EQ(Frames(2), "a1|a2");
    // The one entry left is the next step of a; the call for b went with its owner.
    EXPECT_EQ(scheduler->EntryCount(), 1u);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ScriptCoroutineMonoTest, ACoroutineObjectKeepsItsFinishedRecordUntilItIsCollected)
{
    // Lives outside the inner function because this number, unlike an object pointer, can stay on
    // the stack without keeping the object alive.
    ScriptGCHandle handle = InvalidScriptGCHandle;
    // Everything that touches the object runs in a frame of its own, cleared before the
    // collection: a stale word of it on this stack would keep the object alive.
    InFrameOfItsOwn([&] {
        ScriptObjectPtr object = ScriptCoroutine::StartFromEnumerator(owner->Owner(), Ticker("a", 1));
        ASSERT_NE(object, nullptr);
        // Keeps the object alive while the frames run, without a pointer to it having to stay in
        // use.
        handle = api->NewHandle(object, 0);
        EXPECT_EQ(Trace(), "a0");
        EXPECT_EQ(Frames(2), "aEnd|");
        ScriptCoroutine* record = ScriptCoroutine::RecordOfObject(api->HandleTarget(handle));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->finished, 1);
        // A finished record is off the owner's list, and the coroutine object is all that keeps
        // it.
        EXPECT_EQ(record->next, nullptr);
        EXPECT_EQ(Leaked(), 1);
    });
    // Assertions inside the inner function return only from it, so the outer body has to check
    // that the handle was made.
    ASSERT_NE(handle, InvalidScriptGCHandle);

    // The order matters: first the handle lets go of the object, then the used stack below is
    // wiped, and only then is a collection asked for. Mono scans the stack conservatively, so a
    // leftover word would count as a reference.
    api->FreeHandle(handle);
    ZeroDeadStack();
    ScriptInvocation collect(ScriptClass::FindMethodAny(api->FindClass(user, "EngineTests.Coroutines", "Collector"),
                                                        "CollectAndWait"));
    collect.Invoke(nullptr);
    // The finaliser only queued the record; the main thread frees it.
    EXPECT_EQ(Leaked(), 1);
    // Returns how many queued records it freed, here the single one.
    EXPECT_EQ(ScriptCoroutine::ApplyQueuedFinalisers(), 1u);
    EXPECT_EQ(Leaked(), 0);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ScriptCoroutineMonoTest, AThousandCoroutinesStoppedDestroyedAndCollectedLeaveNoRecord)
{
    constexpr int32_t Count = 1000;
    // Started from a frame of its own, so that no managed object lingers in this one.
    [&] {
        for (int32_t i = 0; i < Count / 2; ++i) {
            // Each turn makes one coroutine without a managed object and one whose object is
            // thrown away at once, 500 of each kind in all.
            ASSERT_NE(Start(Forever("n"), "Forever"), nullptr);
            ASSERT_NE(ScriptCoroutine::StartFromEnumerator(owner->Owner(), Ticker("o", 3)), nullptr);
        }
    }();
    EXPECT_EQ(Leaked(), Count);
    Frames(1);
    ScriptCoroutine::StopByName(owner->Owner(), "Forever");
    // The stopped Forever records go at once, since no object holds them. The 500 started through
    // objects remain.
    EXPECT_EQ(Leaked(), Count / 2);
    // After this second frame the three-step tickers have reached o2 and not their end, so the
    // owner is destroyed while they still run.
    Frames(1);
    DestroyObjectChecked(ownerEntity, true);
    ownerEntity = nullptr;
    EXPECT_EQ(scheduler->EntryCount(), 0u);
    // The stopped records that objects still hold stay until the objects are collected.
    EXPECT_EQ(Leaked(), Count / 2);

    ScriptInvocation collect(ScriptClass::FindMethodAny(api->FindClass(user, "EngineTests.Coroutines", "Collector"),
                                                        "CollectAndWait"));
    // A conservative scan may keep a few objects through one collection, so up to three rounds are
    // allowed, ending as soon as no record is left. In each round the finalisers queue records and
    // the main thread then frees them.
    for (int32_t round = 0; round < 3 && Leaked() > 0; ++round) {
        collect.Invoke(nullptr);
        ScriptCoroutine::ApplyQueuedFinalisers();
    }
    EXPECT_EQ(Leaked(), 0);
    EXPECT_EQ(reports.Count(), 0u);
}

// ---- Operations and web requests ------------------------------------------------------------------

TEST_F(ScriptCoroutineMonoTest, YieldedOperations)
{
    const CoreScriptClasses& classes = *CoreScriptClasses::Current();
    // Writes the native pointer straight into the managed object's field, with null allowed. This
    // takes no reference, so the counts below include only the test and the waiting coroutine.
    auto operationObject = [&](AsyncOperation* native) {
        ScriptObjectPtr object = ScriptObject::New(classes.AsyncOperation());
        ScriptFieldPtr field = api->FieldByName(classes.AsyncOperation(), ScriptCoroutine::NativePointerFieldName);
        std::memcpy(reinterpret_cast<char*>(object) + api->FieldOffset(field), &native, sizeof(native));
        return object;
    };
    TestOperation* pending = AsyncOperation::Create<TestOperation>();
    ScriptObjectPtr pendingObject = operationObject(pending);

    // Not done: the coroutine resumes once the operation completes.
    ASSERT_NE(Start(YieldOnce("op", pendingObject)), nullptr);
    // One reference is the test's own from the creation; the other is held for the waiting
    // coroutine.
    EXPECT_EQ(pending->ReferenceCount(), 2);
    EXPECT_TRUE(pending->HasCompletion());
    // A second waiter gets one error and waits a frame instead.
    ASSERT_NE(Start(YieldOnce("second", pendingObject)), nullptr);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    EXPECT_EQ(Trace(), "opBefore secondBefore");
    EXPECT_EQ(Frames(2), "secondAfter|");
    // The state is set before the completion is invoked, so that whoever is called finds the
    // operation done. The coroutine resumes inside that call, which is why "opAfter" is traced
    // without a frame.
    pending->SetState(AsyncOperationState::Done);
    pending->InvokeCompletion();
    EXPECT_EQ(Trace(), "opAfter");
    EXPECT_EQ(pending->ReferenceCount(), 1);

    // Done or absent: one frame.
    for (AsyncOperation* native : {static_cast<AsyncOperation*>(pending), static_cast<AsyncOperation*>(nullptr)}) {
        // The first operation is done by now, and the second object holds a null pointer. Neither
        // has a completion to wait for.
        ASSERT_NE(Start(YieldOnce("quick", operationObject(native))), nullptr);
        EXPECT_EQ(Trace(), "quickBefore");
        EXPECT_EQ(Frames(1), "quickAfter");
    }

    // Stopped while waiting: the operation lets go of the record.
    TestOperation* stopped = AsyncOperation::Create<TestOperation>();
    ScriptCoroutine* record = Start(YieldOnce("stop", operationObject(stopped)));
    ASSERT_NE(record, nullptr);
    ScriptCoroutine::StopRecord(owner->Owner(), record);
    // A completion left behind would later call into a freed record, so stopping must remove it
    // and give the reference back.
    EXPECT_FALSE(stopped->HasCompletion());
    EXPECT_EQ(stopped->ReferenceCount(), 1);
    EXPECT_EQ(Leaked(), 0);
    // These drop the test's own references, the last ones to both operations.
    stopped->Release();
    pending->Release();
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(ScriptCoroutineMonoTest, AYieldedWebRequestResumesOnceTheRequestIsDone)
{
    ScriptClassPtr webClass = api->FindClass(user, "EngineTests.Coroutines", "TestWebRequest");
    ASSERT_NE(webClass, nullptr);
    // This build's core assembly has no web-request class: the test's stands in for it.
    const_cast<CoreScriptClasses*>(CoreScriptClasses::Current())->SetClass(142, webClass);
    // Its address alone matters: it stands for the native request and is compared below with what
    // the wait received.
    int32_t nativeRequest = 0;
    auto request = [&] {
        return Call("WebRequest", [&](ScriptInvocation& call) { call.PushValuePointer(&nativeRequest); });
    };

    // Without the web module the request is waited for a frame.
    ASSERT_NE(Start(YieldOnce("plain", request())), nullptr);
    EXPECT_EQ(Trace(), "plainBefore");
    EXPECT_EQ(Frames(1), "plainAfter");

    // Installed only now, so that the request above ran with an empty slot. TearDown empties it
    // again.
    GetScriptWebWaitSlot().CallWhenDone = &FakeWebWait::CallWhenDone;
    ASSERT_NE(Start(YieldOnce("web", request())), nullptr);
    EXPECT_EQ(FakeWebWait::request, &nativeRequest);
    EXPECT_EQ(FakeWebWait::owner, owner);
    EXPECT_EQ(Trace(), "webBefore");
    // Frames alone never resume this wait. It continues inside Complete(), so "webAfter" appears
    // without another pass.
    EXPECT_EQ(Frames(3), "||");
    FakeWebWait::Complete();
    EXPECT_EQ(Trace(), "webAfter");
    EXPECT_EQ(Leaked(), 0);
    EXPECT_EQ(reports.Count(), 0u);
}

// ---- The behaviour's coroutines -------------------------------------------------------------------

namespace {

// Adds an active entity with a scripted Behaviour to the base fixture, whose own owner stays but
// starts no coroutine in these cases. The helpers for frames, traces and leaks work unchanged.
class BehaviourCoroutineMonoTest : public ScriptCoroutineMonoTest {
protected:
    void SetUp() override
    {
        ScriptCoroutineMonoTest::SetUp();
        ScriptClassPtr engineObject = CoreScriptClasses::Current()->EngineObjectBase();
        // The pointer offset and the bridge slots must be in place before the Behaviour gets its
        // script class, because that creates the managed instance and ties it to the native one.
        SetScriptWrapperNativePointerOffset(api->FieldOffset(api->FieldByName(engineObject, "nativePointer")));
        InstallScriptBridgeSlots();
        scriptClass = api->FindClass(user, "EngineTests.Coroutines", "CoroutineScript");
        ASSERT_NE(scriptClass, nullptr);
        entity = static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        entity->SetName("Host");
        behaviour = static_cast<Behaviour*>(ProduceObject(&Behaviour::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        behaviour->SetScriptFromClass(scriptClass, nullptr);
        // Shows what went wrong while the instance was created, before the assertion below ends
        // the setup with no more than a null pointer.
        for (const ReportCapture::Entry& report : reports.Reports())
            ADD_FAILURE() << report.text;
        ASSERT_NE(behaviour->Instance(), nullptr);
        entity->AddComponentInternal(behaviour);
        entity->SetActive(true);
        Trace();
        reports.Clear();
        // Taken again after activation, so Leaked() counts only records made by the case itself.
        baseline = ScriptCoroutine::LiveRecordCount();
    }
    void TearDown() override
    {
        // Destroyed before the base teardown, which takes away the scheduler, the core classes and
        // the runtime that stopping its coroutines relies on.
        if (entity != nullptr)
            DestroyObjectChecked(entity, true);
        ScriptCoroutineMonoTest::TearDown();
        UninstallScriptBridgeSlots();
    }
    // Starting by name takes its argument as one managed object, so C# boxes the integer.
    ScriptObjectPtr Boxed(int32_t value)
    {
        ScriptInvocation box(ScriptClass::FindMethodAny(scriptClass, "Boxed"));
        box.PushInt(value);
        return box.Invoke(nullptr);
    }

    ScriptClassPtr scriptClass = nullptr;
    Entity* entity = nullptr;
    Behaviour* behaviour = nullptr;
};

}  // namespace

TEST_F(BehaviourCoroutineMonoTest, AStartMethodThatReturnsAnEnumeratorRunsAsACoroutine)
{
    // The first update also calls the script's start method. It returns an enumerator, which is
    // run as a coroutine up to its first yield.
    behaviour->RunUpdate();
    EXPECT_EQ(Trace(), "start0");
    ASSERT_NE(behaviour->Coroutines(), nullptr);
    EXPECT_EQ(Frames(2), "start1|");
    EXPECT_EQ(behaviour->Coroutines(), nullptr);
    EXPECT_EQ(Leaked(), 0);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(BehaviourCoroutineMonoTest, StartingAndStoppingByName)
{
    // Lets the start method's own coroutine run out first, so that the traces below come from
    // Count alone.
    behaviour->RunUpdate();
    EXPECT_EQ(Trace(), "start0");
    EXPECT_EQ(Frames(2), "start1|");
    // The two calls differ only in their result, a native record or a managed object. One stop by
    // name later ends both.
    ScriptCoroutine* record = behaviour->StartCoroutineByName("Count", Boxed(5));
    ASSERT_NE(record, nullptr);
    ScriptObjectPtr object = behaviour->StartCoroutineObjectByName("Count", Boxed(5));
    ASSERT_NE(object, nullptr);
    EXPECT_NE(ScriptCoroutine::RecordOfObject(object), nullptr);
    EXPECT_EQ(Trace(), "count0 count0");
    EXPECT_EQ(Frames(1), "count1 count1");
    behaviour->StopCoroutineByName("Count");
    EXPECT_EQ(Frames(1), "");
    EXPECT_EQ(reports.Count(), 0u);

    // A method that returns no enumerator runs and leaves no coroutine; a missing one is an
    // error.
    EXPECT_EQ(behaviour->StartCoroutineByName("Plain", nullptr), nullptr);
    EXPECT_EQ(Trace(), "plain");
    EXPECT_EQ(behaviour->StartCoroutineByName("Missing", nullptr), nullptr);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    EXPECT_NE(reports.Reports()[0].text.find("Missing"), std::string::npos);
}

TEST_F(BehaviourCoroutineMonoTest, DeactivationStopsEveryCoroutineAndAnInactiveEntityStartsNone)
{
    ASSERT_NE(behaviour->StartCoroutineByName("Count", Boxed(5)), nullptr);
    ASSERT_NE(behaviour->StartCoroutineByName("Count", Boxed(5)), nullptr);
    Trace();
    // No coroutine is stopped by hand here: leaving the active state must empty the list, the
    // scheduler and the record count by itself.
    entity->SetActive(false);
    EXPECT_EQ(behaviour->Coroutines(), nullptr);
    EXPECT_EQ(scheduler->EntryCount(), 0u);
    EXPECT_EQ(Leaked(), 0);

    EXPECT_EQ(behaviour->StartCoroutineByName("Count", Boxed(5)), nullptr);
    // Nothing was traced, so the method's body did not run on the inactive entity.
    EXPECT_EQ(Trace(), "");
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
}

TEST_F(BehaviourCoroutineMonoTest, AMessageHandlerThatReturnsAnEnumeratorRunsAsACoroutine)
{
    MessageData none;
    Behaviour::DeliverMessage(behaviour, TransformChildrenChangedMessage.id, &none);
    EXPECT_EQ(Trace(), "message0");
    ASSERT_NE(behaviour->Coroutines(), nullptr);
    std::string frames = Frames(2);
    // Searches for the text instead of comparing the whole, so other traces in these two frames do
    // not matter.
    EXPECT_NE(frames.find("message1"), std::string::npos) << frames;
    EXPECT_EQ(reports.Count(), 0u);
}
