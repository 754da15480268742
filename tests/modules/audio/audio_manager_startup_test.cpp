// The audio manager's start-up on the scripted output: the fallbacks, the group tree, the
// listener volume and the release.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "modules/audio/audio_error_string.h"
#include "tests/modules/audio/audio_test_support.h"

namespace {

using namespace AudioEngine;

class AudioManagerStartupTest : public AudioManagerFixture {};

struct FallbackCase {
    const char* name;
    // The two driver fields describe the machine and the requested ones the settings. The driver's
    // speaker mode has no effect when noDriver is set.
    int32_t driverSpeakerMode;
    int32_t requestedSpeakerMode;
    int32_t requestedRate;
    std::vector<int32_t> refusedRates;
    std::vector<int32_t> refusedSpeakerModes;
    bool noDriver;
    // How many initialisations in a row the output refuses before it accepts one.
    int32_t initRefusals;
    // Expected.
    int32_t speakerMode;
    int32_t sampleRate;
    OutputType output;
    size_t warnings;
    size_t errors;
};

TEST_F(AudioManagerStartupTest, EachRequestStartsWithItsFallback)
{
    // The driver's rate is always 44100 here, so that figure in the rate column means the driver's
    // own rate was taken. A request for mode 5 on a mode 2 driver is lowered without a report,
    // while mode 7 stays 7. A mode the output itself refuses becomes 2 and costs one warning. A
    // refused first initialisation ends on the no-sound output with one error, whereas having no
    // driver at all leads there without a report.
    const FallbackCase cases[] = {
        {"mode lowered to the driver's", 2, 5, 0, {}, {}, false, 0, 2, 44100, OutputType::Scripted, 0, 0},
        {"matrix mode never lowered", 2, 7, 0, {}, {}, false, 0, 7, 44100, OutputType::Scripted, 0, 0},
        {"rate 0 is the driver's", 6, 2, 0, {}, {}, false, 0, 2, 44100, OutputType::Scripted, 0, 0},
        {"a refused rate falls back", 6, 2, 32000, {32000}, {}, false, 0, 2, 44100, OutputType::Scripted, 0, 0},
        {"an accepted rate", 6, 2, 32000, {}, {}, false, 0, 2, 32000, OutputType::Scripted, 0, 0},
        {"no driver: no sound", 6, 2, 0, {}, {}, true, 0, 2, 48000, OutputType::NoSound, 0, 0},
        {"refused mode: stereo", 6, 5, 0, {}, {5}, false, 0, 2, 44100, OutputType::Scripted, 1, 0},
        {"first init refused", 6, 2, 0, {}, {}, false, 1, 2, 44100, OutputType::NoSound, 0, 1},
    };
    for (const FallbackCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        OutputScript script;
        // Without a driver the script's list is left as it was constructed, which is the case that
        // must end on the no-sound output.
        if (!entry.noDriver) {
            ScriptedDriver driver;
            driver.speakerMode = entry.driverSpeakerMode;
            driver.sampleRate = 44100;
            script.drivers = {driver};
        }
        script.refusedSampleRates = entry.refusedRates;
        script.refusedSpeakerModes = entry.refusedSpeakerModes;
        script.initRefusals = entry.initRefusals;
        // The script has to be in place before StartSystem, which is where the refusals are met.
        Script(script);
        AudioManager& audio = Make();
        audio.speakerMode = entry.requestedSpeakerMode;
        audio.sampleRate = entry.requestedRate;
        // Created after Make and just before the start, so the counts below cover what StartSystem
        // reports and nothing from building the manager.
        ReportCapture reports;
        ASSERT_TRUE(audio.StartSystem());
        // Starts from a value that no row expects, so a query that leaves it untouched fails the
        // check.
        OutputType output = OutputType::AutoDetect;
        audio.GetSystem()->GetOutput(&output);
        EXPECT_EQ(output, entry.output);
        int32_t mode = 0;
        int32_t rate = 0;
        audio.GetSystem()->GetSpeakerMode(&mode);
        audio.GetSystem()->GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(mode, entry.speakerMode);
        EXPECT_EQ(rate, entry.sampleRate);
        size_t warnings = 0;
        size_t errors = 0;
        for (const ReportCapture::Entry& report : reports.Reports()) {
            warnings += report.mode == ReportMode::Warning ? 1 : 0;
            errors += report.mode == ReportMode::Error ? 1 : 0;
        }
        EXPECT_EQ(warnings, entry.warnings);
        EXPECT_EQ(errors, entry.errors);
        // The active configuration is the settings, whatever the output made of them.
        const AudioActiveConfiguration expected{entry.requestedSpeakerMode, entry.requestedRate, 0, 512, 32, 1};
        // In the first row the system runs in mode 2, yet the configuration still says 5. The
        // remaining numbers are the same for each row because only the mode and the rate are
        // changed from their defaults.
        EXPECT_EQ(audio.GetActiveConfiguration(), expected);
        if (entry.output == OutputType::NoSound) {
            // Polls for at most 400 waits of 5 ms, about two seconds, and leaves as soon as the
            // clock has moved. A single fixed sleep would be either slow or unreliable on a busy
            // machine.
            const double before = audio.GetDSPTime();
            for (int32_t wait = 0; wait < 400 && audio.GetDSPTime() <= before; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_GT(audio.GetDSPTime(), before) << "the no-sound clock runs";
        }
        // Each row needs a fresh manager, and this one must be gone before the row's local script
        // is. Clearing the member keeps the fixture from destroying the same object again.
        NativeObject::Destroy(manager);
        manager = nullptr;
    }
}

TEST_F(AudioManagerStartupTest, BothInitsRefusedDisablesAudioForGood)
{
    OutputScript script;
    script.drivers = {ScriptedDriver{}};
    // The first refusal hits the chosen output and the second the no-sound fallback. With just one
    // refusal the start succeeds, as the last row of the table above shows.
    script.initRefusals = 2;
    Script(script);
    AudioManager& audio = Make();
    ReportCapture reports;
    EXPECT_FALSE(audio.StartSystem());
    EXPECT_EQ(audio.GetSystem(), nullptr);
    // The failed start sets this flag itself, and it is what keeps the later load from trying
    // again.
    EXPECT_EQ(audio.disableAudio, 1);
    EXPECT_EQ(audio.GetLastErrorCode(), Result::OutputFailed);
    // Later loads leave the layer alone: a refusal left in the script would be taken otherwise.
    script.initRefusals = 1;
    audio.OnLoaded(LoadMode::AfterRead);
    EXPECT_EQ(audio.GetSystem(), nullptr);
    // The refusal is still unused, so OnLoaded did not get as far as an initialisation.
    EXPECT_EQ(script.initRefusals, 1);
}

TEST_F(AudioManagerStartupTest, DisabledAudioNeverCallsTheLayer)
{
    OutputScript script;
    script.drivers = {ScriptedDriver{}};
    // Works as a tripwire: an attempt to initialise would use up the refusal and bring the counter
    // to 0, which the check below would notice.
    script.initRefusals = 1;
    Script(script);
    AudioManager& audio = Make();
    audio.disableAudio = 1;
    audio.OnLoaded(LoadMode::AfterRead);
    EXPECT_FALSE(audio.StartSystem());
    EXPECT_EQ(audio.GetSystem(), nullptr);
    EXPECT_EQ(script.initRefusals, 1);
    // Without a system both clocks answer zero, so callers may ask for the time even when audio is
    // disabled.
    EXPECT_EQ(audio.GetDSPTime(), 0.0);
    EXPECT_EQ(audio.GetDSPClock(), 0u);
}

// The name of a group, for messages.
std::string NameOf(ChannelGroup* group)
{
    // Zeroed, so a null group gives an empty name. That lets the failure messages name a missing
    // parent without a crash.
    char name[32] = {};
    if (group != nullptr)
        group->GetName(name, sizeof(name));
    return name;
}

TEST_F(AudioManagerStartupTest, TheGroupTreeHangsUnderTheMasterWithTheClockUnitOnIt)
{
    AudioManager& audio = Make();
    ASSERT_TRUE(audio.StartSystem());
    ChannelGroup* master = audio.GetMasterGroup();
    ASSERT_NE(master, nullptr);
    // Each pair is a child and the parent it must report. Two branches leave the master: effects
    // with main below it, and bypass with bypass volume below it.
    const std::pair<ChannelGroup*, ChannelGroup*> links[] = {{audio.GetEffectsGroup(), master},
                                                             {audio.GetMainGroup(), audio.GetEffectsGroup()},
                                                             {audio.GetBypassGroup(), master},
                                                             {audio.GetBypassVolumeGroup(), audio.GetBypassGroup()}};
    for (const auto& [child, parent] : links) {
        ChannelGroup* found = nullptr;
        // A missing group ends the test here, before the pointer is used.
        ASSERT_NE(child, nullptr);
        child->GetParent(&found);
        EXPECT_EQ(found, parent) << NameOf(child) << " under " << NameOf(found);
    }
    int32_t count = 0;
    master->GetNumGroups(&count);
    // Just the effects and bypass groups count, because the other two hang one level deeper.
    EXPECT_EQ(count, 2);
    // The clock unit follows the master's head.
    Unit* head = nullptr;
    Unit* after = nullptr;
    master->GetHead(&head);
    // Follows the first output of the head, so the unit found is the one that the master's signal
    // goes to next.
    ASSERT_EQ(head->GetOutput(0, &after, nullptr), Result::Ok);
    EXPECT_EQ(after, audio.GetHostClockUnit());
    char name[32];
    after->GetInfo(name, nullptr, nullptr);
    EXPECT_STREQ(name, AudioManager::HostClockUnitName);
}

TEST_F(AudioManagerStartupTest, TheListenerVolumeSetsOnlyTheMainAndBypassVolumeGroups)
{
    AudioManager& audio = Make();
    ASSERT_TRUE(audio.StartSystem());
    audio.SetListenerVolume(0.25f);
    // Each branch carries the volume at one level only, on the lower group. Its parent and the
    // master stay at 1.0.
    const std::pair<ChannelGroup*, float> volumes[] = {{audio.GetMasterGroup(), 1.0f},
                                                       {audio.GetEffectsGroup(), 1.0f},
                                                       {audio.GetMainGroup(), 0.25f},
                                                       {audio.GetBypassGroup(), 1.0f},
                                                       {audio.GetBypassVolumeGroup(), 0.25f}};
    for (const auto& [group, expected] : volumes) {
        // A negative start value makes a failed query visible, since no group is expected to have
        // it.
        float volume = -1.0f;
        group->GetVolume(&volume);
        EXPECT_EQ(volume, expected) << NameOf(group);
    }
}

TEST_F(AudioManagerStartupTest, ReleasingLeavesOnlyTheMasterGroupAndClosesTheSystem)
{
    AudioManager& audio = Make();
    ASSERT_TRUE(audio.StartSystem());
    // Taken before the release, because the manager's own pointer to the master is null afterwards
    // while the group itself lives on.
    ChannelGroup* master = audio.GetMasterGroup();
    audio.ReleaseSystemResources();
    EXPECT_EQ(audio.GetEffectsGroup(), nullptr);
    EXPECT_EQ(audio.GetMainGroup(), nullptr);
    EXPECT_EQ(audio.GetBypassGroup(), nullptr);
    EXPECT_EQ(audio.GetBypassVolumeGroup(), nullptr);
    EXPECT_EQ(audio.GetHostClockUnit(), nullptr);
    EXPECT_EQ(audio.GetMasterGroup(), nullptr);
    // The system object is kept and merely closed, so it can still be asked for its master group
    // below.
    ASSERT_NE(audio.GetSystem(), nullptr);
    EXPECT_FALSE(audio.GetSystem()->IsInitialised());
    // The library's master group survives, with nothing left in it.
    ChannelGroup* still = nullptr;
    audio.GetSystem()->GetMasterChannelGroup(&still);
    EXPECT_EQ(still, master);
    // Starts at -1 so that the expected 0 has to come from the query. The same goes for the inputs
    // below.
    int32_t count = -1;
    master->GetNumGroups(&count);
    EXPECT_EQ(count, 0);
    Unit* head = nullptr;
    master->GetHead(&head);
    int32_t inputs = -1;
    // Groups and units are separate connections, so an empty group list alone would not show that
    // the head has been cut from what fed it.
    head->GetNumInputs(&inputs);
    EXPECT_EQ(inputs, 0);
    // And the next start builds it all again.
    ASSERT_TRUE(audio.StartSystem());
    // A release is not final: the same manager can start again and gets its groups back.
    EXPECT_NE(audio.GetMainGroup(), nullptr);
}

}  // namespace

namespace {

TEST_F(AudioManagerStartupTest, WithoutASoundDeviceTheManagerRunsOnTheNoSoundOutput)
{
    // SDL's dummy back end stands for a machine without a sound device.
    const char* before = std::getenv("SDL_AUDIODRIVER");
    // Copied because the setenv call below may invalidate the text that getenv returned. After
    // that, the old pointer is only compared with null.
    const std::string saved = before != nullptr ? before : "";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Leaves the choice of output to the layer, so its own search for a device is what gets tested
    // instead of a scripted output.
    AudioEngine::SetDefaultOutputType(AudioEngine::OutputType::AutoDetect);
    AudioManager& audio = Make();
    ReportCapture reports;
    // Loading is enough to start the system; the test never calls StartSystem itself.
    audio.OnLoaded(LoadMode::AfterRead);
    ASSERT_NE(audio.GetSystem(), nullptr);
    AudioEngine::OutputType output = AudioEngine::OutputType::AutoDetect;
    audio.GetSystem()->GetOutput(&output);
    EXPECT_EQ(output, AudioEngine::OutputType::NoSound);
    EXPECT_EQ(reports.Count(), 0u) << "nothing fails";
    // The manager goes while the dummy setting still holds, so its output is closed under the same
    // environment it was opened in.
    NativeObject::Destroy(manager);
    manager = nullptr;
    // A variable that was not set before is removed and not set to an empty text, as the two are
    // different states for whoever reads it next.
    if (before != nullptr)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
