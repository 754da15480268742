/*
 * Drives the audio system through its public calls, mostly on the memory output, where the clock
 * moves with MixFrames and each expected sample can be computed from a frame number. A typical
 * test starts a system, builds a small graph of units and channel groups, plays a sine generator
 * into it and compares the mixed floats with GeneratorSample. The default output type and the
 * output script are set outside any system, so they have to be in place before System::Create, and
 * the fixture puts them back after each test. Other tests cover the scripted, no-sound and device
 * outputs, a WAV round trip and the diagnostic level.
 */
#include "platform/audio/audio_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/scripted_output.h"
#include "platform/audio/wav_file.h"

namespace {

using namespace AudioEngine;

// A generator: sample n of every channel is sin(2 pi 440 n / 48000), counted per unit.
struct Generator {
    // The next frame to play. It moves only when the unit is processed, so the sample values show
    // whether the unit was skipped while paused or run twice in a block.
    uint64_t frame = 0;
};
// Serves both the unit and the expected values, so the two sides carry the same rounding. Frame 0
// gives 0, which would pass under any volume; a check on a gain needs a later frame.
float GeneratorSample(uint64_t frame) { return std::sin(6.283185307179586 * 440.0 * double(frame) / 48000.0); }

int32_t GeneratorCreate(UnitState* state)
{
    // Each unit gets its own Generator, so two units made from one description count their frames
    // separately. GeneratorRelease deletes it.
    state->instance = new Generator;
    return Result::Ok;
}
int32_t GeneratorRelease(UnitState* state)
{
    delete static_cast<Generator*>(state->instance);
    return Result::Ok;
}
int32_t GeneratorProcess(UnitState* state, const float*, float* out, uint32_t length, int32_t, int32_t channels)
{
    auto* generator = static_cast<Generator*>(state->instance);
    // The counter advances with the outer loop, once per frame however many channels there are.
    // With two channels, index 3 fills out[6] and out[7] with the same value.
    for (uint32_t index = 0; index < length; ++index, ++generator->frame)
        for (int32_t channel = 0; channel < channels; ++channel)
            out[index * uint32_t(channels) + uint32_t(channel)] = GeneratorSample(generator->frame);
    return Result::Ok;
}
UnitDescription GeneratorDescription()
{
    UnitDescription description;
    std::strcpy(description.name, "Generator");
    description.create = &GeneratorCreate;
    description.release = &GeneratorRelease;
    description.process = &GeneratorProcess;
    return description;
}

// A unit that doubles what it hears.
int32_t DoubleProcess(UnitState*, const float* in, float* out, uint32_t length, int32_t, int32_t channels)
{
    // Samples are interleaved, and doubling does not depend on the channel, so one flat loop over
    // length times channels is enough. The unit keeps no state, which is why its description sets
    // no create or release.
    for (uint32_t index = 0; index < length * uint32_t(channels); ++index)
        out[index] = in[index] * 2.0f;
    return Result::Ok;
}

// Holds the one system a test works with. A test that calls System::Create itself stores the
// result in the same field, so that TearDown releases it.
class AudioSystemTest : public ::testing::Test {
protected:
    // No system is made here, so a test can still choose another output type or set a script
    // before it creates one.
    void SetUp() override { SetDefaultOutputType(OutputType::Memory); }
    void TearDown() override
    {
        // Null when the system was never created or the test has already released it. The release
        // comes first, while the output settings the system was made under still stand.
        if (system != nullptr)
            system->Release();
        SetOutputScript(nullptr);
        SetDefaultOutputType(OutputType::AutoDetect);
    }
    // Makes all settings between Create and Init. A failed ASSERT leaves only this helper, not the
    // test that called it.
    void Start(uint32_t blockLength = 256)
    {
        ASSERT_EQ(System::Create(&system), Result::Ok);
        ASSERT_EQ(system->SetDSPBufferSize(blockLength, 4), Result::Ok);
        // Fixed to stereo because the tests size and index their buffers as two floats per frame.
        ASSERT_EQ(system->SetSpeakerMode(SpeakerMode::Stereo), Result::Ok);
        ASSERT_EQ(system->Init(32, 0, nullptr), Result::Ok);
    }
    System* system = nullptr;
};

TEST_F(AudioSystemTest, AUnitPlayedThroughNestedGroupsIsMixedWithEveryVolume)
{
    Start(100);  // blocks that do not divide the mix
    ChannelGroup* master = nullptr;
    ChannelGroup* outer = nullptr;
    ChannelGroup* inner = nullptr;
    ASSERT_EQ(system->GetMasterChannelGroup(&master), Result::Ok);
    ASSERT_EQ(system->CreateChannelGroup("outer", &outer), Result::Ok);
    ASSERT_EQ(system->CreateChannelGroup("inner", &inner), Result::Ok);
    // The sound runs from the generator through inner and outer to the master. outer is never
    // added to a group, yet it is heard: a new group already hangs below the master group.
    ASSERT_EQ(outer->AddGroup(inner), Result::Ok);
    // Both volumes are powers of two, so their product 0.125 is exact in float and the result does
    // not depend on the order in which the groups apply them.
    ASSERT_EQ(inner->SetVolume(0.5f), Result::Ok);
    ASSERT_EQ(outer->SetVolume(0.25f), Result::Ok);
    const UnitDescription description = GeneratorDescription();
    Unit* generator = nullptr;
    ASSERT_EQ(system->CreateUnit(&description, &generator), Result::Ok);
    Channel* channel = nullptr;
    ASSERT_EQ(system->PlayUnit(generator, inner, false, &channel), Result::Ok);

    std::vector<float> mixed(2 * 1000);
    // At a block length of 100 this takes several blocks, so the generator has to carry its frame
    // count from one block to the next without a gap.
    ASSERT_EQ(system->MixFrames(1000, mixed.data()), Result::Ok);
    for (uint32_t frame = 0; frame < 1000; ++frame) {
        ASSERT_FLOAT_EQ(mixed[2 * frame], GeneratorSample(frame) * 0.5f * 0.25f) << frame;
        ASSERT_FLOAT_EQ(mixed[2 * frame + 1], GeneratorSample(frame) * 0.5f * 0.25f) << frame;
    }
    uint64_t clock = 0;
    system->GetDSPClock(&clock);
    // The clock counts frames, not floats: 1000 stereo frames read 1000, not 2000.
    EXPECT_EQ(clock, 1000u);

    // Paused: silent, and the generator does not advance.
    channel->SetPaused(true);
    system->MixFrames(100, mixed.data());
    // Index 10 is the left sample of frame 5. The earlier mix left a non-zero value there, so a 0
    // shows both that the pause is silent and that silence is written into the buffer.
    EXPECT_EQ(mixed[10], 0.0f);
    channel->SetPaused(false);
    system->MixFrames(1, mixed.data());
    // Frame 1000, not 1100: the 100 paused frames passed without the generator being processed.
    // Its value there is sin(60 degrees), about 0.866, well away from 0.
    EXPECT_FLOAT_EQ(mixed[0], GeneratorSample(1000) * 0.125f);
}

TEST_F(AudioSystemTest, UnitsAddedAtAGroupsOutputEndProcessItAndLeaveItJoined)
{
    Start();
    ChannelGroup* group = nullptr;
    ASSERT_EQ(system->CreateChannelGroup("group", &group), Result::Ok);
    UnitDescription doubling;
    std::strcpy(doubling.name, "Double");
    doubling.process = &DoubleProcess;
    Unit* first = nullptr;
    Unit* second = nullptr;
    ASSERT_EQ(system->CreateUnit(&doubling, &first), Result::Ok);
    ASSERT_EQ(system->CreateUnit(&doubling, &second), Result::Ok);
    // The order of the calls is the order of the chain: the unit added later sits nearer the
    // master.
    ASSERT_EQ(group->AddUnit(first, nullptr), Result::Ok);
    ASSERT_EQ(group->AddUnit(second, nullptr), Result::Ok);
    const UnitDescription description = GeneratorDescription();
    Unit* generator = nullptr;
    ASSERT_EQ(system->CreateUnit(&description, &generator), Result::Ok);
    ASSERT_EQ(system->PlayUnit(generator, group, false, nullptr), Result::Ok);

    // head -> first -> second -> master head
    Unit* head = nullptr;
    group->GetHead(&head);
    Unit* next = nullptr;
    ASSERT_EQ(head->GetOutput(0, &next, nullptr), Result::Ok);
    EXPECT_EQ(next, first);
    ASSERT_EQ(first->GetOutput(0, &next, nullptr), Result::Ok);
    EXPECT_EQ(next, second);

    float frame[2];
    // Two mixes of one frame each. The first returns frame 0, where the sine is 0 and no gain can
    // be seen; the second overwrites it with frame 1.
    system->MixFrames(1, frame);
    system->MixFrames(1, frame);
    // Both units double, so the gain is 2 x 2 = 4.
    EXPECT_FLOAT_EQ(frame[0], GeneratorSample(1) * 4.0f);
    second->SetBypass(true);
    system->MixFrames(1, frame);
    // A bypassed unit hands its input on unchanged, so only first still doubles. The change is
    // heard on the very next frame although the block length is 256, so a one-frame mix does not
    // hand out sound rendered in advance.
    EXPECT_FLOAT_EQ(frame[0], GeneratorSample(2) * 2.0f);

    // Releasing the middle unit joins its neighbours.
    ASSERT_EQ(first->Release(), Result::Ok);
    ASSERT_EQ(head->GetOutput(0, &next, nullptr), Result::Ok);
    EXPECT_EQ(next, second);
    // With first gone, second must work again for the gain to be 2. A factor of 1 would mean the
    // bypass had stuck, and silence that the chain had been left open.
    second->SetBypass(false);
    system->MixFrames(1, frame);
    EXPECT_FLOAT_EQ(frame[0], GeneratorSample(3) * 2.0f);
}

TEST_F(AudioSystemTest, AUnitFeedingTwoPathsProcessesOncePerBlockAndBothHearIt)
{
    Start(64);
    ChannelGroup* master = nullptr;
    ASSERT_EQ(system->GetMasterChannelGroup(&master), Result::Ok);
    Unit* masterHead = nullptr;
    master->GetHead(&masterHead);
    const UnitDescription description = GeneratorDescription();
    Unit* generator = nullptr;
    ASSERT_EQ(system->CreateUnit(&description, &generator), Result::Ok);
    // Two pass-through units (no process callback) between the generator and the master.
    UnitDescription passing;
    std::strcpy(passing.name, "Pass");
    Unit* paths[2] = {};
    Connection* toMaster = nullptr;
    // The loop variable is a reference to the pointer, so CreateUnit fills paths itself. toMaster
    // is overwritten on each turn and ends as the connection of the second path.
    for (Unit*& path : paths) {
        ASSERT_EQ(system->CreateUnit(&passing, &path), Result::Ok);
        ASSERT_EQ(path->AddInput(generator, nullptr), Result::Ok);
        ASSERT_EQ(masterHead->AddInput(path, &toMaster), Result::Ok);
    }
    // Only the second path is lowered, so the master hears 1 + 0.5 = 1.5 times the generator.
    ASSERT_EQ(toMaster->SetMix(0.5f), Result::Ok);
    int32_t outputs = 0;
    generator->GetNumOutputs(&outputs);
    EXPECT_EQ(outputs, 2);

    // Processed twice a block, the generator would run ahead and the sum would not be 1.5x.
    std::vector<float> mixed(2 * 200);
    // 200 frames at a block length of 64 are three full blocks and 8 frames more, so the
    // generator's position is checked across block edges too.
    ASSERT_EQ(system->MixFrames(200, mixed.data()), Result::Ok);
    for (uint32_t frame = 0; frame < 200; ++frame)
        ASSERT_NEAR(mixed[2 * frame + 1], GeneratorSample(frame) * 1.5f, 1e-6) << frame;
}

TEST_F(AudioSystemTest, TheGraphRefusesLoopsSecondParentsOfTheMasterAndReleasingIt)
{
    Start();
    Unit* a = nullptr;
    Unit* b = nullptr;
    ASSERT_EQ(system->CreateUnitByType(UnitType::Mixer, &a), Result::Ok);
    ASSERT_EQ(system->CreateUnitByType(UnitType::Mixer, &b), Result::Ok);
    ASSERT_EQ(b->AddInput(a, nullptr), Result::Ok);
    // a already feeds b, so this input would close a loop in which each unit waits for the other's
    // output. The next check is the shortest loop, a unit feeding itself.
    EXPECT_EQ(a->AddInput(b, nullptr), Result::InvalidParameter);
    EXPECT_EQ(a->AddInput(a, nullptr), Result::InvalidParameter);

    ChannelGroup* master = nullptr;
    ChannelGroup* group = nullptr;
    ChannelGroup* child = nullptr;
    system->GetMasterChannelGroup(&master);
    system->CreateChannelGroup("group", &group);
    system->CreateChannelGroup("child", &child);
    // The master group is the root of the tree and takes no parent.
    EXPECT_EQ(group->AddGroup(master), Result::InvalidParameter);
    ASSERT_EQ(group->AddGroup(child), Result::Ok);
    // group already holds child, so this is the same loop made of groups.
    EXPECT_EQ(child->AddGroup(group), Result::InvalidParameter);
    EXPECT_EQ(master->Release(), Result::BadCommand);

    // A released group's children go back to the master group.
    ASSERT_EQ(group->Release(), Result::Ok);
    ChannelGroup* parent = nullptr;
    // Reading the parent also shows that child outlives the group that held it: releasing a group
    // does not release its children.
    child->GetParent(&parent);
    EXPECT_EQ(parent, master);
}

TEST_F(AudioSystemTest, ChannelsRunOutStopAndStartAtTheirTick)
{
    ASSERT_EQ(System::Create(&system), Result::Ok);
    // With a single software channel, the second PlayUnit has to fail for as long as the first
    // unit plays.
    system->SetSoftwareChannels(1);
    system->SetDSPBufferSize(64, 2);
    ASSERT_EQ(system->Init(8, 0, nullptr), Result::Ok);
    const UnitDescription description = GeneratorDescription();
    Unit* first = nullptr;
    Unit* second = nullptr;
    system->CreateUnit(&description, &first);
    system->CreateUnit(&description, &second);
    Channel* channel = nullptr;
    ASSERT_EQ(system->PlayUnit(first, nullptr, false, &channel), Result::Ok);
    EXPECT_EQ(system->PlayUnit(second, nullptr, false, nullptr), Result::NoFreeChannel);
    ASSERT_EQ(channel->Stop(), Result::Ok);
    // Starts as true, so the check below fails if IsPlaying writes nothing.
    bool playing = true;
    channel->IsPlaying(&playing);
    EXPECT_FALSE(playing);
    // Stop ends the handle as well as the sound. 1.0 is a fine volume, so the refusal is about the
    // channel and not the value.
    EXPECT_EQ(channel->SetVolume(1.0f), Result::InvalidHandle);

    // Succeeds only because Stop gave the one channel back. channel now holds the handle for the
    // new sound.
    ASSERT_EQ(system->PlayUnit(second, nullptr, false, &channel), Result::Ok);
    // Nothing has been mixed yet, so the clock stands at 0 and tick 10 falls inside the first 20
    // frames.
    ASSERT_EQ(channel->SetStartTick(10), Result::Ok);
    std::vector<float> mixed(2 * 20);
    system->MixFrames(20, mixed.data());
    // Frame 9 is the last before the start tick and must be silent. After the start, mix frame 11
    // holds generator frame 11 (about 0.59) and not frame 1 (about 0.06), because the generator
    // counts from the beginning of the block.
    EXPECT_EQ(mixed[2 * 9], 0.0f);
    // The generator starts with the block that holds its start, at its own first frame.
    EXPECT_FLOAT_EQ(mixed[2 * 11], GeneratorSample(11));
}

TEST_F(AudioSystemTest, AUnitsChannelTellsItsCallbackOnceWhenStoppedOrClosed)
{
    // The callback can reach a static without a capture, which keeps the lambda convertible to a
    // plain function pointer. A static outlives the test, so it is cleared first in case the test
    // runs again in the same process.
    static std::vector<std::pair<Channel*, int32_t>> heard;
    heard.clear();
    const ChannelCallback note = [](Channel* channel, int32_t kind, void*, void*) -> int32_t {
        heard.emplace_back(channel, kind);
        return 0;
    };
    Start();
    const UnitDescription description = GeneratorDescription();
    Unit* first = nullptr;
    Unit* second = nullptr;
    system->CreateUnit(&description, &first);
    system->CreateUnit(&description, &second);
    Channel* stopped = nullptr;
    Channel* closed = nullptr;
    ASSERT_EQ(system->PlayUnit(first, nullptr, false, &stopped), Result::Ok);
    ASSERT_EQ(system->PlayUnit(second, nullptr, false, &closed), Result::Ok);
    // Only the address matters: it identifies the pointer that GetUserData hands back.
    int marker = 0;
    for (Channel* channel : {stopped, closed}) {
        ASSERT_EQ(channel->SetCallback(note), Result::Ok);
        ASSERT_EQ(channel->SetUserData(&marker), Result::Ok);
    }
    ASSERT_EQ(stopped->Stop(), Result::Ok);
    // There is no Update or mix since Stop, so the callback ran inside the Stop call.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], std::make_pair(stopped, ChannelCallbackKind::End));
    EXPECT_EQ(stopped->SetCallback(note), Result::InvalidHandle) << "a stopped channel takes no callback";

    // Close ends the channel that still plays and tells its callback, but the system object stays
    // until TearDown releases it. The closed channel can still be asked for its user data below.
    ASSERT_EQ(system->Close(), Result::Ok);
    ASSERT_EQ(heard.size(), 2u) << "the stopped channel is not told again";
    EXPECT_EQ(heard[1], std::make_pair(closed, ChannelCallbackKind::End));
    void* data = nullptr;
    ASSERT_EQ(closed->GetUserData(&data), Result::Ok);
    EXPECT_EQ(data, &marker) << "readable inside and after the callback";
}

TEST_F(AudioSystemTest, AUnitWhoseCreateFailsIsNotMade)
{
    ASSERT_EQ(System::Create(&system), Result::Ok);
    UnitDescription description;
    // The callback's own code, 5, does not reach the caller; CreateUnit answers PluginOrDiagnostic
    // in its place.
    description.create = [](UnitState*) { return int32_t(5); };
    description.release = [](UnitState*) -> int32_t { ADD_FAILURE() << "released a unit never made"; return 0; };
    // Starts as a non-null value that is never followed, so the test can see that a failed
    // CreateUnit sets the result to null.
    Unit* unit = reinterpret_cast<Unit*>(1);
    EXPECT_EQ(system->CreateUnit(&description, &unit), Result::PluginOrDiagnostic);
    EXPECT_EQ(unit, nullptr);
}

TEST_F(AudioSystemTest, TheScriptedOutputAnswersAsItsScriptSays)
{
    OutputScript script;
    ScriptedDriver first;
    first.name = "First";
    first.guid.words[0] = 1;
    first.speakerMode = SpeakerMode::Stereo;
    first.sampleRate = 44100;
    ScriptedDriver broken;
    broken.name = "Broken";
    broken.failsToStart = true;
    script.drivers = {first, broken};
    script.refusedSpeakerModes = {SpeakerMode::FivePointOne};
    script.refusedSampleRates = {22050};
    // Handed over as a pointer, so changes made to script further down are noticed by a system
    // that already exists.
    SetOutputScript(&script);
    SetDefaultOutputType(OutputType::Scripted);
    ASSERT_EQ(System::Create(&system), Result::Ok);

    int32_t count = 0;
    ASSERT_EQ(system->GetNumDrivers(&count), Result::Ok);
    EXPECT_EQ(count, 2);
    char name[DriverNameSize];
    AudioGuid guid;
    ASSERT_EQ(system->GetDriverInfo(0, name, sizeof(name), &guid), Result::Ok);
    EXPECT_STREQ(name, "First");
    EXPECT_EQ(guid, first.guid);
    // Driver 1 is the one marked failsToStart. The refusal leaves the choice alone: the rate read
    // below is still the first driver's 44100.
    EXPECT_EQ(system->SetDriver(1), Result::DriverFailed);
    EXPECT_EQ(system->SetSpeakerMode(SpeakerMode::FivePointOne), Result::InvalidParameter);
    int32_t rate = 0;
    // Null is accepted for the values the caller does not want.
    system->GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(system->SetSoftwareFormat(22050, SampleFormatFloat, 0, 8, 1), Result::InvalidParameter);

    // Counts down as it is used: the first Init fails and the same call then succeeds, so a failed
    // Init leaves the system fit for another try.
    script.initRefusals = 1;
    EXPECT_EQ(system->Init(8, 0, nullptr), Result::OutputFailed);
    ASSERT_EQ(system->Init(8, 0, nullptr), Result::Ok);

    // A changed driver list reaches the system callback on the next update.
    static int32_t kinds;
    kinds = 0;
    system->SetCallback([](System*, int32_t kind, void*, void*) {
        // One number tells two things apart: the expected kind adds 1 and any other adds 100. A
        // total of 1 after two updates means the change was told once and nothing else was.
        kinds += kind == SystemCallbackKind::DriverListChanged ? 1 : 100;
        return int32_t(0);
    });
    script.driverListChanged = true;
    system->Update();
    system->Update();
    EXPECT_EQ(kinds, 1);
}

TEST_F(AudioSystemTest, TheNoSoundOutputAdvancesTheClockInRealTime)
{
    SetDefaultOutputType(OutputType::NoSound);
    ASSERT_EQ(System::Create(&system), Result::Ok);
    system->SetDSPBufferSize(256, 2);
    ASSERT_EQ(system->Init(8, 0, nullptr), Result::Ok);
    const UnitDescription description = GeneratorDescription();
    Unit* generator = nullptr;
    system->CreateUnit(&description, &generator);
    ASSERT_EQ(system->PlayUnit(generator, nullptr, false, nullptr), Result::Ok);
    uint64_t clock = 0;
    // Waits up to about 400 x 5 ms = 2 s but leaves as soon as the clock is there. 2048 frames are
    // eight blocks of 256, about 43 ms at 48000 frames a second, so a slow machine has ample room.
    for (int32_t wait = 0; wait < 400 && clock < 2048; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        system->GetDSPClock(&clock);
    }
    EXPECT_GE(clock, 2048u);
    // This output drives the mixing itself, so frames pulled by hand are refused.
    EXPECT_EQ(system->MixFrames(16, nullptr), Result::BadCommand);
}

TEST_F(AudioSystemTest, TheDeviceOutputCountsNoDriverOnSdlsSilentBackends)
{
    // SDL's dummy back end plays to nobody: it is no output driver.
    const char* before = std::getenv("SDL_AUDIODRIVER");
    // Copied before setenv, which may invalidate the text getenv returned. The pointer is used
    // afterwards only to tell whether the variable was set at all.
    const std::string saved = before != nullptr ? before : "";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SetDefaultOutputType(OutputType::Device);
    ASSERT_EQ(System::Create(&system), Result::Ok);
    // Starts at -1 so that a 0 must have been written by the call.
    int32_t count = -1;
    ASSERT_EQ(system->GetNumDrivers(&count), Result::Ok);
    EXPECT_EQ(count, 0);
    // Released here so that the system is gone before the variable is put back. The null keeps
    // TearDown from releasing it a second time.
    system->Release();
    system = nullptr;
    if (before != nullptr)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

TEST_F(AudioSystemTest, MixedFramesRoundTripThroughAWavFile)
{
    Start();
    const UnitDescription description = GeneratorDescription();
    Unit* generator = nullptr;
    system->CreateUnit(&description, &generator);
    system->PlayUnit(generator, nullptr, false, nullptr);
    std::vector<float> mixed(2 * 480);
    system->MixFrames(480, mixed.data());
    const std::string path = ::testing::TempDir() + "audio_system_test.wav";
    // The count is in frames: 480 here, while the buffer holds 960 floats.
    ASSERT_TRUE(WriteWavFile(path.c_str(), mixed.data(), 480, 2, 48000));
    std::vector<float> read;
    int32_t channels = 0;
    int32_t rate = 0;
    ASSERT_TRUE(ReadWavFile(path.c_str(), read, &channels, &rate));
    std::remove(path.c_str());
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 48000);
    // Compares the length and then each float exactly, so it holds only if the file keeps the
    // samples without loss.
    EXPECT_EQ(read, mixed);
}

TEST(AudioDiagnosticLevel, UnknownBitsAreRefused)
{
    // The level belongs to no system, so the value found here is put back at the end for the tests
    // that follow.
    uint32_t saved = 0;
    ASSERT_EQ(GetDiagnosticLevel(&saved), Result::Ok);
    EXPECT_EQ(SetDiagnosticLevel(0x100), Result::PluginOrDiagnostic);
    EXPECT_EQ(SetDiagnosticLevel(0x3), Result::Ok);
    EXPECT_EQ(SetDiagnosticLevel(saved), Result::Ok);
}

}  // namespace
