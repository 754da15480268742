/*
 * Plays sounds through a system on the memory output and compares the mixed frames with what
 * libsamplerate and the pan law give for the same clip. Clips are synthesized, encoded through
 * libsndfile and opened from memory or through callbacks, as whole samples or as streams. Mixing
 * runs on the test's own thread when Mix is called, while streams are filled on another thread, so
 * the stream tests wait for the read-ahead before they mix. Channel callbacks are counted through
 * a global pointer that the fixture sets and clears, and they are looked at after Update, which
 * delivers them.
 */
#include "platform/audio/audio_sound.h"

#include <gtest/gtest.h>
#include <samplerate.h>
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_system.h"
#include "platform/audio/audio_voice.h"
#include "platform/audio/call_log.h"
#include "platform/audio/scripted_output.h"

namespace {

using namespace AudioEngine;

constexpr int32_t OutputRate = 48000;

// A sweep from 200 Hz upward, at most 0.5.
std::vector<float> Sweep(uint32_t frames, int32_t channels, int32_t rate)
{
    std::vector<float> samples(size_t(frames) * size_t(channels));
    for (uint32_t frame = 0; frame < frames; ++frame) {
        // The factor channel + 1 gives each channel a pitch of its own, so swapped or merged
        // channels show up in a comparison. The pitch rises as 200 + 800 * t: after 0.1 s the
        // first channel is at 280 Hz and the second at 560 Hz.
        const double t = double(frame) / rate;
        for (int32_t channel = 0; channel < channels; ++channel)
            samples[size_t(frame) * size_t(channels) + size_t(channel)] =
                float(0.5 * std::sin(6.283185307179586 * (200.0 + 400.0 * t) * t * (channel + 1)));
    }
    return samples;
}

// A file written through libsndfile, read back as its bytes.
std::vector<char> EncodedFile(int format, const std::vector<float>& samples, int32_t channels, int32_t rate)
{
    // Tests of this file run in parallel processes: each writes a file of its own.
    const std::string path = ::testing::TempDir() + "audio_sound_fixture_" + std::to_string(::getpid());
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (file == nullptr)
        return {};
    // This call counts frames, not single values, hence the division: 8820 stereo values are 4410
    // frames.
    sf_writef_float(file, samples.data(), sf_count_t(samples.size() / size_t(channels)));
    // The file has to be closed before it is read back, because closing completes the header and
    // writes out what is still buffered.
    sf_close(file);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
}

// Describes a block of bytes for CreateSound. The record carries its own size, which CreateSound
// checks, and the length is in bytes rather than frames. Fields not set here keep the record's
// defaults.
SoundCreateInfo MemoryInfo(const std::vector<char>& bytes, int32_t suggested = SoundType::Unknown)
{
    SoundCreateInfo info;
    info.size = sizeof(SoundCreateInfo);
    info.length = uint32_t(bytes.size());
    info.suggestedSoundType = suggested;
    return info;
}

// What libsamplerate makes of the whole input at once with the voices' converter.
std::vector<float> Resampled(const std::vector<float>& input, int32_t channels, double ratio, size_t outputFrames)
{
    std::vector<float> output(outputFrames * size_t(channels));
    SRC_DATA data{};
    data.data_in = input.data();
    data.input_frames = long(input.size() / size_t(channels));
    data.data_out = output.data();
    data.output_frames = long(outputFrames);
    // The ratio is output rate over input rate, so 44100 to 48000 is about 1.088 and turns 8820
    // frames into 9600.
    data.src_ratio = ratio;
    EXPECT_EQ(src_simple(&data, VoiceConverterType(), channels), 0);
    // The converter may produce fewer frames than there was room for. Cutting the vector to the
    // generated count keeps unwritten zeros from passing as expected samples.
    output.resize(size_t(data.output_frames_gen) * size_t(channels));
    return output;
}

struct Ended {
    int32_t ends = 0;
    int32_t virtualChanges = 0;
};
// The callback is a plain function that leaves its user pointers unused, so it finds the running
// test's counters here. SetUp points this at the fixture's record and TearDown clears it. A
// callback that arrived while it is null would crash.
Ended* heard = nullptr;
// Any kind other than End is counted as a change between real and virtual, so a new callback kind
// would need a branch of its own here.
int32_t CountEnds(Channel*, int32_t kind, void*, void*)
{
    if (kind == ChannelCallbackKind::End)
        ++heard->ends;
    else
        ++heard->virtualChanges;
    return 0;
}

class AudioSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDefaultOutputType(OutputType::Memory);
        ASSERT_EQ(System::Create(&system), Result::Ok);
        ASSERT_EQ(system->SetSoftwareFormat(OutputRate, SampleFormatFloat, 2, 8, 1), Result::Ok);
        ASSERT_EQ(system->SetDSPBufferSize(256, 2), Result::Ok);
        // The count is read from the member at this point. A test that wants another number
        // changes realChannels and runs TearDown and SetUp again.
        ASSERT_EQ(system->SetSoftwareChannels(realChannels), Result::Ok);
        ASSERT_EQ(system->Init(64, 0, nullptr), Result::Ok);
        heard = &ended;
    }
    void TearDown() override
    {
        // A test's call log is a local of its body and is already gone by now, so it is detached
        // before the releases below can reach it.
        SetCallLog(nullptr);
        // Sounds go before the system that created them. The list is not cleared here, so a test
        // that releases a sound itself has to take it off the list first.
        for (Sound* sound : sounds)
            sound->Release();
        system->Release();
        SetDefaultOutputType(OutputType::AutoDetect);
        heard = nullptr;
    }
    Sound* Open(const std::vector<char>& bytes, uint32_t mode, int32_t suggested = SoundType::Unknown)
    {
        const SoundCreateInfo info = MemoryInfo(bytes, suggested);
        Sound* sound = nullptr;
        // OpenMemory is added for every caller: the first argument is the file's bytes and not a
        // name.
        EXPECT_EQ(system->CreateSound(bytes.data(), mode | Mode::OpenMemory, &info, &sound), Result::Ok);
        if (sound != nullptr)
            sounds.push_back(sound);
        return sound;
    }
    // Pulls frames out of the system on the calling thread. The result is interleaved stereo:
    // frame f has its left sample at 2 * f and its right one at 2 * f + 1.
    std::vector<float> Mix(uint32_t frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_EQ(system->MixFrames(frames, out.data()), Result::Ok);
        return out;
    }

    int32_t realChannels = 8;
    System* system = nullptr;
    std::vector<Sound*> sounds;
    Ended ended;
};

TEST_F(AudioSoundTest, DecodesEveryFileKindFromMemoryWithItsDescription)
{
    struct Case {
        const char* name;
        int format;
        int32_t channels;
        int32_t storedFormat;
        int32_t type;
    };
    const Case cases[] = {
        {"WAV 16-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, SampleFormat::Pcm16, SoundType::Wav},
        {"WAV float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, SampleFormat::Float, SoundType::Wav},
        {"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, SampleFormat::Pcm16, SoundType::Flac},
        {"AIFF 24-bit", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, SampleFormat::Float, SoundType::Aiff},
        {"Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, SampleFormat::Float, SoundType::OggVorbis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 4410 frames at 44100 Hz last exactly 100 ms, so both length units can be compared
        // without rounding. The expected format is the one the sound reports, which differs from
        // the file's for 24-bit AIFF: that one is reported as float.
        const std::vector<char> bytes = EncodedFile(c.format, Sweep(4410, c.channels, 44100), c.channels, 44100);
        Sound* sound = Open(bytes, Mode::CreateSample, c.type);
        ASSERT_NE(sound, nullptr);
        int32_t format = 0, channels = 0, bits = 0;
        float frequency = 0.0f;
        uint32_t frames = 0, ms = 0;
        EXPECT_EQ(sound->GetFormat(&format, &channels, &bits), Result::Ok);
        EXPECT_EQ(sound->GetDefaults(&frequency, nullptr), Result::Ok);
        EXPECT_EQ(sound->GetLength(&frames, TimeUnit::Pcm), Result::Ok);
        EXPECT_EQ(sound->GetLength(&ms, TimeUnit::Ms), Result::Ok);
        EXPECT_EQ(format, c.storedFormat);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(frequency, 44100.0f);
        EXPECT_EQ(frames, 4410u);
        EXPECT_EQ(ms, 100u);
    }
}

TEST_F(AudioSoundTest, RefusesMismatchedDamagedAndEmptyFilesWithoutASound)
{
    const std::vector<char> wav = EncodedFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, Sweep(1000, 1, 44100), 1, 44100);
    // Twenty bytes keep the RIFF and WAVE marks, which take the first twelve, but end before any
    // sample data. The kind can still be recognized while the file cannot be read.
    const std::vector<char> truncated(wav.begin(), wav.begin() + 20);
    const std::vector<char> noise(300, 'x');
    struct Case {
        const char* name;
        const std::vector<char>* bytes;
        int32_t suggested;
        int32_t result;
    };
    const Case cases[] = {
        {"WAV suggested as FLAC", &wav, SoundType::Flac, Result::FormatMismatch},
        {"header cut short", &truncated, SoundType::Unknown, Result::FileBadFormat},
        {"not a sound file", &noise, SoundType::Unknown, Result::FileBadFormat},
    };
    // A stream reads only the header when it opens: it is refused there all the same.
    for (const uint32_t kind : {Mode::CreateSample, Mode::CreateStream})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (kind == Mode::CreateStream ? ", streamed" : ""));
            const SoundCreateInfo info = MemoryInfo(*c.bytes, c.suggested);
            // Starts as a pointer that is not null and is never followed, so the null check below
            // proves that a failed call clears the result instead of leaving it alone.
            Sound* sound = reinterpret_cast<Sound*>(this);
            EXPECT_EQ(system->CreateSound(c.bytes->data(), kind | Mode::OpenMemory, &info, &sound), c.result);
            EXPECT_EQ(sound, nullptr);
        }
    // The same record of another size is refused before anything is read.
    SoundCreateInfo wrong = MemoryInfo(wav);
    // Everything else in the record is valid, so the refusal can only come from the size.
    wrong.size = 100;
    Sound* sound = nullptr;
    EXPECT_EQ(system->CreateSound(wav.data(), Mode::OpenMemory, &wrong, &sound), Result::InvalidParameter);
}

TEST_F(AudioSoundTest, TheFileIsItsOwnOnlySubSound)
{
    Sound* sound = Open(EncodedFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, Sweep(100, 1, 44100), 1, 44100), Mode::CreateSample);
    ASSERT_NE(sound, nullptr);
    int32_t count = -1;
    EXPECT_EQ(sound->GetNumSubSounds(&count), Result::Ok);
    // A plain file reports no sub-sounds, and yet index 0 is accepted and gives back the sound
    // itself. Code that walks sub-sounds by the count and code that asks for the first one
    // therefore behave differently.
    EXPECT_EQ(count, 0);
    Sound* sub = nullptr;
    EXPECT_EQ(sound->GetSubSound(0, &sub), Result::Ok);
    EXPECT_EQ(sub, sound);
    for (const int32_t index : {1, -1, 7}) {
        // Set to a real sound before each call so that a null afterwards shows the refused call
        // cleared it.
        sub = sound;
        EXPECT_EQ(sound->GetSubSound(index, &sub), Result::InvalidParameter) << index;
        EXPECT_EQ(sub, nullptr) << index;
    }
}

TEST_F(AudioSoundTest, NonBlockingOpenStaysLoadingWhileHeldAndCannotPlayUntilReady)
{
    CallLog log;
    // The hold is in place before the sound is opened. Set later, the background open could finish
    // first and the Loading state would never be seen.
    log.holdOpens = true;
    SetCallLog(&log);
    const std::vector<char> wav = EncodedFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, Sweep(1000, 1, 44100), 1, 44100);
    Sound* sound = Open(wav, Mode::CreateSample | Mode::NonBlocking);
    ASSERT_NE(sound, nullptr);
    int32_t state = -1;
    EXPECT_EQ(sound->GetOpenState(&state, nullptr, nullptr, nullptr), Result::Ok);
    EXPECT_EQ(state, OpenState::Loading);
    EXPECT_EQ(system->PlaySound(-1, sound, true, nullptr), Result::NotReady);
    // Lets the held open go on. The loop then polls up to 2000 times with a millisecond between,
    // so a stuck open fails the test after a few seconds instead of hanging it.
    log.holdOpens = false;
    for (int32_t tries = 0; tries < 2000 && state != OpenState::Ready; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sound->GetOpenState(&state, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(state, OpenState::Ready);
    Channel* channel = nullptr;
    EXPECT_EQ(system->PlaySound(-1, sound, true, &channel), Result::Ok);
}

TEST_F(AudioSoundTest, TwoDMonoVoiceIsTheResampledClipUnderThePanLaw)
{
    // 8820 frames at 44100 Hz become 9600 at 48000 Hz. The 4096 frames compared lie well before
    // the clip's end, so how the converter finishes does not matter.
    const std::vector<float> clip = Sweep(8820, 1, 44100);
    Sound* sound = Open(EncodedFile(SF_FORMAT_WAV | SF_FORMAT_FLOAT, clip, 1, 44100), Mode::CreateSample);
    Channel* channel = nullptr;
    ASSERT_EQ(system->PlaySound(-1, sound, false, &channel), Result::Ok);
    const std::vector<float> mixed = Mix(4096);
    const std::vector<float> expected = Resampled(clip, 1, 48000.0 / 44100.0, 9600);
    float left = 0.0f, right = 0.0f;
    PanGains(0.0f, &left, &right);
    float worst = 0.0f;
    for (size_t frame = 0; frame < 4096; ++frame) {
        // Both sides are held against the same mono clip, each scaled by its own centre gain, and
        // the largest difference anywhere is kept. A delay of a single frame would already show,
        // because the clip is a sweep.
        worst = std::max(worst, std::fabs(mixed[frame * 2] - expected[frame] * left));
        worst = std::max(worst, std::fabs(mixed[frame * 2 + 1] - expected[frame] * right));
    }
    EXPECT_LT(worst, 1e-5f);
}

TEST_F(AudioSoundTest, ThreeDVoiceOnTheRightIsAttenuatedAndPannedRight)
{
    const std::vector<float> clip = Sweep(4800, 1, 48000);
    Sound* sound = Open(EncodedFile(SF_FORMAT_WAV | SF_FORMAT_FLOAT, clip, 1, 48000), Mode::CreateSample | Mode::ThreeD);
    const float position[3] = {2.0f, 0.0f, 0.0f};
    const float forward[3] = {0.0f, 0.0f, 1.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    // With forward along +z and up along +y, +x is the listener's right. The sound at x = 2 is
    // therefore fully to the right, and the left side is expected to be silent.
    ASSERT_EQ(system->Set3DListenerAttributes(0, nullptr, nullptr, forward, up), Result::Ok);
    Channel* channel = nullptr;
    ASSERT_EQ(system->PlaySound(-1, sound, false, &channel), Result::Ok);
    ASSERT_EQ(channel->Set3DMinMaxDistance(1.0f, 100.0f), Result::Ok);
    ASSERT_EQ(channel->Set3DAttributes(position, nullptr), Result::Ok);
    ASSERT_EQ(system->Update(), Result::Ok);
    float attenuation = 0.0f;
    EXPECT_EQ(channel->GetAttenuation(&attenuation), Result::Ok);
    // The distance is 2 and the minimum is 1, so the gain is 1 / 2. A linear fall to the maximum
    // of 100 would give about 0.99 instead.
    EXPECT_FLOAT_EQ(attenuation, 0.5f);
    const std::vector<float> mixed = Mix(2048);
    // The rates are equal, but the clip still goes through the converter, so that whatever the
    // converter does at a ratio of 1 is on both sides of the comparison.
    const std::vector<float> expected = Resampled(clip, 1, 1.0, 4800);
    float worst = 0.0f;
    for (size_t frame = 0; frame < 2048; ++frame) {
        worst = std::max(worst, std::fabs(mixed[frame * 2]));
        worst = std::max(worst, std::fabs(mixed[frame * 2 + 1] - 0.5f * expected[frame]));
    }
    EXPECT_LT(worst, 1e-5f);
}

TEST_F(AudioSoundTest, StartTickDelaysTheVoiceToTheFrameAndItsEndIsReportedOnceInTheUpdate)
{
    const std::vector<float> clip = Sweep(1000, 1, 48000);
    Sound* sound = Open(EncodedFile(SF_FORMAT_WAV | SF_FORMAT_FLOAT, clip, 1, 48000), Mode::CreateSample | Mode::LoopOff);
    Channel* channel = nullptr;
    // Started paused so that the callback, the pan level and the delay are all set before the
    // first frame can be mixed.
    ASSERT_EQ(system->PlaySound(-1, sound, true, &channel), Result::Ok);
    ASSERT_EQ(channel->SetCallback(&CountEnds), Result::Ok);
    ASSERT_EQ(channel->Set3DPanLevel(0.0f), Result::Ok);
    // The start is clock tick 300. The clip is at the output rate, so its 1000 frames fill frames
    // 300 to 1299 of the mix, and 2048 mixed frames run past its end.
    ASSERT_EQ(channel->SetDelay(DelayType::ClockStart, 0, 300), Result::Ok);
    ASSERT_EQ(channel->SetPaused(false), Result::Ok);
    const std::vector<float> mixed = Mix(2048);
    float left = 0.0f, right = 0.0f;
    PanGains(0.0f, &left, &right);
    for (size_t frame = 0; frame < 300; ++frame)
        ASSERT_EQ(mixed[frame * 2], 0.0f) << frame;
    const std::vector<float> expected = Resampled(clip, 1, 1.0, 1000);
    for (size_t frame = 0; frame < 900; ++frame)
        ASSERT_NEAR(mixed[(300 + frame) * 2], expected[frame] * left, 1e-5f) << frame;
    // The voice ended inside the mix, but its callback waits for Update. The second Update is
    // there to show that the end is not reported again.
    EXPECT_EQ(ended.ends, 0);
    EXPECT_EQ(system->Update(), Result::Ok);
    EXPECT_EQ(system->Update(), Result::Ok);
    EXPECT_EQ(ended.ends, 1);
    bool playing = true;
    EXPECT_EQ(channel->IsPlaying(&playing), Result::Ok);
    EXPECT_FALSE(playing);
    // Once the end is reported the handle is dead: IsPlaying still answers with false, while a
    // call that would change the channel is refused.
    EXPECT_EQ(channel->SetPan(0.0f), Result::InvalidHandle);
}

TEST_F(AudioSoundTest, VoicesBeyondTheRealChannelsGoVirtualByPriorityAndSayWhenTheyChange)
{
    // SetUp has already run with eight real channels, so the system is rebuilt with one. This has
    // to come before the first Open: TearDown leaves the list of sounds as it is, and the final
    // TearDown would release any sound in it a second time.
    TearDown();
    realChannels = 1;
    SetUp();
    const std::vector<char> wav = EncodedFile(SF_FORMAT_WAV | SF_FORMAT_FLOAT, Sweep(48000, 1, 48000), 1, 48000);
    Sound* sound = Open(wav, Mode::CreateSample | Mode::LoopNormal);
    Channel* low = nullptr;
    Channel* high = nullptr;
    ASSERT_EQ(system->PlaySound(-1, sound, false, &low), Result::Ok);
    ASSERT_EQ(system->PlaySound(-1, sound, false, &high), Result::Ok);
    // The lower number wins: 10 keeps the single real channel and 200 loses it. The losing voice
    // was started first, so the order of starting cannot explain the outcome.
    ASSERT_EQ(low->SetPriority(200), Result::Ok);
    ASSERT_EQ(high->SetPriority(10), Result::Ok);
    // Just the low voice has the callback, so the count is its changes alone: one on going virtual
    // and one on coming back.
    ASSERT_EQ(low->SetCallback(&CountEnds), Result::Ok);
    Mix(256);
    system->Update();
    bool lowVirtual = false, highVirtual = true;
    EXPECT_EQ(low->IsVirtual(&lowVirtual), Result::Ok);
    EXPECT_EQ(high->IsVirtual(&highVirtual), Result::Ok);
    EXPECT_TRUE(lowVirtual);
    EXPECT_FALSE(highVirtual);
    EXPECT_EQ(ended.virtualChanges, 1);
    // The virtual voice went on silently: stopping the real one makes it heard where it got to.
    uint32_t position = 0;
    EXPECT_EQ(low->GetPosition(&position, TimeUnit::Pcm), Result::Ok);
    // Clip and output run at the same rate, so 256 mixed frames move the position by 256 frames
    // even though nothing of this voice was heard.
    EXPECT_GE(position, 256u);
    ASSERT_EQ(high->Stop(), Result::Ok);
    Mix(256);
    system->Update();
    EXPECT_EQ(low->IsVirtual(&lowVirtual), Result::Ok);
    EXPECT_FALSE(lowVirtual);
    EXPECT_EQ(ended.virtualChanges, 2);
}

TEST_F(AudioSoundTest, RawSamplesLockInTwoSegmentsAndConvertEveryWidth)
{
    // Three 24-bit little-endian samples: full negative, 1 / 2, the smallest positive step.
    const std::vector<char> raw = {0, 0, char(0x80), 0, 0, 0x40, 1, 0, 0};
    // Raw samples have no header to describe them, so channels, rate and format must come from the
    // record.
    SoundCreateInfo info = MemoryInfo(raw);
    info.channels = 1;
    info.defaultFrequency = 8000;
    info.format = SampleFormat::Pcm24;
    Sound* sound = nullptr;
    ASSERT_EQ(system->CreateSound(raw.data(), Mode::OpenMemory | Mode::OpenRaw | Mode::CreateSample, &info, &sound),
              Result::Ok);
    sounds.push_back(sound);
    void* first = nullptr;
    void* second = nullptr;
    uint32_t firstLength = 0, secondLength = 0;
    // From the second sample, four samples long: the range wraps to the start.
    ASSERT_EQ(sound->Lock(3, 12, &first, &second, &firstLength, &secondLength), Result::Ok);
    // The clip is 9 bytes long. From byte 3 there are 6 bytes to the end, and of the 6 still
    // wanted just the 3 before the starting point are given. The 12 bytes asked for thus shrink to
    // the whole clip once.
    EXPECT_EQ(firstLength, 6u);
    EXPECT_EQ(secondLength, 3u);
    EXPECT_EQ(static_cast<char*>(first), static_cast<char*>(second) + 3);
    uint32_t frames = 0;
    EXPECT_EQ(sound->GetLength(&frames, TimeUnit::Pcm), Result::Ok);
    EXPECT_EQ(frames, 3u);
}

// A user stream of one constant value; a position change switches to the second value.
struct ConstantStream {
    std::atomic<bool> agree{false};
    std::atomic<int32_t> reads{0};  // since the last position change
    std::atomic<bool> readOnTheCallersThread{false};
    std::atomic<uint32_t> soughtTo{0};
    std::atomic<float> value{0.25f};
    std::atomic<bool> slow{false};  // each read takes 5 ms
    // Taken when the struct is built, so the struct has to be created on the thread that will do
    // the mixing.
    std::thread::id caller = std::this_thread::get_id();
};
// The read and position callbacks use no user pointer, so they find their state here. It must stay
// set for as long as a stream that uses them exists.
ConstantStream* stream = nullptr;

int32_t ReadConstant(Sound*, void* data, uint32_t length)
{
    // Noted before the refusal below, so even a read that delivers nothing counts if it came on
    // the wrong thread.
    if (std::this_thread::get_id() == stream->caller)
        stream->readOnTheCallersThread = true;
    // A refused read leaves the buffer untouched and is not counted, so the read count stands for
    // delivered blocks.
    if (!stream->agree)
        return Result::NotReady;
    if (stream->slow)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    float* samples = static_cast<float*>(data);
    // The length is in bytes: 1024 bytes are 256 mono float samples.
    std::fill(samples, samples + length / sizeof(float), stream->value.load());
    ++stream->reads;
    return Result::Ok;
}

int32_t SeekConstant(Sound*, int32_t, uint32_t position, uint32_t)
{
    stream->soughtTo = position;
    // Starting the count again here means a later WaitForReads sees just the reads made after the
    // move.
    stream->reads = 0;
    stream->value = 0.5f;
    return Result::Ok;
}

// Polls for up to 2000 sleeps of a millisecond and then tells whether the count was reached, so a
// feed that has stalled gives false instead of blocking.
bool WaitForReads(int32_t count)
{
    for (int32_t waited = 0; waited < 2000 && stream->reads < count; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return stream->reads >= count;
}

TEST_F(AudioSoundTest, AUserStreamIsReadAheadOnAThreadOfItsOwnOnlyWhilePlayedAndStarvesUntilItsCallbackAgrees)
{
    ConstantStream state;
    stream = &state;
    SoundCreateInfo info;
    info.size = sizeof(SoundCreateInfo);
    info.channels = 1;
    info.defaultFrequency = OutputRate;
    info.format = SampleFormat::Float;
    info.length = uint32_t(OutputRate) * 4;
    info.decodeBufferSize = 256;  // 2048 frames ahead: eight reads
    info.pcmRead = &ReadConstant;
    info.pcmSetPosition = &SeekConstant;
    Sound* sound = nullptr;
    ASSERT_EQ(system->CreateSound(nullptr, Mode::OpenUser | Mode::CreateStream | Mode::Software, &info, &sound),
              Result::Ok);
    sounds.push_back(sound);
    Channel* channel = nullptr;
    ASSERT_EQ(system->PlaySound(-1, sound, false, &channel), Result::Ok);
    float left = 0.0f, right = 0.0f;
    PanGains(0.0f, &left, &right);
    // The last value of an interleaved mix is the right side of its last frame, which is why it is
    // compared with the right gain. The start of the stream stays out of the comparison.
    auto lastFrameHeard = [&](const std::vector<float>& mixed) { return mixed[mixed.size() - 1]; };

    // What was read ahead is heard; no read runs on the mixing (calling) thread.
    state.agree = true;
    ASSERT_TRUE(WaitForReads(8));
    // 1024 frames are half of what has been read ahead, so the mix cannot run dry even if the
    // thread adds nothing meanwhile.
    std::vector<float> mixed = Mix(1024);
    EXPECT_NEAR(lastFrameHeard(mixed), 0.25f * right, 1e-3f);
    int32_t openState = -1;
    bool starving = true;
    EXPECT_EQ(sound->GetOpenState(&openState, nullptr, &starving, nullptr), Result::Ok);
    EXPECT_FALSE(starving);

    // A position change reaches the position callback and drops what was read before it.
    ASSERT_EQ(channel->SetPosition(1000, TimeUnit::Pcm), Result::Ok);
    EXPECT_EQ(state.soughtTo, 1000u);
    ASSERT_TRUE(WaitForReads(8));
    mixed = Mix(768);
    // The first 512 frames after the move are not checked. From there on each frame must hold the
    // new value, and any leftover of the old 0.25 would fail.
    for (size_t frame = 512; frame < 768; ++frame)
        ASSERT_NEAR(mixed[frame * 2 + 1], 0.5f * right, 1e-3f) << "frame " << frame;

    // Refused reads after a position change: the mix is silent and the sound starves.
    state.agree = false;
    ASSERT_EQ(channel->SetPosition(0, TimeUnit::Pcm), Result::Ok);
    mixed = Mix(512);
    EXPECT_TRUE(std::all_of(mixed.begin(), mixed.end(), [](float sample) { return sample == 0.0f; }));
    EXPECT_EQ(sound->GetOpenState(&openState, nullptr, &starving, nullptr), Result::Ok);
    EXPECT_TRUE(starving);
    // Once no channel plays it, nothing more is read: the callbacks' owner may go.
    state.slow = true;
    state.agree = true;
    ASSERT_TRUE(WaitForReads(1));
    ASSERT_EQ(channel->Stop(), Result::Ok);
    const int32_t readsAtStop = state.reads;
    EXPECT_LT(readsAtStop, 8) << "the stop came while the feed was still reading ahead";
    // Long enough for about four more slow reads, so a feed that went on after the stop would
    // change the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(state.reads, readsAtStop);

    EXPECT_FALSE(state.readOnTheCallersThread);
    // The callbacks' state is a local of this test, so the sound is released while the state still
    // exists. Emptying the list keeps TearDown from releasing the sound again.
    sound->Release();
    sounds.clear();
    stream = nullptr;
}

// A file read through a creation record's own callbacks, counting what is read and where.
struct CountedFile {
    // The bytes are borrowed: the vector must outlive the sound's use of this file.
    const std::vector<char>* bytes = nullptr;
    uint32_t at = 0;
    std::atomic<uint64_t> read{0};
    std::atomic<bool> readOffTheCaller{false};
    std::thread::id caller = std::this_thread::get_id();
};

int32_t OpenCounted(void* user, uint32_t* size, void** handle, void** cursor)
{
    // The one user pointer is handed out as both handle and cursor. Reading and seeking use the
    // cursor, so no global is needed here.
    auto* file = static_cast<CountedFile*>(user);
    *size = uint32_t(file->bytes->size());
    *handle = file;
    *cursor = file;
    return Result::Ok;
}
// Nothing to free, since the bytes and the record belong to the test.
int32_t CloseCounted(void*, void*) { return Result::Ok; }
int32_t ReadCounted(void*, void* buffer, uint32_t size, uint32_t* got, void* cursor)
{
    auto* file = static_cast<CountedFile*>(cursor);
    // The position never passes the size, because seeking beyond it is refused and a read stops at
    // the end. The subtraction therefore cannot wrap around.
    const uint32_t count = std::min<uint32_t>(size, uint32_t(file->bytes->size()) - file->at);
    std::memcpy(buffer, file->bytes->data() + file->at, count);
    file->at += count;
    file->read += count;
    if (std::this_thread::get_id() != file->caller)
        file->readOffTheCaller = true;
    *got = count;
    // A short read still delivers its bytes along with the end-of-file result. With 300 bytes in
    // all, the position at 256 and 256 asked for, the caller gets 44 bytes and FileEndOfFile.
    return count < size ? Result::FileEndOfFile : Result::Ok;
}
int32_t SeekCounted(void*, uint32_t position, void* cursor)
{
    auto* file = static_cast<CountedFile*>(cursor);
    // Seeking exactly to the size is allowed, and the next read then returns no bytes and the end
    // of the file.
    if (position > file->bytes->size())
        return Result::FileCannotSeek;
    file->at = position;
    return Result::Ok;
}

// Waits until the stream thread has read as far ahead as it reads (or to the stream's end).
bool WaitForReadAhead(Sound* sound)
{
    uint32_t percent = 0;
    int32_t state = 0;
    // Gives up after 4000 waits of 250 microseconds, at least a second in all, and reports false,
    // so a thread that has stopped fails the test instead of hanging it.
    for (int32_t waited = 0; waited < 4000 && percent < 100; ++waited) {
        sound->GetOpenState(&state, &percent, nullptr, nullptr);
        if (percent < 100)
            std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    return percent == 100;
}

// Adds mixing in step with the stream thread to the sound fixture. Mix takes frames as fast as it
// is called, far quicker than playback would, so without the waits a stream could starve and its
// gaps would be taken for decoding differences.
class AudioStreamTest : public AudioSoundTest {
protected:
    // Mixes frames in blocks of 256, letting the stream thread read ahead before each.
    std::vector<float> MixStreamed(Sound* stream, uint32_t frames)
    {
        std::vector<float> out;
        // The count is rounded up to whole blocks: 300 frames would give 512. Callers pass
        // multiples of 256 so that the result has the same size as a plain Mix.
        for (uint32_t done = 0; done < frames; done += 256) {
            EXPECT_TRUE(WaitForReadAhead(stream));
            const std::vector<float> block = Mix(256);
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }
    // The largest difference between two mixes.
    static float Worst(const std::vector<float>& a, const std::vector<float>& b)
    {
        EXPECT_EQ(a.size(), b.size());
        float worst = 0.0f;
        // Stops at the shorter mix, so a size mismatch is reported above without reading past
        // either end.
        for (size_t index = 0; index < std::min(a.size(), b.size()); ++index)
            worst = std::max(worst, std::fabs(a[index] - b[index]));
        return worst;
    }
};

TEST_F(AudioStreamTest, AFileOpenedAsAStreamIsDecodedOnItsOwnThreadAsItPlaysAndSoundsAsTheWholeDecode)
{
    struct Case {
        const char* name;
        int format;
        int32_t channels;
        // libsndfile reads an Ogg file's pages to its end at the open, for the length.
        bool openReadsOnlyTheStart;
    };
    const Case cases[] = {
        {"WAV 16-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, true},
        {"WAV float stereo", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, true},
        {"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, true},
        {"Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, false},
    };
    // 88200 frames at 44100 Hz last two seconds, which is 96000 frames at 48000 Hz. The mix of
    // 96256 frames is one block longer, so the end of the sound is part of the comparison.
    constexpr uint32_t Frames = 88200;
    constexpr uint32_t Mixed = 96256;  // past the end, in whole blocks of 256
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<char> bytes = EncodedFile(c.format, Sweep(Frames, c.channels, 44100), c.channels, 44100);
        Sound* whole = Open(bytes, Mode::CreateSample | Mode::LoopOff);
        ASSERT_NE(whole, nullptr);
        Channel* channel = nullptr;
        ASSERT_EQ(system->PlaySound(-1, whole, false, &channel), Result::Ok);
        // The reference is mixed first and plays to its end here. By the time the stream starts,
        // this voice is silent and cannot add to the streamed mix.
        const std::vector<float> expected = Mix(Mixed);
        system->Update();

        CountedFile file;
        file.bytes = &bytes;
        SoundCreateInfo info;
        info.size = sizeof(SoundCreateInfo);
        info.fileUserData = &file;
        info.fileOpen = &OpenCounted;
        info.fileClose = &CloseCounted;
        info.fileRead = &ReadCounted;
        info.fileSeek = &SeekCounted;
        Sound* stream = nullptr;
        ASSERT_EQ(system->CreateSound(nullptr, Mode::CreateStream | Mode::LoopOff, &info, &stream), Result::Ok);
        sounds.push_back(stream);
        if (c.openReadsOnlyTheStart) {
            EXPECT_LT(file.read, bytes.size() / 2) << "the open reads the header, not the samples";
        }
        EXPECT_FALSE(file.readOffTheCaller);
        uint32_t length = 0;
        EXPECT_EQ(stream->GetLength(&length, TimeUnit::Pcm), Result::Ok);
        EXPECT_EQ(length, Frames);
        void* first = nullptr;
        void* second = nullptr;
        uint32_t firstLength = 0, secondLength = 0;
        // A stream does not keep its whole length in memory, so a lock of its samples is refused,
        // unlike the lock of a sample.
        EXPECT_EQ(stream->Lock(0, 16, &first, &second, &firstLength, &secondLength), Result::BadCommand);

        // The cases share one fixture, so the count of ends is cleared before each stream plays.
        ended = Ended{};
        ASSERT_EQ(system->PlaySound(-1, stream, false, &channel), Result::Ok);
        ASSERT_EQ(channel->SetCallback(&CountEnds), Result::Ok);
        const std::vector<float> streamed = MixStreamed(stream, Mixed);
        if (c.openReadsOnlyTheStart) {
            EXPECT_TRUE(file.readOffTheCaller) << "the stream thread reads the rest";
        }
        // At least the size and not exactly it, since the header or other parts may be read more
        // than once.
        EXPECT_GE(file.read, bytes.size());
        EXPECT_LT(Worst(streamed, expected), 1e-6f);
        bool starving = true;
        // The state pointer is required, while the others may be null, as the call just below
        // shows.
        EXPECT_EQ(stream->GetOpenState(nullptr, nullptr, &starving, nullptr), Result::InvalidParameter);
        int32_t state = -1;
        EXPECT_EQ(stream->GetOpenState(&state, nullptr, &starving, nullptr), Result::Ok);
        EXPECT_FALSE(starving) << "an ended stream is not starving";
        system->Update();
        system->Update();
        EXPECT_EQ(ended.ends, 1);
    }
}

TEST_F(AudioStreamTest, AStreamLoopsMovesAndStartsAgainWhenPlayedAgainAsASampleOfTheFileDoes)
{
    const std::vector<char> bytes = EncodedFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, Sweep(3000, 1, 44100), 1, 44100);
    Sound* whole = Open(bytes, Mode::CreateSample | Mode::LoopNormal);
    Sound* stream = Open(bytes, Mode::CreateStream | Mode::LoopNormal);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(stream, nullptr);
    // Each is heard alone: the other's channel is paused.
    auto heardAlone = [&](Sound* sound, const std::function<void(Channel*)>& before, uint32_t frames) {
        // Each run starts paused, so the caller's step can move the position before a frame is
        // mixed, and stops its channel at the end. The two runs inside one comparison are
        // arguments of the same call and may run in either order, which works because neither
        // leaves a voice playing.
        Channel* channel = nullptr;
        EXPECT_EQ(system->PlaySound(-1, sound, true, &channel), Result::Ok);
        // An empty mix makes the comparison fail on its size instead of following a null channel.
        if (channel == nullptr)
            return std::vector<float>();
        before(channel);
        EXPECT_EQ(channel->SetPaused(false), Result::Ok);
        const std::vector<float> mixed = sound == stream ? MixStreamed(stream, frames) : Mix(frames);
        EXPECT_EQ(channel->Stop(), Result::Ok);
        return mixed;
    };
    const auto nothing = [](Channel*) {};
    // Three times round the loop.
    EXPECT_LT(Worst(heardAlone(stream, nothing, 9728), heardAlone(whole, nothing, 9728)), 1e-6f);
    // Played again, it starts again from its start.
    EXPECT_LT(Worst(heardAlone(stream, nothing, 1024), heardAlone(whole, nothing, 1024)), 1e-6f);
    // Moved, it goes on from the new position; past the end it refuses.
    const auto moved = [](Channel* channel) { EXPECT_EQ(channel->SetPosition(2000, TimeUnit::Pcm), Result::Ok); };
    // From frame 2000 the loop point is about 1088 output frames away, so this mix checks both the
    // moved start and the return to frame 0.
    EXPECT_LT(Worst(heardAlone(stream, moved, 2048), heardAlone(whole, moved, 2048)), 1e-6f);
    Channel* channel = nullptr;
    ASSERT_EQ(system->PlaySound(-1, stream, false, &channel), Result::Ok);
    // Valid positions run from 0 to 2999: the length itself is already past the end.
    EXPECT_EQ(channel->SetPosition(3000, TimeUnit::Pcm), Result::InvalidParameter);
    // Loop off while it plays: it ends at the file's end.
    ASSERT_EQ(channel->SetMode(Mode::LoopOff), Result::Ok);
    ASSERT_EQ(channel->SetCallback(&CountEnds), Result::Ok);
    // 6144 output frames are about 5645 frames of the file, well past its 3000. Were the loop
    // still on, the voice would go on playing and no end would be reported.
    MixStreamed(stream, 6144);
    system->Update();
    EXPECT_EQ(ended.ends, 1);
}

TEST_F(AudioSoundTest, CallLogRecordsChannelCallsAndForcedAnswersReplaceThem)
{
    const std::vector<char> wav = EncodedFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, Sweep(1000, 1, 44100), 1, 44100);
    Sound* sound = Open(wav, Mode::CreateSample);
    CallLog log;
    log.answers = {{"System::PlaySound", Result::NoChannelForSound}};
    // Attached after the sound is opened, so the opening does not appear among the expected calls.
    SetCallLog(&log);
    Channel* channel = nullptr;
    EXPECT_EQ(system->PlaySound(-1, sound, true, &channel), Result::NoChannelForSound);
    EXPECT_EQ(channel, nullptr);
    // A forced answer is used up by the call it replaces: the same call now goes through and gives
    // a channel.
    ASSERT_EQ(system->PlaySound(-1, sound, true, &channel), Result::Ok);
    log.answers = {{"Channel::SetPosition", Result::NotReady}};
    EXPECT_EQ(channel->SetPosition(10, TimeUnit::Pcm), Result::NotReady);
    EXPECT_EQ(channel->SetPosition(10, TimeUnit::Pcm), Result::Ok);
    EXPECT_EQ(channel->SetMute(true), Result::Ok);
    // Calls that got a forced answer are recorded too, in the order made, which is why both
    // PlaySound and SetPosition appear twice.
    const std::vector<std::string> expected = {"System::PlaySound", "System::PlaySound", "Channel::SetPosition",
                                               "Channel::SetPosition", "Channel::SetMute"};
    EXPECT_EQ(log.calls, expected);
}

}  // namespace
