/*
 * Runs the default frame hooks against a fake device and checks which steps run, in what order and
 * under which flags. The fake's slots, marker hooks and test callbacks append names to one shared
 * log. A test then calls single slots, a FrameLoop function or a whole RunFrame and compares the
 * log, often only the stretch between two markers. The fake's static answers steer the path
 * through drawing and presenting. The hook, service and render slots outlive a test, so the
 * fixture fills them before each one and empties them afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/services/module_interface_slots.h"
#include "objects/behaviour_update_list.h"
#include "objects/delayed_call_scheduler.h"
#include "objects/enabled_component.h"
#include "objects/global_manager_table.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "runtime/frame_loop.h"
#include "runtime/frame_service_slots.h"
#include "runtime/input_manager.h"
#include "runtime/quality_settings.h"
#include "runtime/time_manager.h"
#include "tests/runtime/runtime_vr_roles.h"
#include "tests/objects/test_class_registration.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

namespace {

// A global, because the slots take lambdas without captures, which could not reach a member of the
// fixture.
std::vector<std::string> events;
void Mark(const char* what) { events.push_back(what); }

// A member of the three behaviour lists that logs which list ran it.
class ListMember : public EnabledComponent {
public:
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &EnabledComponent::typeRecord, "ListMember", 910, &ConstructObject<ListMember>, 0, 0,
                       int32_t(sizeof(ListMember)));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    ListMember(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}
    void Update() override { Mark("update"); }
    void FixedUpdate() override { Mark("fixed"); }
    void LateUpdate() override { Mark("late"); }
    // One node per list, each pointing back to this component: 0 is for the update list, 1 for the
    // fixed update list and 2 for the late update list.
    UpdateListNode nodes[3] = {UpdateListNode{this}, UpdateListNode{this}, UpdateListNode{this}};
};

// A fake device and screen: present state, readiness, stereo, deferral, a display flag.
struct FakeDevice {
    // With 1 the frame is presented in the same frame that drew it; with 0 it is left over for the
    // next frame.
    static inline int32_t presentState = 2;
    static inline bool ready = true;
    // Answer of TryRecover. While ready is false as well, the device counts as one that cannot
    // recover.
    static inline bool recovers = false;
    static inline bool stereo = false;
    static inline bool defers = false;
    // The value has to differ from 0, or the stereo test could not tell the restored flag from the
    // cleared one.
    static inline uint8_t displayFlag = 7;
    static inline int32_t vSyncCount = 0;
    static inline int32_t refreshRate = 0;

    // The lambdas read the statics at each call, so a test may change an answer after Install and
    // the next frame goes by it.
    static void Install()
    {
        presentState = 2;
        ready = true;
        recovers = false;
        stereo = false;
        defers = false;
        displayFlag = 7;
        FrameServiceSlots& slots = GetFrameServiceSlots();
        // Starts from an empty table, so a slot that only some tests fill, such as the frame gate,
        // is not carried over.
        slots = FrameServiceSlots{};
        slots.GetPresentState = [] { return presentState; };
        slots.IsReadyToRender = [] { return ready; };
        slots.TryRecover = [] { return recovers; };
        slots.BeginFrame = [] { Mark("begin"); };
        slots.FinishFrame = [] { Mark("finish"); };
        // The pending flag is read at the moment of the present, which lets the log tell a
        // deferred present from an ordinary one.
        slots.PresentFrame = [] { Mark(IsPresentPending() ? "present(pending)" : "present"); };
        slots.IsStereo = [] { return stereo; };
        slots.SetStereoEye = [](int32_t eye) { Mark(eye == 0 ? "eye0" : "eye1"); };
        slots.DefersPresent = [] { return defers; };
        slots.GetDisplayFlag = [] { return displayFlag; };
        // Stores the flag as well as logging it, so GetDisplayFlag answers with what was written
        // last. A write of 0 is logged as cleared and a write of another value as restored.
        slots.SetDisplayFlag = [](uint8_t flag) {
            displayFlag = flag;
            Mark(flag == 0 ? "flag cleared" : "flag restored");
        };
        GetRenderFrameSlots() = RenderFrameSlots{};
        GetRenderFrameSlots().GrabScreenCapture = [] { Mark("capture"); };
        slots.GetVSyncCount = [] { return vSyncCount; };
        slots.GetRefreshRate = [] { return refreshRate; };
    }
};

class DefaultFrameHooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {FilesTestLibrary(), SerializeTestLibrary(), RuntimeTestLibrary()};
        options.registerClasses = [] { ListMember::RegisterClass(); };
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        // TearDown leaves the log as it is, so entries of an earlier test have to go here.
        events.clear();
        FakeDevice::Install();
        FrameLoop::InstallDefaultHooks();
        SetGraphicsActive(true);
        SetFrameEnded(false);
        SetPresentPending(false);
        // Markers in slots no default fills: after slot 5, before and after slot 16, before
        // slot 82 and after slot 89.
        FrameHookTable& table = FrameHookTable::Get();
        // Slot 6 opens each frame. Slots 14 and 22 enclose the place where a frame left over from
        // the last round is presented, and 77 and 94 enclose the drawing and presenting of the
        // current one. A new default hook in one of these five slots would be overwritten here.
        table.SetHook(FrameHookSlot::Slot6, [] { Mark("start"); });
        table.SetHook(FrameHookSlot::Slot14, [] { Mark("before16"); });
        table.SetHook(FrameHookSlot::Slot22, [] { Mark("after16"); });
        table.SetHook(FrameHookSlot::Slot77, [] { Mark("before82"); });
        table.SetHook(FrameHookSlot::Slot94, [] { Mark("after89"); });
    }
    void TearDown() override
    {
        // The managers are destroyed while the start-up still stands, so this has to come before
        // startup.Stop().
        for (NativeObject* manager : managers)
            NativeObject::DestroyWithoutStore(manager);
        for (int32_t slot : {1, 8, 11})
            SetGlobalManager(slot, nullptr);
        FrameHookTable& table = FrameHookTable::Get();
        // Slots are numbered from 1 to SlotCount inclusive, hence the start at 1 and the <=. The
        // display hooks are a second set under the same numbers, used by the stereo test.
        for (int32_t slot = 1; slot <= FrameHookTable::SlotCount; ++slot) {
            table.SetHook(static_cast<FrameHookSlot>(slot), nullptr);
            table.SetDisplayHook(static_cast<FrameHookSlot>(slot), nullptr);
        }
        GetFrameServiceSlots() = FrameServiceSlots{};
        GetRenderFrameSlots() = RenderFrameSlots{};
        SetGraphicsActive(false);
        SetFrameEnded(false);
        SetPresentPending(false);
        SetPresentNotifyCallback(nullptr);
        // A target of -1 means no target: with no vertical sync asked for, ChooseFrameRateLimit
        // answers UnlimitedFrameRate for it.
        SetTargetFrameRate(-1);
        startup.Stop();
    }

    // Makes a T, resets it and puts it in the global slot, where the frame code can find it. The
    // caller must pass the slot that belongs to T, as nothing here checks it. The pointer also
    // goes into managers, so TearDown destroys the object and a test must not.
    template <class T>
    T* Manager(int32_t slot)
    {
        T* manager = static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        manager->Reset();
        SetGlobalManager(slot, manager);
        managers.push_back(manager);
        return manager;
    }

    // Copies the events after one from marker up to the next to marker, leaving out both. The
    // frame argument counts the from markers starting at 0. If there are too few of them the
    // result is empty; if the closing marker is missing, the stretch runs to the end of the log.
    static std::vector<std::string> Between(const char* from, const char* to, size_t frame = 0)
    {
        std::vector<std::string> out;
        size_t seen = 0;
        bool inside = false;
        for (const std::string& event : events) {
            // For frame 1 the first marker compares 0 with 1 and only raises seen; the second
            // compares 1 with 1 and opens the stretch. When from and to are both "start" and frame
            // is 0, the continue keeps the opening marker from closing the stretch at once, and
            // the second marker fails this test and ends it below.
            if (event == from && seen++ == frame) {
                inside = true;
                continue;
            }
            if (inside && event == to)
                break;
            if (inside)
                out.push_back(event);
        }
        return out;
    }

    EngineTestStartup startup;
    std::vector<NativeObject*> managers;
};

using Events = std::vector<std::string>;

}  // namespace

TEST_F(DefaultFrameHooksTest, InstallFillsExactlyTheDefaultSlots)
{
    // SetUp has already filled the table, so it is emptied first; otherwise the markers would be
    // counted among the default slots.
    FrameHookTable& table = FrameHookTable::Get();
    for (int32_t slot = 1; slot <= FrameHookTable::SlotCount; ++slot)
        table.SetHook(static_cast<FrameHookSlot>(slot), nullptr);
    // The install must not empty a hook that is already set here. The slot is skipped in the
    // collected list and checked by itself at the end.
    table.SetHook(FrameHookSlot::Physics2DStep, [] {});
    FrameLoop::InstallDefaultHooks();

    // Compared as a whole vector, so the numbers must stay in ascending order, as the loop below
    // collects them.
    const std::vector<int32_t> expected = {1,  2,  8,  12, 13, 15, 16, 17, 18, 19, 20, 21, 24, 27, 30, 33,
                                           36, 43, 46, 48, 51, 53, 58, 59, 63, 64, 66, 69, 73, 74, 76, 80,
                                           81, 82, 83, 84, 85, 86, 87, 89, 90, 91, 92, 93, 96, 98, 99};
    std::vector<int32_t> filled;
    for (int32_t slot = 1; slot <= FrameHookTable::SlotCount; ++slot)
        if (slot != int32_t(FrameHookSlot::Physics2DStep) && table.GetHook(static_cast<FrameHookSlot>(slot)) != nullptr)
            filled.push_back(slot);
    EXPECT_EQ(filled, expected);
    EXPECT_EQ(filled.size(), 47u);
    EXPECT_NE(table.GetHook(FrameHookSlot::Physics2DStep), nullptr);
}

TEST_F(DefaultFrameHooksTest, GraphicsSlotsDoNothingWhileGraphicsAreInactive)
{
    // With this marker in place the inactive frame has to leave out the VR hook too, and the
    // active frame has to reach it.
    FrameHookTable::Get().SetHook(FrameHookSlot::VREndOfFrame, [] { Mark("vr end"); });
    // State 1 makes the active frame present within itself, so its present falls between the same
    // two markers.
    FakeDevice::presentState = 1;
    SetGraphicsActive(false);
    FrameLoop::RunFrame();
    EXPECT_EQ(Between("before82", "after89"), Events{});

    events.clear();
    SetGraphicsActive(true);
    FrameLoop::RunFrame();
    // The second frame differs from the first only in the graphics flag, so the silence of the
    // first is due to that flag. The steps are looked up by name, without regard to their order.
    const Events frame = Between("before82", "after89");
    // Slot 99, which runs slot 88, stands between 87 and 89.
    for (const char* step : {"begin", "capture", "finish", "present", "vr end"})
        EXPECT_NE(std::find(frame.begin(), frame.end(), step), frame.end()) << step;
}

TEST_F(DefaultFrameHooksTest, FrameActiveFlagGatesOnlyTheFixedUpdateList)
{
    ListMember* member =
        static_cast<ListMember*>(ProduceObject(&ListMember::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    BehaviourUpdateList::GetUpdateList()->Add(&member->nodes[0], 0);
    BehaviourUpdateList::GetFixedUpdateList()->Add(&member->nodes[1], 0);
    BehaviourUpdateList::GetLateUpdateList()->Add(&member->nodes[2], 0);
    const FrameHookTable& table = FrameHookTable::Get();

    // The slots are called by hand as fixed, update, late, so the order in the log follows from
    // these calls and only the presence of "fixed" depends on the flag.
    for (const bool active : {false, true}) {
        events.clear();
        SetFrameActiveFlag(active);
        table.Call(FrameHookSlot::FixedUpdateBehaviours);
        table.Call(FrameHookSlot::UpdateBehaviours);
        table.Call(FrameHookSlot::LateUpdateBehaviours);
        EXPECT_EQ(events, active ? (Events{"fixed", "update", "late"}) : (Events{"update", "late"})) << active;
    }
    SetFrameActiveFlag(false);
    // The nodes are part of the member, so they must leave the lists before it is destroyed, or
    // the lists would link into freed memory.
    for (UpdateListNode& node : member->nodes)
        BehaviourUpdateList::Remove(&node);
    NativeObject::DestroyWithoutStore(member);
}

// The capture keeps the flag as it stands early in the frame, and the later slot compares that
// with the current value. Captured 0 and current 1 releases the held keys; captured 1 and current
// 1 leaves them held.
TEST_F(DefaultFrameHooksTest, InputResetsOnlyWhenTheFlagRisesAfterTheCapture)
{
    InputManager* input = Manager<InputManager>(1);
    const FrameHookTable& table = FrameHookTable::Get();
    constexpr KeyCode key = 97;

    input->SetKeyState(key, true);
    input->inputResetFlag = 0;
    table.Call(FrameHookSlot::CaptureInputReset);
    input->inputResetFlag = 1;
    table.Call(FrameHookSlot::ResetInputWhenRequested);
    EXPECT_FALSE(input->IsAnyKeyHeld());

    // The reset above released the key, so it is pressed again; otherwise no key would be held
    // whether or not a second reset came.
    input->SetKeyState(key, true);
    table.Call(FrameHookSlot::CaptureInputReset);  // already set here: no reset at the end
    table.Call(FrameHookSlot::ResetInputWhenRequested);
    EXPECT_TRUE(input->IsAnyKeyHeld());
}

TEST_F(DefaultFrameHooksTest, FrameStartChoosesTheRateLimit)
{
    QualitySettings* quality = Manager<QualitySettings>(11);
    // The rows write through CurrentLevel(), so a missing level has to end the test here.
    ASSERT_NE(quality->CurrentLevel(), nullptr);
    struct Case {
        int32_t levelVSync;
        int32_t deviceVSync;
        int32_t refreshRate;
        int32_t targetRate;
        float expected;  // negative: no limit set
    };
    // With a level count v of 0 the target rate decides. With v = 2, a device reporting 2 or 3
    // needs no limit, while one reporting 1 is limited to 144 / 2 = 72 although the target is 30.
    // A refresh rate of 0 or -5 is replaced by 60, giving 60 / 2 = 30 and 60 / 3 = 20; the 20
    // shows that the target of 30 is not what was used.
    const Case cases[] = {
        {0, 0, 0, 45, 45.0f},                               // target frame rate
        {0, 0, 0, -1, FrameLoop::UnlimitedFrameRate},       // rate <= 0
        {0, 0, 0, 5000, FrameLoop::CappedFrameRate},        // above the maximum
        {2, 2, 144, 30, -1.0f},                             // the device paces the frames
        {2, 3, 144, 30, -1.0f},
        {2, 1, 144, 30, 72.0f},                             // refresh rate / v
        {2, 0, 0, 30, 30.0f},                               // unknown refresh rate: 60 / v
        {3, 0, -5, 30, 20.0f},
    };
    for (const Case& c : cases) {
        quality->CurrentLevel()->vSyncCount = c.levelVSync;
        FakeDevice::vSyncCount = c.deviceVSync;
        FakeDevice::refreshRate = c.refreshRate;
        SetTargetFrameRate(c.targetRate);
        // The negative rows are compared like the rest, so the absence of a limit must come back
        // as -1.
        EXPECT_FLOAT_EQ(FrameLoop::ChooseFrameRateLimit(), c.expected)
            << c.levelVSync << " " << c.deviceVSync << " " << c.refreshRate << " " << c.targetRate;
    }
}

// A synchronisation node with fixed answers.
class FixedSyncNode : public FrameSyncNode {
public:
    FixedSyncNode(bool master, bool desynchronised) : master(master), desynchronised(desynchronised) {}
    bool IsMaster() const override { return master; }
    bool IsDesynchronised() const override { return desynchronised; }

private:
    bool master;
    bool desynchronised;
};

TEST_F(DefaultFrameHooksTest, FrameStartLeavesTheLimitToTheMasterOnlyForASlaveInLockStep)
{
    Manager<TimeManager>(TimeManager::GlobalManagerSlot);
    // Statics, so that the lambdas below can use them without a capture.
    static double clock = 0.0;
    static int32_t sleeps = 0;
    // The platform slots are shared by the whole process, so the previous clock and sleep are kept
    // here and put back at the end.
    const TimePlatformSlots saved = GetTimePlatformSlots();
    // The fake sleep moves the clock on by the requested time plus a millisecond. One sleep thus
    // carries it past the end of the wait despite rounding, and a wait counts as exactly one
    // sleep.
    GetTimePlatformSlots() = TimePlatformSlots{[] { return clock; },
                                               [](double seconds) {
                                                   ++sleeps;
                                                   clock += seconds + 0.001;
                                               },
                                               [] { return false; }};
    // Ten frames a second give a period of 0.1 seconds. The clock stands still between the two
    // FrameStart calls below, so the second one has the whole period ahead of it.
    SetTargetFrameRate(10);
    struct Case {
        const char* node;
        bool present;
        bool master;
        bool desynchronised;
        int32_t expectedSleeps;
    };
    const Case cases[] = {
        {"none", false, false, false, 1},
        {"master", true, true, false, 1},
        {"slave in lock step", true, false, false, 0},
        {"slave that lost step", true, false, true, 1},
    };
    for (const Case& c : cases) {
        // The node is a local of this turn, so the pointer to it is replaced on the next turn and
        // cleared after the loop.
        FixedSyncNode node(c.master, c.desynchronised);
        SetFrameSyncNode(c.present ? &node : nullptr);
        // Ten seconds are a hundred periods, so this start is late whatever the previous case left
        // behind.
        clock += 10.0;
        FrameLoop::FrameStart();  // a long frame: no wait, the cadence restarts
        sleeps = 0;
        FrameLoop::FrameStart();  // at once: the limit waits for the period
        EXPECT_EQ(sleeps, c.expectedSleeps) << c.node;
    }
    SetFrameSyncNode(nullptr);
    GetTimePlatformSlots() = saved;
}

TEST_F(DefaultFrameHooksTest, FrameStartSetsNoLimitWhileTheHeadsetPacesTheFrames)
{
    Manager<TimeManager>(TimeManager::GlobalManagerSlot);
    static double clock = 0.0;
    static int32_t sleeps = 0;
    const TimePlatformSlots saved = GetTimePlatformSlots();
    GetTimePlatformSlots() = TimePlatformSlots{[] { return clock; },
                                               [](double seconds) {
                                                   ++sleeps;
                                                   clock += seconds + 0.001;
                                               },
                                               [] { return false; }};
    SetTargetFrameRate(10);
    RuntimeVrRoles vr;
    // The first turn shows that this arrangement does wait once. The second changes pacesFrames
    // alone, so the missing sleep comes from that.
    for (const bool paced : {false, true}) {
        vr.pacesFrames = paced;
        clock += 10.0;
        FrameLoop::FrameStart();
        sleeps = 0;
        FrameLoop::FrameStart();
        EXPECT_EQ(sleeps, paced ? 0 : 1) << (paced ? "paced by the headset" : "no pacing");
    }
    GetTimePlatformSlots() = saved;
}

TEST_F(DefaultFrameHooksTest, FrameGateWhoseQueriesRefuseSkipsTheFrameStart)
{
    // Shows that FrameStart got past the gate. It is called directly here, so the marker hooks add
    // nothing to the log.
    GetRenderFrameSlots().ApplyPendingRenderableChanges = [] { Mark("renderables"); };
    // A refusal by the first query does not settle the matter, since the second can still let the
    // start go on. The gates are static because the slot holds a pointer to them until TearDown
    // empties it.
    static const FrameGate refusing{[] { return false; }, [] { return false; }};
    static const FrameGate secondAllows{[] { return false; }, [] { return true; }};
    GetFrameServiceSlots().frameGate = &refusing;
    FrameLoop::FrameStart();
    EXPECT_EQ(events, Events{});
    GetFrameServiceSlots().frameGate = &secondAllows;
    FrameLoop::FrameStart();
    EXPECT_EQ(events, Events{"renderables"});
}

// ---- Render and present -------------------------------------------------------------------------

TEST_F(DefaultFrameHooksTest, PresentStateOnePresentsInTheSameFrame)
{
    FakeDevice::presentState = 1;
    FrameLoop::RunFrame();
    const Events frame = Between("before82", "after89");
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "present"), 1);
    // The lowered flag means that nothing is left for slot 16 of the next frame to present, unlike
    // with state 0.
    EXPECT_FALSE(IsFrameEnded());
}

TEST_F(DefaultFrameHooksTest, DeferredPresentHappensAtSlot86OfTheNextFrame)
{
    FakeDevice::presentState = 0;
    // The device defers while the first frame runs and no longer does so in the second, where the
    // held frame goes out.
    FakeDevice::defers = true;
    FrameLoop::RunFrame();
    FakeDevice::defers = false;
    FrameLoop::RunFrame();

    // This stretch runs from slot 6 of the first frame to slot 5 of the second, so it would show a
    // present anywhere in the rest of the first frame.
    const Events first = Between("start", "start", 0);
    EXPECT_EQ(std::count(first.begin(), first.end(), "present"), 0);
    EXPECT_EQ(std::count(first.begin(), first.end(), "present(pending)"), 0);
    // A deferred frame must not go out at slot 16, the place for frames that were not deferred.
    EXPECT_EQ(Between("before16", "after16", 1), Events{});
    const Events second = Between("before82", "after89", 1);
    EXPECT_EQ(std::count(second.begin(), second.end(), "present(pending)"), 1);
}

TEST_F(DefaultFrameHooksTest, UndeferredFrameOfStateZeroIsPresentedAtSlot16OfTheNextFrame)
{
    FakeDevice::presentState = 0;
    FrameLoop::RunFrame();
    // The raised flag carries the frame over from one RunFrame to the next, and slot 16 presents
    // it there.
    EXPECT_TRUE(IsFrameEnded());
    const Events first = Between("before82", "after89", 0);
    EXPECT_EQ(std::count(first.begin(), first.end(), "present"), 0);
    FrameLoop::RunFrame();
    // This is a plain present without the pending mark. What the second frame draws itself comes
    // later and lies outside these markers.
    EXPECT_EQ(Between("before16", "after16", 1), Events{"present"});
}

TEST_F(DefaultFrameHooksTest, DeviceThatCannotRecoverSkipsTheRenderPassWithOneReport)
{
    // Install has left recovers at false, so the attempt to recover fails too.
    FakeDevice::ready = false;
    FakeDevice::presentState = 2;
    ReportCapture reports;
    FrameLoop::RunFrame();
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Log);
    EXPECT_EQ(std::count(events.begin(), events.end(), "begin"), 0);
    EXPECT_EQ(events.back(), "after89");  // the frame went on
}

TEST_F(DefaultFrameHooksTest, StereoDisplayDrawsBothEyesAndRestoresTheDisplayFlag)
{
    FakeDevice::stereo = true;
    FrameHookTable::Get().SetDisplayHook(FrameHookSlot::DisplayPass, [](int32_t display) {
        Mark(display == 0 ? "pass 0" : "pass ?");
    });
    // Called directly rather than through RunFrame, so no markers enter the log and it can be
    // compared whole.
    FrameLoop::RenderFrame(false);
    // One begin serves both eyes. The flag is 0 during each pass and 7 again after it, the second
    // eye is selected between the passes, and the last step goes back to eye 0.
    const Events expected = {"begin",        "flag cleared", "pass 0", "flag restored", "eye1",
                             "flag cleared", "pass 0",       "flag restored", "eye0"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(FakeDevice::displayFlag, 7);
}

TEST_F(DefaultFrameHooksTest, PresentNotifyCallbackBracketsEveryPresent)
{
    SetPresentNotifyCallback([](int32_t presenting) { Mark(presenting == 1 ? "notify 1" : "notify 0"); });
    FakeDevice::presentState = 1;
    FrameLoop::RunFrame();
    const Events frame = Between("before82", "after89");
    const auto present = std::find(frame.begin(), frame.end(), "present");
    ASSERT_NE(present, frame.end());
    // Something must stand before the present, or present - 1 would point outside the vector.
    ASSERT_NE(present, frame.begin());
    EXPECT_EQ(*(present - 1), "notify 1");
    EXPECT_EQ(*(present + 1), "notify 0");
}

TEST_F(DefaultFrameHooksTest, DelayedCallSlotsRunTheirPhaseMasks)
{
    DelayedCallScheduler* scheduler = Manager<DelayedCallScheduler>(DelayedCallScheduler::GlobalManagerSlot);
    NativeObject* target = ProduceObject(&ListMember::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
    static const char* names[] = {"mask 4", "mask 1", "mask 2", "mask 32"};
    const uint32_t flags[] = {4, 1, 2, 32};
    // Schedules one call per mask on the same target. The calls differ only in name and flag, so
    // the logged name tells which mask a slot ran. The const_cast serves the void pointer
    // parameter; the callback only reads the text.
    const auto schedule = [&] {
        for (int32_t index = 0; index < 4; ++index)
            scheduler->Schedule(
                [](NativeObject*, void* name) {
                    Mark(static_cast<const char*>(name));
                    return int32_t(1);
                },
                target->GetInstanceId(), 0.0f, const_cast<char*>(names[index]), 0.0f, nullptr, flags[index]);
    };
    const struct {
        FrameHookSlot slot;
        const char* runs;
    } cases[] = {
        {FrameHookSlot::DelayedCallsMask4, "mask 4"},
        {FrameHookSlot::DelayedCallsMask1, "mask 1"},
        {FrameHookSlot::DelayedCallsMask2, "mask 2"},
        {FrameHookSlot::DelayedCallsMask2Again, "mask 2"},
        {FrameHookSlot::DelayedCallsMask32, "mask 32"},
    };
    SetFrameActiveFlag(true);
    for (const auto& c : cases) {
        // Each case starts with all four calls anew. Those the last slot left waiting are dropped,
        // and the second mask 2 slot finds a call of its own to run.
        scheduler->ClearAll();
        schedule();
        events.clear();
        FrameHookTable::Get().Call(c.slot);
        EXPECT_EQ(events, Events{c.runs}) << int32_t(c.slot);
    }
    // TearDown does not touch this flag, so the test lowers it itself. The calls still waiting for
    // the target are dropped before the target is destroyed.
    SetFrameActiveFlag(false);
    scheduler->ClearAll();
    NativeObject::DestroyWithoutStore(target);
}
