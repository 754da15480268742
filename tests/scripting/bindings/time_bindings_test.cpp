/*
 * Checks the Engine.Core.Time calls against a real TimeManager. The calls reach the manager
 * through its slot in the global manager table, so a test can take it away by emptying the slot.
 * Settings are changed through the script calls, the clock is moved directly with Update and
 * StepFixed, and what scripts read is compared with the manager's own getters.
 */
#include <gtest/gtest.h>

#include "objects/global_manager_table.h"
#include "runtime/time_manager.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// A time manager in its slot, reset to the defaults; the slot is emptied again at the end.
class TimeBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        if (HasFatalFailure())
            return;
        manager = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        ASSERT_NE(manager, nullptr);
        manager->ResetToDefaults();
        manager->Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, manager);
    }
    void TearDown() override
    {
        // The slot is emptied before the manager is destroyed, so the table never points at a dead
        // object.
        SetGlobalManager(TimeManager::GlobalManagerSlot, nullptr);
        NativeObject::Destroy(manager);
        BindingTest::TearDown();
    }

    template <class Result = void, class... Arguments>
    Result TimeCall(const char* entry, Arguments... arguments)
    {
        // The temporary string lives until the whole expression ends, so the pointer from c_str
        // stays valid during the call.
        return Call<Result>((std::string("Engine.Core.Time::") + entry).c_str(), arguments...);
    }

    TimeManager* manager = nullptr;
};

}  // namespace

TEST_F(TimeBindingsTest, SettersKeepTheManagersRules)
{
    // A negative rate is stored as given, neither clamped to zero nor refused.
    TimeCall("SetCaptureFramerate", int32_t(-3));
    EXPECT_EQ(TimeCall<int32_t>("GetCaptureFramerate"), -3);
    const float before = float(manager->GetFrameTime());
    manager->Update();
    // Off: the frame did not advance by a fixed step of the rate.
    EXPECT_EQ(manager->GetCaptureFramerate(), -3);
    EXPECT_GE(float(manager->GetFrameTime()), before);

    // The fixed step goes first because it is the lower bound for the two maxima: 0.01 and 0.0 are
    // both below 0.05, so each reads back as 0.05.
    TimeCall("SetFixedDeltaTime", 0.05f);
    TimeCall("SetMaximumDeltaTime", 0.01f);
    EXPECT_EQ(TimeCall<float>("GetMaximumDeltaTime"), 0.05f);
    TimeCall("SetMaximumParticleDeltaTime", 0.0f);
    EXPECT_EQ(TimeCall<float>("GetMaximumParticleDeltaTime"), 0.05f);

    TimeCall("SetTimeScale", 0.5f);
    // Leaves only the refused scale to be counted. A negative scale keeps the former 0.5 and gives
    // one report, but no exception.
    reports.Clear();
    TimeCall("SetTimeScale", -1.0f);
    EXPECT_EQ(TimeCall<float>("GetTimeScale"), 0.5f);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(Raised(), "");
}

TEST_F(TimeBindingsTest, InsideTheFixedStepThePassReadsTheFixedSet)
{
    TimeCall("SetFixedDeltaTime", 0.02f);
    // A rate of 10 makes each update advance by 1 / 10 = 0.1 seconds, longer than the fixed step
    // of 0.02, so StepFixed has a step to run.
    TimeCall("SetCaptureFramerate", int32_t(10));
    manager->Update();
    manager->Update();
    EXPECT_EQ(TimeCall<int32_t>("GetFrameCount"), 2);
    // Saved before stepping, because during a fixed step the script calls answer from the fixed
    // set and these values could not be read through them.
    const float frameTime = float(manager->GetFrameTime());
    const float frameDelta = manager->GetFrameSet().delta;
    ASSERT_TRUE(manager->StepFixed());
    EXPECT_EQ(TimeCall<float>("GetTime"), float(manager->GetFixedTime()));
    EXPECT_EQ(TimeCall<float>("GetDeltaTime"), 0.02f);
    EXPECT_EQ(TimeCall<float>("GetSmoothDeltaTime"), 0.02f);
    EXPECT_NE(TimeCall<float>("GetTime"), frameTime);
    // Runs the remaining steps. The call that returns false ends the pass, and from then on
    // scripts read the frame's values again.
    while (manager->StepFixed()) {
    }
    EXPECT_EQ(TimeCall<float>("GetTime"), frameTime);
    EXPECT_EQ(TimeCall<float>("GetDeltaTime"), frameDelta);
    EXPECT_FLOAT_EQ(frameDelta, 0.1f);

    manager->ResetSceneLoadTime();
    EXPECT_EQ(TimeCall<float>("GetTimeSinceLevelLoad"), 0.0f);
}

TEST_F(TimeBindingsTest, WithoutATimeManagerClocksReadZeroAndSettersDoNothing)
{
    // The manager is only out of its slot, not destroyed, so the test can check afterwards that
    // neither setter reached it: scale and rate still have their defaults of 1 and 0.
    SetGlobalManager(TimeManager::GlobalManagerSlot, nullptr);
    TimeCall("SetTimeScale", 0.25f);
    TimeCall("SetCaptureFramerate", int32_t(30));
    EXPECT_EQ(TimeCall<float>("GetTimeScale"), 0.0f);
    EXPECT_EQ(TimeCall<int32_t>("GetCaptureFramerate"), 0);
    SetGlobalManager(TimeManager::GlobalManagerSlot, manager);
    EXPECT_EQ(manager->GetTimeScale(), 1.0f);
    EXPECT_EQ(manager->GetCaptureFramerate(), 0);
}
