/*
 * Turns a channel's sound into blocks of output samples by pulling: Render asks the resampler for
 * the frames it wants, Fetch refills the input buffer whenever it runs empty, and the gain matrix
 * from ComputeGains spreads the result over the output channels. Skip moves the same position on
 * without converting anything. The position counts frames fetched, not frames played, so it can
 * run ahead of what is heard. Buffered input and the converter's history belong to one place in
 * the sound, so Seek and Skip discard both when they move. In Render a sound ends in two steps:
 * inputEnded when nothing is left to read, then ended once the converter has given up its tail.
 */
#include "platform/audio/audio_voice.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/audio_graph.h"
#include "platform/audio/audio_sound.h"
#include "platform/audio/stream_feed.h"

namespace AudioEngine {

namespace {

// Create sizes the input buffer for this many frames, which is why Fetch clamps its count to it.
constexpr uint32_t InputChunkFrames = 1024;
constexpr float QuarterPi = 0.78539816339744831f;
constexpr float DegreesToRadians = 0.017453292519943295f;

float Length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The gain of a cone for the listener seen at angle degrees off the cone's axis.
float ConeGain(const VoiceSettings& settings, float angle)
{
    // The settings hold full opening angles, while angle is measured from the axis, hence the
    // halves. With inside 90, outside 180 and outside volume 0.2, an angle of 45 gives 1, 90 gives
    // 0.2, and 67.5 lies halfway: 1 + (0.2 - 1) x 0.5 = 0.6.
    const float inside = settings.coneInside * 0.5f;
    const float outside = settings.coneOutside * 0.5f;
    if (angle <= inside)
        return 1.0f;
    // An outer cone no wider than the inner one makes a hard edge; catching it here keeps the
    // division below from a zero or negative width.
    if (angle >= outside || outside <= inside)
        return settings.coneOutsideVolume;
    const float t = (angle - inside) / (outside - inside);
    return 1.0f + (settings.coneOutsideVolume - 1.0f) * t;
}

}  // namespace

int32_t VoiceConverterType() { return SRC_SINC_FASTEST; }

void PanGains(float pan, float* left, float* right)
{
    // Maps -1..1 to 0..pi/2, so the squares of the two gains add up to 1. Pan 0 gives about 0.707
    // on both sides, pan -1 gives 1 and 0.
    const float angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * QuarterPi;
    *left = std::cos(angle);
    *right = std::sin(angle);
}

// The voice keeps plain pointers to the channel and the sound and its destructor frees neither, so
// both must outlive it. The channel counts are fixed here, because the converter and the input
// buffer are made for them.
Voice* Voice::Create(Channel* channel, Sound* sound, int32_t outputChannels)
{
    Voice* voice = LayerNew<Voice>();
    if (voice == nullptr)
        return nullptr;
    voice->channel = channel;
    voice->sound = sound;
    voice->soundChannels = sound->channels;
    voice->outputChannels = outputChannels;
    int error = 0;
    voice->resampler = src_new(VoiceConverterType(), sound->channels, &error);
    if (voice->resampler == nullptr) {
        LayerDelete(voice);
        return nullptr;
    }
    voice->input.resize(size_t(InputChunkFrames) * size_t(sound->channels));
    return voice;
}

Voice::~Voice()
{
    if (resampler != nullptr)
        src_delete(resampler);
}

void Voice::Seek(uint64_t frame)
{
    // Only the voice's own state moves; a stream's feed is not repositioned here. This is also the
    // one place that clears inputEnded and ended, so a voice that has played out stays silent
    // until it is sought.
    position = frame;
    inputEnded = false;
    ended = false;
    inputFrames = 0;
    inputOffset = 0;
    src_reset(resampler);
}

uint32_t Voice::Fetch(uint32_t count)
{
    count = std::min(count, InputChunkFrames);
    if (sound->IsFed()) {
        const uint32_t frameBytes = sound->FrameBytes();
        streamBytes.resize(size_t(count) * frameBytes);
        // What the stream thread read ahead; silence where it has not caught up. A stream
        // that ended gives what was left of it and then nothing.
        bool atEnd = false;
        const uint32_t copied = sound->feed->Take(streamBytes.data(), uint32_t(streamBytes.size()), &atEnd);
        // Before the stream's end a short read still counts as count frames, because returning 0
        // would make Render take a late stream thread for the end of the sound. At the end only
        // whole frames of what was copied count.
        const uint32_t frames = atEnd ? copied / frameBytes : count;
        if (frames == 0)
            return 0;
        // The stream's bytes are converted like stored samples of its format.
        std::swap(sound->data, streamBytes);
        // ReadFloats works on the sound's own data, so the stream bytes are swapped in for the
        // call and swapped out again straight after. Swapping exchanges the buffers without
        // copying samples.
        sound->ReadFloats(0, frames, input.data());
        std::swap(sound->data, streamBytes);
        AdvanceStreamPosition(frames);
        return frames;
    }
    const VoiceSettings& settings = *channel->settings;
    const uint64_t total = sound->frames;
    if (total == 0)
        return 0;
    uint64_t end = total;
    if (settings.loop) {
        // The sound's loop end is the last frame played, so + 1 makes it exclusive, and widening
        // first keeps the sum from wrapping. Capping the start at loopEnd - 1 leaves a loop of at
        // least one frame.
        const uint64_t loopEnd = std::min<uint64_t>(uint64_t(sound->loopEnd) + 1, total);
        const uint64_t loopStart = std::min<uint64_t>(sound->loopStart, loopEnd - 1);
        if (position >= loopEnd)
            position = loopStart;
        end = loopEnd;
    }
    if (position >= end)
        return 0;
    // A read stops at the loop end, and the next call wraps the position, so Render may need
    // several fetches for one block when the loop is short.
    const uint32_t frames = uint32_t(std::min<uint64_t>(count, end - position));
    sound->ReadFloats(position, frames, input.data());
    position += frames;
    return frames;
}

void Voice::AdvanceStreamPosition(uint32_t frames)
{
    position += frames;
    // A looping file stream plays its loop again: its position goes back with it.
    const VoiceSettings& settings = *channel->settings;
    if (settings.loop && !sound->IsUserStream() && sound->frames > 0) {
        const uint64_t loopEnd = std::min<uint64_t>(uint64_t(sound->loopEnd) + 1, sound->frames);
        const uint64_t loopStart = std::min<uint64_t>(sound->loopStart, loopEnd - 1);
        // The modulo keeps the overshoot, even one longer than the loop. With a loop from 100 to
        // 199, loopEnd is 200 and position 250 becomes 100 + 150 % 100 = 150.
        if (position >= loopEnd)
            position = loopStart + (position - loopStart) % std::max<uint64_t>(loopEnd - loopStart, 1);
    }
}

void Voice::Skip(uint32_t frames, int32_t outputRate)
{
    const VoiceSettings& settings = *channel->settings;
    if (!(settings.frequency > 0.0f) || ended)
        return;
    // Output frames become source frames: 512 frames at 48000 Hz for a channel at 24000 Hz use up
    // 256.
    const double advance = double(frames) * double(settings.frequency) / double(outputRate);
    const uint64_t next = position + uint64_t(advance);
    if (sound->IsFed()) {
        // A stream moves on by dropping what it would have played.
        bool atEnd = false;
        // Take counts bytes in 32 bits, so a very long skip is capped instead of wrapping.
        const uint64_t bytes = std::min<uint64_t>(uint64_t(advance) * sound->FrameBytes(), UINT32_MAX);
        const uint32_t dropped = sound->feed->Take(nullptr, uint32_t(bytes), &atEnd);
        AdvanceStreamPosition(dropped / std::max<uint32_t>(sound->FrameBytes(), 1));
        ended = atEnd;
        inputFrames = 0;
        inputOffset = 0;
        src_reset(resampler);
        return;
    }
    if (settings.loop && sound->frames > 0) {
        const uint64_t loopEnd = std::min<uint64_t>(uint64_t(sound->loopEnd) + 1, sound->frames);
        const uint64_t loopStart = std::min<uint64_t>(sound->loopStart, loopEnd - 1);
        position = next < loopEnd ? next : loopStart + (next - loopStart) % std::max<uint64_t>(loopEnd - loopStart, 1);
    } else if (next >= sound->frames) {
        position = sound->frames;
        ended = true;
    } else {
        position = next;
    }
    inputFrames = 0;
    inputOffset = 0;
    src_reset(resampler);
}

void Voice::ComputeGains(const float listener[4][3], float* gains) const
{
    // gains[out * soundChannels + in]
    const VoiceSettings& settings = *channel->settings;
    const int32_t ins = soundChannels;
    const int32_t outs = outputChannels;
    std::fill(gains, gains + ins * outs, 0.0f);
    // A sound that is not 3D ignores level3D and takes the 2D path alone; otherwise both paths add
    // into the same matrix with weights that sum to 1.
    const float level = settings.threeD ? std::clamp(settings.level3D, 0.0f, 1.0f) : 0.0f;

    // 2D: a mono sound is panned with the pan law; more channels keep their places with the pan
    // as balance.
    const float twoD = 1.0f - level;
    if (twoD > 0.0f) {
        if (outs == 1) {
            for (int32_t in = 0; in < ins; ++in)
                gains[in] += twoD / float(ins);
        } else if (ins == 1) {
            float left = 0.0f, right = 0.0f;
            PanGains(settings.pan, &left, &right);
            gains[0] += twoD * left;
            gains[ins] += twoD * right;
        } else {
            // Balance only lowers the far side: pan 0.5 leaves the right channel at 1 and takes
            // the left to 0.5. Channels past the second are untouched.
            const float leftGain = settings.pan <= 0.0f ? 1.0f : 1.0f - settings.pan;
            const float rightGain = settings.pan >= 0.0f ? 1.0f : 1.0f + settings.pan;
            for (int32_t in = 0; in < ins && in < outs; ++in)
                gains[in * ins + in] += twoD * (in == 0 ? leftGain : in == 1 ? rightGain : 1.0f);
        }
    }
    if (level <= 0.0f)
        return;

    // 3D: every sound channel from the source's direction, attenuated and coned; spread
    // narrows the pan toward the middle.
    float toSource[3] = {settings.position[0] - listener[0][0], settings.position[1] - listener[0][1],
                         settings.position[2] - listener[0][2]};
    const float distance = Length(toSource);
    const float* forward = listener[2];
    const float* up = listener[3];
    // The cross product up x forward. With up (0,1,0) and forward (0,0,1) it gives (1,0,0), so
    // positive x is to the right.
    float right[3] = {up[1] * forward[2] - up[2] * forward[1], up[2] * forward[0] - up[0] * forward[2],
                      up[0] * forward[1] - up[1] * forward[0]};
    const float rightLength = Length(right);
    float pan = 0.0f;
    // The cosine between the source's direction and the right axis, from -1 at full left to 1 at
    // full right. A source on the listener, or an up parallel to forward, has no direction and
    // stays in the middle.
    if (distance > 0.0f && rightLength > 0.0f)
        pan = Dot(toSource, right) / (distance * rightLength);
    pan *= 1.0f - std::clamp(settings.spread, 0.0f, 360.0f) / 360.0f;
    float cone = 1.0f;
    const float axisLength = Length(settings.coneOrientation);
    if (distance > 0.0f && axisLength > 0.0f && settings.coneInside < 360.0f) {
        // The minus turns the listener-to-source vector round, so that a cone pointing straight at
        // the listener gives cosine 1 and angle 0.
        const float cosine = -Dot(toSource, settings.coneOrientation) / (distance * axisLength);
        cone = ConeGain(settings, std::acos(std::clamp(cosine, -1.0f, 1.0f)) / DegreesToRadians);
    }
    // Dividing by the channel count makes the sound channels together weigh as much as one mono
    // source.
    const float threeD = level * settings.attenuation * cone / float(ins);
    if (outs == 1) {
        for (int32_t in = 0; in < ins; ++in)
            gains[in] += threeD;
        return;
    }
    float left = 0.0f, rightGain = 0.0f;
    PanGains(pan, &left, &rightGain);
    for (int32_t in = 0; in < ins; ++in) {
        gains[in] += threeD * left;
        gains[ins + in] += threeD * rightGain;
    }
}

void Voice::Render(float* out, uint32_t frames, uint32_t silentFrames, int32_t outputRate, const float listener[4][3])
{
    const size_t samples = size_t(frames) * size_t(outputChannels);
    // Everything below may return early or produce too little, and whatever it does not write has
    // to be silence.
    std::fill(out, out + samples, 0.0f);
    const VoiceSettings& settings = *channel->settings;
    if (ended || !(settings.frequency > 0.0f) || silentFrames >= frames)
        return;
    const uint32_t wanted = frames - silentFrames;
    resampled.resize(size_t(wanted) * size_t(soundChannels));
    const double ratio = double(outputRate) / double(settings.frequency);
    uint32_t produced = 0;
    while (produced < wanted) {
        // Input left over from the last block is used up first; inputOffset marks where it
        // continues.
        if (inputFrames == 0 && !inputEnded) {
            inputOffset = 0;
            inputFrames = Fetch(InputChunkFrames);
            inputEnded = inputFrames == 0;
        }
        SRC_DATA data{};
        data.data_in = input.data() + size_t(inputOffset) * size_t(soundChannels);
        data.input_frames = long(inputFrames);
        data.data_out = resampled.data() + size_t(produced) * size_t(soundChannels);
        data.output_frames = long(wanted - produced);
        // Once the input has ended, calls with no input frames drain the samples the converter
        // still holds.
        data.end_of_input = inputEnded ? 1 : 0;
        // libsamplerate refuses ratios outside 1/256 to 256, and a refusal would end the voice. An
        // output at 48000 Hz and a channel at 24000 Hz give 2, two output frames for each source
        // frame.
        data.src_ratio = std::clamp(ratio, 1.0 / 256.0, 256.0);
        if (src_process(resampler, &data) != 0) {
            ended = true;
            break;
        }
        inputOffset += uint32_t(data.input_frames_used);
        inputFrames -= uint32_t(data.input_frames_used);
        produced += uint32_t(data.output_frames_gen);
        if (inputEnded && data.output_frames_gen == 0) {
            ended = true;
            break;
        }
    }
    // Muting comes after the conversion so that the sound keeps moving and is in the right place
    // when unmuted. The audibility keeps its last value.
    if (settings.mute)
        return;
    float gains[64];
    const int32_t ins = soundChannels;
    const int32_t outs = std::min(outputChannels, 8);
    ComputeGains(listener, gains);
    float loudest = 0.0f;
    for (int32_t index = 0; index < ins * outs; ++index)
        loudest = std::max(loudest, gains[index]);
    audibility = loudest;
    float* target = out + size_t(silentFrames) * size_t(outputChannels);
    // Only produced frames are written, so a sound that ends inside the block leaves the rest
    // silent.
    for (uint32_t frame = 0; frame < produced; ++frame) {
        const float* in = resampled.data() + size_t(frame) * size_t(ins);
        float* at = target + size_t(frame) * size_t(outputChannels);
        for (int32_t o = 0; o < outs; ++o) {
            float sum = 0.0f;
            for (int32_t i = 0; i < ins; ++i)
                sum += in[i] * gains[o * ins + i];
            at[o] = sum;
        }
    }
}

}  // namespace AudioEngine
