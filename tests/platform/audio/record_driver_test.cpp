/*
 * Tests recording from a driver that plays a WAV file, so the captured samples are known
 * beforehand. The fixture writes a ramp to a temporary file and registers it as a record driver; a
 * test then starts a recording into a sound, moves the clock with MixFrames and calls Update
 * before it reads the position or the samples. The driver list lies outside the system, so the
 * fixture clears it after each test. The last test adds a made-up device driver to see which
 * drivers a refresh drops.
 */
#include "platform/audio/record_driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/audio/audio_sound.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/device_record_driver.h"
#include "platform/audio/scripted_output.h"
#include "platform/audio/wav_file.h"

namespace {

using namespace AudioEngine;

// A system on the memory output with one WAV record driver whose input is a ramp.
class RecordDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDefaultOutputType(OutputType::Memory);
        ASSERT_EQ(System::Create(&system), Result::Ok);
        ASSERT_EQ(system->Init(32, 0, nullptr), Result::Ok);
        // The file is written at the mixing rate, so one mixed frame takes one input frame and
        // positions can be compared without resampling.
        rate = system->MixingRate();
        ASSERT_GT(rate, 0);
        // The process id keeps test processes that run side by side from writing the same file.
        path = ::testing::TempDir() + "/record_driver_input_" + std::to_string(::getpid()) + ".wav";
        input.resize(3000);
        // Rises by 1/4000 a frame, from 0 to 0.74975 at frame 2999. No value occurs twice, so a
        // recorded sample tells which input frame it came from.
        for (size_t frame = 0; frame < input.size(); ++frame)
            input[frame] = float(frame) / 4000.0f;
        ASSERT_TRUE(WriteWavFile(path.c_str(), input.data(), uint32_t(input.size()), 1, rate));
        AudioGuid guid;
        guid.words[0] = 7;
        auto driver = CreateWavRecordDriver("Test input", path, RecordCaps::Float, guid);
        ASSERT_NE(driver, nullptr);
        // Ownership moves to the driver list, so driver must not be used after this.
        AddRecordDriver(std::move(driver));
    }
    void TearDown() override
    {
        // Null when the test made no sound or has released it. A sound goes before the system that
        // created it.
        if (sound != nullptr)
            sound->Release();
        system->Release();
        // The drivers go only after the system, so no recording can still be drawing on one when
        // it is destroyed.
        ClearRecordDrivers();
        SetDefaultOutputType(OutputType::AutoDetect);
        std::remove(path.c_str());
    }
    // A mono float sample of frames frames to record into.
    void MakeSound(uint32_t frames)
    {
        SoundCreateInfo info;
        info.size = sizeof(SoundCreateInfo);
        // The length is in bytes: 4 for each frame of one float channel.
        info.length = frames * 4u;
        info.channels = 1;
        info.defaultFrequency = rate;
        info.format = SampleFormat::Float;
        ASSERT_EQ(system->CreateSound(nullptr, Mode::OpenUser | Mode::Software | Mode::ThreeD, &info, &sound), Result::Ok);
    }
    std::vector<float> Samples(uint32_t frames)
    {
        void* first = nullptr;
        void* second = nullptr;
        uint32_t firstLength = 0, secondLength = 0;
        // frames must not exceed the sound's length. The range starts at 0 and does not cross the
        // end, so it comes as one piece and only first is copied. Unlock takes back the same
        // pointers and lengths.
        EXPECT_EQ(sound->Lock(0, frames * 4u, &first, &second, &firstLength, &secondLength), Result::Ok);
        std::vector<float> samples(frames);
        std::memcpy(samples.data(), first, firstLength);
        sound->Unlock(first, second, firstLength, secondLength);
        return samples;
    }
    System* system = nullptr;
    Sound* sound = nullptr;
    int32_t rate = 0;
    std::string path;
    std::vector<float> input;
};

TEST_F(RecordDriverTest, TheDriverIsListedWithItsNameIdAndCapabilities)
{
    int32_t count = 0;
    ASSERT_EQ(system->GetRecordNumDrivers(&count), Result::Ok);
    EXPECT_EQ(count, 1);
    char name[256] = {};
    AudioGuid guid;
    ASSERT_EQ(system->GetRecordDriverInfo(0, name, sizeof(name), &guid), Result::Ok);
    EXPECT_STREQ(name, "Test input");
    EXPECT_EQ(guid.words[0], 7u);
    // Room for four characters and the terminator, so the name is cut to "Test" and still ends
    // properly.
    char shortName[5] = {};
    ASSERT_EQ(system->GetRecordDriverInfo(0, shortName, sizeof(shortName), nullptr), Result::Ok);
    EXPECT_STREQ(shortName, "Test");
    uint32_t caps = 0;
    int32_t minimum = 0, maximum = 0;
    ASSERT_EQ(system->GetRecordDriverCaps(0, &caps, &minimum, &maximum), Result::Ok);
    EXPECT_EQ(caps, RecordCaps::Float);
    // The driver offers a single rate, that of its file, so the two limits are equal.
    EXPECT_EQ(minimum, rate);
    EXPECT_EQ(maximum, rate);
    for (const int32_t bad : {-1, 1})
        EXPECT_EQ(system->GetRecordDriverCaps(bad, &caps, nullptr, nullptr), Result::InvalidParameter) << bad;
}

TEST_F(RecordDriverTest, RecordingFollowsTheMixingClockAndStopsAtTheSoundsEnd)
{
    MakeSound(2048);
    ASSERT_EQ(system->RecordStart(0, sound, false), Result::Ok);
    bool recording = false;
    ASSERT_EQ(system->IsRecording(0, &recording), Result::Ok);
    EXPECT_TRUE(recording);
    ASSERT_EQ(system->MixFrames(1024, nullptr), Result::Ok);
    ASSERT_EQ(system->Update(), Result::Ok);
    uint32_t position = 0;
    ASSERT_EQ(system->GetRecordPosition(0, &position), Result::Ok);
    // One recorded frame for each frame mixed.
    EXPECT_EQ(position, 1024u);
    // 1024 + 2048 = 3072 frames pass the sound's 2048, so this mix runs over the end. The input
    // has 3000 frames, so it does not run out first.
    ASSERT_EQ(system->MixFrames(2048, nullptr), Result::Ok);
    ASSERT_EQ(system->Update(), Result::Ok);
    ASSERT_EQ(system->IsRecording(0, &recording), Result::Ok);
    EXPECT_FALSE(recording) << "a recording without loop ends with its sound";
    const std::vector<float> recorded = Samples(2048);
    // Frames 1023 and 1024 lie on either side of the first Update, where a frame could be lost or
    // written twice; 0 and 2047 are the ends of the sound.
    for (const size_t frame : {size_t(0), size_t(199), size_t(1023), size_t(1024), size_t(2047)})
        EXPECT_NEAR(recorded[frame], input[frame], 1e-6f) << frame;
}

TEST_F(RecordDriverTest, ALoopingRecordingWrapsAndAStoppedOneKeepsItsSamples)
{
    MakeSound(1000);
    ASSERT_EQ(system->RecordStart(0, sound, true), Result::Ok);
    ASSERT_EQ(system->MixFrames(1536, nullptr), Result::Ok);
    ASSERT_EQ(system->Update(), Result::Ok);
    uint32_t position = 0;
    ASSERT_EQ(system->GetRecordPosition(0, &position), Result::Ok);
    // 1536 frames into a sound of 1000 are one full pass and 536 more. Frames 0 to 535 now hold
    // input 1000 to 1535, while frame 999 is still from the first pass.
    EXPECT_EQ(position, 536u);
    const std::vector<float> recorded = Samples(1000);
    EXPECT_NEAR(recorded[0], input[1000], 1e-6f) << "the wrap wrote over the start";
    EXPECT_NEAR(recorded[999], input[999], 1e-6f);
    ASSERT_EQ(system->RecordStop(0), Result::Ok);
    bool recording = true;
    ASSERT_EQ(system->IsRecording(0, &recording), Result::Ok);
    EXPECT_FALSE(recording);
    ASSERT_EQ(system->GetRecordPosition(0, &position), Result::Ok);
    // After the stop the position reads 0, not the 536 reached before.
    EXPECT_EQ(position, 0u);
}

TEST_F(RecordDriverTest, RecordingRefusesStreamsAndEndsWhenItsSoundIsReleased)
{
    EXPECT_EQ(system->RecordStart(0, nullptr, false), Result::InvalidParameter);
    MakeSound(500);
    EXPECT_EQ(system->RecordStart(1, sound, false), Result::InvalidParameter);
    ASSERT_EQ(system->RecordStart(0, sound, false), Result::Ok);
    // Released in the middle of a recording. The mix and Update that follow would write into the
    // released sound if the recording still held on to it.
    sound->Release();
    // Keeps TearDown from releasing the sound again.
    sound = nullptr;
    bool recording = true;
    ASSERT_EQ(system->IsRecording(0, &recording), Result::Ok);
    EXPECT_FALSE(recording);
    ASSERT_EQ(system->MixFrames(1024, nullptr), Result::Ok);
    EXPECT_EQ(system->Update(), Result::Ok);
}

TEST_F(RecordDriverTest, AFileThatCannotBeReadMakesNoDriver)
{
    // A missing file shows up as a null driver, so the result must be checked before it is added
    // to the list.
    EXPECT_EQ(CreateWavRecordDriver("none", path + ".missing", RecordCaps::Pcm16, AudioGuid{}), nullptr);
}

// A sound device's driver from an earlier listing.
class StaleDevice final : public RecordDriver {
public:
    const char* Name() const override { return "gone"; }
    AudioGuid Guid() const override { return AudioGuid{}; }
    uint32_t Caps() const override { return RecordCaps::Float; }
    int32_t MinFrequency() const override { return 8000; }
    int32_t MaxFrequency() const override { return 48000; }
    bool Open(int32_t) override { return false; }
    void Close() override {}
    uint32_t Take(float*, uint32_t) override { return 0; }
    // The answer that matters in the test below: it marks the driver as one that a refresh of the
    // devices may drop. The others only fill in the interface.
    bool IsDevice() const override { return true; }
};

TEST_F(RecordDriverTest, WithoutACaptureDeviceTheDeviceListingIsEmptyAndOtherDriversStay)
{
    // SDL's dummy driver stands for a machine without sound hardware (a CI runner).
    const char* former = std::getenv("SDL_AUDIODRIVER");
    // Copied before setenv, which may invalidate the text that getenv returned.
    const std::string kept = former != nullptr ? former : "";
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
    AddRecordDriver(std::make_unique<StaleDevice>());
    // The fixture's WAV driver and the stale one.
    ASSERT_EQ(RecordDrivers().size(), 2u);
    // The result counts the devices found, not the length of the list, which still holds the WAV
    // driver.
    EXPECT_EQ(RefreshDeviceRecordDrivers(), 0);
    ASSERT_EQ(RecordDrivers().size(), 1u) << "the stale device went, the WAV driver stayed";
    EXPECT_STREQ(RecordDrivers()[0]->Name(), "Test input");
    int32_t count = -1;
    EXPECT_EQ(system->GetRecordNumDrivers(&count), Result::Ok);
    EXPECT_EQ(count, 1);
    if (former != nullptr)
        setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
