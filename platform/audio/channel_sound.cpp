// The settings of channels that play a sound. Each call is named in the call log; the values
// the voice reads while mixing are written under the graph lock.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/audio_graph.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/audio_voice.h"
#include "platform/audio/call_log.h"
#include "platform/audio/stream_feed.h"

namespace AudioEngine {

using Lock = std::lock_guard<std::mutex>;

namespace {

constexpr int32_t Continue = -1;

}  // namespace

int32_t Channel::CheckSound(const char* call) const
{
    int32_t answer = 0;
    if (LogCall(call, &answer))
        return answer;
    if (!playing)
        return Result::InvalidHandle;
    if (voice == nullptr)
        return Result::BadCommand;
    return Continue;
}

#define SOUND_CHANNEL_CALL(name)                                  \
    if (const int32_t checked = CheckSound(name); checked != Continue) \
        return checked

void Channel::RefreshAttenuation()
{
    VoiceSettings& values = *settings;
    if (!values.threeD) {
        values.attenuation = 1.0f;
        return;
    }
    const float* listener = system->listener[0];
    const float dx = values.position[0] - listener[0];
    const float dy = values.position[1] - listener[1];
    const float dz = values.position[2] - listener[2];
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    float level = 1.0f;
    if (system->distanceCallback != nullptr) {
        level = system->distanceCallback(this, distance);
    } else {
        // Inverse distance between the minimum and maximum distance, scaled by the rolloff.
        const float clamped = std::clamp(distance, values.minDistance, std::max(values.minDistance, values.maxDistance));
        if (clamped > 0.0f && values.minDistance > 0.0f)
            level = values.minDistance / (values.minDistance + system->rolloffScale * (clamped - values.minDistance));
    }
    Lock lock(system->GraphLock());
    values.attenuation = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 1.0f;
}

int32_t Channel::SetFrequency(float value)
{
    SOUND_CHANNEL_CALL("Channel::SetFrequency");
    if (!std::isfinite(value))
        return Result::InvalidParameter;
    Lock lock(system->GraphLock());
    settings->frequency = std::max(value, 0.0f);
    return Result::Ok;
}

int32_t Channel::GetFrequency(float* value) const
{
    SOUND_CHANNEL_CALL("Channel::GetFrequency");
    if (value == nullptr)
        return Result::InvalidParameter;
    *value = settings->frequency;
    return Result::Ok;
}

int32_t Channel::SetPan(float value)
{
    SOUND_CHANNEL_CALL("Channel::SetPan");
    Lock lock(system->GraphLock());
    settings->pan = std::clamp(value, -1.0f, 1.0f);
    return Result::Ok;
}

int32_t Channel::SetMute(bool value)
{
    SOUND_CHANNEL_CALL("Channel::SetMute");
    Lock lock(system->GraphLock());
    settings->mute = value;
    return Result::Ok;
}

int32_t Channel::SetPriority(int32_t value)
{
    SOUND_CHANNEL_CALL("Channel::SetPriority");
    if (value < 0 || value > 256)
        return Result::InvalidParameter;
    Lock lock(system->GraphLock());
    settings->priority = value;
    return Result::Ok;
}

int32_t Channel::SetPosition(uint32_t position, uint32_t unit)
{
    SOUND_CHANNEL_CALL("Channel::SetPosition");
    uint64_t frame = position;
    if (unit == TimeUnit::Ms)
        frame = uint64_t(double(position) * double(sound->frequency) / 1000.0);
    else if (unit == TimeUnit::PcmBytes)
        frame = position / std::max<uint32_t>(sound->FrameBytes(), 1);
    else if (unit != TimeUnit::Pcm)
        return Result::InvalidParameter;
    if (frame >= sound->frames && sound->frames > 0)
        return Result::InvalidParameter;
    if (sound->IsFed()) {
        // A stream moves on its stream thread; a user stream's callback may refuse (NotReady),
        // and the caller tries again.
        const int32_t moved = sound->feed->Seek(0, position, unit);
        if (moved != Result::Ok)
            return moved;
    }
    Lock lock(system->GraphLock());
    voice->Seek(frame);
    return Result::Ok;
}

int32_t Channel::GetPosition(uint32_t* position, uint32_t unit) const
{
    SOUND_CHANNEL_CALL("Channel::GetPosition");
    if (position == nullptr)
        return Result::InvalidParameter;
    const uint64_t frame = voice->Position();
    uint64_t value = frame;
    if (unit == TimeUnit::Ms)
        value = uint64_t(double(frame) * 1000.0 / double(sound->frequency));
    else if (unit == TimeUnit::PcmBytes)
        value = frame * sound->FrameBytes();
    else if (unit != TimeUnit::Pcm)
        return Result::InvalidParameter;
    *position = uint32_t(std::min<uint64_t>(value, UINT32_MAX));
    return Result::Ok;
}

int32_t Channel::SetMode(uint32_t value)
{
    SOUND_CHANNEL_CALL("Channel::SetMode");
    if ((value & (Mode::LoopOff | Mode::LoopNormal)) == (Mode::LoopOff | Mode::LoopNormal))
        return Result::InvalidParameter;
    bool looping = false;
    {
        Lock lock(system->GraphLock());
        if ((value & Mode::LoopNormal) != 0)
            settings->loop = true;
        else if ((value & Mode::LoopOff) != 0)
            settings->loop = false;
        looping = settings->loop;
    }
    if (sound->IsFed())
        sound->feed->SetLoop(looping, sound->loopStart, sound->loopEnd);
    return Result::Ok;
}

int32_t Channel::SetCallback(ChannelCallback value)
{
    // Any playing channel: a unit's channel tells its callback when it is stopped too.
    int32_t answer = 0;
    if (LogCall("Channel::SetCallback", &answer))
        return answer;
    if (!playing)
        return Result::InvalidHandle;
    callback = value;
    return Result::Ok;
}

int32_t Channel::SetUserData(void* value)
{
    // Also inside the end callback, when the channel no longer plays: the owner clears it there.
    int32_t answer = 0;
    if (LogCall("Channel::SetUserData", &answer))
        return answer;
    userData = value;
    return Result::Ok;
}

int32_t Channel::GetUserData(void** value) const
{
    // Asked by the distance and end callbacks: not logged, it would flood the log, and kept
    // readable inside the end callback.
    if (value == nullptr)
        return Result::InvalidParameter;
    *value = userData;
    return Result::Ok;
}

int32_t Channel::SetReverbProperties(const int32_t* properties)
{
    SOUND_CHANNEL_CALL("Channel::SetReverbProperties");
    if (properties == nullptr)
        return Result::InvalidParameter;
    Lock lock(system->GraphLock());
    std::memcpy(settings->reverb, properties, sizeof(settings->reverb));
    return Result::Ok;
}

int32_t Channel::GetReverbProperties(int32_t* properties) const
{
    SOUND_CHANNEL_CALL("Channel::GetReverbProperties");
    if (properties == nullptr)
        return Result::InvalidParameter;
    std::memcpy(properties, settings->reverb, sizeof(settings->reverb));
    return Result::Ok;
}

int32_t Channel::SetDelay(int32_t type, uint32_t high, uint32_t low)
{
    SOUND_CHANNEL_CALL("Channel::SetDelay");
    if (type < DelayType::EndMs || type > DelayType::ClockPause)
        return Result::InvalidParameter;
    const uint64_t tick = uint64_t(high) << 32 | low;
    Lock lock(system->GraphLock());
    settings->delays[type][0] = high;
    settings->delays[type][1] = low;
    if (type == DelayType::ClockStart)
        startTick = tick;
    else if (type == DelayType::ClockEnd)
        endTick = tick;
    else if (type == DelayType::ClockPause)
        pauseTick = tick;
    return Result::Ok;
}

int32_t Channel::GetDelay(int32_t type, uint32_t* high, uint32_t* low) const
{
    SOUND_CHANNEL_CALL("Channel::GetDelay");
    if (type < DelayType::EndMs || type > DelayType::ClockPause || high == nullptr || low == nullptr)
        return Result::InvalidParameter;
    *high = settings->delays[type][0];
    *low = settings->delays[type][1];
    return Result::Ok;
}

int32_t Channel::Set3DAttributes(const float* position, const float* velocity)
{
    SOUND_CHANNEL_CALL("Channel::Set3DAttributes");
    {
        Lock lock(system->GraphLock());
        if (position != nullptr)
            std::memcpy(settings->position, position, sizeof(settings->position));
        if (velocity != nullptr)
            std::memcpy(settings->velocity, velocity, sizeof(settings->velocity));
    }
    // The attenuation follows in the system's update, which asks the distance callback.
    return Result::Ok;
}

int32_t Channel::Get3DAttributes(float* position, float* velocity) const
{
    SOUND_CHANNEL_CALL("Channel::Get3DAttributes");
    if (position != nullptr)
        std::memcpy(position, settings->position, sizeof(settings->position));
    if (velocity != nullptr)
        std::memcpy(velocity, settings->velocity, sizeof(settings->velocity));
    return Result::Ok;
}

int32_t Channel::Set3DConeOrientation(const float* orientation)
{
    SOUND_CHANNEL_CALL("Channel::Set3DConeOrientation");
    if (orientation == nullptr)
        return Result::InvalidParameter;
    {
        Lock lock(system->GraphLock());
        std::memcpy(settings->coneOrientation, orientation, sizeof(settings->coneOrientation));
    }
    // Setting it again is how an owner asks for the attenuation to be evaluated anew.
    RefreshAttenuation();
    return Result::Ok;
}

int32_t Channel::Get3DConeOrientation(float* orientation) const
{
    SOUND_CHANNEL_CALL("Channel::Get3DConeOrientation");
    if (orientation == nullptr)
        return Result::InvalidParameter;
    std::memcpy(orientation, settings->coneOrientation, sizeof(settings->coneOrientation));
    return Result::Ok;
}

int32_t Channel::Set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume)
{
    SOUND_CHANNEL_CALL("Channel::Set3DConeSettings");
    if (!(insideAngle >= 0.0f && outsideAngle >= insideAngle && outsideAngle <= 360.0f && outsideVolume >= 0.0f &&
          outsideVolume <= 1.0f))
        return Result::InvalidParameter;
    Lock lock(system->GraphLock());
    settings->coneInside = insideAngle;
    settings->coneOutside = outsideAngle;
    settings->coneOutsideVolume = outsideVolume;
    return Result::Ok;
}

int32_t Channel::Set3DDopplerLevel(float level)
{
    SOUND_CHANNEL_CALL("Channel::Set3DDopplerLevel");
    if (!(level >= 0.0f && level <= 5.0f))
        return Result::InvalidParameter;
    settings->dopplerLevel = level;
    return Result::Ok;
}

int32_t Channel::Set3DMinMaxDistance(float minimum, float maximum)
{
    SOUND_CHANNEL_CALL("Channel::Set3DMinMaxDistance");
    if (!(minimum >= 0.0f) || !(maximum >= minimum))
        return Result::InvalidParameter;
    {
        Lock lock(system->GraphLock());
        settings->minDistance = minimum;
        settings->maxDistance = maximum;
    }
    return Result::Ok;
}

int32_t Channel::Set3DPanLevel(float level)
{
    SOUND_CHANNEL_CALL("Channel::Set3DPanLevel");
    if (!(level >= 0.0f && level <= 1.0f))
        return Result::InvalidParameter;
    Lock lock(system->GraphLock());
    settings->level3D = level;
    return Result::Ok;
}

int32_t Channel::Get3DPanLevel(float* level) const
{
    SOUND_CHANNEL_CALL("Channel::Get3DPanLevel");
    if (level == nullptr)
        return Result::InvalidParameter;
    *level = settings->level3D;
    return Result::Ok;
}

int32_t Channel::Get3DMinMaxDistance(float* minimum, float* maximum) const
{
    SOUND_CHANNEL_CALL("Channel::Get3DMinMaxDistance");
    if (minimum != nullptr)
        *minimum = settings->minDistance;
    if (maximum != nullptr)
        *maximum = settings->maxDistance;
    return Result::Ok;
}

int32_t Channel::Set3DSpread(float angle)
{
    SOUND_CHANNEL_CALL("Channel::Set3DSpread");
    if (!(angle >= 0.0f && angle <= 360.0f))
        return Result::InvalidParameter;
    Lock lock(system->GraphLock());
    settings->spread = angle;
    return Result::Ok;
}

int32_t Channel::SetSpatialState(const ChannelSpatialState& state)
{
    SOUND_CHANNEL_CALL("Channel::SetSpatialState");
    if (!(state.panLevel >= 0.0f && state.panLevel <= 1.0f) || !(state.spread >= 0.0f && state.spread <= 360.0f) ||
        !std::isfinite(state.frequency))
        return Result::InvalidParameter;
    Lock lock(system->GraphLock());
    VoiceSettings& values = *settings;
    std::memcpy(values.position, state.position, sizeof(values.position));
    std::memcpy(values.velocity, state.velocity, sizeof(values.velocity));
    values.level3D = state.panLevel;
    values.spread = state.spread;
    values.pan = std::clamp(state.pan, -1.0f, 1.0f);
    std::memcpy(values.reverb, state.reverb, sizeof(values.reverb));
    values.frequency = std::max(state.frequency, 0.0f);
    fader->volume = state.volume;
    return Result::Ok;
}

int32_t Channel::GetAttenuation(float* level) const
{
    if (!playing)
        return Result::InvalidHandle;
    if (voice == nullptr || level == nullptr)
        return Result::InvalidParameter;
    *level = settings->attenuation;
    return Result::Ok;
}

int32_t Channel::IsVirtual(bool* value) const
{
    SOUND_CHANNEL_CALL("Channel::IsVirtual");
    if (value == nullptr)
        return Result::InvalidParameter;
    Lock lock(system->GraphLock());
    *value = isVirtual;
    return Result::Ok;
}

int32_t Channel::GetCurrentSound(Sound** value) const
{
    if (!playing)
        return Result::InvalidHandle;
    if (value == nullptr)
        return Result::InvalidParameter;
    *value = sound;
    return Result::Ok;
}

}  // namespace AudioEngine
