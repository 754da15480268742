// Script filters on the fake script runtime: a behaviour whose script defines the audio-filter
// method processes its source's (or the listener's) blocks through one shared array; a
// behaviour that is off gets no call and its block passes through; a method that throws leaves
// the block as it came; a mixing thread other than the main thread runs the method attached to
// the runtime; and a reload of the system keeps the filters where they were.

#include <gtest/gtest.h>

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/file_system.h"
#include "modules/audio/audio_clip.h"
#include "modules/audio/audio_listener.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/audio_module.h"
#include "modules/audio/audio_module_interface.h"
#include "modules/audio/audio_source.h"
#include "modules/audio/script_filter_unit.h"
#include "objects/message_catalogue.h"
#include "objects/object_destruction.h"
#include "platform/audio/audio_system.h"
#include "runtime/time_manager.h"
#include "scripting/script_api.h"
#include "scripting/script_thread.h"
#include "tests/modules/audio/audio_test_support.h"
#include "tests/scripting/script_behaviour_fixture.h"

namespace {

using namespace AudioEngine;

// A script method, played here by a C++ lambda on the fake runtime, is put into the audio chain
// and the mixed samples show whether it ran. The fixture builds a real audio manager with memory
// output, so nothing is heard until a test calls Mix, which pulls frames on the calling thread and
// runs the filters there. The usual path is ToneClip, then FilteredSource, which starts a source
// and adds the scripted behaviour, then Mix and a look at Level or at the shared FilterRecord.
// Tests call ClearRecord before a mix whose calls they count, and manager->Update after Play so
// that the source is taken up. Tests also cover reloads, the listener's chain and sources that
// play a filter in place of a clip.
constexpr int32_t Rate = 48000;

// What the fake filter methods saw; the bodies run on the mixing thread.
struct FilterRecord {
    // Guards the three vectors, which gain one entry each per call. The two atomics below are read
    // and written without it.
    std::mutex lock;
    std::vector<ScriptArrayPtr> arrays;
    std::vector<uint32_t> lengths;
    std::vector<int32_t> channels;
    std::atomic<int32_t> calls{0};
    // Set by the test before a mix; the method looks at it after it has scaled the samples, so the
    // exception comes with the block already changed.
    std::atomic<bool> throws{false};
};

// Holds what a test makes until TearDown: entities and clips go into the two vectors as they are
// created, and a test that makes one by hand must add it there or let it go itself.
class ScriptFilterUnitTest : public ScriptBehaviourTest {
protected:
    void AddLibraries(std::vector<EngineTestLibrary>& libraries) override { libraries.push_back(AudioTestLibrary()); }
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here before its objects are used.
        if (HasFatalFailure())
            return;
        core->CommonClasses().ClassWordRef(22) = fake.CoreClass("Single");
        core->RebuildNativeClassIndex();
        std::string pattern = ::testing::TempDir();
        if (pattern.empty() || pattern.back() != '/')
            pattern += '/';
        pattern += "script_filter_test_XXXXXX";
        // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
        // from here on and must be writable.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        FileSystem::Create();
        // Clip paths are relative, such as tone.wav, and resolve against this folder.
        FileSystem::Get().SetCurrentDirectory(folder.c_str());
        // Chosen before the manager loads and makes its system; TearDown puts automatic detection
        // back for later tests.
        SetDefaultOutputType(OutputType::Memory);
        time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        time->Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        // Kept so that TearDown can put it back once the manager is gone.
        formerInterface = GetAudioModuleInterface();
        SetAudioModuleInterface(&operations);
        manager = static_cast<AudioManager*>(
            ProduceObject(&AudioManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        manager->Reset();
        SetGlobalManager(AudioManager::GlobalManagerSlot, manager);
        manager->OnLoaded(LoadMode::AfterRead);
        ASSERT_NE(manager->GetSystem(), nullptr);
        // Mix sizes its buffer for two channels, and the expected array lengths count on two as
        // well.
        ASSERT_EQ(manager->GetSystem()->OutputChannels(), 2);
        filterClass = ScriptClassNamed("Filter");
        AddFilterMethod(filterClass, 0.5f);
        // Whatever setup reported is dropped, so that a test can compare the report count with an
        // exact number.
        reports.Clear();
    }
    // The order matters: entities with their sources go before the clips they play, then the
    // filter count is checked while the manager still lives, and the manager goes before the
    // interface is put back and the base fixture ends. This also runs after a SetUp that stopped
    // early, hence the null check on the manager.
    void TearDown() override
    {
        // Last made, first destroyed.
        for (auto entity = entities.rbegin(); entity != entities.rend(); ++entity)
            DestroyEntityHierarchy(*entity);
        entities.clear();
        for (AudioClip* clip : clips)
            NativeObject::Destroy(clip);
        clips.clear();
        EXPECT_EQ(ScriptFilterUnit::LiveCount(), 0u) << "every behaviour let its filter go";
        if (manager != nullptr)
            NativeObject::Destroy(manager);
        manager = nullptr;
        SetAudioModuleInterface(formerInterface);
        ScriptBehaviourTest::TearDown();
        SetDefaultOutputType(OutputType::AutoDetect);
        ResetMemoryCallbacks();
        FileSystem::Destroy();
        // rmdir removes empty folders only, so the tone file has to go first. Where a test wrote
        // no file, the failed remove does no harm.
        std::remove((folder + "/tone.wav").c_str());
        rmdir(folder.c_str());
    }

    // OnAudioFilterRead (float[] data, int channels): notes what it got and scales the samples.
    void AddFilterMethod(ScriptClassPtr klass, float gain)
    {
        // The method keeps plain pointers to the fixture's members, so it may run only while the
        // fixture lives.
        FilterRecord* seen = &record;
        ScriptFakeRuntime* runtime = &fake;
        AddMethod(klass, "OnAudioFilterRead", {floatArray, fake.CoreClass("Int32")}, nullptr, false,
                  [seen, runtime, gain](void*, void** arguments, ScriptObjectPtr* exception) -> ScriptObjectPtr {
                      auto array = static_cast<ScriptArrayPtr>(arguments[0]);
                      const uint32_t length = ScriptArray::Length(array);
                      {
                          // The lock is held just for the notes; the scaling below works on the
                          // array without it.
                          std::lock_guard<std::mutex> guard(seen->lock);
                          seen->arrays.push_back(array);
                          seen->lengths.push_back(length);
                          // The integer argument arrives as a pointer to its value, while the
                          // array argument is the object itself.
                          seen->channels.push_back(*static_cast<int32_t*>(arguments[1]));
                      }
                      ++seen->calls;
                      auto* samples = reinterpret_cast<float*>(ScriptArray::ElementAddress(array, 0, sizeof(float)));
                      // The length counts the samples of both channels, so one pass scales the
                      // whole interleaved block.
                      for (uint32_t index = 0; index < length; ++index)
                          samples[index] *= gain;
                      // Raised after the samples were scaled, so a unit that copied the array back
                      // regardless would be heard at the reduced level.
                      if (seen->throws)
                          *exception = runtime->NewException("System", "InvalidOperationException", "no block");
                      return nullptr;
                  });
    }

    // A looping clip of a constant 0.25 in a WAV file of the test's folder.
    AudioClip* ToneClip()
    {
        // The name is the same for each call, so a second call in one test would write the file
        // again. TearDown removes just this one.
        const std::string path = folder + "/tone.wav";
        SF_INFO info{};
        info.samplerate = Rate;
        info.channels = 1;
        // Stored as floats, so 0.25 survives the file exactly.
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr);
        // Rate samples at Rate per second in one channel make one second, which matches the clip's
        // length of 1.0 below.
        const std::vector<float> samples(Rate, 0.25f);
        if (file != nullptr) {
            // This call counts frames, not samples; with one channel the two numbers are equal.
            sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
            sf_close(file);
        }
        auto* clip = static_cast<AudioClip*>(ProduceObject(&AudioClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        clips.push_back(clip);
        clip->Reset();
        clip->resource.path = "tone.wav";
        clip->channels = 1;
        clip->frequency = Rate;
        clip->length = 1.0f;
        clip->loadType = 0;
        return clip;
    }
    // An entity with a 2D looping source of the clip and a behaviour of the class.
    Behaviour* FilteredSource(AudioClip* clip, ScriptClassPtr klass, AudioSource** sourceOut = nullptr)
    {
        Entity* entity = MakeEntity("voice");
        entities.push_back(entity);
        Entity::AddComponentsByName(entity, {"AudioSource"});
        auto* source = static_cast<AudioSource*>(entity->QueryComponentByTypeRange(AudioSource::typeRecord));
        EXPECT_NE(source, nullptr);
        source->SetClip(clip);
        source->SetLoop(true);
        source->Play();
        // The source is already playing when the behaviour is added below, so the filter has to
        // join a running channel, not just one that starts later.
        manager->Update();
        Behaviour* behaviour = AddScripted(entity, klass);
        if (sourceOut != nullptr)
            *sourceOut = source;
        return behaviour;
    }
    // A behaviour of the class added to the entity as code adds one (its script bound first):
    // the audio components on the entity hear of it and take its filter into their chain.
    static Behaviour* AddScripted(Entity* entity, ScriptClassPtr klass)
    {
        auto* behaviour =
            static_cast<Behaviour*>(ProduceObject(&Behaviour::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        behaviour->SetScriptFromClass(klass, nullptr);
        entity->AddComponentInternal(behaviour);
        // Adding the component alone isn't the whole job: the message carries the behaviour and
        // its type to the entity's other components.
        MessageData data = MessageData::Pointer(&Component::typeRecord, behaviour);
        entity->SendMessage(ComponentAddedMessage, &data);
        return behaviour;
    }
    std::vector<float> Mix(uint32_t frames)
    {
        // Two interleaved samples per frame: 2048 frames give 4096 floats.
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_EQ(manager->GetSystem()->MixFrames(frames, out.data()), Result::Ok);
        return out;
    }
    // The clip comes up to its level within a block or two: the last sample stands for it.
    static float Level(const std::vector<float>& mixed) { return std::fabs(mixed.back()); }
    // A null filter stays null through the cast, so tests can check the result directly.
    static ScriptFilterUnit* FilterOf(Behaviour* behaviour)
    {
        return static_cast<ScriptFilterUnit*>(behaviour->AudioFilter());
    }
    // Leaves the throws switch as it is, so a test may set it before or after clearing.
    void ClearRecord()
    {
        std::lock_guard<std::mutex> guard(record.lock);
        record.arrays.clear();
        record.lengths.clear();
        record.channels.clear();
        record.calls = 0;
    }

    // Installed as the module's interface by address, so it has to outlive the manager; as a
    // member it lasts until after TearDown.
    AudioModuleOperations operations;
    AudioModuleInterface* formerInterface = nullptr;
    AudioManager* manager = nullptr;
    TimeManager* time = nullptr;
    ScriptClassPtr filterClass = nullptr;
    FilterRecord record;
    std::vector<Entity*> entities;
    std::vector<AudioClip*> clips;
    std::string folder;
};

TEST_F(ScriptFilterUnitTest, FiltersOnSeveralSourcesShareOneArraySizedToEachBlockAndChangeWhatIsHeard)
{
    AudioClip* clip = ToneClip();
    Behaviour* first = FilteredSource(clip, filterClass);
    Mix(2048);
    ASSERT_NE(FilterOf(first), nullptr);
    ASSERT_NE(FilterOf(first)->PeekUnit(), nullptr);
    EXPECT_GT(record.calls, 0);

    const ScriptClassPtr secondClass = ScriptClassNamed("SecondFilter");
    // The second class gets a method of its own that writes into the same record, so the calls of
    // both filters land in one list.
    AddFilterMethod(secondClass, 0.5f);
    FilteredSource(clip, secondClass);
    // The calls of the earlier mix are dropped, which leaves exactly those of the two mixes below.
    ClearRecord();
    uint32_t block = 0;
    ASSERT_EQ(manager->GetSystem()->GetDSPBufferSize(&block, nullptr), Result::Ok);
    Mix(block);
    // A request of half a block must shrink the array. With a block of 1024 frames the first mix
    // gives both filters 1024 * 2 = 2048 samples, and this one gives them 512 * 2 = 1024.
    Mix(block / 2);
    std::lock_guard<std::mutex> guard(record.lock);
    ASSERT_EQ(record.arrays.size(), 4u) << "each filter once per block";
    for (ScriptArrayPtr array : record.arrays)
        EXPECT_EQ(array, record.arrays[0]) << "one array object for every filter";
    EXPECT_EQ(record.lengths, (std::vector<uint32_t>{block * 2, block * 2, block, block}));
    EXPECT_EQ(record.channels, (std::vector<int32_t>{2, 2, 2, 2}));
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ScriptFilterUnitTest, WhatTheMethodWroteIsHeardAndABehaviourThatIsOffOrThrowsLeavesTheBlockAsItCame)
{
    // Two sources of the same tone: the second has no filter and shows the dry level.
    AudioClip* clip = ToneClip();
    AudioSource* filtered = nullptr;
    Behaviour* behaviour = FilteredSource(clip, filterClass, &filtered);
    const float filteredLevel = Level(Mix(4096));
    ASSERT_GT(filteredLevel, 0.0f);
    // The same source is stopped and played again with its behaviour off, and this second run
    // gives the dry level.
    filtered->Stop(true);
    behaviour->SetEnabled(false);
    filtered->Play();
    manager->Update();
    const float dryLevel = Level(Mix(4096));
    // Compared as a ratio, so the test doesn't depend on the level at which a mono clip reaches
    // one stereo channel.
    EXPECT_NEAR(filteredLevel, dryLevel * 0.5f, 1e-4f) << "the method halved every sample";

    struct Case {
        const char* name;
        bool enabled;
        bool throws;
        // Whether the method should run at all. Being called isn't the same as being heard: the
        // throwing case is called and still expects the dry level.
        bool called;
    };
    const Case cases[] = {
        {"disabled", false, false, false},
        {"throws after writing", true, true, true},
        {"on again", true, false, true},
    };
    // The cases share one behaviour and one playing source, so their order counts: the last shows
    // that a filter works again after it was off and after its method threw.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.Clear();
        behaviour->SetEnabled(c.enabled);
        record.throws = c.throws;
        // Cleared after the switches are set, so the count belongs to this case's mix alone.
        ClearRecord();
        const float level = Level(Mix(4096));
        EXPECT_EQ(record.calls > 0, c.called);
        // With a dry level of 0.2, for example, the disabled and throwing cases expect 0.2 and the
        // last expects 0.1.
        EXPECT_NEAR(level, c.called && !c.throws ? dryLevel * 0.5f : dryLevel, 1e-4f);
        // The busy mark must be gone after the mix, even when the method ended with an exception.
        EXPECT_EQ(FilterOf(behaviour)->IsBusy(), false);
        if (c.throws) {
            EXPECT_GT(reports.Count(), 0u) << "the exception is reported";
        }
    }
    record.throws = false;
}

TEST_F(ScriptFilterUnitTest, AnotherMixingThreadRunsTheMethodAttachedAndTheFilterOutlivesAReload)
{
    AudioClip* clip = ToneClip();
    Behaviour* behaviour = FilteredSource(clip, filterClass);
    Mix(1024);
    ClearRecord();
    std::thread mixer([this] { Mix(2048); });
    // Joined before the checks, so the mix is over and no attached thread should remain in the
    // table.
    mixer.join();
    EXPECT_GT(record.calls, 0);
    EXPECT_EQ(fake.UnattachedCalls(), 0u) << "the mixing thread ran script code only while attached";
    for (int32_t entry = 0; entry < ScriptThread::EntryCount; ++entry)
        EXPECT_EQ(ScriptThread::EntryAt(entry).threadId, 0u) << "every attach was undone";

    // The reload takes the unit and makes a new one, switched on as before; a bypassed filter
    // stays bypassed.
    Unit* before = FilterOf(behaviour)->PeekUnit();
    ASSERT_NE(before, nullptr);
    manager->Reload();
    ASSERT_NE(FilterOf(behaviour)->PeekUnit(), nullptr);
    // Starts as true, the opposite of what is expected, so an answer that is never written fails
    // the check. For the second reload it holds false from here, which again is the opposite.
    bool bypass = true;
    ASSERT_EQ(FilterOf(behaviour)->PeekUnit()->GetBypass(&bypass), Result::Ok);
    EXPECT_FALSE(bypass);
    // Switched off before the second reload, so the newly made unit has to take its bypass from
    // the behaviour's state.
    behaviour->SetEnabled(false);
    manager->Reload();
    ASSERT_EQ(FilterOf(behaviour)->PeekUnit()->GetBypass(&bypass), Result::Ok);
    EXPECT_TRUE(bypass);

    // A behaviour that goes lets its filter go with it.
    DestroyObjectChecked(behaviour, true);
    // Counted while the manager and the source are still there, so it is the behaviour's end that
    // released the filter.
    EXPECT_EQ(ScriptFilterUnit::LiveCount(), 0u);
}

TEST_F(ScriptFilterUnitTest, TheListenersScriptFilterGoesIntoTheEffectsGroupAndABehaviourWithoutTheMethodGetsNone)
{
    Entity* ears = MakeEntity("ears");
    entities.push_back(ears);
    Entity::AddComponentsByName(ears, {"AudioListener"});
    Behaviour* plain = AddScripted(ears, ScriptClassNamed("Plain"));
    // Its script has no filter method, so no unit is made for it, although it sits beside an
    // AudioListener.
    EXPECT_EQ(plain->AudioFilter(), nullptr);
    Behaviour* filtering = AddScripted(ears, filterClass);
    ASSERT_NE(FilterOf(filtering), nullptr);
    Unit* unit = FilterOf(filtering)->PeekUnit();
    ASSERT_NE(unit, nullptr);
    // The effects group's head feeds the filter's unit.
    Unit* head = nullptr;
    ASSERT_EQ(manager->GetEffectsGroup()->GetHead(&head), Result::Ok);
    bool found = false;
    // Walks from the head along each unit's first output. It ends at the filter's unit, or at a
    // unit with no outputs, where next stays null.
    for (Unit* at = head; at != nullptr && !found;) {
        found = at == unit;
        int32_t outputs = 0;
        at->GetNumOutputs(&outputs);
        Unit* next = nullptr;
        if (outputs > 0)
            at->GetOutput(0, &next, nullptr);
        at = next;
    }
    EXPECT_TRUE(found);
    AudioClip* clip = ToneClip();
    Entity* voice = MakeEntity("voice");
    entities.push_back(voice);
    // This source has no scripted behaviour of its own, so a call in the record can come only from
    // the listener's filter.
    Entity::AddComponentsByName(voice, {"AudioSource"});
    auto* source = static_cast<AudioSource*>(voice->QueryComponentByTypeRange(AudioSource::typeRecord));
    source->SetClip(clip);
    source->SetLoop(true);
    source->Play();
    manager->Update();
    Mix(2048);
    EXPECT_GT(record.calls, 0) << "the listener's filter hears the ordinary sources";
}

TEST_F(ScriptFilterUnitTest, ASourceWithoutAClipPlaysItsFirstScriptFilterWhichOneSourceAtATimeMayPlay)
{
    // A generator: every sample of the block becomes 0.3, whatever came in.
    ScriptClassPtr generatorClass = ScriptClassNamed("Generator");
    // Unlike the fixture's method this one notes nothing in the record, so the test judges it by
    // the mixed level and the filter's playing source.
    AddMethod(generatorClass, "OnAudioFilterRead", {floatArray, fake.CoreClass("Int32")}, nullptr, false,
              [](void*, void** arguments, ScriptObjectPtr*) -> ScriptObjectPtr {
                  auto array = static_cast<ScriptArrayPtr>(arguments[0]);
                  auto* samples = reinterpret_cast<float*>(ScriptArray::ElementAddress(array, 0, sizeof(float)));
                  for (uint32_t index = 0; index < ScriptArray::Length(array); ++index)
                      samples[index] = 0.3f;
                  return nullptr;
              });
    Entity* voice = MakeEntity("voice");
    entities.push_back(voice);
    Entity::AddComponentsByName(voice, {"AudioSource"});
    auto* source = static_cast<AudioSource*>(voice->QueryComponentByTypeRange(AudioSource::typeRecord));
    Behaviour* generator = AddScripted(voice, generatorClass);
    ScriptFilterUnit* filter = FilterOf(generator);
    ASSERT_NE(filter, nullptr);

    // No clip was set, so playing has to turn to the entity's filter. The filter then remembers
    // which source has it.
    source->Play();
    manager->Update();
    ASSERT_NE(source->GetMainChannel(), nullptr);
    EXPECT_EQ(filter->GetPlayingSource(), source);
    EXPECT_TRUE(source->IsPlaying());
    std::vector<float> mixed = Mix(4096);
    // The last two samples are the two channels of the last frame: 4096 frames give 8192 samples,
    // so these are indexes 8190 and 8191.
    EXPECT_NEAR(mixed[mixed.size() - 2], 0.3f, 1e-4f);
    EXPECT_NEAR(mixed.back(), 0.3f, 1e-4f);
    source->SetVolume(0.5f);
    // The method overwrites its block with 0.3, so the volume has to act after it: 0.3 * 0.5 =
    // 0.15.
    EXPECT_NEAR(Level(Mix(2048)), 0.15f, 1e-4f) << "the source's volume reaches the unit's channel";
    source->Pause();
    // Exactly zero, not merely near it: a paused channel adds nothing to the mix.
    EXPECT_EQ(Level(Mix(2048)), 0.0f);
    source->UnPause();
    EXPECT_NEAR(Level(Mix(2048)), 0.15f, 1e-4f);

    // A second source on the entity finds the filter taken.
    reports.Clear();
    // Made by hand and added directly, so the test also calls AddToManager here and
    // RemoveFromManager when it is done with it.
    auto* second = static_cast<AudioSource*>(ProduceObject(&AudioSource::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    voice->AddComponentInternal(second);
    second->AddToManager();
    second->Play();
    EXPECT_EQ(second->GetMainChannel(), nullptr);
    EXPECT_EQ(reports.CountContaining({"already played by the audio source"}), 1u);
    // The refused play must not take the filter from the source that has it.
    EXPECT_EQ(filter->GetPlayingSource(), source);

    // Stopped, the filter is free again, and the first is silent.
    source->Stop(true);
    EXPECT_EQ(filter->GetPlayingSource(), nullptr);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(Level(Mix(2048)), 0.0f);
    second->Play();
    manager->Update();
    EXPECT_EQ(filter->GetPlayingSource(), second);
    // Back at 0.3 and not 0.15, because the halved volume belonged to the first source and this
    // one has its own.
    EXPECT_NEAR(Level(Mix(4096)), 0.3f, 1e-4f);

    // A reload ends the unit's channel and frees the filter; the next play makes both again.
    manager->Reload();
    EXPECT_EQ(second->GetMainChannel(), nullptr);
    EXPECT_EQ(filter->GetPlayingSource(), nullptr);
    second->Play();
    manager->Update();
    EXPECT_EQ(filter->GetPlayingSource(), second);
    EXPECT_NEAR(Level(Mix(4096)), 0.3f, 1e-4f);

    // Letting the unit go stops the source that plays it.
    filter->ReleaseUnit();
    EXPECT_EQ(second->GetMainChannel(), nullptr);
    // The link is cleared on both sides: the source has no channel and the filter no source.
    EXPECT_EQ(filter->GetPlayingSource(), nullptr);
    EXPECT_EQ(Level(Mix(2048)), 0.0f);
    second->RemoveFromManager();

    // A first effect that is no script filter plays nothing, with a warning naming the entity;
    // no effect at all plays nothing and says nothing.
    struct Case {
        const char* name;
        std::vector<const char*> components;
        // Used both as the number of matching warnings and as the total number of reports, so any
        // other message fails the case too.
        size_t warnings;
    };
    const Case cases[] = {{"an echo first", {"AudioSource", "EchoFilter"}, 1}, {"no effects", {"AudioSource"}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.Clear();
        Entity* entity = MakeEntity(c.name);
        entities.push_back(entity);
        for (const char* component : c.components)
            Entity::AddComponentsByName(entity, {component});
        // Added after the echo, so a script filter is present but isn't the first effect. The
        // source must not skip ahead to it.
        if (c.warnings != 0)
            AddScripted(entity, generatorClass);
        auto* silent = static_cast<AudioSource*>(entity->QueryComponentByTypeRange(AudioSource::typeRecord));
        silent->Play();
        EXPECT_EQ(silent->GetMainChannel(), nullptr);
        // Both texts must occur in one report; the entity was given the case's name, so that is
        // the name looked for.
        EXPECT_EQ(reports.CountContaining({"no script filter", c.name}), c.warnings);
        EXPECT_EQ(reports.Count(), c.warnings);
    }
}

}  // namespace
