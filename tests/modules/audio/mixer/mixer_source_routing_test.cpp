// Audio sources routed into a mixer group: the source's effect group hangs under the group's
// channel group, under the silent holder while the group is muted, under the main group when
// the reference names no mixer group; and a source starting in a suspended mixer wakes it.

#include <gtest/gtest.h>

#include "modules/audio/audio_clip.h"
#include "modules/audio/audio_source.h"
#include "modules/audio/mixer/mixer_group.h"
#include "modules/audio/mixer/mixer_runtime.h"
#include "tests/modules/audio/mixer/mixer_test_support.h"
#include "tests/modules/audio/sound_test_support.h"

namespace {

using namespace AudioEngine;

class MixerSourceRoutingTest : public SoundFixture {
protected:
    void TearDown() override
    {
        // Clips stand at the front of the list and go first; mixers and groups follow in the order
        // they were made. The sources belong to entities and are not in this list.
        for (NativeObject* object : made)
            NativeObject::Destroy(object);
        made.clear();
        SoundFixture::TearDown();
    }
    template <class T>
    T& MakeObject()
    {
        auto* object = static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        made.push_back(object);
        return *object;
    }
    // A mixer "Master" / "Music" (Music muted when asked) and the group object of Music.
    MixerGroup& Music(bool muted)
    {
        MixerLayout layout;
        // Both groups share slot 0 for volume and slot 1 for pitch, so the snapshot needs just two
        // values: 0 dB and pitch 1.
        layout.groups = {{"Master", -1, 0, 1}, {"Music", 0, 0, 1, uint8_t(muted ? 1 : 0)}};
        layout.snapshots = {{"Snapshot", {0.0f, 1.0f}, {}}};
        MixerAsset& mixer = MakeObject<MixerAsset>();
        mixer.Reset();
        ReadMixer(mixer, layout);
        mixer.OnLoaded(LoadMode::AfterRead);
        MixerGroup& group = MakeObject<MixerGroup>();
        // Only the group is returned; the tests get back to its mixer through this reference.
        group.mixer = ObjectRef{mixer.GetInstanceId()};
        group.guid = LayoutGroupGuid(1);
        return group;
    }
    AudioSource& PlayingSource(ObjectRef outputGroup)
    {
        auto* clip = static_cast<AudioClip*>(ProduceObject(&AudioClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        clip->Reset();
        clip->resource.path = Wav("clip").c_str();
        // The format is filled in by hand: 0.1 s at 44100 Hz is 4410 frames of mono.
        clip->channels = 1;
        clip->frequency = 44100;
        clip->length = 0.1f;
        made.insert(made.begin(), clip);
        AudioSource& source = *Get<AudioSource>(MakeEntity("source", {0.0f, 0.0f, 0.0f}, {"AudioSource"}));
        // Set before Play, so that the source is already routed when its sound starts.
        source.outputMixerGroup = outputGroup;
        source.SetClip(clip);
        source.Play();
        return source;
    }
    static ChannelGroup* ParentOf(ChannelGroup* group)
    {
        ChannelGroup* parent = nullptr;
        // An ASSERT cannot be used in a function that returns a value. After a failure the result
        // stays null and the caller's comparison fails too.
        EXPECT_EQ(group->GetParent(&parent), Result::Ok);
        return parent;
    }

    std::vector<NativeObject*> made;
};

TEST_F(MixerSourceRoutingTest, ASourceIsHeardThroughItsMixerGroupAndWakesASuspendedMixer)
{
    MixerGroup& group = Music(false);
    auto& mixer = static_cast<MixerAsset&>(*group.mixer.Dereference());
    // Makes the runtime and, with nothing playing, suspends it at once, which gives the source
    // something to wake.
    mixer.Update(0.02f);
    ASSERT_NE(mixer.GetRuntime(), nullptr);
    ASSERT_TRUE(mixer.GetRuntime()->IsSuspended());
    Unit* head = nullptr;
    mixer.GetRuntime()->channelGroups[0]->GetHead(&head);

    AudioSource& source = PlayingSource(ObjectRef{group.GetInstanceId()});
    EXPECT_EQ(ParentOf(source.GetEffectGroup()), mixer.GetRuntime()->channelGroups[1]);
    // Starts as false, so a true result must come from GetActive. No update runs after Play:
    // starting the source has to wake the mixer by itself.
    bool active = false;
    head->GetActive(&active);
    EXPECT_TRUE(active) << "playing into the mixer woke it";
    // The mixer names no output group, so its root hangs under the manager's main group.
    EXPECT_EQ(ParentOf(mixer.GetRuntime()->channelGroups[0]), manager->GetMainGroup());
}

TEST_F(MixerSourceRoutingTest, AMutedGroupRoutesIntoTheHolderAndAnotherObjectIntoTheMainGroup)
{
    MixerGroup& group = Music(true);
    auto& mixer = static_cast<MixerAsset&>(*group.mixer.Dereference());
    AudioSource& muted = PlayingSource(ObjectRef{group.GetInstanceId()});
    // The test never asks for a runtime here; resolving the source's group while it starts has to
    // make one.
    ASSERT_NE(mixer.GetRuntime(), nullptr);
    EXPECT_EQ(ParentOf(muted.GetEffectGroup()), mixer.GetRuntime()->holderGroup);

    // The reference leads to a live object of the wrong type, so this covers the type check and
    // not the case of an empty reference.
    AudioSource& plain = PlayingSource(ObjectRef{mixer.GetInstanceId()});  // not a group
    EXPECT_EQ(ParentOf(plain.GetEffectGroup()), manager->GetMainGroup());
}

}  // namespace
