// The animation manager: the frame hooks in the fixed step and after the update behaviours,
// the frame-active flag, components that unlink during a pass, the order after a pass, and
// the module interface the class callbacks publish.

#include "core/services/module_interface_slots.h"
#include "objects/global_manager_table.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "tests/modules/animation/legacy/legacy_animation_test_support.h"
#include "tests/runtime/time_test_support.h"

namespace {

// Runs the animation manager through the global frame hook table on a fake clock and checks which
// components are updated, with which time and in what order. Set-up makes a time manager the
// global one and installs an event handler that records, for each animation event, the active time
// and whether a fixed step was running. RunFrame stands in for the frame loop, and the components
// carry closely spaced events, so an advance leaves records behind. The tests compare these
// records with the step and frame times, or read the update lists and the published interface
// pointers directly.
struct UpdateRecord {
    double activeTime;
    bool fixed;
};

class AnimationManagerTest : public LegacyAnimationTest {
protected:
    void SetUp() override
    {
        FakeTimePlatform::Install();
        LegacyAnimationTest::SetUp();
        time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        time->Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        // Without this flag the hooks update no component, as the end of the first test checks,
        // and no event would be recorded.
        SetFrameActiveFlag(true);
        Records().clear();
        Handler() = [](AnimationEvent&, AnimationState&) {
            const TimeManager* manager = TimeManager::Get();
            Records().push_back(UpdateRecord{manager->GetActiveTime(), manager->IsInFixedStep()});
        };
    }
    void TearDown() override
    {
        SetFrameActiveFlag(false);
        NativeObject::Destroy(time);
        LegacyAnimationTest::TearDown();
        ResetTimePlatformSlots();
    }
    // The handler captures nothing, so it reaches the records through this static. They outlive a
    // test, which is why SetUp clears them.
    static std::vector<UpdateRecord>& Records()
    {
        static std::vector<UpdateRecord> records;
        return records;
    }
    // A linked component playing a looping clip with events every 0.02 s from 0.01.
    Animation* Linked(bool fixedStep)
    {
        Animation* animation = MakeHierarchy();
        std::vector<float> events;
        // Events land at 0.01, 0.03 and so on up to 0.99, so an advance of 0.02 s crosses one
        // event and one of 0.06 s crosses three.
        for (int i = 0; i < 50; ++i)
            events.push_back(0.01f + 0.02f * float(i));
        Add(*animation, MakeClip("clip", 1.0f, events, 2));
        animation->SetAnimateInFixedStep(fixedStep);
        animation->Play(CoreString("clip"), 0);
        return animation;
    }
    static std::vector<Animation*> ListOf(const AnimationUpdateList& list)
    {
        const DynamicArray<Animation*> linked = list.Components();
        return std::vector<Animation*>(linked.begin(), linked.end());
    }
    // One frame as the frame loop runs it: the clock, every due fixed step, then the frame.
    int RunFrame(double clock)
    {
        FakeTimePlatform::now = clock;
        time->Update();
        int steps = 0;
        stepTimes.clear();
        while (time->StepFixed()) {
            ++steps;
            // Read inside the loop, because each step has its own fixed time and the events fired
            // by the hook below must match it.
            stepTimes.push_back(time->GetFixedTime());
            FrameHookTable::Get().Call(FrameHookSlot::AnimationFixedStep);
        }
        FrameHookTable::Get().Call(FrameHookSlot::AnimationUpdate);
        return steps;
    }

    TimeManager* time = nullptr;
    std::vector<double> stepTimes;
};

}  // namespace

TEST_F(AnimationManagerTest, FixedStepsUpdateTheFixedListWithTheirOwnTimes)
{
    Animation* fixed = Linked(true);
    Animation* frame = Linked(false);
    ASSERT_EQ(ListOf(AnimationManager::Get()->FixedStepList()), std::vector<Animation*>{fixed});
    ASSERT_EQ(ListOf(AnimationManager::Get()->FrameTimeList()), std::vector<Animation*>{frame});
    // Past the reset's first frames, one frame of three fixed steps.
    RunFrame(0.0);
    RunFrame(0.02);
    Records().clear();
    const double frameStart = time->GetFrameTime();
    // The clock goes from 0.02 to 0.081. The index ranges below rely on exactly three fixed steps
    // coming out of this.
    const int steps = RunFrame(FakeTimePlatform::now + 0.061);
    ASSERT_EQ(steps, 3) << "frame time " << time->GetFrameTime() << " from " << frameStart;
    // One event from each of the three steps, then three from the single frame update, which runs
    // after the step loop and so fills the last three places.
    ASSERT_EQ(Records().size(), 6u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Records()[i].fixed);
        EXPECT_DOUBLE_EQ(Records()[i].activeTime, stepTimes[i]) << "each fixed step with its own time";
    }
    EXPECT_NE(stepTimes[0], stepTimes[1]);
    for (int i = 3; i < 6; ++i) {
        EXPECT_FALSE(Records()[i].fixed) << "the frame list once, with the frame time";
        EXPECT_DOUBLE_EQ(Records()[i].activeTime, time->GetFrameTime());
    }

    SetFrameActiveFlag(false);
    Records().clear();
    RunFrame(0.2);
    EXPECT_TRUE(Records().empty()) << "no frame-active flag, no updates";
}

TEST_F(AnimationManagerTest, APassSkipsWhatUnlinksDuringItAndKeepsTheOrder)
{
    Animation* a = Linked(false);
    Animation* b = Linked(false);
    Animation* c = Linked(false);
    AnimationUpdateList& list = AnimationManager::Get()->FrameTimeList();
    ASSERT_EQ(ListOf(list), (std::vector<Animation*>{a, b, c}));
    RunFrame(0.0);
    RunFrame(0.05);
    EXPECT_EQ(ListOf(list), (std::vector<Animation*>{a, b, c})) << "the order after a pass";

    static Animation* unlinker;
    static Animation* other;
    unlinker = b;
    other = a;
    Handler() = [](AnimationEvent&, AnimationState& state) {
        // Events of all three components arrive here, so the state pointer picks out b. The link
        // check makes this run once, although one update of b can fire several events.
        if (unlinker->GetState(CoreString("clip")) == &state && unlinker->IsLinked()) {
            unlinker->RemoveFromManager();
            other->RemoveFromManager();
            // Linked again during the pass: at the end, and first updated by the next pass.
            other->AddToManager();
        }
    };
    const double aTime = a->GetState(CoreString("clip"))->GetTime();
    const double cTime = c->GetState(CoreString("clip"))->GetTime();
    RunFrame(0.1);
    EXPECT_EQ(ListOf(list), (std::vector<Animation*>{c, a}));
    // The time stands still only if the pass reaches b before a, although a is first in the list.
    // Linking a again must not bring it back into the running pass.
    EXPECT_DOUBLE_EQ(a->GetState(CoreString("clip"))->GetTime(), aTime) << "unlinked before its turn";
    EXPECT_GT(c->GetState(CoreString("clip"))->GetTime(), cTime);
    RunFrame(0.15);
    EXPECT_GT(a->GetState(CoreString("clip"))->GetTime(), aTime) << "the next pass updates it";
    EXPECT_EQ(ListOf(list), (std::vector<Animation*>{c, a}));
}

TEST_F(AnimationManagerTest, TheClassCallbacksPublishAndWithdrawTheModuleInterface)
{
    EXPECT_NE(GetAnimationAuxInterface(), nullptr);
    EXPECT_NE(GetAnimationNetworkInterface(), nullptr);
    EXPECT_NE(AnimationManager::Get(), nullptr);
    EXPECT_NE(FrameHookTable::Get().GetHook(FrameHookSlot::AnimationFixedStep), nullptr);
    Animation::ClassCleanup();
    EXPECT_EQ(GetAnimationAuxInterface(), nullptr);
    EXPECT_EQ(GetAnimationNetworkInterface(), nullptr);
    EXPECT_EQ(AnimationManager::Get(), nullptr);
    EXPECT_EQ(FrameHookTable::Get().GetHook(FrameHookSlot::AnimationUpdate), nullptr);
    // A second initialise must publish again, and it leaves the interfaces in place as the test
    // found them.
    Animation::ClassInitialise();
    EXPECT_NE(GetAnimationAuxInterface(), nullptr);
    EXPECT_NE(GetAnimationNetworkInterface(), nullptr);
}
