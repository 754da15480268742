// Playback of the legacy component: cross-fades and their scope, queued cross-fades and when
// they start, stopping and rewinding by name, layer synchronisation and unknown names.

#include "tests/modules/animation/legacy/legacy_animation_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Checks how playing, fading, queueing and stopping change the states of a legacy animation
// component. The tests build a hierarchy, add clips and start states, then either look at flags
// and weights straight after a call or move the clock with Update and look again. Queued
// cross-fades run on clones of the named state, so the returned pointers are kept to follow each
// clone from queue entry to playing state and on to its stop. The last test covers rewinding,
// layer synchronisation and names that match no state.
class AnimationPlaybackTest : public LegacyAnimationTest {
protected:
    // Three states: a and b on layer 0, c on layer 1, all playing at full weight.
    Animation* ThreePlaying()
    {
        Animation* animation = MakeHierarchy();
        for (const char* name : {"a", "b", "c"})
            Add(*animation, MakeClip(name, 1.0f, {}, 2));
        // c sits on another layer so that the two play modes give different results: SameLayer
        // leaves it playing, AllLayers reaches it.
        animation->GetState(CoreString("c"))->SetLayer(1);
        for (const char* name : {"a", "b", "c"}) {
            animation->GetState(CoreString(name))->SetEnabled(true);
            animation->GetState(CoreString(name))->SetWeightNow(1.0f, false);
        }
        return animation;
    }
    static AnimationState* State(Animation& animation, const char* name)
    {
        return animation.GetState(CoreString(name));
    }
};

}  // namespace

TEST_F(AnimationPlaybackTest, CrossFadeActsOnItsScope)
{
    struct Case {
        const char* what;
        float fade;
        int32_t playMode;
        bool bEnabled;
        bool cEnabled;
        bool bFading;
        bool cFading;
    };
    const Case cases[] = {
        {"fade 0 stops the others of the layer at once", 0.0f, PlayMode::SameLayer, false, true, false, false},
        {"a fade fades the others of the layer out", 0.5f, PlayMode::SameLayer, true, true, true, false},
        {"play mode 4 also fades the other layers", 0.5f, PlayMode::AllLayers, true, true, true, true},
        {"play mode 4 with fade 0 stops every other state", 0.0f, PlayMode::AllLayers, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Animation* animation = ThreePlaying();
        AnimationState* a = State(*animation, "a");
        animation->CrossFade(*a, c.fade, c.playMode, true);
        EXPECT_TRUE(a->IsEnabled());
        EXPECT_EQ(State(*animation, "b")->IsEnabled(), c.bEnabled);
        EXPECT_EQ(State(*animation, "c")->IsEnabled(), c.cEnabled);
        EXPECT_EQ((State(*animation, "b")->GetFlags() & StateFlag::Fading) != 0, c.bFading);
        EXPECT_EQ((State(*animation, "c")->GetFlags() & StateFlag::Fading) != 0, c.cFading);
        // No Update runs in this test, so a cross-fade of length 0 must have set the weights by
        // the time it returns.
        if (c.fade == 0.0f) {
            EXPECT_FLOAT_EQ(a->GetWeight(), 1.0f) << "full weight without a fade";
            EXPECT_FLOAT_EQ(State(*animation, "b")->GetWeight(), 0.0f);
        }
        DestroyObjectChecked(root, true);
    }
}

TEST_F(AnimationPlaybackTest, AQueuedCrossFadeWaitsForTheEndOfWhatPlays)
{
    // Behind a looping state it never starts.
    Animation* looping = MakeHierarchy();
    Add(*looping, MakeClip("loop", 1.0f, {}, 2));
    Add(*looping, MakeClip("next", 1.0f, {}, 1));
    looping->Play(CoreString("loop"), 0);
    AnimationState* never = looping->QueueCrossFadeByName(CoreString("next"), 0.3f, QueueMode::CompleteOthers, 0);
    ASSERT_NE(never, nullptr);
    // Nineteen updates up to 9.5 s take the 1 s clip round many times. A looping state has no end
    // to come within 0.3 s of, so the entry stays queued.
    for (double now = 0.5; now < 10.0; now += 0.5)
        Update(*looping, now);
    EXPECT_FALSE(never->IsEnabled());
    EXPECT_EQ(looping->GetQueueSize(), 1u);

    // Behind a once state of 3 s it starts with 0.3 s left; a second entry waits for it.
    Clock() = 0.0;
    Animation* animation = MakeHierarchy();
    Add(*animation, MakeClip("long", 3.0f, {}, 1));
    Add(*animation, MakeClip("next", 1.0f, {}, 1));
    animation->Play(CoreString("long"), 0);
    AnimationState* first = animation->QueueCrossFadeByName(CoreString("next"), 0.3f, QueueMode::CompleteOthers, 0);
    AnimationState* second = animation->QueueCrossFadeByName(CoreString("next"), 0.3f, QueueMode::CompleteOthers, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::string(first->GetName().c_str()), "next - Queued Clone");
    Update(*animation, 2.6);
    EXPECT_FALSE(first->IsEnabled()) << "0.4 s left";
    // The entry starts once the time left falls within its fade length: 3 - 2.71 = 0.29 s, under
    // 0.3 s. The second entry then waits for this clone, not for the long state.
    Update(*animation, 2.71);
    EXPECT_TRUE(first->IsEnabled()) << "0.29 s left";
    EXPECT_FALSE(second->IsEnabled());
    EXPECT_EQ(animation->GetQueueSize(), 1u);
    Update(*animation, 3.2);
    EXPECT_FALSE(second->IsEnabled()) << "the first clone has 0.51 s left";
    // The first clone began at 2.71 and lasts 1 s, so 0.26 s is left here, which is under the
    // second entry's fade of 0.3 s.
    Update(*animation, 3.45);
    EXPECT_TRUE(second->IsEnabled());
    EXPECT_EQ(animation->GetQueueSize(), 0u);
}

TEST_F(AnimationPlaybackTest, StopByNameStopsClonesAndDropsTheirQueueEntries)
{
    Animation* animation = MakeHierarchy();
    Add(*animation, MakeClip("walk", 1.0f, {}, 2));
    Add(*animation, MakeClip("run", 1.0f, {}, 2));
    animation->Play(CoreString("run"), 0);
    // PlayNow starts its clone at once, while CompleteOthers below leaves one in the queue, so the
    // stop by name meets both kinds.
    AnimationState* playingClone =
        animation->QueueCrossFadeByName(CoreString("walk"), 0.0f, QueueMode::PlayNow, PlayMode::SameLayer);
    AnimationState* queuedClone = animation->QueueCrossFadeByName(CoreString("walk"), 0.3f, QueueMode::CompleteOthers, 0);
    ASSERT_TRUE(playingClone->IsEnabled());
    EXPECT_TRUE(animation->IsPlayingByName(CoreString("walk"))) << "a playing clone counts for its parent";
    // Counted before the stop, with both clones in it, so that the update afterwards can show that
    // only the played clone is removed.
    const uint32_t count = animation->GetStateCount();
    animation->StopByName(CoreString("walk"));
    EXPECT_FALSE(playingClone->IsEnabled());
    EXPECT_FALSE(queuedClone->IsEnabled());
    EXPECT_EQ(animation->GetQueueSize(), 0u);
    Update(*animation, 0.1);
    EXPECT_EQ(animation->GetStateCount(), count - 1) << "the clone that played goes at the next update";
    EXPECT_EQ(animation->GetState(CoreString("walk - Queued Clone")), queuedClone) << "the queued one stays";
    EXPECT_FALSE(animation->IsPlayingByName(CoreString("walk")));
}

TEST_F(AnimationPlaybackTest, RewindSynchronisationAndUnknownNames)
{
    Animation* unbuilt = MakeHierarchy();
    Add(*unbuilt, MakeClip("walk", 1.0f));
    unbuilt->RewindByName(CoreString("walk"));
    EXPECT_EQ(unbuilt->BuiltStateCount(), 0u) << "rewinding builds no states";

    Animation* animation = MakeHierarchy();
    Add(*animation, MakeClip("walk", 1.0f, {}, 2));
    Add(*animation, MakeClip("run", 2.0f, {}, 2));
    AnimationState* walk = State(*animation, "walk");
    AnimationState* run = State(*animation, "run");
    for (AnimationState* state : {walk, run}) {
        state->SetEnabled(true);
        // With a total weight of 0 there is no weighted mean to move the states to, so the first
        // synchronisation must leave both times alone.
        state->SetWeight(0.0f);
    }
    walk->SetTime(0.25f);
    run->SetTime(1.5f);
    animation->SynchronizeLayer(0);
    EXPECT_FLOAT_EQ(float(walk->GetTime()), 0.25f) << "all weights 0: nothing changes";
    EXPECT_FLOAT_EQ(float(run->GetTime()), 1.5f);
    walk->SetWeight(1.0f);
    run->SetWeight(1.0f);
    // Walk is at 0.25 of 1 s and run at 1.5 of 2 s, which is 0.75. Equal weights give 0.5, so walk
    // moves to 0.5 s and run to 1 s.
    animation->SynchronizeLayer(0);
    EXPECT_FLOAT_EQ(float(walk->GetTime()), 0.5f) << "normalised times 0.25 and 0.75 meet at 0.5";
    EXPECT_FLOAT_EQ(float(run->GetTime()), 1.0f);
    // The rates meet as well: walk covers 1 length per second and run 0.5, a mean of 0.75, which
    // for the 2 s clip is a speed of 1.5.
    EXPECT_FLOAT_EQ(run->GetEffectiveSpeed(), 1.5f);

    ReportCapture reports;
    animation->CrossFadeByName(CoreString("jump"), 0.1f, 0);
    animation->BlendByName(CoreString("jump"), 1.0f, 0.1f);
    EXPECT_EQ(animation->QueueCrossFadeByName(CoreString("jump"), 0.1f, 0, 0), nullptr);
    EXPECT_EQ(reports.CountContaining({"'jump'"}), 3u);
    animation->StopByName(CoreString("jump"));
    animation->RewindByName(CoreString("jump"));
    EXPECT_FALSE(animation->IsPlayingByName(CoreString("jump")));
    EXPECT_EQ(reports.Count(), 3u) << "stop, rewind and the query are silent";
}
