// The system's recordings: record drivers by index, and each recording's input written into
// its sound's samples as the mixing clock moves.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/audio_system.h"
#include "platform/audio/call_log.h"
#include "platform/audio/record_driver.h"

namespace AudioEngine {

namespace {

using Lock = std::lock_guard<std::mutex>;

// The most GetRecordDriverInfo writes of a name, terminator included, however large the caller's
// buffer.
constexpr int32_t RecordNameSize = 256;

bool ValidDriver(int32_t index) { return index >= 0 && size_t(index) < RecordDrivers().size(); }

// Rounds to the nearest step and stops one short of scale at the top, where two's complement has
// no value: with scale 128, 1.0 gives 127 and -1.0 gives -128.
int32_t Quantize(float sample, double scale)
{
    const double clamped = std::clamp(double(sample), -1.0, 1.0);
    return int32_t(std::lround(std::clamp(clamped * scale, -scale, scale - 1.0)));
}

// One captured sample in the sound's format at out.
void StoreSample(int32_t format, float sample, uint8_t* out)
{
    switch (format) {
    case SampleFormat::Pcm8:
        // Pcm8 is unsigned here with silence at 128, so -1.0, 0.0 and 1.0 become 0, 128 and 255.
        out[0] = uint8_t(Quantize(sample, 128.0) + 128);
        break;
    case SampleFormat::Pcm16: {
        const auto value = int16_t(Quantize(sample, 32768.0));
        std::memcpy(out, &value, 2);
        break;
    }
    case SampleFormat::Pcm24: {
        const int32_t value = Quantize(sample, 8388608.0);
        // Low byte first; the masks keep the low 24 bits of a negative value, so -1.0 (-8388608)
        // is stored as 00 00 80.
        out[0] = uint8_t(value & 0xFF);
        out[1] = uint8_t((value >> 8) & 0xFF);
        out[2] = uint8_t((value >> 16) & 0xFF);
        break;
    }
    case SampleFormat::Pcm32: {
        const int32_t value = Quantize(sample, 2147483648.0);
        std::memcpy(out, &value, 4);
        break;
    }
    default:
        // Any other format gets the float's four bytes unchanged, neither clamped nor scaled.
        std::memcpy(out, &sample, 4);
        break;
    }
}

}  // namespace

// The first match is the only one, because RecordStart ends a driver's recording before it adds
// another.
System::Recording* System::FindRecording(int32_t driver)
{
    for (Recording& recording : recordings)
        if (recording.driver == driver)
            return &recording;
    return nullptr;
}

const System::Recording* System::FindRecording(int32_t driver) const
{
    for (const Recording& recording : recordings)
        if (recording.driver == driver)
            return &recording;
    return nullptr;
}

int32_t System::GetRecordNumDrivers(int32_t* count) const
{
    if (count == nullptr)
        return Result::InvalidParameter;
    *count = int32_t(RecordDrivers().size());
    return Result::Ok;
}

int32_t System::GetRecordDriverInfo(int32_t index, char* name, int32_t size, AudioGuid* guid) const
{
    if (!ValidDriver(index))
        return Result::InvalidParameter;
    const RecordDriver& driver = *RecordDrivers()[size_t(index)];
    if (name != nullptr && size > 0) {
        // One byte is kept for the terminator: a size of 10 takes at most 9 characters, and a size
        // of 1 gives an empty string.
        const size_t limit = size_t(std::min(size, RecordNameSize)) - 1;
        const size_t length = std::min(std::strlen(driver.Name()), limit);
        std::memcpy(name, driver.Name(), length);
        name[length] = '\0';
    }
    if (guid != nullptr)
        *guid = driver.Guid();
    return Result::Ok;
}

int32_t System::GetRecordDriverCaps(int32_t index, uint32_t* caps, int32_t* minFrequency, int32_t* maxFrequency) const
{
    if (!ValidDriver(index))
        return Result::InvalidParameter;
    const RecordDriver& driver = *RecordDrivers()[size_t(index)];
    if (caps != nullptr)
        *caps = driver.Caps();
    if (minFrequency != nullptr)
        *minFrequency = driver.MinFrequency();
    if (maxFrequency != nullptr)
        *maxFrequency = driver.MaxFrequency();
    return Result::Ok;
}

int32_t System::RecordStart(int32_t index, Sound* sound, bool loop)
{
    int32_t answer = 0;
    if (LogCall("System::RecordStart", &answer))
        return answer;
    // UpdateRecordings writes one sample per frame straight into the sound's data, which is why a
    // stream, a sound with more than one channel or one without samples is turned away.
    if (!ValidDriver(index) || sound == nullptr || sound->system != this || sound->IsStream() || sound->channels != 1 ||
        sound->data.empty())
        return Result::InvalidParameter;
    if (!initialised)
        return Result::NotInitialised;
    // A driver serves one recording at a time. The earlier one is ended before Open is tried, so
    // it stays ended even when Open fails.
    RecordStop(index);
    if (!RecordDrivers()[size_t(index)]->Open(int32_t(sound->frequency)))
        return Result::DriverFailed;
    Recording recording;
    recording.driver = index;
    recording.sound = sound;
    recording.loop = loop;
    // Counting starts from the present clock, so time before the start is never due.
    recording.lastClock = clock.load(std::memory_order_relaxed);
    recordings.push_back(recording);
    return Result::Ok;
}

int32_t System::RecordStop(int32_t index)
{
    if (!ValidDriver(index))
        return Result::InvalidParameter;
    // A driver that is not recording is no error: nothing is closed and the answer is still Ok.
    for (size_t at = 0; at < recordings.size(); ++at)
        if (recordings[at].driver == index) {
            RecordDrivers()[size_t(index)]->Close();
            recordings.erase(recordings.begin() + std::ptrdiff_t(at));
            break;
        }
    return Result::Ok;
}

int32_t System::IsRecording(int32_t index, bool* recording) const
{
    if (!ValidDriver(index) || recording == nullptr)
        return Result::InvalidParameter;
    *recording = FindRecording(index) != nullptr;
    return Result::Ok;
}

int32_t System::GetRecordPosition(int32_t index, uint32_t* position) const
{
    if (!ValidDriver(index) || position == nullptr)
        return Result::InvalidParameter;
    const Recording* recording = FindRecording(index);
    *position = recording != nullptr ? recording->position : 0;
    return Result::Ok;
}

void System::EndRecordingsInto(const Sound* sound)
{
    // Several drivers may record into the same sound, so the search does not stop at the first.
    // Going from the back, an erase moves only entries already looked at.
    for (size_t at = recordings.size(); at-- > 0;)
        if (recordings[at].sound == sound) {
            RecordDrivers()[size_t(recordings[at].driver)]->Close();
            recordings.erase(recordings.begin() + std::ptrdiff_t(at));
        }
}

void System::UpdateRecordings()
{
    // The mixing rate divides below, so nothing is done until there is one.
    if (recordings.empty() || MixingRate() <= 0)
        return;
    const uint64_t now = clock.load(std::memory_order_relaxed);
    std::vector<float> captured;
    for (size_t at = recordings.size(); at-- > 0;) {
        Recording& recording = recordings[at];
        Sound& sound = *recording.sound;
        // Captured frames follow the mixing clock at the recording's own rate.
        const uint64_t scaled = (now - recording.lastClock) * uint64_t(sound.frequency) + recording.remainder;
        recording.lastClock = now;
        // The part of a frame left over is carried to the next update, so rounding does not make
        // the recording drift. At a mixing rate of 48000 and a sound at 44100, 1024 clock frames
        // scale to 45158400: 940 frames are due and 38400 is carried.
        recording.remainder = scaled % uint64_t(MixingRate());
        const uint64_t due = scaled / uint64_t(MixingRate());
        const uint32_t length = uint32_t(sound.frames);
        // A recording that does not loop asks for no more than the space left; a looping one takes
        // all that is due and wraps as it stores.
        const uint64_t room = recording.loop ? due : uint64_t(length - recording.position);
        const auto frames = uint32_t(std::min<uint64_t>(due, room));
        if (frames == 0 && recording.position < length)
            continue;
        captured.resize(frames);
        // A driver may hand over fewer frames than asked, and only those are stored. The clock has
        // already moved on, so the shortfall is not asked for again.
        const uint32_t taken = std::min(frames, RecordDrivers()[size_t(recording.driver)]->Take(captured.data(), frames));
        const uint32_t sampleBytes = uint32_t(BytesOfSampleFormat(sound.format));
        {
            // Only the storing is under the graph lock; the driver's Take has run before it.
            Lock lock(graphLock);
            for (uint32_t frame = 0; frame < taken; ++frame) {
                StoreSample(sound.format, captured[frame], sound.data.data() + size_t(recording.position) * sampleBytes);
                // Past the last frame a looping recording returns to 0, while the other kind stays
                // at length, which marks it as finished for the test below.
                recording.position = recording.position + 1 < length ? recording.position + 1 : recording.loop ? 0 : length;
            }
        }
        if (!recording.loop && recording.position >= length) {
            RecordDrivers()[size_t(recording.driver)]->Close();
            // The reference to this recording is dead after the erase, so this has to be the last
            // step of the pass.
            recordings.erase(recordings.begin() + std::ptrdiff_t(at));
        }
    }
}

}  // namespace AudioEngine
