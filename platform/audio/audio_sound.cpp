/*
 * Answers questions about a sound, converts its stored samples to floats for the mix, and takes it
 * apart again. A non-blocking open fills the fields on another thread and publishes openState, so
 * the methods that depend on the decoded data load that state first and answer NotReady until it
 * is Ready. The system's channels and the stream feed refer to the sound, which is why Release
 * ends them before it frees anything.
 */
#include "platform/audio/audio_sound.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/audio_graph.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/audio_voice.h"
#include "platform/audio/call_log.h"
#include "platform/audio/stream_feed.h"

namespace AudioEngine {

int32_t BytesOfSampleFormat(int32_t format)
{
    switch (format) {
    case SampleFormat::Pcm8: return 1;
    case SampleFormat::Pcm16: return 2;
    case SampleFormat::Pcm24: return 3;
    case SampleFormat::Pcm32: return 4;
    case SampleFormat::Float: return 4;
    default: return 0;
    }
}

// Counts in single samples, not frames: frame 10 of a stereo sound with count 4 reads samples 20
// to 27. The format must be a known one, because its width is used as a divisor.
void Sound::ReadFloats(uint64_t frame, uint32_t count, float* out) const
{
    const uint64_t samples = uint64_t(count) * uint64_t(channels);
    const uint64_t first = frame * uint64_t(channels);
    const int32_t width = BytesOfSampleFormat(format);
    const uint64_t stored = data.size() / uint64_t(width);
    const uint8_t* bytes = data.data();
    for (uint64_t index = 0; index < samples; ++index) {
        const uint64_t at = first + index;
        if (at >= stored) {
            out[index] = 0.0f;
            continue;
        }
        const uint8_t* sample = bytes + at * uint64_t(width);
        switch (format) {
        // Eight-bit samples are signed here: -128 becomes -1.0 and 127 becomes about 0.992.
        case SampleFormat::Pcm8: out[index] = float(int8_t(sample[0])) * (1.0f / 128.0f); break;
        case SampleFormat::Pcm16: {
            int16_t value;
            std::memcpy(&value, sample, 2);
            out[index] = float(value) * (1.0f / 32768.0f);
            break;
        }
        case SampleFormat::Pcm24: {
            // The three bytes, lowest first, go into the top of a 32-bit word, and the shift back
            // down carries the sign along. FF FF FF becomes FFFFFF00 and then -1.
            const int32_t value = int32_t(uint32_t(sample[0]) << 8 | uint32_t(sample[1]) << 16 | uint32_t(sample[2]) << 24) >> 8;
            out[index] = float(value) * (1.0f / 8388608.0f);
            break;
        }
        case SampleFormat::Pcm32: {
            int32_t value;
            std::memcpy(&value, sample, 4);
            // A double holds each 32-bit value exactly, so precision is lost only in the final
            // step to float.
            out[index] = float(double(value) * (1.0 / 2147483648.0));
            break;
        }
        default: std::memcpy(&out[index], sample, 4); break;
        }
    }
}

// A failed open without a failure code of its own answers FileBadFormat, so an error state never
// comes back as Ok. When LogCall returns true, its answer is returned and the outs stay untouched.
int32_t Sound::GetOpenState(int32_t* state, uint32_t* percent, bool* starving, bool* busy) const
{
    int32_t answer = 0;
    if (LogCall("Sound::GetOpenState", &answer))
        return answer;
    if (state == nullptr)
        return Result::InvalidParameter;
    *state = openState.load(std::memory_order_acquire);
    // Written before the error state was published.
    const int32_t failure = *state == OpenState::Error ? (openResult != Result::Ok ? openResult : Result::FileBadFormat)
                                                       : Result::Ok;
    if (percent != nullptr)
        *percent = *state != OpenState::Ready ? 0 : feed != nullptr ? feed->FillPercent() : 100;
    if (starving != nullptr)
        *starving = feed != nullptr && *state == OpenState::Ready && feed->Starving();
    if (busy != nullptr)
        *busy = *state == OpenState::Loading;
    return failure;
}

int32_t Sound::GetNumSubSounds(int32_t* count) const
{
    if (count == nullptr)
        return Result::InvalidParameter;
    *count = 0;
    return Result::Ok;
}

int32_t Sound::GetSubSound(int32_t index, Sound** sound)
{
    if (sound == nullptr)
        return Result::InvalidParameter;
    *sound = index == 0 ? this : nullptr;
    return index == 0 ? Result::Ok : Result::InvalidParameter;
}

int32_t Sound::SetUserData(void* value)
{
    // The release store pairs with the acquire loads, so a callback on the stream thread that sees
    // the new pointer also sees what was written behind it before this call.
    userData.store(value, std::memory_order_release);
    return Result::Ok;
}

int32_t Sound::GetUserData(void** value) const
{
    if (value == nullptr)
        return Result::InvalidParameter;
    *value = userData.load(std::memory_order_acquire);
    return Result::Ok;
}

int32_t Sound::GetLength(uint32_t* length, uint32_t unit) const
{
    if (length == nullptr)
        return Result::InvalidParameter;
    if (openState.load(std::memory_order_acquire) != OpenState::Ready)
        return Result::NotReady;
    uint64_t value = 0;
    switch (unit) {
    // Milliseconds are cut off, not rounded: 100 frames at 48000 Hz are 2.08 ms and give 2. A
    // sound whose frame count is unknown holds 0 and reports a length of 0.
    case TimeUnit::Ms: value = uint64_t(double(frames) * 1000.0 / double(frequency)); break;
    case TimeUnit::Pcm: value = frames; break;
    case TimeUnit::PcmBytes: value = frames * FrameBytes(); break;
    default: return Result::InvalidParameter;
    }
    *length = uint32_t(std::min<uint64_t>(value, UINT32_MAX));
    return Result::Ok;
}

int32_t Sound::GetDefaults(float* value, int32_t* priority) const
{
    if (openState.load(std::memory_order_acquire) != OpenState::Ready)
        return Result::NotReady;
    if (value != nullptr)
        *value = frequency;
    if (priority != nullptr)
        *priority = 128;
    return Result::Ok;
}

int32_t Sound::GetFormat(int32_t* value, int32_t* channelCount, int32_t* bits) const
{
    if (openState.load(std::memory_order_acquire) != OpenState::Ready)
        return Result::NotReady;
    if (value != nullptr)
        *value = format;
    if (channelCount != nullptr)
        *channelCount = channels;
    if (bits != nullptr)
        *bits = BytesOfSampleFormat(format) * 8;
    return Result::Ok;
}

// Needs no ready check, unlike GetFormat and GetLength, and so answers during loading too.
int32_t Sound::GetMode(uint32_t* value) const
{
    if (value == nullptr)
        return Result::InvalidParameter;
    *value = mode;
    return Result::Ok;
}

// The segments point straight into the stored samples, so what the caller writes there changes the
// sound itself and Unlock has nothing to copy back.
int32_t Sound::Lock(uint32_t offset, uint32_t length, void** first, void** second, uint32_t* firstLength,
                    uint32_t* secondLength)
{
    if (first == nullptr || second == nullptr || firstLength == nullptr || secondLength == nullptr)
        return Result::InvalidParameter;
    *first = *second = nullptr;
    *firstLength = *secondLength = 0;
    if (IsStream())
        return Result::BadCommand;
    if (openState.load(std::memory_order_acquire) != OpenState::Ready)
        return Result::NotReady;
    const uint64_t size = data.size();
    if (offset >= size || length == 0)
        return Result::InvalidParameter;
    // A range past the end wraps to the start, at most once around.
    const uint64_t firstBytes = std::min<uint64_t>(length, size - offset);
    *first = data.data() + offset;
    *firstLength = uint32_t(firstBytes);
    // With 1000 bytes stored, offset 900 and length 300 give 100 bytes at 900 and 200 at the
    // start. A length of 5000 gives 100 and 900, so no byte is handed out twice.
    if (firstBytes < length) {
        *second = data.data();
        *secondLength = uint32_t(std::min<uint64_t>(length - firstBytes, offset));
    }
    return Result::Ok;
}

int32_t Sound::Unlock(void* first, void* second, uint32_t firstLength, uint32_t secondLength)
{
    (void)second, (void)firstLength, (void)secondLength;
    return first != nullptr ? Result::Ok : Result::InvalidParameter;
}

int32_t Sound::SetLoopPoints(uint32_t start, uint32_t startUnit, uint32_t end, uint32_t endUnit)
{
    if (startUnit != TimeUnit::Pcm || endUnit != TimeUnit::Pcm || start > end)
        return Result::InvalidParameter;
    if (openState.load(std::memory_order_acquire) != OpenState::Ready)
        return Result::NotReady;
    // An end past the sound's last frame stops at it.
    const uint64_t last = frames > 0 ? frames - 1 : 0;
    // Both points are inclusive frame numbers. In a sound of 1000 frames an end of 5000 becomes
    // 999.
    loopStart = uint32_t(std::min<uint64_t>(start, last));
    loopEnd = uint32_t(std::min<uint64_t>(end, last));
    if (feed != nullptr) {
        // A stream loops between the points from its next read on; a channel says whether.
        bool looping = false;
        {
            // The channel list and the channels' state are read under the graph lock. If several
            // channels play this sound, the last one in the list decides whether the stream loops.
            std::lock_guard<std::mutex> guard(system->GraphLock());
            for (const Channel* channel : system->channels)
                if (channel->playing && channel->sound == this)
                    looping = channel->settings->loop;
        }
        feed->SetLoop(looping, loopStart, loopEnd);
    }
    return Result::Ok;
}

int32_t Sound::GetLoopPoints(uint32_t* start, uint32_t* end) const
{
    if (start != nullptr)
        *start = loopStart;
    if (end != nullptr)
        *end = loopEnd;
    return Result::Ok;
}

int32_t Sound::Release()
{
    int32_t answer = 0;
    if (LogCall("Sound::Release", &answer))
        return answer;
    // The flag is set before the join so that an open still being held can give up. The join must
    // come before the deletes, since the worker uses this object and destroying a joinable
    // std::thread ends the process.
    cancelled.store(true, std::memory_order_release);
    if (opener.joinable())
        opener.join();
    if (feed != nullptr)
        feed->Stop();
    // Recordings into this sound and channels playing it are ended while its samples still exist.
    // The feed is already stopped by then but is deleted only after the channels have let go of
    // it.
    system->EndRecordingsInto(this);
    for (Channel* channel : system->channels)
        if (channel->playing && channel->sound == this)
            channel->Stop();
    LayerDelete(feed);
    // The object deletes itself here, so neither this method nor the caller may touch it
    // afterwards.
    LayerDelete(this);
    return Result::Ok;
}

}  // namespace AudioEngine
