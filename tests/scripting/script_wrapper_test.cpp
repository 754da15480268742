/*
 * Checks the tie between a native object and its script wrapper: the native side reaches the
 * wrapper through a handle, and the wrapper keeps the native pointer in a field. The fixture
 * declares that field on a fake base class and hands its offset to the wrapper code, so the tests
 * can read a binding from both ends. Two tests race attached threads on a fresh widget per round;
 * the others bind on the test's own thread and follow the constructor, the detaching and the
 * liveness walk.
 */
#include "scripting/script_wrapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "objects/script_bridge_object_slots.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/script_api.h"
#include "scripting/script_bridge_slots.h"
#include "tests/objects/object_test_support.h"
#include "tests/scripting/attached_thread_race.h"
#include "tests/support/report_capture.h"

namespace {

// The object system with the test classes, the fake runtime and the bridge's slots, and a
// wrapper class whose base holds the native pointer in its first field.
class ScriptWrapperTest : public ObjectSystemTest {
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        ASSERT_TRUE(fake.Install());
        InstallScriptBridgeSlots();
        ScriptImagePtr image = fake.AddImage("Engine");
        ScriptClassPtr base = fake.AddClass(image, "Engine", "EngineObject", fake.CoreClass("Object"));
        pointerField = fake.AddField(base, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        wrapperClass = fake.AddClass(image, "Engine", "Thing", base);
        // The offset comes from the installed runtime, so this has to follow both Install and
        // AddField. Thing inherits the field from its base, so the one offset serves its instances
        // too.
        SetScriptWrapperNativePointerOffset(GetScriptRuntimeApi().FieldOffset(pointerField));
    }
    void TearDown() override
    {
        ObjectSystemTest::TearDown();  // destroys the objects, which free their handles
        // The slots outlast the objects, because a bound object still gives up its handle while it
        // is destroyed.
        UninstallScriptBridgeSlots();
    }

    ReportCapture reports;
    ScriptFakeRuntime fake;
    ScriptFieldPtr pointerField = nullptr;
    ScriptClassPtr wrapperClass = nullptr;
};

}  // namespace

TEST_F(ScriptWrapperTest, NewBoundBindsOnceAndTheInstanceIdFollowsThePointer)
{
    Widget* widget = MakeWidget();
    ScriptObjectPtr wrapper = ScriptObject::NewBound(wrapperClass, widget);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(widget->GetScriptWrapper(), wrapper);
    EXPECT_EQ(fake.FieldWord(wrapper, pointerField), widget);
    EXPECT_EQ(ScriptWrapper::InstanceId(wrapper), widget->GetInstanceId());
    EXPECT_EQ(GetScriptBridgeObjectSlots().NativeIdOfScriptObject(wrapper), widget->GetInstanceId());

    // A second bind keeps the first wrapper and leaves the new object unbound.
    ScriptObjectPtr late = ScriptObject::New(wrapperClass);
    // A caller has to go on with the returned wrapper, not with the one it passed in, which may
    // have lost to an earlier bind.
    EXPECT_EQ(ScriptObject::GetOrCreateWrapperLocked(late, widget), wrapper);
    EXPECT_EQ(fake.FieldWord(late, pointerField), nullptr);
    EXPECT_EQ(ScriptWrapper::InstanceId(late), 0);
    EXPECT_EQ(ScriptWrapper::InstanceId(nullptr), 0);

    // Destroying the native object detaches its wrapper.
    NativeObject::Destroy(widget);
    // The script object outlives the widget, so its pointer field must be cleared; the id then
    // falls back to 0, as for a wrapper that was never bound.
    EXPECT_EQ(fake.FieldWord(wrapper, pointerField), nullptr);
    EXPECT_EQ(ScriptWrapper::InstanceId(wrapper), 0);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ScriptWrapperTest, NewBoundOfAnObjectAnotherThreadBoundGivesThatThreadsWrapper)
{
    constexpr int ThreadCount = 6;
    // Threads may happen to run one after another in a single round, so the race is repeated, each
    // time on a widget that starts unbound.
    for (int round = 0; round < 20; ++round) {
        Widget* widget = MakeWidget();
        const std::vector<ScriptObjectPtr> results =
            RaceOnAttachedThreads(ThreadCount, [&] { return ScriptObject::NewBound(wrapperClass, widget); });
        // Without this check a round in which every call gave null would pass, since null equals a
        // null wrapper.
        ASSERT_NE(widget->GetScriptWrapper(), nullptr);
        for (ScriptObjectPtr result : results)
            EXPECT_EQ(result, widget->GetScriptWrapper()) << "round " << round;
        NativeObject::Destroy(widget);
    }
    EXPECT_EQ(fake.UnattachedCalls(), 0u);
}

TEST_F(ScriptWrapperTest, AWrapperFoundWithoutTheLockComesWithItsPinnedHandle)
{
    // One thread binds while the others look the wrapper up, which takes no lock: a reader
    // that sees the pointer must see the handle that pins it.
    constexpr int ThreadCount = 4;
    for (int round = 0; round < 20; ++round) {
        Widget* widget = MakeWidget();
        std::atomic<int> next{0};
        // Several readers can add to this at once, so it is atomic; the test thread judges it
        // after the race.
        std::atomic<int> handlesWithoutTheirWrapper{0};
        const std::vector<ScriptObjectPtr> results = RaceOnAttachedThreads(ThreadCount, [&]() -> ScriptObjectPtr {
            // fetch_add returns the value before the addition, so exactly one thread sees 0 and
            // binds; the other three become readers.
            if (next.fetch_add(1) == 0)
                return ScriptObject::NewBound(wrapperClass, widget);
            ScriptObjectPtr seen = nullptr;
            // The lookup gives null until the binding is visible, so a reader spins here until the
            // binder succeeds.
            while (seen == nullptr)
                seen = ScriptObject::GetOrCreateWrapper(widget);
            // The handle is read after the pointer was seen. If the binder made the pointer
            // visible first, the handle could still have another target here.
            if (ScriptGCHandles::Target(widget->GetScriptHandle()) != seen)
                ++handlesWithoutTheirWrapper;
            return seen;
        });
        for (ScriptObjectPtr result : results)
            EXPECT_EQ(result, widget->GetScriptWrapper()) << "round " << round;
        EXPECT_EQ(handlesWithoutTheirWrapper.load(), 0) << "round " << round;
        NativeObject::Destroy(widget);
    }
}

TEST_F(ScriptWrapperTest, NewBoundConstructedRunsTheConstructorOnlyForTheWrapperItBinds)
{
    int constructions = 0;
    ScriptFakeMethodDeclaration constructor;
    constructor.body = [&constructions](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
        ++constructions;
        return nullptr;
    };
    fake.AddMethod(wrapperClass, ScriptObject::ConstructorName, constructor);
    Widget* widget = MakeWidget();
    ScriptObjectPtr exception = reinterpret_cast<ScriptObjectPtr>(1);  // overwritten
    ScriptObjectPtr wrapper = ScriptObject::NewBoundConstructed(wrapperClass, widget, &exception);
    ASSERT_NE(wrapper, nullptr);
    // The start value 1 would still be here if a successful call left the out parameter alone.
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(constructions, 1);
    // The widget is already bound, so the call returns the existing wrapper and the count stays at
    // 1.
    EXPECT_EQ(ScriptObject::NewBoundConstructed(wrapperClass, widget, &exception), wrapper);
    EXPECT_EQ(constructions, 1);
    NativeObject::Destroy(widget);
}

TEST_F(ScriptWrapperTest, LivenessWalkReportsTheIdsOfObjectsWithWrappers)
{
    Widget* bound = MakeWidget();
    Widget* unbound = MakeWidget();
    ScriptObject::NewBound(wrapperClass, bound);
    struct Seen {
        std::vector<int32_t> ids;
    } seen;
    const ScriptBridgeObjectSlots& slots = GetScriptBridgeObjectSlots();
    // The lambda captures nothing, so it converts to a plain function pointer; the list of ids
    // travels through userData instead.
    auto batch = [](void* const* objects, uint32_t count, void* userData) {
        for (uint32_t i = 0; i < count; ++i)
            static_cast<Seen*>(userData)->ids.push_back(GetScriptBridgeObjectSlots().NativeIdOfScriptObject(objects[i]));
    };
    void* walk = slots.LivenessWalkBegin(LiveObjects(), batch, &seen);
    ASSERT_NE(walk, nullptr);
    slots.LivenessWalkFromRoots(walk);
    slots.LivenessWalkEnd(walk);
    EXPECT_EQ(seen.ids, std::vector<int32_t>{bound->GetInstanceId()});
    NativeObject::Destroy(bound);
    NativeObject::Destroy(unbound);
}
