/*
 * Wraps one library channel so that callers can set sound properties before that channel exists.
 * Setters store their values; while no channel is attached many of them mark a pending bit, and
 * Attach replays the marked values through ApplyAll. With a channel attached a value goes straight
 * to the library, in several setters only when it differs from the copy kept in applied. A unit's
 * channel, given by AttachUnit, gets only volume, pause, group and start tick of these settings.
 * Handles share a counted box that points back here, and EndCallback deletes the wrapper when the
 * library reports the end.
 */
#include "modules/audio/audio_channel.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "modules/audio/audio_error_string.h"
#include "modules/audio/audio_labels.h"

using namespace AudioEngine;

// Computed on the first call and kept. The constructor writes it into the tag and EndCallback
// compares it, which is how a wrapper's user data is told apart from other records.
uint32_t AudioChannelTagHash()
{
    static const uint32_t hash = LibraryTagHash(AudioChannel::TagText);
    return hash;
}

// ---- Handles -------------------------------------------------------------------------------

AudioChannelHandle::AudioChannelHandle(AudioChannelBox* held) : box(held)
{
    if (box != nullptr)
        box->Retain();
}

// The new box is retained before the former one is released, and the member is switched in
// between, so whatever the release sets off already sees the new box here. Two handles on one box
// return early and leave its count alone.
AudioChannelHandle& AudioChannelHandle::operator=(const AudioChannelHandle& other)
{
    if (other.box == box)
        return *this;
    if (other.box != nullptr)
        other.box->Retain();
    AudioChannelBox* former = box;
    box = other.box;
    if (former != nullptr)
        former->Release();
    return *this;
}

// The member is emptied before the release, so code that the release leads to finds an empty
// handle and cannot release the same box again.
void AudioChannelHandle::Reset()
{
    AudioChannelBox* former = box;
    box = nullptr;
    if (former != nullptr)
        former->Release();
}

// ---- Life ----------------------------------------------------------------------------------

AudioChannel::AudioChannel(const SoundHandle& playedSound, bool paused) : sound(playedSound)
{
    tag.hash = AudioChannelTagHash();
    tag.owner = this;
    tag.text = TagText;
    ownerPaused = paused ? 1 : 0;
    // The wrapper holds a reference of its own, given back in the destructor. Creation can fail
    // and the constructor does not report it, so Make tests box afterwards.
    box = CreateRefCounted<AudioChannelBox>(AudioLabels::Module, this);
    managerLink.owner = this;
    if (SoundManager* manager = SoundManager::GetFromAudioManager())
        manager->channelList.PushFront(managerLink);
}

AudioChannel::~AudioChannel()
{
    // The member is cleared before the call, so code reached from RemoveChannel finds no owner
    // here. This has to come before box is given up below, since the box is what the owner is
    // passed.
    if (owner != nullptr) {
        AudioChannelOwner* former = owner;
        owner = nullptr;
        former->RemoveChannel(box);
    }
    entryLink.Unlink();
    pendingLink.Unlink();
    managerLink.Unlink();
    // Handles can outlive the wrapper. The box stays alive for them with a null channel; releasing
    // it without clearing that pointer would leave them pointing at freed memory.
    if (box != nullptr) {
        box->channel = nullptr;
        box->Release();
        box = nullptr;
    }
    SoundHandle::Release(sound);
}

AudioChannel* AudioChannel::Make(const SoundHandle& playedSound, bool paused)
{
    // The storage comes from MemAlloc and the object from placement new, so a wrapper must be
    // ended through Delete, not by a delete expression.
    void* storage = MemAlloc(sizeof(AudioChannel), 16, AudioLabels::Module, 0);
    if (storage == nullptr)
        return nullptr;
    auto* wrapper = new (storage) AudioChannel(playedSound, paused);
    // A wrapper without a box could not be referred to by any handle, so it counts as a failed
    // creation. The destructor tests box and can therefore run on this half-made object.
    if (wrapper->box == nullptr) {
        Delete(wrapper);
        return nullptr;
    }
    return wrapper;
}

void AudioChannel::Delete(AudioChannel* wrapper)
{
    if (wrapper == nullptr)
        return;
    wrapper->~AudioChannel();
    MemFree(wrapper, AudioLabels::Module);
}

// ---- Setters -------------------------------------------------------------------------------

int32_t AudioChannel::Set3DAttributes(const float* newPosition, const float* newVelocity)
{
    // A null argument leaves that part untouched, in the stored fields as well as in the library.
    AssertMainThread("AudioChannel::Set3DAttributes");
    if (newPosition != nullptr)
        std::memcpy(position, newPosition, sizeof(position));
    if (newVelocity != nullptr)
        std::memcpy(velocity, newVelocity, sizeof(velocity));
    if (channel == nullptr) {
        MarkPending(&pendingSecond, uint8_t((newPosition != nullptr ? ChannelPending::Position3D : 0) |
                                            (newVelocity != nullptr ? ChannelPending::Velocity3D : 0)));
        return Result::Ok;
    }
    // A part that was not given counts as the same, so the call is skipped unless a given part
    // changed. If one of two given parts changed, both are sent and recorded.
    const bool samePosition =
        newPosition == nullptr || Unchanged(AppliedPosition, std::memcmp(applied.state.position, position, sizeof(position)) == 0);
    const bool sameVelocity =
        newVelocity == nullptr || Unchanged(AppliedVelocity, std::memcmp(applied.state.velocity, velocity, sizeof(velocity)) == 0);
    if (samePosition && sameVelocity)
        return Result::Ok;
    const int32_t result = AUDIO_CHECK(channel->Set3DAttributes(newPosition, newVelocity));
    if (newPosition != nullptr) {
        std::memcpy(applied.state.position, position, sizeof(position));
        Remember(AppliedPosition, result);
    }
    if (newVelocity != nullptr) {
        std::memcpy(applied.state.velocity, velocity, sizeof(velocity));
        Remember(AppliedVelocity, result);
    }
    return result;
}

int32_t AudioChannel::SetConeOrientation(const float* orientation)
{
    AssertMainThread("AudioChannel::SetConeOrientation");
    // Null is refused before anything is stored, so the former orientation and its pending state
    // stay as they were.
    if (orientation == nullptr)
        return Result::InvalidParameter;
    std::memcpy(coneOrientation, orientation, sizeof(coneOrientation));
    if (channel == nullptr) {
        MarkPending(&pendingSecond, ChannelPending::ConeOrientation);
        return Result::Ok;
    }
    return AUDIO_CHECK(channel->Set3DConeOrientation(orientation));
}

int32_t AudioChannel::SetConeSettings(float insideAngle, float outsideAngle, float outsideVolume)
{
    AssertMainThread("AudioChannel::SetConeSettings");
    coneSettings[0] = insideAngle;
    coneSettings[1] = outsideAngle;
    coneSettings[2] = outsideVolume;
    if (channel == nullptr) {
        MarkPending(&pendingSecond, ChannelPending::ConeSettings);
        return Result::Ok;
    }
    return AUDIO_CHECK(channel->Set3DConeSettings(insideAngle, outsideAngle, outsideVolume));
}

int32_t AudioChannel::SetDopplerLevel(float level)
{
    AssertMainThread("AudioChannel::SetDopplerLevel");
    dopplerLevel = level;
    if (channel == nullptr) {
        MarkPending(&pendingSecond, ChannelPending::DopplerLevel);
        return Result::Ok;
    }
    return AUDIO_CHECK(channel->Set3DDopplerLevel(level));
}

// Corrects the stored pair while sending it and leaves the fields as the caller set them. A
// minimum that does not exceed MinimumDistanceLimit is sent as 0, and a maximum below the minimum
// is raised to it: if 5 exceeds the limit, the pair 5 and 2 goes out as 5 and 5.
int32_t AudioChannel::PushMinMaxDistance()
{
    const float minimum = minDistance > MinimumDistanceLimit ? minDistance : 0.0f;
    const float maximum = std::max(maxDistance, minimum);
    return AUDIO_CHECK(channel->Set3DMinMaxDistance(minimum, maximum));
}

int32_t AudioChannel::SetMinMaxDistance(float minimum, float maximum)
{
    AssertMainThread("AudioChannel::SetMinMaxDistance");
    minDistance = minimum;
    maxDistance = maximum;
    // The request is marked in two groups. ApplyDeferred clears both marks together, as one push
    // covers both distances.
    if (channel == nullptr) {
        MarkPending(&pendingSecond, ChannelPending::MinMaxDistance);
        pendingThird |= ChannelPending::MinMaxDistanceToo;
        return Result::Ok;
    }
    return PushMinMaxDistance();
}

// The raw level is stored, and the clamped one is compared and sent. After 1.5 has been applied as
// 1.0, a call with 2.0 also clamps to 1.0 and needs no library call.
int32_t AudioChannel::SetPanLevel(float level)
{
    AssertMainThread("AudioChannel::SetPanLevel");
    panLevel = level;
    if (channel == nullptr) {
        MarkPending(&pendingThird, ChannelPending::PanLevel);
        return Result::Ok;
    }
    const float clamped = std::clamp(level, 0.0f, 1.0f);
    if (Unchanged(AppliedPanLevel, applied.state.panLevel == clamped))
        return Result::Ok;
    applied.state.panLevel = clamped;
    const int32_t result = AUDIO_CHECK(channel->Set3DPanLevel(clamped));
    Remember(AppliedPanLevel, result);
    return result;
}

// Follows SetPanLevel: spread keeps the raw angle, while the limit of 0 to MaximumSpreadAngle is
// put on the value that is compared and sent.
int32_t AudioChannel::SetSpread(float angle)
{
    AssertMainThread("AudioChannel::SetSpread");
    spread = angle;
    if (channel == nullptr) {
        MarkPending(&pendingThird, ChannelPending::Spread);
        return Result::Ok;
    }
    const float clamped = std::clamp(angle, 0.0f, MaximumSpreadAngle);
    if (Unchanged(AppliedSpread, applied.state.spread == clamped))
        return Result::Ok;
    applied.state.spread = clamped;
    const int32_t result = AUDIO_CHECK(channel->Set3DSpread(clamped));
    Remember(AppliedSpread, result);
    return result;
}

// A null group is stored and reported as Ok but is not sent, so a channel already playing stays in
// the group it has.
int32_t AudioChannel::SetChannelGroup(ChannelGroup* group)
{
    AssertMainThread("AudioChannel::SetChannelGroup");
    channelGroup = group;
    if (unitChannel != nullptr)
        return group != nullptr ? AUDIO_CHECK(unitChannel->SetChannelGroup(group)) : Result::Ok;
    if (channel == nullptr) {
        MarkPending(&pendingThird, ChannelPending::ChannelGroup);
        return Result::Ok;
    }
    return group != nullptr ? AUDIO_CHECK(channel->SetChannelGroup(group)) : Result::Ok;
}

int32_t AudioChannel::SetDelay(int32_t type, uint32_t first, uint32_t second)
{
    AssertMainThread("AudioChannel::SetDelay");
    // The type indexes delays and shifts the pending bits, so it must lie within 0 to 3 before
    // either use.
    if (type < 0 || type > 3)
        return Result::InvalidParameter;
    delays[0][type] = first;
    delays[1][type] = second;
    // A unit's channel knows a start tick only.
    if (unitChannel != nullptr)
        return type == DelayType::ClockStart
                   ? AUDIO_CHECK(unitChannel->SetStartTick((uint64_t(first) << 32) | uint64_t(second)))
                   : Result::Ok;
    // Each type has two bits in pendingDelays, one in each half of the byte: type 2 marks bits 2
    // and 6, which is 0x44. Type 3 already takes bit 7, so the byte has no room for a further
    // type.
    if (channel == nullptr) {
        // Type 0 is kept but never given to the layer later.
        if (type != 0)
            MarkPending(&pendingDelays, uint8_t((1u << type) | (1u << (type + 4))));
        return Result::Ok;
    }
    return AUDIO_CHECK(channel->SetDelay(type, first, second));
}

int32_t AudioChannel::SetMute(bool value)
{
    AssertMainThread("AudioChannel::SetMute");
    mute = value ? 1 : 0;
    if (channel == nullptr) {
        MarkPending(&pendingFirst, ChannelPending::Mute);
        return Result::Ok;
    }
    return AUDIO_CHECK(channel->SetMute(value));
}

int32_t AudioChannel::SetPan(float value)
{
    AssertMainThread("AudioChannel::SetPan");
    pan = value;
    if (channel == nullptr) {
        MarkPending(&pendingFirst, ChannelPending::Pan);
        return Result::Ok;
    }
    if (Unchanged(AppliedPan, applied.state.pan == value))
        return Result::Ok;
    applied.state.pan = value;
    const int32_t result = AUDIO_CHECK(channel->SetPan(value));
    Remember(AppliedPan, result);
    return result;
}

int32_t AudioChannel::SetPriority(int32_t value)
{
    AssertMainThread("AudioChannel::SetPriority");
    priority = value;
    if (channel == nullptr) {
        MarkPending(&pendingFirst, ChannelPending::Priority);
        return Result::Ok;
    }
    return AUDIO_CHECK(channel->SetPriority(value));
}

// The whole block is compared and sent at once. Element 1 is also written by SetSpatialState as
// the room level, so the later of the two calls decides it.
int32_t AudioChannel::SetReverbProperties(const int32_t* properties)
{
    AssertMainThread("AudioChannel::SetReverbProperties");
    if (properties == nullptr)
        return Result::InvalidParameter;
    std::memcpy(reverb, properties, sizeof(reverb));
    if (channel == nullptr) {
        MarkPending(&pendingFirst, ChannelPending::Reverb);
        return Result::Ok;
    }
    if (Unchanged(AppliedReverb, std::memcmp(applied.state.reverb, reverb, sizeof(reverb)) == 0))
        return Result::Ok;
    std::memcpy(applied.state.reverb, reverb, sizeof(reverb));
    const int32_t result = AUDIO_CHECK(channel->SetReverbProperties(properties));
    Remember(AppliedReverb, result);
    return result;
}

int32_t AudioChannel::SetLoop(bool value)
{
    AssertMainThread("AudioChannel::SetLoop");
    loop = value ? 1 : 0;
    if (channel == nullptr) {
        MarkPending(&pendingFirst, ChannelPending::Loop);
        return Result::Ok;
    }
    return AUDIO_CHECK(channel->SetMode(value ? Mode::LoopNormal : Mode::LoopOff));
}

// Attach installs EndCallback before it replays the pending values, so a callback stored here is
// set on the channel after that one.
int32_t AudioChannel::SetEndCallback(ChannelCallback callback)
{
    AssertMainThread("AudioChannel::SetEndCallback");
    endCallback = callback;
    if (channel == nullptr) {
        MarkPending(&pendingThird, ChannelPending::EndCallback);
        return Result::Ok;
    }
    return AUDIO_CHECK(channel->SetCallback(callback));
}

int32_t AudioChannel::SetPositionSamples(uint32_t frames)
{
    AssertMainThread("AudioChannel::SetPositionSamples");
    positionSamples = frames;
    // A newer position in samples overrides an older one in milliseconds. ApplyDeferred replays
    // samples first and milliseconds second, so a leftover millisecond mark would win over this
    // call.
    pendingFirst &= uint8_t(~ChannelPending::PositionMs);
    if (channel == nullptr) {
        MarkPending(&pendingFirst, ChannelPending::PositionSamples);
        return Result::Ok;
    }
    // NotReady is an expected answer here, so it is not passed to AudioCheckResult. The position
    // stays marked for RetryPositions, and the caller still receives NotReady.
    const int32_t result = channel->SetPosition(frames, TimeUnit::Pcm);
    if (result == Result::NotReady)
        MarkPending(&pendingFirst, ChannelPending::PositionSamples);
    else
        AudioCheckResult(result, __FILE__, __LINE__, "channel->SetPosition(frames, TimeUnit::Pcm)");
    return result;
}

// The mark for samples need not be cleared here: both replays apply milliseconds last, so this
// newer position wins even when both marks are set.
int32_t AudioChannel::SetPositionMs(uint32_t ms)
{
    AssertMainThread("AudioChannel::SetPositionMs");
    positionMs = ms;
    if (channel == nullptr) {
        MarkPending(&pendingFirst, ChannelPending::PositionMs);
        return Result::Ok;
    }
    const int32_t result = channel->SetPosition(ms, TimeUnit::Ms);
    if (result == Result::NotReady)
        MarkPending(&pendingFirst, ChannelPending::PositionMs);
    else
        AudioCheckResult(result, __FILE__, __LINE__, "channel->SetPosition(ms, TimeUnit::Ms)");
    return result;
}

// Sends position, velocity, pan level, spread, pan, reverb, volume and frequency in a single
// library call, in place of one call for each setter.
int32_t AudioChannel::SetSpatialState(const SpatialUpdate& update)
{
    AssertMainThread("AudioChannel::SetSpatialState");
    if (channel == nullptr) {
        std::memcpy(position, update.position, sizeof(position));
        std::memcpy(velocity, update.velocity, sizeof(velocity));
        panLevel = update.panLevel;
        spread = update.spread;
        pan = update.pan;
        reverb[1] = update.roomLevel;
        // The Doppler factor and the source volume get no pending bit, because ApplyAll runs
        // ApplyVolume and ApplyFrequency whatever is marked.
        dopplerFactor = update.dopplerFactor;
        volumeFactors[2] = update.sourceVolume;
        MarkPending(&pendingFirst, uint8_t(ChannelPending::Pan | ChannelPending::Reverb));
        MarkPending(&pendingSecond, uint8_t(ChannelPending::Position3D | ChannelPending::Velocity3D));
        MarkPending(&pendingThird, uint8_t(ChannelPending::PanLevel | ChannelPending::Spread));
        return Result::Ok;
    }
    ChannelSpatialState next;
    std::memcpy(next.position, update.position, sizeof(next.position));
    std::memcpy(next.velocity, update.velocity, sizeof(next.velocity));
    next.panLevel = std::clamp(update.panLevel, 0.0f, 1.0f);
    next.spread = std::clamp(update.spread, 0.0f, MaximumSpreadAngle);
    next.pan = update.pan;
    // Only the room level comes from the update. The other two elements repeat the stored values,
    // so the combined call does not disturb them.
    next.reverb[0] = reverb[0];
    next.reverb[1] = update.roomLevel;
    next.reverb[2] = reverb[2];
    // The stored source volume is not updated yet, so ComputedVolume cannot be used. The factors
    // are multiplied in the same order as there; another order could round differently and make
    // the exact comparison in ApplyVolume see a change.
    const float volume = update.sourceVolume * volumeFactors[0] * volumeFactors[1];
    next.volume = (flags & 1u) != 0 ? volume * oneShotScale : volume;
    next.frequency = update.dopplerFactor * pitch * baseFrequency;
    // The bytes may be compared only when every part of applied is valid. A single invalid part
    // forces the call, even if the recorded bytes happen to match.
    if (applied.valid == AppliedSpatialState && std::memcmp(&applied.state, &next, sizeof(next)) == 0)
        return Result::Ok;
    const int32_t result = channel->SetSpatialState(next);
    // A dead handle leaves the stored fields and applied as they were. Any other result falls
    // through and stores the update.
    if (result == Result::InvalidHandle)
        return result;
    std::memcpy(position, update.position, sizeof(position));
    std::memcpy(velocity, update.velocity, sizeof(velocity));
    panLevel = update.panLevel;
    spread = update.spread;
    pan = update.pan;
    reverb[1] = update.roomLevel;
    dopplerFactor = update.dopplerFactor;
    volumeFactors[2] = update.sourceVolume;
    applied.state = next;
    AudioCheckResult(result, __FILE__, __LINE__, "channel->SetSpatialState(next)");
    // After a failure no part counts as applied, so the next update is sent again even when its
    // values are the same.
    applied.valid = result == Result::Ok ? AppliedSpatialState : 0u;
    return result;
}

void AudioChannel::SetSourceVolume(float volume) { SetVolumeFactor(2, volume); }

void AudioChannel::SetVolumeFactor(int32_t index, float factor)
{
    AssertMainThread("AudioChannel::SetVolumeFactor");
    // An index outside the three factors is ignored and leaves the volume unchanged.
    if (index < 0 || index > 2)
        return;
    volumeFactors[index] = factor;
    ApplyVolume();
}

void AudioChannel::SetOneShotScale(float scale)
{
    AssertMainThread("AudioChannel::SetOneShotScale");
    oneShotScale = scale;
    // Bit 0 makes ComputedVolume and SetSpatialState include the scale. It stays set, so later
    // volume changes are scaled as well.
    flags |= 1u;
    ApplyVolume();
}

void AudioChannel::SetPitch(float value)
{
    AssertMainThread("AudioChannel::SetPitch");
    pitch = value;
    ApplyFrequency();
}

void AudioChannel::SetDopplerFactor(float factor)
{
    AssertMainThread("AudioChannel::SetDopplerFactor");
    dopplerFactor = factor;
    ApplyFrequency();
}

// The owner's pause and the channel's own are kept apart, and either one is enough to pause.
// Clearing one while the other is set does not resume the sound.
void AudioChannel::SetOwnerPaused(bool value)
{
    ownerPaused = value ? 1 : 0;
    SetPaused();
}

void AudioChannel::SetOwnPaused(bool value)
{
    ownPaused = value ? 1 : 0;
    SetPaused();
}

// ---- Getters -------------------------------------------------------------------------------

void AudioChannel::GetDelay(int32_t type, uint32_t* first, uint32_t* second) const
{
    AssertMainThread("AudioChannel::GetDelay");
    // An unknown type yields 0 for both words. Known types return what SetDelay stored; the
    // library is not asked.
    const bool known = type >= 0 && type <= 3;
    if (first != nullptr)
        *first = known ? delays[0][type] : 0;
    if (second != nullptr)
        *second = known ? delays[1][type] : 0;
}

void AudioChannel::GetConeOrientation(float* out) const
{
    AssertMainThread("AudioChannel::GetConeOrientation");
    // The stored orientation is written first, so out is filled even without a channel; an
    // attached channel is then asked for its own values. The caller must pass a buffer as large as
    // coneOrientation.
    std::memcpy(out, coneOrientation, sizeof(coneOrientation));
    if (channel != nullptr)
        AUDIO_CHECK(channel->Get3DConeOrientation(out));
}

void AudioChannel::GetReverbProperties(int32_t* out) const
{
    AssertMainThread("AudioChannel::GetReverbProperties");
    std::memcpy(out, reverb, sizeof(reverb));
    if (channel != nullptr)
        AUDIO_CHECK(channel->GetReverbProperties(out));
}

uint32_t AudioChannel::GetPositionSamples() const
{
    AssertMainThread("AudioChannel::GetPositionSamples");
    // Without an attached channel the result is the last position that was set. A unit's channel
    // is not asked for one.
    uint32_t value = positionSamples;
    if (channel != nullptr)
        AUDIO_CHECK(channel->GetPosition(&value, TimeUnit::Pcm));
    return value;
}

uint32_t AudioChannel::GetPositionMs() const
{
    AssertMainThread("AudioChannel::GetPositionMs");
    uint32_t value = positionMs;
    if (channel != nullptr)
        AUDIO_CHECK(channel->GetPosition(&value, TimeUnit::Ms));
    return value;
}

bool AudioChannel::IsPlaying() const
{
    AssertMainThread("AudioChannel::IsPlaying");
    bool playing = false;
    Channel* played = channel != nullptr ? channel : unitChannel;
    // A failed query counts as not playing.
    return played != nullptr && played->IsPlaying(&playing) == Result::Ok && playing;
}

bool AudioChannel::IsVirtual() const
{
    AssertMainThread("AudioChannel::IsVirtual");
    if (unitChannel != nullptr)
        return false;  // a unit's channel is always mixed
    // Without a channel, or when the query fails, the sound counts as virtual, since nothing shows
    // it to be mixed.
    bool isVirtual = true;
    if (channel != nullptr && channel->IsVirtual(&isVirtual) != Result::Ok)
        return true;
    return isVirtual;
}

// ---- Applying ------------------------------------------------------------------------------

float AudioChannel::ComputedVolume() const
{
    // Factors of 1.0, 0.5 and 0.8 give 0.4; with a one-shot scale of 0.5 switched on, the result
    // is 0.2.
    const float volume = volumeFactors[2] * volumeFactors[0] * volumeFactors[1];
    return (flags & 1u) != 0 ? volume * oneShotScale : volume;
}

void AudioChannel::ApplyVolume()
{
    Channel* played = channel != nullptr ? channel : unitChannel;
    if (played == nullptr)
        return;
    const float value = ComputedVolume();
    if (Unchanged(AppliedVolume, applied.state.volume == value))
        return;
    applied.state.volume = value;
    Remember(AppliedVolume, AUDIO_CHECK(played->SetVolume(value)));
}

void AudioChannel::ApplyFrequency()
{
    // A unit's channel is left out: AttachUnit reads no base frequency that pitch could be applied
    // to.
    if (channel == nullptr)
        return;
    const float value = ComputedFrequency();
    if (Unchanged(AppliedFrequency, applied.state.frequency == value))
        return;
    applied.state.frequency = value;
    Remember(AppliedFrequency, AUDIO_CHECK(channel->SetFrequency(value)));
}

void AudioChannel::SetPaused()
{
    AssertMainThread("AudioChannel::SetPaused");
    if (Channel* played = channel != nullptr ? channel : unitChannel)
        AUDIO_CHECK(played->SetPaused(ownerPaused != 0 || ownPaused != 0));
}

void AudioChannel::Attach(Channel* libraryChannel)
{
    AssertMainThread("AudioChannel::Attach");
    channel = libraryChannel;
    // The values recorded in applied belong to the former channel. Without this reset, a setter
    // could take an equal value as already applied and the new channel would miss it.
    applied.valid = 0;
    if (channel == nullptr)
        return;
    // The tag is set before the callback, so EndCallback can find the wrapper from its first call
    // on.
    AUDIO_CHECK(channel->SetUserData(&tag));
    AUDIO_CHECK(channel->SetCallback(&AudioChannel::EndCallback));
    // The base must be read before ApplyAll changes the frequency. With a base of 44100 and pitch
    // 2 the channel is set to 88200; reading that back as the base would make the next result
    // 176400.
    AUDIO_CHECK(channel->GetFrequency(&baseFrequency));
    ApplyAll();
}

void AudioChannel::AttachUnit(Channel* libraryChannel)
{
    AssertMainThread("AudioChannel::AttachUnit");
    unitChannel = libraryChannel;
    applied.valid = 0;
    if (unitChannel == nullptr)
        return;
    AUDIO_CHECK(unitChannel->SetUserData(&tag));
    AUDIO_CHECK(unitChannel->SetCallback(&AudioChannel::EndCallback));
    // Pending marks are replayed only for an ordinary channel, so a group chosen earlier is passed
    // on directly here.
    if (channelGroup != nullptr)
        AUDIO_CHECK(unitChannel->SetChannelGroup(channelGroup));
    ApplyVolume();
    SetPaused();
}

void AudioChannel::ApplyAll()
{
    if (channel == nullptr)
        return;
    // The pause state is pushed after the other settings, so a channel that is released from pause
    // here already has its volume, frequency and deferred values.
    ApplyDeferred();
    ApplyVolume();
    ApplyFrequency();
    SetPaused();
    if (owner != nullptr)
        owner->UpdateEffectsActive(false);
}

// Sends each marked value once and removes its mark. These calls are not recorded in applied, so
// after Attach the first later setter call still reaches the library, even with an equal value.
void AudioChannel::ApplyDeferred()
{
    if (channel == nullptr || (pendingFirst & ChannelPending::Any) == 0)
        return;
    // Cleared before the replay and not after it, so that marks made again further down for a
    // position that is not ready are left standing.
    pendingFirst &= uint8_t(~ChannelPending::Any);
    // Reports whether any of the given bits was set and clears them all, so one of a delay's two
    // bits is enough to send both of its words.
    auto take = [](uint8_t& group, uint8_t bits) {
        const bool set = (group & bits) != 0;
        group &= uint8_t(~bits);
        return set;
    };
    if (take(pendingFirst, ChannelPending::Mute))
        AUDIO_CHECK(channel->SetMute(mute != 0));
    if (take(pendingThird, ChannelPending::EndCallback))
        AUDIO_CHECK(channel->SetCallback(endCallback));
    // A loop mode the sound cannot take is no fault: the sound plays as it was made.
    if (take(pendingFirst, ChannelPending::Loop))
        channel->SetMode(loop != 0 ? Mode::LoopNormal : Mode::LoopOff);
    if (take(pendingFirst, ChannelPending::PositionSamples)) {
        const int32_t result = channel->SetPosition(positionSamples, TimeUnit::Pcm);
        if (result == Result::NotReady)
            MarkPending(&pendingFirst, ChannelPending::PositionSamples);
        else
            AudioCheckResult(result, __FILE__, __LINE__, "channel->SetPosition(positionSamples, TimeUnit::Pcm)");
    }
    if (take(pendingFirst, ChannelPending::PositionMs)) {
        const int32_t result = channel->SetPosition(positionMs, TimeUnit::Ms);
        if (result == Result::NotReady)
            MarkPending(&pendingFirst, ChannelPending::PositionMs);
        else
            AudioCheckResult(result, __FILE__, __LINE__, "channel->SetPosition(positionMs, TimeUnit::Ms)");
    }
    // The mark is taken before the null test, so it is used up even when the stored group is null.
    if (take(pendingThird, ChannelPending::ChannelGroup) && channelGroup != nullptr)
        AUDIO_CHECK(channel->SetChannelGroup(channelGroup));
    if (take(pendingFirst, ChannelPending::Priority))
        AUDIO_CHECK(channel->SetPriority(priority));
    if (take(pendingFirst, ChannelPending::Reverb))
        AUDIO_CHECK(channel->SetReverbProperties(reverb));
    for (int32_t type = 1; type <= 3; ++type)
        if (take(pendingDelays, uint8_t((1u << type) | (1u << (type + 4)))))
            AUDIO_CHECK(channel->SetDelay(type, delays[0][type], delays[1][type]));
    if (take(pendingFirst, ChannelPending::Pan))
        AUDIO_CHECK(channel->SetPan(pan));
    const bool newPosition = take(pendingSecond, ChannelPending::Position3D);
    const bool newVelocity = take(pendingSecond, ChannelPending::Velocity3D);
    // A part that was not marked is passed as null, which leaves the channel's own value for it
    // alone.
    if (newPosition || newVelocity)
        AUDIO_CHECK(channel->Set3DAttributes(newPosition ? position : nullptr, newVelocity ? velocity : nullptr));
    if (take(pendingSecond, ChannelPending::ConeOrientation))
        AUDIO_CHECK(channel->Set3DConeOrientation(coneOrientation));
    if (take(pendingSecond, ChannelPending::ConeSettings))
        AUDIO_CHECK(channel->Set3DConeSettings(coneSettings[0], coneSettings[1], coneSettings[2]));
    if (take(pendingSecond, ChannelPending::DopplerLevel))
        AUDIO_CHECK(channel->Set3DDopplerLevel(dopplerLevel));
    if (take(pendingSecond, ChannelPending::MinMaxDistance)) {
        pendingThird &= uint8_t(~ChannelPending::MinMaxDistanceToo);
        PushMinMaxDistance();
    }
    // The fields hold raw values, so the limits that SetPanLevel and SetSpread put on live calls
    // are applied here too.
    if (take(pendingThird, ChannelPending::PanLevel))
        AUDIO_CHECK(channel->Set3DPanLevel(std::clamp(panLevel, 0.0f, 1.0f)));
    if (take(pendingThird, ChannelPending::Spread))
        AUDIO_CHECK(channel->Set3DSpread(std::clamp(spread, 0.0f, MaximumSpreadAngle)));
}

// Tries positions that were refused earlier. A mark goes away only on Ok, so after any other
// result the next call tries again; milliseconds come last and win when both are marked.
void AudioChannel::RetryPositions()
{
    if (channel == nullptr)
        return;
    if ((pendingFirst & ChannelPending::PositionSamples) != 0 &&
        channel->SetPosition(positionSamples, TimeUnit::Pcm) == Result::Ok)
        pendingFirst &= uint8_t(~ChannelPending::PositionSamples);
    if ((pendingFirst & ChannelPending::PositionMs) != 0 && channel->SetPosition(positionMs, TimeUnit::Ms) == Result::Ok)
        pendingFirst &= uint8_t(~ChannelPending::PositionMs);
}

void AudioChannel::Stop()
{
    AssertMainThread("AudioChannel::Stop");
    // A wrapper still linked as pending may have no channel whose end callback would free it, so
    // it is taken from its owner and flagged as stopped. Clearing owner first keeps the destructor
    // from removing it a second time.
    if (pendingLink.IsLinked()) {
        if (owner != nullptr) {
            AudioChannelOwner* former = owner;
            owner = nullptr;
            former->RemoveChannel(box);
        }
        stopped = 1;
    }
    // Stopping ends in the end callback, which frees this wrapper: nothing of it is touched after.
    if (Channel* library = channel != nullptr ? channel : unitChannel)
        AUDIO_CHECK(library->Stop());
}

int32_t AudioChannel::EndCallback(Channel* libraryChannel, int32_t kind, void*, void*)
{
    void* data = nullptr;
    AUDIO_CHECK(libraryChannel->GetUserData(&data));
    const auto* record = static_cast<const LibraryUserDataTag*>(data);
    // Channels without user data, or whose record carries another hash, are left alone. The hash
    // must match before the owner pointer is cast to a wrapper.
    if (record == nullptr || record->hash != AudioChannelTagHash() || record->owner == nullptr)
        return 0;
    auto* wrapper = static_cast<AudioChannel*>(record->owner);
    if (kind == ChannelCallbackKind::End) {
        if (wrapper->owner != nullptr)
            wrapper->owner->UpdateEffectsActive(false);
        // The library channel must lose its pointer to the tag, which lies inside the wrapper,
        // before the wrapper is freed; a later callback then stops at the null test.
        AUDIO_CHECK(libraryChannel->SetUserData(nullptr));
        wrapper->channel = nullptr;
        wrapper->unitChannel = nullptr;
        // The clip has to be notified before Delete, because the destructor releases the sound.
        // Nothing may use the wrapper after Delete.
        if (SoundHandle::IsStreamWithSize(wrapper->sound))
            SoundHandle::NotifyClipChannelEnded(wrapper->sound);
        Delete(wrapper);
    } else if (kind == ChannelCallbackKind::VirtualVoice) {
        if (wrapper->owner != nullptr)
            wrapper->owner->UpdateEffectsActive(false);
    }
    return 0;
}
