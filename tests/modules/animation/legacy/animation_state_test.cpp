// The animation state: its time through every wrap mode and speed with the events it fires,
// handlers that move or pause it, fades, mixing transforms and zero-length clips.

#include <cmath>
#include <limits>

#include "tests/modules/animation/legacy/legacy_animation_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Follows an animation state through updates at chosen clock times and checks its time, weight and
// flags and the events it fired. Playing builds a fresh component whose clip has events at its
// start, middle and end, so the list of fired times shows which stretch an update crossed, in
// which direction and whether it wrapped. Some tests install a handler that changes the state from
// inside its own event. Others work on fades, on clips of zero length and on the mixing transforms
// that limit which curves a state drives.
class AnimationStateTest : public LegacyAnimationTest {
protected:
    // A component with one clip of length 1 and events at 0, 0.5 and 1, playing at once.
    AnimationState* Playing(int32_t wrapMode, float speed)
    {
        // The table test calls this once per case, so the clock goes back to 0 and update times
        // count from the start of play.
        Clock() = 0.0;
        animation = MakeHierarchy();
        Add(*animation, MakeClip("clip", 1.0f, {0.0f, 0.5f, 1.0f}, wrapMode));
        AnimationState* state = animation->GetState(CoreString("clip"));
        state->SetSpeed(speed);
        animation->Play(CoreString("clip"), 0);
        return state;
    }
    Animation* animation = nullptr;
};

}  // namespace

TEST_F(AnimationStateTest, TimeWrapsAndFiresEventsByWrapModeAndSpeed)
{
    struct Case {
        const char* what;
        int32_t wrapMode;
        float speed;
        std::vector<double> updates;
        std::vector<float> fired;
        float wrapped;
        bool enabled;
        double time;
    };
    const Case cases[] = {
        {"mode 0 fires through the stop and stops", 0, 1.0f, {0.6, 1.2, 1.8}, {0.0f, 0.5f, 1.0f}, 0.0f, false, 0.0},
        {"mode 1 fires the stop events once and stops", 1, 1.0f, {0.6, 1.2, 1.8}, {0.0f, 0.5f, 1.0f}, 0.0f, false, 0.0},
        {"mode 8 holds the stop while the time runs on", 8, 1.0f, {0.6, 1.2, 1.8}, {0.0f, 0.5f, 1.0f}, 1.0f, true, 1.8},
        {"mode 2 fires the tail, then the head", 2, 1.0f, {0.6, 1.2}, {0.0f, 0.5f, 1.0f, 0.0f}, 0.2f, true, 1.2},
        {"mode 2 skips whole iterations", 2, 1.0f, {0.6, 3.3}, {0.0f, 0.5f, 1.0f, 0.0f}, 0.3f, true, 3.3},
        {"mode 2 backwards descends and wraps to the end", 2, -1.0f, {0.3, 0.9}, {0.0f, 1.0f, 0.5f}, 0.1f, true, -0.9},
        {"mode 4 turns at the stop and at the start", 4, 1.0f, {0.6, 1.4, 2.2},
         {0.0f, 0.5f, 1.0f, 0.5f, 0.0f}, 0.2f, true, 2.2},
        {"speed 0 fires nothing", 2, 0.0f, {0.6, 1.2}, {}, 0.0f, true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimationState* state = Playing(c.wrapMode, c.speed);
        Fired().clear();
        // Backwards, 0.3 s takes the time to -0.3, which is position 0.7, and fires 0 and 1; at
        // 0.9 s it stands at -0.9, position 0.1, having passed 0.5. Forwards from 0.6 to 3.3, a
        // loop fires only 1 and 0, since the whole rounds between are left out.
        for (double now : c.updates)
            Update(*animation, now);
        EXPECT_EQ(FiredTimes(), c.fired);
        EXPECT_NEAR(state->GetWrappedTime(), c.wrapped, 1e-5f);
        EXPECT_EQ(state->IsEnabled(), c.enabled);
        EXPECT_NEAR(state->GetTime(), c.time, 1e-5);
        DestroyObjectChecked(root, true);
    }
}

TEST_F(AnimationStateTest, ModeZeroRunsOnWhileItFadesOutAtItsEnd)
{
    AnimationState* state = Playing(0, 1.0f);
    Update(*animation, 0.6);
    EXPECT_NEAR(state->GetWrappedTime(), 0.6f, 1e-6f);
    // The stop time passes with fade length 0: it stops in that update, sampled at its end.
    Update(*animation, 1.2);
    EXPECT_FALSE(state->IsEnabled());
    // A stopped mode 0 state is back at time 0, yet the child keeps the pose of the clip's end,
    // not that of its start.
    EXPECT_NEAR(child->GetTransform()->GetLocalPosition().x, 1.0f, 1e-5f) << "the end pose of the clip";
}

TEST_F(AnimationStateTest, AHandlerThatSetsTheTimeStopsTheUpdatesEvents)
{
    AnimationState* state = Playing(2, 1.0f);
    Handler() = [](AnimationEvent& event, AnimationState& firing) {
        if (event.time == 0.5f)
            firing.SetTime(0.25f);
    };
    Update(*animation, 0.9);
    EXPECT_EQ(FiredTimes(), (std::vector<float>{0.0f, 0.5f})) << "the event at 1 waits";
    EXPECT_FLOAT_EQ(state->GetWrappedTime(), 0.25f);
    Fired().clear();
    // 0.3 s on from 0.25 is 0.55, so the event at 0.5 is crossed and fires a second time.
    Update(*animation, 1.2);
    EXPECT_EQ(FiredTimes(), (std::vector<float>{0.5f})) << "it continues from the new time";
}

TEST_F(AnimationStateTest, AHandlerThatPausesLeavesTheStateRestingOnItsEvent)
{
    AnimationState* state = Playing(2, 1.0f);
    Handler() = [](AnimationEvent& event, AnimationState& firing) {
        if (event.time == 0.5f)
            firing.SetSpeed(0.0f);
    };
    Update(*animation, 0.9);
    EXPECT_EQ(FiredTimes(), (std::vector<float>{0.0f, 0.5f}));
    EXPECT_FLOAT_EQ(state->GetWrappedTime(), 0.5f) << "placed on its event";
    EXPECT_EQ(state->GetFlags() & StateFlag::CursorStateMask, StateFlag::Resting);
    Handler() = nullptr;
    Fired().clear();
    state->SetSpeed(1.0f);
    // 0.4 s on from the rest at 0.5 gives 0.9, with no other event on the way. The next update
    // reaches 1.05 and wraps, which fires 1 and then 0.
    Update(*animation, 1.3);
    EXPECT_TRUE(Fired().empty()) << "the resting event does not fire again";
    Update(*animation, 1.45);
    EXPECT_EQ(FiredTimes(), (std::vector<float>{1.0f, 0.0f}));
}

TEST_F(AnimationStateTest, ASeekThatFindsNothingAheadFiresNothingUntilTheWrap)
{
    Clock() = 0.0;
    animation = MakeHierarchy();
    Add(*animation, MakeClip("clip", 1.0f, {0.2f}, 2));
    AnimationState* state = animation->GetState(CoreString("clip"));
    animation->Play(CoreString("clip"), 0);
    state->SetTime(0.5f);
    // The time goes to 0.7, past the clip's one event at 0.2, so the search after the seek ends
    // without a hit.
    Update(*animation, 0.2);
    EXPECT_EQ(state->GetFlags() & StateFlag::CursorStateMask, StateFlag::SeekedNothing);
    Update(*animation, 0.4);
    EXPECT_TRUE(Fired().empty()) << "the stale cursor fires nothing";
    Update(*animation, 0.75);
    EXPECT_EQ(FiredTimes(), std::vector<float>{0.2f}) << "the wrap to 0.25 fires it again";
}

TEST_F(AnimationStateTest, AnInvalidWrapModeReportsAdvancesAsModeZeroAndStillFades)
{
    AnimationState* state = Playing(3, 1.0f);
    state->FadeTo(0.5f, 1.0f, false);
    ReportCapture reports;
    // Events at 0 and 0.5 lie in this stretch, yet none fires with an invalid mode; time and fade
    // still move on.
    Update(*animation, 0.5);
    EXPECT_EQ(reports.CountContaining({"wrap mode 3"}), 1u);
    EXPECT_TRUE(Fired().empty());
    EXPECT_FLOAT_EQ(state->GetWrappedTime(), 0.5f);
    EXPECT_NEAR(state->GetWeight(), 0.75f, 1e-5f) << "half of the fade from 1 to 0.5";
}

TEST_F(AnimationStateTest, ZeroLengthClipsRestAtTheirStartAndFireOnce)
{
    for (int32_t mode : {2, 4}) {
        SCOPED_TRACE(mode);
        animation = MakeHierarchy();
        auto* clip = Produce<AnimationClip>();
        clip->SetName("still");
        clip->SetLegacy(true);
        clip->wrapMode = mode;
        // A single key at 0.5 makes the range start and stop there. Modes 2 and 4 repeat the
        // range, and with a length of 0 there is nothing to divide by, so a time such as 7 below
        // must give the start.
        clip->positionCurves.push_back(VectorCurve("child", {{0.5f, Vector3f(1, 0, 0)}}));
        const AnimationEvent event = EventAt(0.5f);
        clip->SetEvents(&event, 1);
        Add(*animation, clip);
        AnimationState* state = animation->GetState(CoreString("still"));
        ASSERT_FLOAT_EQ(state->GetRange().start, state->GetRange().stop);
        state->SetTime(0.5f);
        animation->Play(CoreString("still"), 0);
        Fired().clear();
        for (double now : {0.5, 1.0, 1.5})
            Update(*animation, now);
        EXPECT_EQ(FiredTimes(), (std::vector<float>{0.5f}));
        EXPECT_FLOAT_EQ(state->GetWrappedTime(), 0.5f);
        EXPECT_FLOAT_EQ(WrapStateTime(7.0f, state->GetRange(), mode), 0.5f);
        DestroyObjectChecked(root, true);
    }
}

TEST_F(AnimationStateTest, AFadeTowardTheSameTargetKeepsTheFasterSpeed)
{
    AnimationState* state = Playing(2, 1.0f);
    state->SetWeightNow(0.5f, false);
    state->FadeTo(1.0f, 0.25f, false);
    // From 0.5 to 1 in 0.25 s is a speed of 2 per second. The later fade of 2 s would need only
    // 0.25, so the 2 stays.
    const float fast = state->GetFadeSpeed();
    state->FadeTo(1.0f, 2.0f, false);
    EXPECT_FLOAT_EQ(state->GetFadeSpeed(), fast);
    state->FadeTo(0.0f, 2.0f, false);
    EXPECT_FLOAT_EQ(state->GetFadeSpeed(), -0.25f) << "another target takes the new speed";
}

TEST_F(AnimationStateTest, AOnceStateFadesOutOverItsLastFadeLengthAndStops)
{
    AnimationState* state = Playing(1, 1.0f);
    // Besides starting a fade, this leaves 0.3 s as the state's fade length, which it uses again
    // at its end: from 0.7 to 1, with half the weight gone at 0.85.
    animation->CrossFade(*state, 0.3f, 0, true);
    state->SetWeightNow(1.0f, false);
    Update(*animation, 0.7);
    EXPECT_NEAR(state->GetWeight(), 1.0f, 1e-5f) << "the fade-out starts at 0.7";
    Update(*animation, 0.85);
    EXPECT_NEAR(state->GetWeight(), 0.5f, 1e-4f);
    EXPECT_TRUE(state->IsEnabled());
    Update(*animation, 1.05);
    EXPECT_FALSE(state->IsEnabled());
    EXPECT_FLOAT_EQ(state->GetWeight(), 0.0f);
}

TEST_F(AnimationStateTest, MixingTransformsLimitWhatAStateAnimates)
{
    Animation* component = MakeHierarchy();
    Add(*component, MakeClip("clip", 1.0f));
    AnimationState* state = component->GetState(CoreString("clip"));
    Transform* childTransform = child->GetTransform();
    Transform* leafTransform = leaf->GetTransform();
    EXPECT_TRUE(state->IncludesTransform(leafTransform)) << "an empty map animates everything";

    state->AddMixTransform(*childTransform, false);
    EXPECT_TRUE(state->IncludesTransform(childTransform));
    EXPECT_FALSE(state->IncludesTransform(leafTransform));
    component->Play(CoreString("clip"), 0);
    component->SampleNow();
    ASSERT_EQ(component->GetBoundProperties().Size(), 2u);
    uint32_t slots = 0;
    // The clip drives the child and the leaf, so two properties are bound, but a property outside
    // the mixing map gets a null slot in this state.
    for (uint32_t i = 0; i < 2; ++i)
        slots += state->GetCurveSlots()[i] != nullptr ? 1 : 0;
    EXPECT_EQ(slots, 1u) << "the leaf's scale curve has no slot";

    state->AddMixTransform(*childTransform, true);
    EXPECT_FALSE(state->IncludesTransform(leafTransform)) << "an existing entry is kept as it is";
    // Whether an entry covers the transforms below it changes only by removing it and adding it
    // again, since a second add leaves the first entry in place.
    state->RemoveMixTransform(*childTransform);
    state->AddMixTransform(*childTransform, true);
    EXPECT_TRUE(state->IncludesTransform(leafTransform));

    ReportCapture reports;
    // The leaf is animated through the child's entry and has none of its own, so there is nothing
    // to remove.
    state->RemoveMixTransform(*leafTransform);
    EXPECT_EQ(reports.CountContaining({"'leaf' is not a mixing transform"}), 1u);
}
