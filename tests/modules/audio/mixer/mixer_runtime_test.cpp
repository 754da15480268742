// The mixer runtime on the memory output: the build from checked constant data, the first
// push of every value, sends without targets, mute and solo, routing between mixers, the
// suspension of an idle mixer, the exposed parameters, the snapshot transitions, and a tone
// heard through a group while a snapshot moves its volume.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "modules/audio/audio_effect_plugin.h"
#include "modules/audio/mixer/mixer_group.h"
#include "modules/audio/mixer/mixer_runtime.h"
#include "tests/modules/audio/audio_test_support.h"
#include "tests/modules/audio/mixer/mixer_test_support.h"

namespace {

using namespace AudioEngine;

// Group 0 "Master" with group 1 "Music" below it; slots: 0 master volume, 1 music volume,
// 2 pitch, 3 wet level, 4 a duck parameter.
MixerLayout TwoGroups()
{
    MixerLayout layout;
    // Both groups name slot 2 as their pitch, so one snapshot value pitches both. A parent is a
    // position in this list and -1 marks the root.
    layout.groups = {{"Master", -1, 0, 2}, {"Music", 0, 1, 2}};
    // Values stand in slot order, one for each of the five slots. Quiet changes slots 1, 3 and 4
    // and leaves 0 and 2 equal, so a transition has moving and resting values to check. -6.0206 dB
    // is 10^(-6.0206 / 20), a gain of 0.5.
    layout.snapshots = {{"Snapshot", {0.0f, 0.0f, 1.0f, 0.0f, -20.0f}, {}},
                      {"Quiet", {0.0f, -6.0206f, 1.0f, -80.0f, -30.0f}, {}}};
    return layout;
}

// Gives each test a loaded audio manager and keeps a list of the objects the test produces, so
// that they are destroyed before the manager's fixture is torn down.
class MixerRuntimeTest : public AudioManagerFixture {
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        AudioManager& audio = Make();
        audio.OnLoaded(LoadMode::AfterRead);
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests use
        // GetSystem() without checking it again.
        ASSERT_NE(audio.GetSystem(), nullptr);
    }
    void TearDown() override
    {
        // The list holds the newest object first, so objects go in the reverse order of their
        // making: a group or snapshot goes before the mixer made ahead of it.
        for (NativeObject* object : made)
            NativeObject::Destroy(object);
        made.clear();
        // One test installs its own plugin source. Restoring the default here also covers a test
        // that an ASSERT ended early, so the next test does not start with the wrong plugins.
        SetAudioEffectPluginSource(DefaultAudioEffectPluginSource());
        AudioManagerFixture::TearDown();
    }
    template <class T>
    T& MakeObject()
    {
        // The downcast holds because the object is produced from T's own type record.
        auto* object = static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        made.insert(made.begin(), object);
        return *object;
    }
    MixerAsset& MakeMixer(const MixerLayout& layout, const char* name = "Mix")
    {
        MixerAsset& mixer = MakeObject<MixerAsset>();
        // Reset comes before the read and OnLoaded after it, since OnLoaded works on the values
        // that were read.
        mixer.Reset();
        ReadMixer(mixer, layout, name);
        mixer.OnLoaded(LoadMode::AfterRead);
        return mixer;
    }
    MixerSnapshot& MakeSnapshot(const char* name)
    {
        // The name is the object's only link to a mixer: the layout stores a checksum of each
        // snapshot name. One "Quiet" object therefore serves every mixer whose layout has a
        // snapshot of that name.
        MixerSnapshot& snapshot = MakeObject<MixerSnapshot>();
        snapshot.SetName(name);
        return snapshot;
    }
    static ObjectRef RefOf(const NativeObject& object) { return ObjectRef{object.GetInstanceId()}; }

    std::vector<NativeObject*> made;
};

TEST_F(MixerRuntimeTest, DecibelToLinearIsSilentAtTheFloor)
{
    struct Case {
        float decibels;
        float linear;
    };
    // -79.9 dB still gives 10^(-79.9 / 20), about 1.0115e-4, while -80 dB gives 0 and not 1e-4.
    // The step down to silence lies exactly at the floor.
    const Case cases[] = {{0.0f, 1.0f}, {-6.0206f, 0.5f}, {20.0f, 10.0f}, {-79.9f, 1.0115e-4f}, {-80.0f, 0.0f},
                          {-200.0f, 0.0f}};
    // The tolerance is relative to the expected gain. For the two silent cases it is 0, so they
    // must return exactly 0.
    for (const Case& c : cases)
        EXPECT_NEAR(MixerRuntime::DecibelToLinear(c.decibels), c.linear, c.linear * 1e-4f) << c.decibels;
}

// The start snapshot index is clamped into the snapshots; the first advance pushes every value
// (the applied values start unset), so the faders hold the start snapshot's gains at once.
TEST_F(MixerRuntimeTest, BuildClampsTheStartSnapshotAndPushesEveryValue)
{
    MixerAsset& mixer = MakeMixer(TwoGroups());
    const MixerConstantData* data = mixer.CheckedConstantData();
    ASSERT_NE(data, nullptr);
    struct Case {
        int32_t start;
        int32_t current;
    };
    // With two snapshots the valid indices are 0 and 1: 5 comes down to 1, -3 comes up to 0, and 1
    // stays as it is.
    for (const Case& c : {Case{5, 1}, Case{-3, 0}, Case{1, 1}}) {
        MixerRuntime::BuildSettings settings;
        settings.system = manager->GetSystem();
        settings.hostClock = &GetAudioDspHostClock();
        settings.label = LabelCoreRecords;
        settings.startSnapshot = c.start;
        // Built directly from the constant data instead of through the mixer, because the start
        // index is a build setting. The test owns the result and releases it at the end of each
        // round.
        MixerRuntime* runtime = MixerRuntime::Build(*data, settings);
        ASSERT_NE(runtime, nullptr);
        EXPECT_EQ(runtime->currentSnapshot, c.current) << c.start;
        // No update runs between the build and this check, so Build itself has to make the first
        // push. A slot still holding the marker was never applied.
        for (uint32_t slot = 0; slot < runtime->valueCount; ++slot)
            EXPECT_NE(runtime->appliedValues[slot], MixerRuntime::UnsetMarker) << slot;
        // Slot 1 is the volume of Music: 0 dB gives gain 1 when snapshot 0 is current, -6.0206 dB
        // gives 0.5 when it is snapshot 1.
        const float music = data->snapshots[uint32_t(c.current)].values[1];
        EXPECT_NEAR(runtime->headFaderStates[1].targetGain.load(), MixerRuntime::DecibelToLinear(music), 1e-6f);
        float pitch = 0.0f;
        runtime->channelGroups[1]->GetPitch(&pitch);
        EXPECT_EQ(pitch, 1.0f);
        MixerRuntime::Release(runtime);
    }
}

// A send whose target is none or has no slice makes no unit and says nothing; the receive
// and duck take the slices; attenuation carries the group's volume in its own fader.
TEST_F(MixerRuntimeTest, EffectsGetTheirUnitsAndSlices)
{
    MixerLayout layout = TwoGroups();
    // Two slices are enough: one shared by the receive and the send into it, one for the duck.
    layout.sideChainBuffers = 2;
    // A send's third field is a position in this same list: 3 is the receive and 4 the
    // attenuation. Inserting an effect above them shifts the targets and every index used in the
    // checks below.
    layout.effects = {
        {-3, 0, MixerNoIndex, 3},  // send without target
        {-3, 0, 3, 3},             // send into the receive
        {-3, 0, 4, 3},             // send into an attenuation: no slice there
        {-4, 1, MixerNoIndex, 3, MixerNoIndex, 1},
        {-2, 1},
        {-5, 1, MixerNoIndex, MixerNoIndex, MixerNoIndex, 0, {4}},
        {-1, 0, MixerNoIndex, MixerNoIndex, MixerNoIndex, 1},  // type-1 units, their bypass flag set
        {-9, 1, MixerNoIndex, MixerNoIndex, MixerNoIndex, 1},
    };
    MixerAsset& mixer = MakeMixer(layout);
    // The capture has to exist before the runtime is built, because skipped sends would be
    // reported during the build.
    ReportCapture reports;
    ASSERT_TRUE(mixer.EnsureRuntime());
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
    MixerRuntime& runtime = *mixer.GetRuntime();
    EXPECT_EQ(runtime.effects[0].unit, nullptr);
    EXPECT_NE(runtime.effects[1].unit, nullptr);
    EXPECT_EQ(runtime.effects[2].unit, nullptr);
    // The send writes into the slice that its target reads, so both effects must hold the same
    // pointer.
    EXPECT_EQ(runtime.effects[1].sideChainBuffer, runtime.effects[3].sideChainBuffer);
    ASSERT_NE(runtime.effects[3].sideChainBuffer, nullptr);
    ASSERT_NE(runtime.effects[3].unit, nullptr);
    ASSERT_NE(runtime.effects[5].unit, nullptr);
    ASSERT_NE(runtime.effects[5].sideChainBuffer, nullptr);
    // Slices are handed out in effect order from one run of memory. The receive takes the first
    // and the duck the next, exactly one slice further on.
    EXPECT_EQ(runtime.effects[5].sideChainBuffer - runtime.effects[3].sideChainBuffer,
              ptrdiff_t(runtime.sideChainSliceSamples));
    uint32_t block = 0;
    int32_t count = 0;
    manager->GetSystem()->GetDSPBufferSize(&block, &count);
    // A slice must hold a whole mixing block for all output channels, for example 1024 x 2 = 2048
    // samples. It may be larger, so the check is a lower bound.
    EXPECT_GE(runtime.sideChainSliceSamples, block * uint32_t(runtime.outputChannels));
    // The receive's own bypass flag and the duck are never honoured by the bypass rule.
    bool bypass = true;
    runtime.effects[3].unit->GetBypass(&bypass);
    EXPECT_FALSE(bypass);
    runtime.effects[5].unit->GetBypass(&bypass);
    EXPECT_FALSE(bypass);
    for (uint32_t typeOne : {6u, 7u}) {
        ASSERT_NE(runtime.effects[typeOne].unit, nullptr) << typeOne;
        runtime.effects[typeOne].unit->GetBypass(&bypass);
        EXPECT_FALSE(bypass) << typeOne;
    }
    // The fader arrays are indexed by group, not by effect: the attenuation is effect 4 but sits
    // in group 1. Exactly one of the group's two faders may apply the gain, or the volume would
    // count twice.
    EXPECT_TRUE(runtime.effectFaderStates[1].HasFlag(MixerFaderState::ApplyGainFlag));
    EXPECT_FALSE(runtime.headFaderStates[1].HasFlag(MixerFaderState::ApplyGainFlag));
    EXPECT_EQ(runtime.faderUnits[1], nullptr) << "the attenuation carries the volume";
    EXPECT_NE(runtime.faderUnits[0], nullptr) << "group 0 meters";
    // The duck's parameter reached the unit.
    EXPECT_EQ(runtime.effects[5].unit->SetParameter(7, 0.0f), Result::InvalidParameter);
}

// The fake plugin of the plugin effects: one definition, whose process halves the block and
// notes the state's flags.
std::vector<const AudioEffectPluginDefinition*> offeredPlugins;
// Atomic because the process callback may run on another thread than the test body that reads
// them.
std::atomic<uint32_t> pluginFlagsSeen{0};
std::atomic<int32_t> pluginBlocks{0};
std::atomic<bool> pluginSideChain{false};
int32_t OnePluginCount() { return 1; }
// Hands out a pointer into offeredPlugins, so the vector must be neither changed nor cleared while
// a runtime may still use the list.
int32_t OfferedDefinitions(int32_t, const AudioEffectPluginDefinition* const** definitions)
{
    *definitions = offeredPlugins.data();
    return int32_t(offeredPlugins.size());
}
int32_t HalvingProcess(AudioEffectPluginState* state, const float* input, float* output, uint32_t length,
                       int32_t inChannels, int32_t)
{
    // Overwritten in every block, so after a mix the test sees the state of the last block
    // processed.
    pluginFlagsSeen = state->flags;
    pluginSideChain = state->sideChainBuffer != nullptr;
    ++pluginBlocks;
    for (uint32_t sample = 0; sample < length * uint32_t(inChannels); ++sample)
        output[sample] = input[sample] * 0.5f;
    return 0;
}

TEST_F(MixerRuntimeTest, PluginEffectsGetUnitsOfTheListedDefinitionAndHearTheirGroupsMute)
{
    AudioEffectPluginDefinition halving{};
    halving.structureSize = sizeof(AudioEffectPluginDefinition);
    halving.parameterStructureSize = sizeof(AudioEffectPluginParameter);
    // This flag is what entitles the plugin to a side-chain slice; the checks on sideChainBuffer
    // below depend on it.
    halving.flags = AudioEffectPluginDefinition::SideChainFlag;
    // The struct starts zeroed and the copy stops one short of the array, so the name is always
    // terminated.
    std::strncpy(halving.name, "Halving", sizeof(halving.name) - 1);
    halving.process = &HalvingProcess;
    offeredPlugins = {&halving};
    // The source has to be in place before EnsureRuntime, which looks up the plugin names of the
    // layout.
    SetAudioEffectPluginSource(AudioEffectPluginSource{&OnePluginCount, &OfferedDefinitions});

    MixerLayout layout = TwoGroups();
    layout.pluginNames = {"Missing", "Halving"};
    layout.sideChainBuffers = 1;
    // Type 1000 + i stands for pluginNames[i], so effect 0 asks for "Missing" and effect 1 for
    // "Halving".
    layout.effects = {{1000, 0}, {1001, 1}};
    MixerAsset& mixer = MakeMixer(layout);
    ReportCapture reports;
    ASSERT_TRUE(mixer.EnsureRuntime());
    MixerRuntime& runtime = *mixer.GetRuntime();
    // A name that is not registered costs only its own effect: the build still succeeds, with one
    // report.
    EXPECT_EQ(runtime.effects[0].unit, nullptr);
    EXPECT_EQ(reports.CountContaining({"'Missing'", "not registered"}), 1u);
    ASSERT_NE(runtime.effects[1].unit, nullptr);
    EXPECT_NE(runtime.effects[1].sideChainBuffer, nullptr) << "a side-chain reader takes a slice";

    // A tone through the group's channel group reaches the plugin; muting the group sets the
    // state's muted bit from the next block on, and unmuting clears it.
    Unit* tone = nullptr;
    ASSERT_EQ(manager->GetSystem()->CreateUnitByType(UnitType::Mixer, &tone), Result::Ok);
    Channel* channel = nullptr;
    // Played straight into the group's own channel group. GetGroupChannelGroup would give the
    // silent holder for a muted group, and the plugin is meant to keep running while muted.
    ASSERT_EQ(manager->GetSystem()->PlayUnit(tone, runtime.channelGroups[1], false, &channel), Result::Ok);
    for (const bool muted : {true, false}) {
        SCOPED_TRACE(muted ? "muted" : "unmuted");
        runtime.SetGroupMuted(1, muted);
        // Cleared in each round so that a count above 0 proves the flags below come from this
        // round's blocks and not from the round before.
        pluginBlocks = 0;
        Mix(1024);
        ASSERT_GT(pluginBlocks, 0);
        EXPECT_EQ((pluginFlagsSeen & AudioEffectPluginState::MutedFlag) != 0, muted);
        EXPECT_TRUE(pluginSideChain);
    }
    EXPECT_EQ(tone->Release(), Result::Ok);
    // The runtime goes while halving and offeredPlugins still exist, since its plugin unit was
    // made from that definition and calls its process function.
    mixer.ReleaseRuntime();
    offeredPlugins.clear();
}

// Solo mutes everything outside the soloed subtrees; a muted parent mutes its children; a
// muted group routes sources into the silent holder.
TEST_F(MixerRuntimeTest, MuteAndSoloFollowTheTree)
{
    struct Case {
        uint8_t mute[3];
        uint8_t solo[3];
        uint8_t muted[3];
    };
    // Columns are Master, Music and Voice, each the parent of the next. Soloing Voice mutes both
    // ancestors but not Voice itself; soloing Music keeps its child Voice audible. In the last
    // case the mute on Master does not reach the soloed Voice.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{0, 1, 0}, {0, 0, 0}, {0, 1, 1}},
        {{0, 0, 0}, {0, 0, 1}, {1, 1, 0}},
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}},
        {{1, 0, 0}, {0, 0, 1}, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        MixerLayout layout = TwoGroups();
        layout.groups.push_back({"Voice", 1, 1, 2});
        // The flags go in through the layout, so this checks the mute state worked out by the
        // build, not a later SetGroupMuted.
        for (uint32_t i = 0; i < 3; ++i) {
            layout.groups[i].mute = c.mute[i];
            layout.groups[i].solo = c.solo[i];
        }
        MixerAsset& mixer = MakeMixer(layout);
        ASSERT_TRUE(mixer.EnsureRuntime());
        MixerRuntime& runtime = *mixer.GetRuntime();
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(runtime.groupMuted[i], c.muted[i]) << i;
            EXPECT_EQ(mixer.GetGroupChannelGroup(LayoutGroupGuid(i)),
                      c.muted[i] != 0 ? runtime.holderGroup : runtime.channelGroups[i]);
        }
    }
}

// Routing A into B's group while B routes into A's is refused and changes nothing; A's output
// hangs under B's group.
TEST_F(MixerRuntimeTest, RoutingCyclesAreRefused)
{
    MixerAsset& a = MakeMixer(TwoGroups(), "A");
    MixerAsset& b = MakeMixer(TwoGroups(), "B");
    MixerGroup& aGroup = MakeObject<MixerGroup>();
    MixerGroup& bGroup = MakeObject<MixerGroup>();
    // Both layouts give Music the same guid, so the mixer reference alone tells the two groups
    // apart.
    aGroup.mixer = RefOf(a), aGroup.guid = LayoutGroupGuid(1);
    bGroup.mixer = RefOf(b), bGroup.guid = LayoutGroupGuid(1);
    // Neither mixer was given a runtime by the test. Routing has to make both, since A's root
    // needs a channel group of B to hang under.
    a.SetOutputGroup(RefOf(bGroup));
    ASSERT_NE(a.GetRuntime(), nullptr);
    ChannelGroup* parent = nullptr;
    a.GetRuntime()->channelGroups[0]->GetParent(&parent);
    EXPECT_EQ(parent, b.GetRuntime()->channelGroups[1]);

    ReportCapture reports;
    // Accepting this would close a loop: B's Master under A's Music, under A's Master, under B's
    // Music, under B's Master again.
    b.SetOutputGroup(RefOf(aGroup));
    // Instance id 0 is the empty reference, so B keeps the output it had before the call.
    EXPECT_EQ(b.outputGroup.instanceId, 0);
    EXPECT_EQ(reports.CountContaining({"'B'", "cycle"}), 1u);
    EXPECT_EQ(reports.Count(), 1u);
}

// An idle mixer whose level stays under the threshold suspends once the countdown has run
// out; a source starting in it wakes it.
TEST_F(MixerRuntimeTest, AnIdleMixerSuspendsAndAPlayingChannelWakesIt)
{
    MixerAsset& mixer = MakeMixer(TwoGroups());
    // One short update is enough: the layout enables suspension at -80 dB, and nothing is playing
    // in the mixer.
    mixer.Update(0.02f);
    MixerRuntime& runtime = *mixer.GetRuntime();
    EXPECT_TRUE(runtime.IsSuspended());
    Unit* head = nullptr;
    runtime.channelGroups[0]->GetHead(&head);
    bool active = true;
    // Suspending switches off the head unit of the root group. The flag starts as true, so a false
    // result must come from the call.
    head->GetActive(&active);
    EXPECT_FALSE(active);

    Unit* tone = nullptr;
    UnitDescription description;
    std::strcpy(description.name, "Tone");
    // A lambda without captures converts to the plain function pointer that the description takes.
    // It ignores its input and writes a constant level.
    description.process = [](UnitState*, const float*, float* out, uint32_t length, int32_t, int32_t channels) {
        for (uint32_t k = 0; k < length * uint32_t(channels); ++k)
            out[k] = 0.5f;
        return int32_t(0);
    };
    ASSERT_EQ(manager->GetSystem()->CreateUnit(&description, &tone), Result::Ok);
    ASSERT_EQ(manager->GetSystem()->PlayUnit(tone, mixer.GetGroupChannelGroup(LayoutGroupGuid(1)), false, nullptr),
              Result::Ok);
    mixer.Update(0.02f);
    head->GetActive(&active);
    EXPECT_TRUE(active);
    mixer.Update(0.02f);
    // The countdown is kept in samples, so sampleRate of them make one second. No block is mixed
    // between the updates, as the fader would then already have counted some off.
    EXPECT_EQ(runtime.headFaderStates[0].silenceCountdown.load(), runtime.sampleRate) << "a second of countdown";
    tone->Release();
}

TEST_F(MixerRuntimeTest, ExposedParametersOverrideTheirSlot)
{
    MixerLayout layout = TwoGroups();
    // The second field is the slot, here the volume of Music. Only a checksum of the name is
    // stored.
    layout.exposed = {{"MusicVolume", 1}};
    MixerAsset& mixer = MakeMixer(layout);
    float value = 0.0f;
    ASSERT_TRUE(mixer.GetExposedFloat("MusicVolume", &value));
    EXPECT_EQ(value, 0.0f);
    ASSERT_TRUE(mixer.SetExposedFloat("MusicVolume", -6.0206f));
    // An update of zero seconds pushes the override to the fader without moving time on.
    mixer.Update(0.0f);
    EXPECT_NEAR(mixer.GetRuntime()->headFaderStates[1].targetGain.load(), 0.5f, 1e-4f);
    ASSERT_TRUE(mixer.GetExposedFloat("MusicVolume", &value));
    EXPECT_EQ(value, -6.0206f);
    // Clearing hands the slot back to the snapshot, whose 0 dB gives gain 1 again at the next
    // update.
    ASSERT_TRUE(mixer.ClearExposedFloat("MusicVolume"));
    mixer.Update(0.0f);
    EXPECT_NEAR(mixer.GetRuntime()->headFaderStates[1].targetGain.load(), 1.0f, 1e-6f);

    ReportCapture reports;
    EXPECT_FALSE(mixer.SetExposedFloat("Nothing", 1.0f));
    EXPECT_FALSE(mixer.GetExposedFloat("Nothing", &value));
    // Both the failed set and the failed get report, and each names the mixer and the parameter
    // asked for.
    EXPECT_EQ(reports.CountContaining({"'Mix'", "'Nothing'"}), 2u);
    EXPECT_EQ(reports.Reports()[0].mode & ReportMode::Warning, ReportMode::Warning);
}

// ===== Transitions =============================================================================

class MixerTransitionRuntimeTest : public MixerRuntimeTest {
protected:
    void SetUp() override
    {
        MixerRuntimeTest::SetUp();
        MixerLayout layout = TwoGroups();
        mixer = &MakeMixer(layout);
        start = &MakeSnapshot("Snapshot");
        quiet = &MakeSnapshot("Quiet");
        // Music() reads through the runtime without a check, so the tests of this fixture may
        // start only once it exists.
        ASSERT_TRUE(mixer->EnsureRuntime());
    }
    // The value is in decibels as the snapshots store it, before any conversion to a gain.
    float Music() const { return mixer->GetRuntime()->currentValues[1]; }

    MixerAsset* mixer = nullptr;
    MixerSnapshot* start = nullptr;
    MixerSnapshot* quiet = nullptr;
};

TEST_F(MixerTransitionRuntimeTest, DurationZeroJumpsAtTheNextAdvance)
{
    mixer->TransitionToSnapshot(RefOf(*quiet), 0.0f);
    EXPECT_EQ(Music(), 0.0f) << "nothing moves before the advance";
    mixer->Update(0.0f);
    EXPECT_FLOAT_EQ(Music(), -6.0206f);
}

TEST_F(MixerTransitionRuntimeTest, RetargetingKeepsTheProgressAndBlendsOfOneEqualTheLinearCurve)
{
    mixer->TransitionToSnapshot(RefOf(*quiet), 1.0f);
    mixer->Update(0.25f);
    EXPECT_FLOAT_EQ(mixer->GetRuntime()->progress, 0.25f);
    // The new duration applies only to the rest of the way: from 0.25, another 0.25 s of a 0.5 s
    // transition adds 0.5 and gives 0.75.
    mixer->TransitionToSnapshot(RefOf(*quiet), 0.5f);
    EXPECT_FLOAT_EQ(mixer->GetRuntime()->progress, 0.25f) << "the same target keeps the progress";
    mixer->Update(0.25f);
    EXPECT_FLOAT_EQ(mixer->GetRuntime()->progress, 0.75f);
    EXPECT_FLOAT_EQ(Music(), -6.0206f * 0.75f);

    // From the start again: a blend of Quiet alone, weight 2, follows the linear curve.
    mixer->TransitionToSnapshot(RefOf(*start), 0.0f);
    // Brings Music back to 0 dB first, so that the blend below starts from a known value.
    mixer->Update(0.0f);
    DynamicArray<ObjectRef> references(LabelTempThread);
    DynamicArray<float> weights(LabelTempThread);
    references.PushBack(RefOf(*quiet));
    // Without dividing by the sum of the weights, a weight of 2 would head for -12.04 dB instead
    // of -6.0206 dB.
    weights.PushBack(2.0f);
    mixer->TransitionToSnapshots(references, weights, 1.0f);
    for (float t : {0.1f, 0.4f, 0.5f}) {
        // The transition lasts one second, so seconds equal progress. Stepping by the difference
        // to the real progress (0.1, 0.3, 0.1) keeps rounding from adding up.
        mixer->Update(t - mixer->GetRuntime()->progress);
        EXPECT_NEAR(Music(), -6.0206f * t, 1e-5f) << t;
        EXPECT_FLOAT_EQ(mixer->GetRuntime()->currentValues[2], 1.0f) << "equal ends never move";
    }
}

TEST_F(MixerTransitionRuntimeTest, OverridesTakeTheirOwnCurveAndUnknownSnapshotsAreReported)
{
    // Slot 1 of Quiet steps at the end.
    MixerLayout layout = TwoGroups();
    // The pair is transition type 5, the step at the end, for slot 1; slots without a pair use the
    // linear curve.
    layout.snapshots[1].overrides = {{5, 1}};
    MixerAsset& stepped = MakeMixer(layout, "Stepped");
    stepped.TransitionToSnapshot(RefOf(*quiet), 1.0f);
    stepped.Update(0.5f);
    EXPECT_EQ(stepped.GetRuntime()->currentValues[1], 0.0f);
    // Slot 3 goes from 0 to -80 dB, so halfway it stands at -40 while slot 1 has not moved.
    EXPECT_FLOAT_EQ(stepped.GetRuntime()->currentValues[3], -40.0f) << "the others stay linear";
    stepped.Update(0.5f);
    EXPECT_FLOAT_EQ(stepped.GetRuntime()->currentValues[1], -6.0206f);

    MixerSnapshot& unknown = MakeSnapshot("Unknown");
    ReportCapture reports;
    DynamicArray<ObjectRef> references(LabelTempThread);
    DynamicArray<float> weights(LabelTempThread);
    references.PushBack(RefOf(unknown));
    weights.PushBack(1.0f);
    stepped.TransitionToSnapshots(references, weights, 1.0f);
    EXPECT_FALSE(stepped.GetRuntime()->blendMode) << "a blend with an unknown snapshot changes nothing";
    stepped.TransitionToSnapshot(RefOf(unknown), 0.0f);
    EXPECT_EQ(stepped.GetRuntime()->currentSnapshot, 0);
    EXPECT_EQ(reports.CountContaining({"'Unknown'"}), 2u);
}

// ===== Heard ===================================================================================

// A constant tone in "Music" while a linear half-second transition takes the group from 0 dB
// to -6.0206 dB: the fader's gain falls monotonically and ends at half the start level.
TEST_F(MixerTransitionRuntimeTest, AToneThroughTheGroupFollowsTheTransition)
{
    Unit* tone = nullptr;
    UnitDescription description;
    std::strcpy(description.name, "Tone");
    description.process = [](UnitState*, const float*, float* out, uint32_t length, int32_t, int32_t channels) {
        for (uint32_t k = 0; k < length * uint32_t(channels); ++k)
            out[k] = 0.25f;
        return int32_t(0);
    };
    ASSERT_EQ(manager->GetSystem()->CreateUnit(&description, &tone), Result::Ok);
    ASSERT_EQ(manager->GetSystem()->PlayUnit(tone, mixer->GetGroupChannelGroup(LayoutGroupGuid(1)), false, nullptr),
              Result::Ok);
    // Applies the start values before the first block, so the reference level is taken at unity
    // gain.
    mixer->Update(0.0f);
    const std::vector<float> before = Mix(1024);
    const float startLevel = before.back();
    EXPECT_NEAR(startLevel, 0.25f, 1e-6f);

    mixer->TransitionToSnapshot(RefOf(*quiet), 0.5f);
    float previous = startLevel;
    // The transition is over after 15 of the 30 frames. The other 15 show that the level then
    // stays where it is.
    for (int32_t frame = 0; frame < 30; ++frame) {  // one second of 1600-frame frames
        mixer->Update(1600.0f / 48000.0f);
        const std::vector<float> mixed = Mix(1600);
        // The output is interleaved stereo, so a step of 2 follows the left channel.
        for (size_t k = 0; k < mixed.size(); k += 2) {
            // previous carries over from block to block, so a jump upwards at a block boundary
            // fails as well; 1e-7 leaves room for rounding.
            ASSERT_LE(mixed[k], previous + 1e-7f) << frame;
            previous = mixed[k];
        }
    }
    EXPECT_NEAR(previous / startLevel, 0.5f, 1e-4f);
    tone->Release();
}

}  // namespace
