// Driver choice, the layer's system events and the configuration-changed event.

#include <gtest/gtest.h>

#include "tests/modules/audio/audio_test_support.h"

namespace {

using namespace AudioEngine;

// Runs the manager on an output whose drivers come from a script, and checks which driver is in
// use and how often listeners hear of a change. The tests edit the script while the system runs,
// to make a driver fail or disappear. A selection, a lost driver or a new configuration leads to
// the configuration-changed event, which the fixture counts. Update belongs to the sequence: it
// carries out a requested reload, and the tests call it before they count the events of a driver
// change.
AudioGuid GuidOf(uint32_t word) { return AudioGuid{{word, 0, 0, 0}}; }

class AudioManagerDriversTest : public AudioManagerFixture {
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        ScriptedDriver first;
        first.name = "First";
        first.guid = GuidOf(1);
        ScriptedDriver second;
        second.name = "Second";
        second.guid = GuidOf(2);
        ScriptedDriver broken;
        broken.name = "Broken";
        broken.guid = GuidOf(3);
        script.drivers = {first, second, broken};
        Script(script);
        // Passing the fixture as user data lets the static Count reach the members of the running
        // test.
        GlobalCallbacks::Get().RegisterWithUserData<GlobalList::AudioConfigurationChanged>(&Count, this);
    }
    static void Count(void* user, bool deviceChanged)
    {
        auto* self = static_cast<AudioManagerDriversTest*>(user);
        ++self->events;
        self->lastDeviceChanged = deviceChanged;
    }
    int32_t CurrentDriver()
    {
        // Stays at -1, which is no driver index, if GetDriver writes nothing.
        int32_t driver = -1;
        manager->GetSystem()->GetDriver(&driver);
        return driver;
    }
    OutputScript script;
    int32_t events = 0;
    bool lastDeviceChanged = false;
};

TEST_F(AudioManagerDriversTest, SelectingADriverByIdAnswersAsTheDriversDo)
{
    AudioManager& audio = Make();
    ASSERT_TRUE(audio.StartSystem());
    const AudioGuid second = GuidOf(2);
    ASSERT_TRUE(audio.SelectOutputDriver(&second));
    EXPECT_EQ(CurrentDriver(), 1);
    audio.Update();
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(lastDeviceChanged);

    // The current driver's id: true, nothing changes, no event.
    EXPECT_TRUE(audio.SelectOutputDriver(&second));
    audio.Update();
    EXPECT_EQ(events, 1);

    // A driver that fails to start: the previous one again.
    script.drivers[2].failsToStart = true;
    const AudioGuid broken = GuidOf(3);
    EXPECT_FALSE(audio.SelectOutputDriver(&broken));
    // The failed selection answers false but must not leave the system stopped: it runs again on
    // driver 1, chosen before.
    EXPECT_EQ(CurrentDriver(), 1);
    EXPECT_TRUE(audio.GetSystem()->IsInitialised());

    // An unknown id, and the ids compare as four words.
    const AudioGuid unknown = AudioGuid{{2, 0, 0, 1}};
    // The first word equals that of the second driver and only the last one differs, so a
    // comparison of the first word alone would wrongly find driver 1.
    EXPECT_FALSE(audio.SelectOutputDriver(&unknown));

    // A zero id: driver 0.
    EXPECT_TRUE(audio.SelectOutputDriver(nullptr));
    EXPECT_EQ(CurrentDriver(), 0);
    const AudioGuid zero;
    // Goes back to driver 1 first, so that the zero id below has a real change to make.
    ASSERT_TRUE(audio.SelectOutputDriver(&second));
    EXPECT_TRUE(audio.SelectOutputDriver(&zero));
    EXPECT_EQ(CurrentDriver(), 0);
}

TEST_F(AudioManagerDriversTest, ALostDriverWarnsOnceAndReloadsOnTheNextUpdate)
{
    AudioManager& audio = Make();
    ASSERT_TRUE(audio.StartSystem());
    const AudioGuid second = GuidOf(2);
    ASSERT_TRUE(audio.SelectOutputDriver(&second));
    audio.Update();
    // Drops the event of the selection above, so that the count at the end belongs to the reload
    // alone.
    events = 0;
    // The second driver goes away.
    script.drivers.erase(script.drivers.begin() + 1);
    // The system looks at this flag in its own Update and then tells the manager that the list
    // changed.
    script.driverListChanged = true;
    ReportCapture reports;
    // This is the system's Update and not the manager's: it brings the warning and the reload
    // request, while the reload itself waits for the manager's Update below.
    audio.GetSystem()->Update();
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
    EXPECT_TRUE(audio.IsReloadRequested());
    audio.Update();
    EXPECT_FALSE(audio.IsReloadRequested());
    EXPECT_EQ(events, 1) << "the reload's event";
    // The reload must leave a usable group tree behind and not only a running system.
    EXPECT_NE(audio.GetMainGroup(), nullptr);
}

TEST_F(AudioManagerDriversTest, TheSystemCallbackAnswersItsKinds)
{
    AudioManager& audio = Make();
    ASSERT_TRUE(audio.StartSystem());
    int32_t flag = 0;
    // The last argument decides the answer for this kind: a non-null pointer gives
    // InvalidParameter, null gives Ok.
    EXPECT_EQ(AudioManager::SystemCallback(audio.GetSystem(), SystemCallbackKind::BadUnitConnection, nullptr, &flag),
              Result::InvalidParameter);
    EXPECT_EQ(AudioManager::SystemCallback(audio.GetSystem(), SystemCallbackKind::BadUnitConnection, nullptr, nullptr),
              Result::Ok);
    // The same pointer that made the kind above fail has no effect on a kind the callback does not
    // act on.
    EXPECT_EQ(AudioManager::SystemCallback(audio.GetSystem(), 3, nullptr, &flag), Result::Ok);
    // The stored driver (the default) is still there: the change only raises the event.
    EXPECT_EQ(AudioManager::SystemCallback(audio.GetSystem(), SystemCallbackKind::DriverListChanged, nullptr, nullptr),
              Result::Ok);
    EXPECT_FALSE(audio.IsReloadRequested());
    audio.Update();
    EXPECT_EQ(events, 1);
}

// A listener that changes the configuration again from inside the event.
void Reconfigure(void* user, bool)
{
    auto* audio = static_cast<AudioManager*>(user);
    AudioConfiguration configuration = audio->GetConfiguration();
    // Switches between 16 and 17, so the nested request differs from the current configuration
    // every time and is never a repeat.
    configuration.realVoiceCount = configuration.realVoiceCount == 16 ? 17 : 16;
    audio->SetConfiguration(configuration);
}

TEST_F(AudioManagerDriversTest, ANestedConfigurationChangeStopsAtTwoEvents)
{
    AudioManager& audio = Make();
    ASSERT_TRUE(audio.StartSystem());
    GlobalCallbacks::Get().RegisterWithUserData<GlobalList::AudioConfigurationChanged>(&Reconfigure, &audio);
    ReportCapture reports;
    AudioConfiguration configuration = audio.GetConfiguration();
    // The first event finds 8 and asks for 16, the second finds 16 and asks for 17. That last
    // request brings the single report and no third event.
    configuration.realVoiceCount = 8;
    EXPECT_TRUE(audio.SetConfiguration(configuration));
    EXPECT_EQ(events, 2);
    EXPECT_EQ(reports.CountContaining({"recursed"}), 1u);
    EXPECT_EQ(reports.Count(), 1u);
    // Taken off here so that no later event changes the configuration again through this pointer.
    GlobalCallbacks::Get().Unregister<GlobalList::AudioConfigurationChanged>(&Reconfigure, &audio);
}

TEST_F(AudioManagerDriversTest, ConfigurationOperationsNeedASystem)
{
    AudioManager& audio = Make();
    // No system has been started yet, so changes are refused, the configuration reads as zeros and
    // the driver count is 0. After StartSystem the same calls answer with real values.
    EXPECT_FALSE(audio.SetConfiguration(AudioConfiguration{}));
    const AudioConfiguration none = audio.GetConfiguration();
    EXPECT_EQ(none.sampleRate, 0);
    EXPECT_EQ(none.speakerMode, 0);
    EXPECT_FALSE(audio.SelectOutputDriver(nullptr));
    EXPECT_EQ(audio.GetOutputDriverCount(), 0);
    ASSERT_TRUE(audio.StartSystem());
    EXPECT_EQ(audio.GetOutputDriverCount(), 3);
    const AudioConfiguration running = audio.GetConfiguration();
    EXPECT_EQ(running.sampleRate, 48000);
    EXPECT_EQ(running.speakerMode, 2);
    EXPECT_EQ(running.realVoiceCount, 32);
    EXPECT_EQ(running.virtualVoiceCount, 512);
}

}  // namespace
