// The source's spatializer: with spatialize set, an instance of the manager's spatializer
// plugin sits in the source's chain (before the effects, or after them when asked), its data
// follows the source and the listener every update, its distance callback replaces the
// engine's attenuation, and a name that no spatializer answers leaves the source without one
// after a warning.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "modules/audio/audio_clip.h"
#include "modules/audio/audio_effect_plugin.h"
#include "modules/audio/audio_filters.h"
#include "modules/audio/audio_listener.h"
#include "modules/audio/audio_source.h"
#include "tests/modules/audio/sound_test_support.h"

namespace {

using namespace AudioEngine;

// The callbacks below are plain functions without a context argument, so the list they answer from
// lives at namespace scope. SetUp fills it and TearDown empties it.
std::vector<const AudioEffectPluginDefinition*> spatializers;
int32_t OnePlugin() { return 1; }
// Hands out the vector's own storage, not a copy, so the list must stay unchanged while the
// definitions are in use. The plugin index is ignored because there is only one plugin.
int32_t Spatializers(int32_t, const AudioEffectPluginDefinition* const** definitions)
{
    *definitions = spatializers.data();
    return int32_t(spatializers.size());
}
// A fixed answer that ignores the distance can't be mistaken for the engine's own law, and 0.25 is
// exact in a float, so tests may compare it with equality.
int32_t QuarterAtAnyDistance(AudioEffectPluginState*, float, float, float* result)
{
    *result = 0.25f;
    return 0;
}
// Runs when an instance is created and hooks the distance callback into that instance's data,
// which has to be attached to the state by then.
int32_t CreateWithDistanceCallback(AudioEffectPluginState* state)
{
    static_cast<AudioSpatializerData*>(state->spatializerData)->distanceAttenuation = &QuarterAtAnyDistance;
    return 0;
}

// The spatializer's two parameters: the plugin keeps the first and refuses the second.
float spatializerGain = 0.0f;
int32_t SetGain(AudioEffectPluginState*, int32_t index, float value)
{
    // A result other than 0 is a refusal, which the source's SetSpatializerFloat reports as false.
    // The kept gain stays as it was.
    if (index != 0)
        return 1;
    spatializerGain = value;
    return 0;
}
int32_t GetGain(AudioEffectPluginState*, int32_t index, float* value, char*)
{
    // On a refusal the caller's value is left untouched.
    if (index != 0)
        return 1;
    *value = spatializerGain;
    return 0;
}

class AudioSourceSpatializerTest : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before the manager is used.
        if (HasFatalFailure())
            return;
        space.structureSize = sizeof(AudioEffectPluginDefinition);
        space.parameterStructureSize = sizeof(AudioEffectPluginParameter);
        space.flags = AudioEffectPluginDefinition::SpatializerFlag;
        // The definition starts zeroed and the copy stops one short of the array, so the name
        // always ends in a zero.
        std::strncpy(space.name, "Space", sizeof(space.name) - 1);
        space.create = &CreateWithDistanceCallback;
        for (AudioEffectPluginParameter& parameter : parameters) {
            parameter.maximum = 10.0f;
            parameter.defaultValue = 1.0f;
        }
        space.parameterCount = 2;
        space.parameters = parameters;
        space.setFloatParameter = &SetGain;
        space.getFloatParameter = &GetGain;
        // The list points at a member of the fixture, which is why TearDown has to clear it before
        // the fixture goes.
        spatializers = {&space};
        SetAudioEffectPluginSource(AudioEffectPluginSource{&OnePlugin, &Spatializers});
        // The manager's name must match the definition's name for a source to get an instance; a
        // later test changes it to provoke the warning.
        manager->spatializerPluginName = "Space";
    }
    // Takes things down from user to used: entities, then clips, then the sound system, and the
    // plugin source last, so the definition and its callbacks stay reachable while instances are
    // released.
    void TearDown() override
    {
        for (auto entity = entities.rbegin(); entity != entities.rend(); ++entity)
            DestroyEntityHierarchy(*entity);
        // The pointers are dead after the loop, so the list must not keep them for a later
        // teardown step.
        entities.clear();
        for (AudioClip* clip : clips)
            NativeObject::Destroy(clip);
        clips.clear();
        SoundFixture::TearDown();
        SetAudioEffectPluginSource(DefaultAudioEffectPluginSource());
        spatializers.clear();
    }
    // Builds a source with an echo filter, so that "before" and "after" the effects are different
    // places, and leaves it ready to play but not playing.
    AudioSource& Spatialized(const Vector3f& position, bool afterEffects)
    {
        Entity* entity = MakeEntity("voice", position, {"AudioSource", "EchoFilter"});
        AudioSource& source = *Get<AudioSource>(entity);
        // The fields are written directly, so they take effect only when EnsureChannelGroups reads
        // them below.
        source.spatialize = 1;
        source.spatializeAfterEffects = afterEffects ? 1 : 0;
        source.spatialBlendCurve = AnimationCurve();
        // A curve with one key has the same value at every distance, here a spatial blend of 1.
        source.spatialBlendCurve.AddKey(Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
        source.EnsureChannelGroups();
        auto* clip = static_cast<AudioClip*>(ProduceObject(&AudioClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        clips.push_back(clip);
        clip->Reset();
        // 4800 frames at 48000 a second are the 0.1 s given as the clip's length below.
        clip->resource.path = Wav("voice", 4800, 48000).c_str();
        clip->channels = 1;
        clip->frequency = 48000;
        clip->length = 0.1f;
        clip->loadType = 0;
        source.SetClip(clip);
        // The clip is short, so it loops to be still playing when a test looks at the channel.
        source.SetLoop(true);
        return source;
    }
    // Whether the group's chain holds the unit.
    static bool InChain(ChannelGroup* group, Unit* unit)
    {
        Unit* at = nullptr;
        group->GetHead(&at);
        for (int32_t steps = 0; at != nullptr && steps < 64; ++steps) {
            if (at == unit)
                return true;
            // Zero and null are set before each call, so a call that writes nothing ends the walk.
            int32_t outputs = 0;
            at->GetNumOutputs(&outputs);
            Unit* next = nullptr;
            if (outputs > 0)
                at->GetOutput(0, &next, nullptr);
            at = next;
        }
        return false;
    }

    AudioEffectPluginDefinition space{};
    AudioEffectPluginParameter parameters[2]{};
    std::vector<AudioClip*> clips;
};

TEST_F(AudioSourceSpatializerTest, TheSpatializerGoesBeforeOrAfterTheEffectsAndItsAttenuationFollowsIt)
{
    MakeEntity("ears", {0.0f, 0.0f, 0.0f}, {"AudioListener"});
    struct Case {
        const char* name;
        bool afterEffects;
        float groupVolume;  // the spatializer's level (0.25 at blend 1) on the group after effects
    };
    // Before the effects the group keeps volume 1. After them the callback's 0.25 at blend 1
    // becomes the group's volume.
    const Case cases[] = {{"before the effects", false, 1.0f}, {"after the effects", true, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source is 5 units from the listener at the origin (3, 4, 0), and the callback still
        // has to answer 0.25.
        AudioSource& source = Spatialized({3.0f, 4.0f, 0.0f}, c.afterEffects);
        Unit* unit = source.GetSpatializerUnit();
        ASSERT_NE(unit, nullptr);
        ASSERT_NE(source.GetSpatializerData(), nullptr);
        EXPECT_TRUE(InChain(c.afterEffects ? source.GetEffectGroup() : source.GetSourceGroup(), unit));
        // If the engine applied its own rolloff as well, the distance would count twice.
        EXPECT_EQ(source.RolloffAttenuation(), 1.0f) << "the layer leaves the distance to the spatializer";
        EXPECT_EQ(source.ComputeSpatializerAttenuation(), 0.25f) << "the plugin's distance callback answers";

        source.Play();
        manager->Update();
        ASSERT_NE(source.GetMainChannel(), nullptr);
        // Updated by hand once the channel exists, so the data read below belongs to a playing
        // source at its current position.
        source.UpdateChannels();
        const AudioSpatializerData& data = *source.GetSpatializerData();
        EXPECT_EQ(data.spatialBlend, 1.0f);
        // The matrix holds its translation from element 12 on, so the source's x and y show up at
        // 12 and 13.
        EXPECT_EQ(data.sourceMatrix[12], 3.0f);
        EXPECT_EQ(data.sourceMatrix[13], 4.0f);
        // An unrotated listener has 1 here, while a matrix that was never filled would have 0.
        EXPECT_NEAR(data.listenerMatrix[0], 1.0f, 1e-6f) << "the listener's matrix";
        float volume = 0.0f;
        ASSERT_EQ(source.GetSourceGroup()->GetVolume(&volume), Result::Ok);
        EXPECT_FLOAT_EQ(volume, c.groupVolume);

        source.spatialize = 0;
        // Clearing the field does nothing by itself; this call compares it with the groups and
        // drops the instance.
        source.EnsureChannelGroups();
        EXPECT_EQ(source.GetSpatializerUnit(), nullptr) << "spatialize cleared lets the instance go";
    }
}

TEST_F(AudioSourceSpatializerTest, ANameNoSpatializerAnswersLeavesTheSourceWithoutOneAfterAWarning)
{
    // The capture and the wrong name must both be in place before Spatialized, because the warning
    // comes while it builds the groups.
    ReportCapture reports;
    manager->spatializerPluginName = "Elsewhere";
    AudioSource& source = Spatialized({0.0f, 0.0f, 0.0f}, false);
    EXPECT_EQ(source.GetSpatializerUnit(), nullptr);
    EXPECT_EQ(reports.CountContaining({"without spatializer", "Elsewhere"}), 1u);
    EXPECT_LE(source.RolloffAttenuation(), 1.0f);
}

TEST_F(AudioSourceSpatializerTest, TheSettersMakeMoveAndLetGoTheSpatializerAndReachItsParameters)
{
    AudioSource& source = Spatialized({0.0f, 0.0f, 0.0f}, false);
    // The helper has already made an instance, so this first call tests letting go, with no play
    // in between.
    source.SetSpatialize(false);
    EXPECT_FALSE(source.GetSpatialize());
    EXPECT_EQ(source.GetSpatializerUnit(), nullptr);
    float value = -1.0f;
    // With no instance, both calls must say so through their result and not crash.
    EXPECT_FALSE(source.SetSpatializerFloat(0, 2.0f)) << "no spatializer";
    EXPECT_FALSE(source.GetSpatializerFloat(0, &value));

    source.SetSpatialize(true);
    Unit* unit = source.GetSpatializerUnit();
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(InChain(source.GetSourceGroup(), unit));
    EXPECT_TRUE(source.SetSpatializerFloat(0, 2.5f));
    EXPECT_EQ(spatializerGain, 2.5f);
    EXPECT_TRUE(source.GetSpatializerFloat(0, &value));
    EXPECT_EQ(value, 2.5f);
    EXPECT_FALSE(source.SetSpatializerFloat(1, 1.0f)) << "the plugin refuses";
    EXPECT_FALSE(source.GetSpatializerFloat(1, &value));
    // The definition has two parameters, so 2 is the first index past the end.
    EXPECT_FALSE(source.SetSpatializerFloat(2, 1.0f)) << "past the parameters";

    source.SetSpatializeAfterEffects(true);
    EXPECT_TRUE(source.GetSpatializeAfterEffects());
    // Moving must not make a new instance, as that would lose the plugin's state.
    EXPECT_EQ(source.GetSpatializerUnit(), unit) << "the same instance moves";
    EXPECT_TRUE(InChain(source.GetEffectGroup(), unit));
    source.SetSpatializeAfterEffects(false);
    EXPECT_TRUE(InChain(source.GetSourceGroup(), unit));
    // The walk from the effect group doesn't reach units of the source group, so this shows that
    // the unit really moved back.
    EXPECT_FALSE(InChain(source.GetEffectGroup(), unit));

    source.SetSpatialize(false);
    EXPECT_EQ(source.GetSpatializerUnit(), nullptr);
}

TEST_F(AudioSourceSpatializerTest, AReloadLetsASourcesGroupsAndSpatializerGoAndItsNextPlayMakesThemWithTheNewSystem)
{
    MakeEntity("ears", {0.0f, 0.0f, 0.0f}, {"AudioListener"});
    // After the effects, the spatializer sits in the effect group, so the reload has to deal with
    // both groups.
    AudioSource& source = Spatialized({1.0f, 0.0f, 0.0f}, true);
    source.Play();
    manager->Update();
    ASSERT_NE(source.GetMainChannel(), nullptr);
    ASSERT_NE(source.GetSpatializerUnit(), nullptr);

    manager->Reload();
    EXPECT_EQ(source.GetSourceGroup(), nullptr) << "the old system's groups are not kept";
    EXPECT_EQ(source.GetEffectGroup(), nullptr);
    EXPECT_EQ(source.GetSpatializerUnit(), nullptr);
    EXPECT_EQ(source.GetMainChannel(), nullptr);
    EXPECT_FALSE(source.IsPlaying());

    // No setter or EnsureChannelGroups call comes first: playing alone has to bring back the
    // groups and the spatializer.
    source.Play();
    manager->Update();
    ASSERT_NE(source.GetSourceGroup(), nullptr);
    ASSERT_NE(source.GetEffectGroup(), nullptr);
    Unit* unit = source.GetSpatializerUnit();
    ASSERT_NE(unit, nullptr);
    // A unit kept from before the reload would still name the old system.
    EXPECT_EQ(unit->GetSystem(), manager->GetSystem());
    EXPECT_TRUE(InChain(source.GetEffectGroup(), unit));
    ASSERT_NE(source.GetMainChannel(), nullptr);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_TRUE(source.SetSpatializerFloat(0, 0.5f));
}

}  // namespace
