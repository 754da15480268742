// The audio manager's audio input over WAV record drivers: nothing without the microphone
// permission, unique device names, the device index by name or by the preferred device id,
// refused lengths and frequencies, and a recording into a new 16-bit clip.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "modules/audio/audio_clip.h"
#include "objects/object_ref.h"
#include "objects/permission_prompt.h"
#include "objects/permission_request_operation.h"
#include "objects/user_permissions.h"
#include "platform/audio/record_driver.h"
#include "platform/audio/wav_file.h"
#include "tests/modules/audio/sound_test_support.h"

namespace {

using namespace AudioEngine;

// Runs the manager's recording calls against drivers that read a WAV file written by the fixture,
// so no microphone is needed. A test adds its drivers, grants the permission through the prompt
// where it needs it, and then asks for names, indices, rates or a recording. A recording comes
// back as the id of a new clip, and its position is read after mixing frames and updating the
// system. Drivers and permissions are global, so the teardown clears both, after it has stopped
// the recordings and destroyed the clips.
class AudioManagerRecordingTest : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        input = folder + "/microphone.wav";
        // One second of mono sound, a ramp from 0 to 99 / 200 = 0.495 that starts again every 100
        // frames.
        std::vector<float> samples(48000);
        for (size_t frame = 0; frame < samples.size(); ++frame)
            samples[frame] = float(frame % 100) / 200.0f;
        ASSERT_TRUE(WriteWavFile(input.c_str(), samples.data(), uint32_t(samples.size()), 1, 48000));
        files.push_back("microphone.wav");
    }
    void TearDown() override
    {
        // Recordings stop before the clips they fill are destroyed and before the drivers go.
        // Three devices are the largest number a test adds, and a device without a recording is
        // stopped all the same.
        if (manager != nullptr)
            for (int32_t device = 0; device < 3; ++device)
                manager->StopRecording(device);
        // Ids are kept instead of pointers, so a clip that is already gone comes back as null and
        // is skipped.
        for (int32_t id : made)
            if (NativeObject* clip = ObjectRef::Dereference(id))
                NativeObject::Destroy(clip);
        ClearRecordDrivers();
        // Forgets the granted microphone. Without this, a later test that expects no permission
        // would depend on the order of the tests.
        UserPermissions::Shutdown();
        SoundFixture::TearDown();
    }
    void AddDriver(const char* name, uint32_t caps, uint32_t id)
    {
        AudioGuid guid;
        // The id sits in the last word and the others keep their defaults. A test that prefers a
        // device has to fill in the same word.
        guid.words[3] = id;
        auto driver = CreateWavRecordDriver(name, input, caps, guid);
        ASSERT_NE(driver, nullptr);
        AddRecordDriver(std::move(driver));
    }
    // The user grants the microphone through the prompt.
    static void GrantMicrophone()
    {
        // The request puts up the prompt and returns an operation that the caller has to release.
        // The answer takes the prompt down again, as the last check confirms.
        PermissionRequestOperation* operation = UserPermissions::Request(AudioManager::MicrophonePermission);
        ASSERT_NE(operation, nullptr);
        PermissionPrompt* prompt = UserPermissions::GetPromptComponent();
        ASSERT_NE(prompt, nullptr);
        prompt->OnUserAnswer(true);
        operation->Release();
        EXPECT_EQ(UserPermissions::GetPromptComponent(), nullptr);
    }
    std::string input;
    std::vector<int32_t> made;
};

TEST_F(AudioManagerRecordingTest, WithoutTheMicrophonePermissionInputAnswersNothingAndSaysNothing)
{
    // A driver that could record is present, so the empty answers below come from the missing
    // permission alone.
    AddDriver("Mic", RecordCaps::Pcm16, 1);
    ReportCapture reports;
    EXPECT_TRUE(manager->GetRecordDevices().empty());
    EXPECT_EQ(manager->GetRecordDeviceIndex("Mic"), -1);
    EXPECT_EQ(manager->StartRecording(0, false, 1, 48000), 0);
    EXPECT_EQ(manager->StartRecording(0, false, 0, 0), 0) << "the permission is checked first";
    // Starting from -1 shows that the zeros are really written and not just left over.
    int32_t minimum = -1, maximum = -1;
    manager->GetRecordDeviceCaps(0, &minimum, &maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 0);
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(AudioManagerRecordingTest, DevicesWithOneNameGetDistinctNamesAndAreFoundByNameOrPreferredId)
{
    AddDriver("Mic", RecordCaps::Pcm16, 1);
    AddDriver("Mic", RecordCaps::Pcm16, 2);
    AddDriver("Line in", RecordCaps::Pcm16, 3);
    GrantMicrophone();
    const std::vector<CoreString> names = manager->GetRecordDevices();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "Mic");
    // The first device keeps its name and only the second one gets a number, which is also the
    // name it is found by.
    EXPECT_EQ(names[1], "Mic (1)");
    EXPECT_EQ(names[2], "Line in");
    EXPECT_EQ(manager->GetRecordDeviceIndex("Mic (1)"), 1);
    EXPECT_EQ(manager->GetRecordDeviceIndex("Line in"), 2);
    // With the permission an unknown name falls back to device 0, whereas without it the answer is
    // -1 even for a known name.
    EXPECT_EQ(manager->GetRecordDeviceIndex("Elsewhere"), 0) << "no preferred device";
    AudioGuid preferred;
    // The id given to "Line in", so the fallback moves to index 2 until the preference is cleared
    // with null.
    preferred.words[3] = 3;
    manager->SetRecordDeviceGuid(&preferred);
    EXPECT_EQ(manager->GetRecordDeviceIndex("Elsewhere"), 2);
    manager->SetRecordDeviceGuid(nullptr);
    EXPECT_EQ(manager->GetRecordDeviceIndex("Elsewhere"), 0);
    int32_t minimum = 0, maximum = 0;
    manager->GetRecordDeviceCaps(1, &minimum, &maximum);
    // Both ends are the rate at which the input file was written.
    EXPECT_EQ(minimum, 48000);
    EXPECT_EQ(maximum, 48000);
}

TEST_F(AudioManagerRecordingTest, ZeroLengthOrFrequencyAndOversizedRecordingsAreRefusedWithOneError)
{
    AddDriver("Mic", RecordCaps::Pcm16, 1);
    GrantMicrophone();
    // The last case asks for 50000 * 48000 = 2.4 billion frames, more than a signed 32-bit count
    // can hold (2147483647). The others have a length or a frequency that is not positive.
    struct Case {
        int32_t length;
        int32_t frequency;
    } const cases[] = {{0, 48000}, {-1, 48000}, {1, 0}, {1, -5}, {50000, 48000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.length << " s at " << c.frequency);
        // Made anew for each case, so the count of one error applies to that case alone.
        ReportCapture reports;
        EXPECT_EQ(manager->StartRecording(0, false, c.length, c.frequency), 0);
        EXPECT_EQ(CountMode(reports, ReportMode::Error), 1u);
        EXPECT_FALSE(manager->IsRecording(0));
    }
}

TEST_F(AudioManagerRecordingTest, ARecordingFillsANewSixteenBitClipUntilStopped)
{
    AddDriver("Mic", RecordCaps::Pcm8 | RecordCaps::Pcm16, 1);
    GrantMicrophone();
    const int32_t id = manager->StartRecording(0, true, 1, 48000);
    ASSERT_NE(id, 0);
    // Noted before the further checks, so the teardown destroys the clip even if one of them ends
    // the test early.
    made.push_back(id);
    auto* clip = dynamic_cast<AudioClip*>(ObjectRef::Dereference(id));
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->GetName(), AudioManager::RecordingClipName);
    SoundEntry* entry = clip->sound.Entry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mode, AudioManager::RecordSoundMode);
    int32_t format = 0, channels = 0;
    ASSERT_EQ(entry->playable->GetFormat(&format, &channels, nullptr), Result::Ok);
    EXPECT_EQ(format, SampleFormat::Pcm16) << "16-bit wins over 8-bit";
    EXPECT_EQ(channels, 1);
    uint32_t bytes = 0;
    ASSERT_EQ(entry->playable->GetLength(&bytes, TimeUnit::PcmBytes), Result::Ok);
    // One second of one channel: 48000 frames of 2 bytes each, 96000 bytes.
    EXPECT_EQ(bytes, 2u * 48000u);

    EXPECT_TRUE(manager->IsRecording(0));
    const int32_t rate = manager->GetSystem()->MixingRate();
    // Mixes a tenth of a second at whatever rate the system runs. The position below counts in the
    // recording's own rate, so it is 48000 / 10 = 4800.
    ASSERT_EQ(manager->GetSystem()->MixFrames(uint32_t(rate / 10), nullptr), Result::Ok);
    ASSERT_EQ(manager->GetSystem()->Update(), Result::Ok);
    EXPECT_EQ(manager->GetRecordPosition(0), 4800u);
    EXPECT_TRUE(manager->StopRecording(0));
    EXPECT_FALSE(manager->IsRecording(0));
    // Once stopped, the position goes back to 0 and does not stay at the last frame.
    EXPECT_EQ(manager->GetRecordPosition(0), 0u);
}

TEST_F(AudioManagerRecordingTest, WithoutASystemStopAnswersFalse)
{
    // Takes the system away but keeps the manager, so the calls below and the StopRecording calls
    // in the teardown have to cope without one.
    manager->Shutdown();
    EXPECT_FALSE(manager->StopRecording(0));
    EXPECT_FALSE(manager->IsRecording(0));
    EXPECT_EQ(manager->GetRecordPosition(0), 0u);
}

}  // namespace
