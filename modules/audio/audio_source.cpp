/*
 * Plays a clip on one main channel and further clips on overlapping one-shot channels, all mixed
 * through a source group and an effect group into a mixer group or one of the manager's groups.
 * The settings live in fields; setters push them to the running channels, and a play applies the
 * whole set again. During updates MeasureFrame works out position, velocity, distance and Doppler
 * once, and UpdateChannel hands the result to the channels. A channel can end by itself, so its
 * handle is tested before use, and its owner pointer must not outlive the source.
 */
#include "modules/audio/audio_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log/report.h"
#include "core/startup/global_run_flag.h"
#include "core/services/module_interface_slots.h"
#include "core/services/physics3d_module_interface.h"
#include "core/text/format_string.h"
#include "modules/audio/audio_clip.h"
#include "modules/audio/audio_dsp_host_clock.h"
#include "modules/audio/audio_effect_plugin.h"
#include "modules/audio/audio_effect_units.h"
#include "modules/audio/audio_error_string.h"
#include "modules/audio/audio_listener.h"
#include "modules/audio/mixer/mixer_asset.h"
#include "modules/audio/mixer/mixer_group.h"
#include "modules/audio/mixer/mixer_references.h"
#include "modules/audio/video/movie_decoder.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "runtime/time_manager.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

using namespace AudioEngine;

namespace {

constexpr int32_t RigidBody3DClassId = 54;

// Gives the manager only while it has a sound system, for code that makes or changes sound
// objects. Bookkeeping that must work without a system, such as RemoveSource, goes through
// AudioManager::Get instead.
AudioManager* Manager()
{
    AudioManager* manager = AudioManager::Get();
    return manager != nullptr && manager->GetSystem() != nullptr ? manager : nullptr;
}

float Length(const Vector3f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

// ---- Registration ----------------------------------------------------------------------------

void AudioComponentBase::RegisterClass()
{
    RegisterAbstractClass<AudioComponentBase, EnabledComponent>("AudioBehaviour");
}

namespace {

// A component added to the entity may be a filter: its unit joins the effect group.
void SourceComponentAdded(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<AudioSource*>(receiver)->InsertEffectUnits();
}

void InitialiseSourceClass()
{
    MessageTable::Get().RegisterHandler(AudioSource::typeRecord, ComponentAddedMessage, &SourceComponentAdded, nullptr);
}

}  // namespace

void AudioSource::RegisterClass()
{
    RegisterNativeClass<AudioSource, AudioComponentBase>("AudioSource", {.initialise = &InitialiseSourceClass});
}

void AudioSource::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<AudioSource>::routines);
}

AudioSource::AudioSource(MemoryLabel label, CreateMode mode) : AudioComponentBase(label, mode)
{
    // The rolloff curve gets no key here; CheckConsistency gives an empty one its falling line.
    spatialBlendCurve.AddKey(Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
    reverbZoneMixCurve.AddKey(Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
    spreadCurve.AddKey(Keyframe(0.0f, 0.0f, 0.0f, 0.0f));
}

AudioSource::~AudioSource()
{
    // Deactivation stopped every channel; what is left is only unlinked.
    if (AudioManager* manager = AudioManager::Get())
        manager->RemoveSource(*this);
    activeNode.Unlink();
    pendingNode.Unlink();
    // A channel that outlives the source can still be asked for its rolloff. RolloffCallback reads
    // owner, and null makes it answer 1 instead of reaching into a destroyed source.
    if (AudioChannel* wrapper = mainChannel.Get())
        wrapper->owner = nullptr;
    for (AudioChannelHandle& shot : oneShots)
        if (AudioChannel* wrapper = shot.Get())
            wrapper->owner = nullptr;
}

// ---- Stored data -----------------------------------------------------------------------------

void AudioSource::AfterFieldsRead()
{
    if (storedVersion == ClassVersion)
        return;
    // Remembered beyond this conversion: CheckConsistency uses it to turn a source 2D when its
    // clip is not marked as 3D.
    legacyData = 1;
    if (storedVersion == 1) {
        // The converted curve already comes back with times from 0 to 1, so this branch needs no
        // scaling of it.
        ConvertLegacyRolloff(legacyMinimumVolume, legacyMaximumVolume, legacyRolloffFactor);
        rolloffMode = AudioRolloffMode::Custom;
    } else if (storedVersion == 2 && maxDistance > 0.0f) {
        // Version 2 kept curve times as distances, while the code now evaluates at distance /
        // maxDistance. With a maximum of 500, a key at 250 moves to 0.5.
        for (AnimationCurve* curve : {&rolloffCurve, &spatialBlendCurve, &spreadCurve})
            curve->ScaleTime(1.0f / maxDistance);
    }
    // Marks the data as converted, so a second call returns at once instead of scaling the curves
    // again.
    storedVersion = ClassVersion;
}

// Samples the old rolloff formula into curve keys: one at 0, a growing series of distances in
// between, and one at the maximum distance. The source's volume is part of the sampled gain.
void AudioSource::ConvertLegacyRolloff(float minimumVolume, float maximumVolume, float factor)
{
    const float level = volume;
    auto gain = [&](float d) {
        // With volume 1 and factor 1, distance 4 gives 1 / (1 + 3) = 0.25. Close to the source the
        // divisor can reach 0 or less, for instance at distance 0 with factor 1; the full level
        // stands in there. If the two limits cross, the minimum wins.
        const float divisor = 1.0f + (d - 1.0f) * factor;
        const float value = divisor > 0.0f ? level * (1.0f / divisor) : level;
        return std::max(std::min(value, maximumVolume), minimumVolume);
    };
    rolloffCurve.keys.Resize(0);
    rolloffCurve.InvalidateCache();
    rolloffCurve.AddKey(Keyframe(0.0f, gain(0.0f), 0.0f, 0.0f));
    // The growth factor is above 1 and the start above 0, so the walk ends; the cap bounds it
    // for any maximum distance.
    if (maxDistance > LegacyThreshold) {
        float d = LegacyStartDistance;
        for (int32_t key = 0; key < LegacyKeyCap && d < maxDistance; ++key, d *= LegacyGrowthFactor) {
            // The slopes on the two sides of a key are measured separately, over a step that grows
            // with the distance. Where the gain runs into one of its limits they differ, which
            // keeps the corner in the curve.
            const float h = d / LegacyStepDivisor;
            rolloffCurve.AddKey(Keyframe(d, gain(d), (gain(d) - gain(d - h)) / h, (gain(d + h) - gain(d)) / h));
        }
    }
    rolloffCurve.AddKey(Keyframe(maxDistance, gain(maxDistance), 0.0f, 0.0f));
    // Brings the last key to time 1, the scale on which CalculateDistanceAttenuation reads the
    // curve.
    if (maxDistance > 0.0f)
        rolloffCurve.ScaleTime(1.0f / maxDistance);
}

void AudioSource::Reset()
{
    AudioComponentBase::Reset();
    volume = pitch = dopplerLevel = minDistance = 1.0f;
    maxDistance = DefaultMaxDistance;
    stereoPan = 0.0f;
    priority = 128;
    rolloffMode = AudioRolloffMode::Logarithmic;
    loop = mute = spatialize = spatializeAfterEffects = bypassEffects = bypassListenerEffects = bypassReverbZones = 0;
    ignoreListenerPause = 0;
    playOnAwake = 1;
    // Emptied curves are refilled by CheckConsistency below. The spatial blend becomes 0 that way,
    // whereas a newly constructed source starts with 1.
    for (AnimationCurve* curve : {&rolloffCurve, &spatialBlendCurve, &spreadCurve, &reverbZoneMixCurve}) {
        curve->keys.Resize(0);
        curve->InvalidateCache();
    }
    CheckConsistency();
}

void AudioSource::CheckConsistency()
{
    // The finite test has to come before the clamp, because std::clamp hands a NaN through
    // unchanged.
    volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
    priority = std::clamp(priority, 0, 256);
    pitch = std::isfinite(pitch) ? std::clamp(pitch, MinimumPitch, MaximumPitch) : 1.0f;
    dopplerLevel = std::isfinite(dopplerLevel) ? std::clamp(dopplerLevel, 0.0f, MaximumDopplerLevel) : 1.0f;
    minDistance = std::isfinite(minDistance) ? std::max(minDistance, 0.0f) : 1.0f;
    // Depends on minDistance having been corrected just above. The gap keeps the span between the
    // two above zero, which the linear rolloff divides by.
    maxDistance = std::isfinite(maxDistance) ? std::max(maxDistance, minDistance + MinimumDistanceGap)
                                             : minDistance + DefaultMaxDistance;
    if (rolloffCurve.keys.Empty()) {
        rolloffCurve.AddKey(Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
        rolloffCurve.AddKey(Keyframe(1.0f, 0.0f, 0.0f, 0.0f));
    }
    if (spatialBlendCurve.keys.Empty())
        spatialBlendCurve.AddKey(Keyframe(0.0f, 0.0f, 0.0f, 0.0f));
    if (spreadCurve.keys.Empty())
        spreadCurve.AddKey(Keyframe(0.0f, 0.0f, 0.0f, 0.0f));
    if (reverbZoneMixCurve.keys.Empty())
        reverbZoneMixCurve.AddKey(Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
    for (AnimationCurve* curve : {&rolloffCurve, &spatialBlendCurve, &spreadCurve, &reverbZoneMixCurve}) {
        // A single key is a plain constant and is clamped here. Curves with more keys keep their
        // values; MeasureFrame clamps what it reads from the blend and spread curves.
        if (curve->keys.Size() != 1)
            continue;
        // A reverb mix may exceed 1, since RoomLevelOfMix turns the part above 1 into a boost.
        const float top = curve == &reverbZoneMixCurve ? MaximumReverbZoneMix : 1.0f;
        float& value = curve->keys[0].value;
        value = std::isfinite(value) ? std::clamp(value, 0.0f, top) : 0.0f;
        // The value was changed in place through a reference, so what the curve has cached no
        // longer matches its keys.
        curve->InvalidateCache();
    }
    const AudioClip* audioClip = GetClip();
    // Converted data whose clip is not marked as 3D becomes a 2D source without reverb send. A
    // blend curve with several keys is left alone. Reading the first reverb key is possible
    // because empty curves were filled above.
    if (legacyData != 0 && audioClip != nullptr && spatialBlendCurve.keys.Size() == 1 && audioClip->legacy3D == 0) {
        spatialBlendCurve.keys[0].value = 0.0f;
        reverbZoneMixCurve.keys[0].value = 0.0f;
        spatialBlendCurve.InvalidateCache();
        reverbZoneMixCurve.InvalidateCache();
    }
}

void AudioSource::OnLoaded(LoadMode mode)
{
    if (IsAddedToManager()) {
        ApplyAllSettings();
        // For these load modes the last position is taken anew, so that a velocity derived from
        // the change of position does not count the load as movement. UpdateChannels would not do
        // it for a source with nothing playing.
        if ((static_cast<int32_t>(mode) & 0xd) != 0)
            lastPosition = WorldPosition();
    }
    AudioComponentBase::OnLoaded(mode);
}

void AudioSource::AddToManager() { AwakePlay(); }

void AudioSource::RemoveFromManager()
{
    Stop(true);
    ReleaseAudioResources();
}

void AudioSource::AwakePlay()
{
    if (playOnAwake != 0 && GetGlobalFlag())
        Play(0.0);
}

void AudioSource::ReleaseAudioResources()
{
    // Channels and effect units have to leave the groups before the groups themselves are released
    // below.
    Stop(true);
    ReleaseEffectUnits(GetEntity());
    ReleaseSpatializer();
    for (ChannelGroup** group : {&sourceGroup, &effectGroup}) {
        if (*group == nullptr)
            continue;
        // Without a sound system there is nothing to release through, and the pointer is just
        // forgotten. In both cases it ends up null, which makes EnsureChannelGroups create a new
        // group at the next play.
        if (Manager() != nullptr) {
            const int32_t result = (*group)->Release();
            if (result != Result::Ok)
                ReportAt(FormatString("Releasing an audio source's group failed: %s", AudioErrorString(result)).c_str(),
                         ReportMode::Error, GetInstanceId());
        }
        *group = nullptr;
    }
}

// ---- Helpers ---------------------------------------------------------------------------------

AudioClip* AudioSource::GetClip() const
{
    // A stored reference may name an object of another class: it is no clip.
    NativeObject* object = clip.Dereference();
    return object != nullptr && object->IsDerivedFrom(AudioClip::typeRecord) ? static_cast<AudioClip*>(object) : nullptr;
}

Vector3f AudioSource::WorldPosition() const
{
    Entity* entity = GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f{0.0f, 0.0f, 0.0f};
}

float AudioSource::DistanceToListener(const Vector3f& position) const
{
    const AudioManager* manager = AudioManager::Get();
    AudioListener* listener = manager != nullptr ? manager->GetFirstListener() : nullptr;
    // Without a listener the source counts as being right at the ear, at distance 0.
    if (listener == nullptr)
        return 0.0f;
    const Vector3f at = listener->GetWorldPosition();
    return Length(Vector3f{position.x - at.x, position.y - at.y, position.z - at.z});
}

float AudioSource::CurveAt(AnimationCurve& curve, float distance) const
{
    // A constant needs no evaluation, and the negated comparison also catches a NaN maximum, so
    // the division below has a positive divisor. At distance 125 with a maximum of 500 the curve
    // is read at 0.25.
    if (curve.keys.Size() == 1 || !(maxDistance > 0.0f))
        return curve.keys.Empty() ? 0.0f : curve.keys[0].value;
    return curve.Evaluate(distance / maxDistance);
}

template <class Visit>
void AudioSource::ForEachChannel(Visit visit)
{
    // A channel may end inside the visit and leave the list: walk a copy of the handles.
    std::vector<AudioChannelHandle> shots = oneShots;
    for (AudioChannelHandle& shot : shots)
        if (!shot.IsEmpty())
            visit(*shot.Get());
    AudioChannelHandle main = mainChannel;
    if (!main.IsEmpty())
        visit(*main.Get());
}

// ---- Playback --------------------------------------------------------------------------------

void AudioSource::Play(double time)
{
    // Resumes a paused main channel where it stands; a running one is stopped and replaced by a
    // new channel. The start itself is left to the manager's queue, which receives the time.
    AudioManager* manager = Manager();
    if (manager == nullptr)
        return;
    if (!IsAddedToManager()) {
        ReportAt("An inactive audio source cannot play.", ReportMode::Warning, GetInstanceId());
        return;
    }
    // The groups must exist before a channel is made, because the channel is put into the source
    // group further down.
    EnsureChannelGroups();
    if (MixerAsset* mixer = OutputMixer())
        mixer->Wake();
    AudioClip* audioClip = GetClip();
    if (audioClip != nullptr && audioClip->GetLoadState() == SoundLoadState::None)
        audioClip->LoadAudioData();
    if (AudioChannel* wrapper = mainChannel.Get()) {
        wrapper->SetChannelGroup(sourceGroup);
        if (paused != 0) {
            ApplyAllSettings();
            // Cleared before UpdatePauseState, which reads it to decide whether the channels may
            // run.
            paused = 0;
            UpdatePauseState();
            return;
        }
        // One-shots play on. The call also empties mainChannel, which leads into the creation of a
        // new channel below.
        Stop(false);
    }
    if (mainChannel.IsEmpty()) {
        if (audioClip == nullptr) {
            // Without a clip something else may still supply the sound; a false result means there
            // is nothing to play.
            if (!PlayWithoutClip(*manager))
                return;
        } else {
            mainChannel = audioClip->CreateChannel(true);
        }
        AudioChannel* wrapper = mainChannel.Get();
        if (wrapper == nullptr)
            return;
        // Counted only after a channel was really made. Relaxed order suffices for the increment
        // itself, as it publishes no other data.
        if (audioClip != nullptr)
            audioClip->playingCount.fetch_add(1, std::memory_order_relaxed);
        wrapper->owner = this;
        // A movie's clip: the channel (made from the clip's raw-sample stream) is the one whose
        // clock the movie follows.
        if (audioClip != nullptr && audioClip->GetStreamRecord() != nullptr &&
            audioClip->GetStreamRecord()->movieDecoder != nullptr)
            audioClip->GetStreamRecord()->movieDecoder->SetAudioChannel(mainChannel);
    }
    // A channel still waiting for its sound is queued too: the sound manager attaches it
    // paused and the manager's start unpauses it.
    AudioChannel* wrapper = mainChannel.Get();
    wrapper->SetChannelGroup(sourceGroup);
    InsertEffectUnits();
    ApplyAllSettings();
    paused = 0;
    // Stop leaves storedPosition alone, so a replay begins at the position last set and not where
    // the previous play ended.
    wrapper->SetPositionSamples(storedPosition);
    // Queued last, when routing, settings and position are already on the channel.
    manager->QueuePlay(*this, time);
}

void AudioSource::PlayOneShot(AudioClip* oneShotClip, float volumeScale)
{
    // Plays the given clip beside whatever the source is playing; the source's own clip is not
    // involved. A one-shot does not pass through the play queue: UpdatePauseState at the end lets
    // it run.
    AudioManager* manager = Manager();
    if (manager == nullptr || oneShotClip == nullptr)
        return;
    if (!IsAddedToManager()) {
        ReportAt("An inactive audio source cannot play.", ReportMode::Warning, GetInstanceId());
        return;
    }
    EnsureChannelGroups();
    if (oneShotClip->GetLoadState() == SoundLoadState::None)
        oneShotClip->LoadAudioData();
    AudioChannelHandle channel = oneShotClip->CreateChannel(true);
    AudioChannel* wrapper = channel.Get();
    if (wrapper == nullptr)
        return;
    oneShotClip->playingCount.fetch_add(1, std::memory_order_relaxed);
    wrapper->flags |= 1u;
    wrapper->SetOneShotScale(volumeScale);
    wrapper->SetLoop(false);
    wrapper->owner = this;
    if (sourceGroup != nullptr)
        wrapper->SetChannelGroup(sourceGroup);
    const Vector3f position = WorldPosition();
    const float at[3] = {position.x, position.y, position.z};
    wrapper->Set3DAttributes(at, nullptr);
    // Listed before ApplyAllSettings, which reaches one-shots through this list.
    oneShots.push_back(channel);
    ApplyAllSettings();
    // UpdateChannels passes over one-shots whose wrapper has no channel yet. This call makes no
    // such test, so a shot still waiting for its sound gets its spatial state as well.
    UpdateChannel(channel);
    manager->AddActiveSource(*this);
    // The pause flag belongs to the source as a whole: a one-shot started on a paused source lets
    // the paused main channel go on too.
    paused = 0;
    UpdatePauseState();
}

void AudioSource::Stop(bool alsoOneShots)
{
    scheduledStartPending = 0;
    // The member is emptied and the owner cleared before the channel is stopped, so whatever the
    // stop sets off finds neither a main channel here nor a way back to this source.
    AudioChannelHandle main = mainChannel;
    mainChannel.Reset();
    if (AudioChannel* wrapper = main.Get()) {
        wrapper->owner = nullptr;
        wrapper->Stop();
    }
    if (alsoOneShots) {
        // One-shots keep their owner while they stop, so their end may come back through
        // RemoveChannel and erase entries. The copy keeps the loop valid when that happens.
        std::vector<AudioChannelHandle> shots = oneShots;
        for (AudioChannelHandle& shot : shots)
            if (AudioChannel* wrapper = shot.Get())
                wrapper->Stop();
    }
    ForgetPlayingUnit();
    // Remaining one-shots still need the effect units and the source's place in the manager, so
    // both stay until a later Stop finds the list empty.
    if (!oneShots.empty())
        return;
    // Nothing plays through the entity's effects any more: they leave the chain until the
    // next play inserts them again.
    std::vector<AudioEngine::Unit*> units;
    CollectEffectUnits(false, units);
    for (AudioEngine::Unit* unit : units)
        AUDIO_CHECK(unit->Remove());
    if (AudioManager* manager = AudioManager::Get())
        manager->RemoveSource(*this);
}

// Drops the reference to a channel that has ended, whether it was the main one or a one-shot. An
// unknown box changes nothing, so a second report of the same end does no harm.
void AudioSource::RemoveChannel(AudioChannelBox* box)
{
    if (box == nullptr)
        return;
    if (box == mainChannel.Box()) {
        mainChannel.Reset();
        scheduledStartPending = 0;
        // IsPlaying takes a linked pending node for a play that is about to start. Left linked, it
        // would report a source without a channel as playing.
        pendingNode.Unlink();
        // A unit whose channel ended is free for the next play.
        ForgetPlayingUnit();
        return;
    }
    oneShots.erase(std::remove_if(oneShots.begin(), oneShots.end(),
                                  [box](const AudioChannelHandle& shot) { return shot.Box() == box; }),
                   oneShots.end());
}

void AudioSource::Pause()
{
    // Only the source's own flag changes here; UpdatePauseState joins it with the listener's
    // pause. UnPause therefore cannot wake a source that the manager still holds paused, nor start
    // one that was stopped.
    paused = 1;
    UpdatePauseState();
}

void AudioSource::UnPause()
{
    paused = 0;
    UpdatePauseState();
}

bool AudioSource::IsPlaying() const
{
    // A queued play counts as playing before its channel runs, so a caller that asks right after
    // Play gets true.
    if (pendingNode.IsLinked() && paused == 0)
        return true;
    if (!oneShots.empty() && paused == 0)
        return true;
    const AudioChannel* wrapper = mainChannel.Get();
    if (wrapper == nullptr)
        return false;
    return wrapper->IsPlaying() && paused == 0;
}

void AudioSource::UpdatePauseState()
{
    AudioManager* manager = AudioManager::Get();
    // The channels are held by either of two pauses: the source's own, or the manager's unless the
    // source ignores it.
    const bool managerPause = manager != nullptr && manager->IsPausedFor(ignoreListenerPause != 0);
    const bool pausedNow = paused != 0 || managerPause;
    if (manager != nullptr && manager->GetSystem() != nullptr) {
        if (managerPause) {
            // Zero means that no manager pause is being timed. Further calls during the same pause
            // keep the first clock value.
            if (pauseStart == 0)
                pauseStart = manager->GetDSPClock();
        } else if (pauseStart != 0) {
            // The DSP clock runs on during a pause, so scheduled times move by its length. Paused
            // at tick 48000 and resumed at 96000, an end set for 120000 moves to 168000. The
            // source's own Pause is not timed and shifts nothing.
            if (scheduledStartPending != 0 || scheduledEndPending != 0)
                ShiftScheduledTimes(manager->GetDSPClock() - pauseStart);
            pauseStart = 0;
        }
    }
    ForEachChannel([pausedNow](AudioChannel& wrapper) { wrapper.SetOwnerPaused(pausedNow); });
    UpdateEffectsActive(false);
}

void AudioSource::ShiftScheduledTimes(uint64_t shift)
{
    AudioChannel* wrapper = mainChannel.Get();
    if (wrapper == nullptr)
        return;
    for (int32_t type : {int32_t(DelayType::ClockStart), int32_t(DelayType::ClockEnd)}) {
        uint32_t high = 0, low = 0;
        wrapper->GetDelay(type, &high, &low);
        // The 64-bit tick travels as two 32-bit halves: high 1 and low 0 make 4294967296.
        const uint64_t tick = (uint64_t(high) << 32 | low);
        // Zero stands for a time that was not set. Adding the shift to it would create a schedule
        // nobody asked for.
        if (tick == 0)
            continue;
        const uint64_t shifted = tick + shift;
        wrapper->SetDelay(type, uint32_t(shifted >> 32), uint32_t(shifted));
    }
}

void AudioSource::ScheduleStart(uint64_t tick)
{
    if (AudioChannel* wrapper = mainChannel.Get()) {
        wrapper->SetDelay(DelayType::ClockStart, uint32_t(tick >> 32), uint32_t(tick));
        scheduledStartPending = 1;
    }
}

void AudioSource::BeginPlay() { UpdateChannels(); }

void AudioSource::SetScheduledStartTime(double seconds)
{
    AudioManager* manager = Manager();
    AudioChannel* wrapper = mainChannel.Get();
    if (manager == nullptr || wrapper == nullptr)
        return;
    // Tells UpdatePauseState that there is a start to move if the manager pauses in the meantime.
    scheduledStartPending = 1;
    // The seconds become a tick of the DSP clock, counted from the manager's clock origin at the
    // system's mixing rate.
    const uint64_t tick = AudioManager::StartTickOf(seconds, manager->GetClockOrigin(), manager->GetDSPClock(),
                                                    uint32_t(manager->GetSystem()->MixingRate()));
    wrapper->SetDelay(DelayType::ClockStart, uint32_t(tick >> 32), uint32_t(tick));
}

void AudioSource::SetScheduledEndTime(double seconds)
{
    AudioManager* manager = Manager();
    AudioChannel* wrapper = mainChannel.Get();
    if (manager == nullptr || wrapper == nullptr)
        return;
    scheduledEndPending = 1;
    const uint64_t tick = AudioManager::StartTickOf(seconds, manager->GetClockOrigin(), manager->GetDSPClock(),
                                                    uint32_t(manager->GetSystem()->MixingRate()));
    wrapper->SetDelay(DelayType::ClockEnd, uint32_t(tick >> 32), uint32_t(tick));
}

uint32_t AudioSource::GetTimeSamples() const
{
    const AudioChannel* wrapper = mainChannel.Get();
    return wrapper != nullptr ? wrapper->GetPositionSamples() : storedPosition;
}

void AudioSource::SetTimeSamples(uint32_t frames)
{
    if (AudioChannel* wrapper = mainChannel.Get())
        wrapper->SetPositionSamples(frames);
    // Kept even while a channel plays, because Play gives this value to a new main channel.
    storedPosition = frames;
}

float AudioSource::GetTime() const
{
    if (const AudioChannel* wrapper = mainChannel.Get())
        return float(wrapper->GetPositionMs()) / 1000.0f;
    const AudioClip* audioClip = GetClip();
    // Without a channel the stored frames are converted by the clip's rate: 22050 frames at 44100
    // Hz are 0.5 seconds. The test keeps a clip of rate 0 from dividing by zero.
    if (audioClip != nullptr && audioClip->GetFrequency() > 0)
        return float(storedPosition) / float(audioClip->GetFrequency());
    return 0.0f;
}

void AudioSource::SetTime(float seconds)
{
    const AudioClip* audioClip = GetClip();
    if (audioClip == nullptr) {
        // Without a clip there is no sample rate to convert the seconds with, so the position goes
        // back to the start.
        storedPosition = 0;
        return;
    }
    const double frames = double(uint32_t(std::max(audioClip->GetFrequency(), 0))) * double(seconds);
    // The product is limited before the cast, since converting a double outside the range of
    // uint32_t is undefined. At 44100 Hz, 1.5 seconds become frame 66150; negative and non-finite
    // times become 0.
    SetTimeSamples(uint32_t(std::clamp(std::isfinite(frames) ? frames : 0.0, 0.0, double(UINT32_MAX))));
}

bool AudioSource::AreAllChannelsVirtual() const
{
    // A source without channels counts as virtual, because nothing in it is audible.
    for (const AudioChannelHandle& shot : oneShots)
        if (!shot.IsEmpty() && !shot.Get()->IsVirtual())
            return false;
    return mainChannel.IsEmpty() || mainChannel.Get()->IsVirtual();
}

// ---- Settings --------------------------------------------------------------------------------

void AudioSource::SetVolume(float value)
{
    // A value that is not finite leaves the present volume in force, and the rest still runs with
    // it.
    volume = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : volume;
    // Without a spatializer the channels carry the volume and the source group stays at 1.
    // With one, its attenuation (lerped by its spatial blend) goes on its input and the group
    // when it follows the effects, else on the channels.
    float groupVolume = 1.0f;
    float channelVolume = volume;
    if (spatializerUnit != nullptr && spatializerData != nullptr) {
        // The blend fades the attenuation in: 0.25 at a blend of 0.5 gives (0.25 - 1) * 0.5 + 1 =
        // 0.625, and a blend of 0 gives 1.
        const float level = (ComputeSpatializerAttenuation() - 1.0f) * spatializerData->spatialBlend + 1.0f;
        const bool afterEffects = spatializeAfterEffects != 0 && bypassEffects == 0;
        Unit* input = nullptr;
        Connection* connection = nullptr;
        // The input is set in both cases. Going back to 1 removes a level left from a time when
        // the spatializer followed the effects.
        if (spatializerUnit->GetInput(0, &input, &connection) == Result::Ok && connection != nullptr)
            AUDIO_CHECK(connection->SetMix(afterEffects ? level : 1.0f));
        if (afterEffects)
            groupVolume = level;
        else
            channelVolume = volume * level;
    }
    if (sourceGroup != nullptr && Manager() != nullptr)
        AUDIO_CHECK(sourceGroup->SetVolume(groupVolume));
    ForEachChannel([channelVolume](AudioChannel& wrapper) { wrapper.SetSourceVolume(channelVolume); });
}

void AudioSource::SetPitch(float value)
{
    if (!std::isfinite(value)) {
        ReportAt(FormatString("The audio source '%s' refuses a pitch that is not finite.", GetName()).c_str(),
                 ReportMode::Warning, GetInstanceId());
        return;
    }
    if (const AudioClip* audioClip = GetClip()) {
        // Refused before the field is written, so the source keeps the pitch it had.
        if (value < 0.0f && audioClip->compressionFormat != 0 && audioClip->loadType != 0) {
            ReportAt(FormatString("The audio source '%s' cannot play its compressed clip backwards.", GetName()).c_str(),
                     ReportMode::Warning, GetInstanceId());
            return;
        }
        // A movie follows the clock of this channel, which therefore must not run backwards: a
        // pitch of -1 becomes 0.
        if (audioClip->GetStreamRecord() != nullptr && audioClip->GetStreamRecord()->movieDecoder != nullptr)
            value = std::clamp(value, 0.0f, MaximumPitch);
    }
    pitch = value;
    ForEachChannel([value](AudioChannel& wrapper) { wrapper.SetPitch(value); });
}

void AudioSource::SetPriority(int32_t value)
{
    priority = std::clamp(value, 0, 256);
    const int32_t stored = priority;
    ForEachChannel([stored](AudioChannel& wrapper) { wrapper.SetPriority(stored); });
}

void AudioSource::SetDopplerLevel(float value)
{
    dopplerLevel = std::clamp(value, 0.0f, MaximumDopplerLevel);
    const float stored = dopplerLevel;
    ForEachChannel([stored](AudioChannel& wrapper) { wrapper.SetDopplerLevel(stored); });
}

void AudioSource::SetMinDistance(float value)
{
    minDistance = std::max(value, 0.0f);
    const float minimum = minDistance, maximum = maxDistance;
    ForEachChannel([=](AudioChannel& wrapper) { wrapper.SetMinMaxDistance(minimum, maximum); });
}

void AudioSource::SetMaxDistance(float value)
{
    // The two distances may become equal here; the linear rolloff answers an empty span with 1
    // instead of dividing by it.
    maxDistance = std::max(value, minDistance);
    const float minimum = minDistance, maximum = maxDistance;
    ForEachChannel([=](AudioChannel& wrapper) { wrapper.SetMinMaxDistance(minimum, maximum); });
}

void AudioSource::SetPanStereo(float value)
{
    stereoPan = std::clamp(value, MinimumPan, 1.0f);
    // The pan has no setter of its own on the channels; it reaches them as part of the spatial
    // state.
    UpdateChannels();
}

void AudioSource::SetLoop(bool value)
{
    loop = value ? 1 : 0;
    if (AudioChannel* wrapper = mainChannel.Get())
        wrapper->SetLoop(value);
    // One-shots do not follow the setting: a looping one would not end and so would not leave the
    // list.
    for (AudioChannelHandle& shot : oneShots)
        if (AudioChannel* wrapper = shot.Get())
            wrapper->SetLoop(false);
}

void AudioSource::SetMute(bool value)
{
    mute = value ? 1 : 0;
    ForEachChannel([value](AudioChannel& wrapper) { wrapper.SetMute(value); });
}

void AudioSource::SetBypassEffects(bool value)
{
    bypassEffects = value ? 1 : 0;
    UpdateRouting();
}

void AudioSource::SetBypassListenerEffects(bool value)
{
    bypassListenerEffects = value ? 1 : 0;
    UpdateRouting();
}

void AudioSource::SetBypassReverbZones(bool value)
{
    bypassReverbZones = value ? 1 : 0;
    UpdateRouting();
}

void AudioSource::SetIgnoreListenerVolume(bool value)
{
    if ((ignoreListenerVolume != 0) == value)
        return;
    ignoreListenerVolume = value ? 1 : 0;
    UpdateRouting();
}

void AudioSource::SetIgnoreListenerPause(bool value)
{
    if ((ignoreListenerPause != 0) == value)
        return;
    ignoreListenerPause = value ? 1 : 0;
    UpdatePauseState();
}

void AudioSource::SetClip(AudioClip* value)
{
    const int32_t id = NativeObject::InstanceIdOrZero(value);
    // Assigning the clip already set lets it play on. Another clip stops everything, one-shots
    // included.
    if (id == clip.instanceId)
        return;
    Stop(true);
    clip.instanceId = id;
}

void AudioSource::SetSpatialBlend(float value)
{
    // Replaces the whole curve, drawn keys included, by one constant. Running channels take it up
    // at the next MeasureFrame.
    spatialBlendCurve.keys.Resize(0);
    spatialBlendCurve.AddKey(Keyframe(0.0f, std::clamp(value, 0.0f, 1.0f), 0.0f, 0.0f));
}

// Reads the first key, which is the whole value of a constant; for a drawn curve it is just the
// value at the near end.
float AudioSource::GetSpatialBlend() const { return spatialBlendCurve.keys.Empty() ? 0.0f : spatialBlendCurve.keys[0].value; }

void AudioSource::SetReverbZoneMix(float value)
{
    reverbZoneMixCurve.keys.Resize(0);
    reverbZoneMixCurve.AddKey(Keyframe(0.0f, std::clamp(value, 0.0f, MaximumReverbZoneMix), 0.0f, 0.0f));
}

float AudioSource::GetReverbZoneMix() const
{
    return reverbZoneMixCurve.keys.Empty() ? 0.0f : reverbZoneMixCurve.keys[0].value;
}

void AudioSource::SetSpread(float angle)
{
    spreadCurve.keys.Resize(0);
    // Stored as a fraction, since CheckConsistency limits a single key to the range 0 to 1.
    // GetSpread and MeasureFrame multiply by the same scale to get the angle back.
    spreadCurve.AddKey(Keyframe(0.0f, std::clamp(angle, 0.0f, MaximumSpreadAngle) / SpreadAngleScale, 0.0f, 0.0f));
}

float AudioSource::GetSpread() const
{
    return spreadCurve.keys.Empty() ? 0.0f : spreadCurve.keys[0].value * SpreadAngleScale;
}

void AudioSource::SetCustomCurve(AnimationCurve& target, const AnimationCurve& value)
{
    target = value;
    // The time axis ends at 1; a curve that ends at 0 or before keeps its times.
    const CurveRange range = target.GetRange();
    // Puts the curve on the scale of distance / maxDistance: keys at 0, 125 and 250 move to 0, 0.5
    // and 1.
    if (range.last > 0.0f && std::isfinite(range.last))
        target.ScaleTime(1.0f / range.last);
    // The other curves are read again in MeasureFrame, while the rolloff curve is asked for
    // through a callback and needs a push to take effect.
    if (&target == &rolloffCurve)
        RefreshChannels3D();
}

void AudioSource::RefreshChannels3D()
{
    // The orientation is written back unchanged; what counts is the write, on which SetCustomCurve
    // relies to have the channels take up a new rolloff curve.
    ForEachChannel([](AudioChannel& wrapper) {
        float orientation[3];
        wrapper.GetConeOrientation(orientation);
        wrapper.SetConeOrientation(orientation);
    });
}

void AudioSource::ApplyAllSettings()
{
    // Does nothing before the channel groups exist. The settings below reach the channels in
    // either case.
    UpdateRouting();
    const float doppler = dopplerLevel, sourcePitch = pitch, minimum = minDistance, maximum = maxDistance;
    const int32_t sourcePriority = priority;
    ForEachChannel([=](AudioChannel& wrapper) {
        wrapper.SetDopplerLevel(doppler);
        wrapper.SetPitch(sourcePitch);
        wrapper.SetPriority(sourcePriority);
        wrapper.SetMinMaxDistance(minimum, maximum);
    });
    stereoPan = std::clamp(stereoPan, MinimumPan, 1.0f);
    UpdateChannels();
    // Runs after UpdateChannels, which puts the plain volume into the spatial state; SetVolume
    // then divides it between channels and group.
    SetVolume(volume);
    if (AudioChannel* wrapper = mainChannel.Get())
        wrapper->SetLoop(loop != 0);
    SetMute(mute != 0);
}

// ---- The spatial side ------------------------------------------------------------------------

float AudioSource::CalculateDistanceAttenuation(float distance)
{
    float result = 1.0f;
    if (rolloffMode == AudioRolloffMode::Logarithmic) {
        const AudioManager* manager = AudioManager::Get();
        const float rolloffScale = manager != nullptr ? manager->rolloffScale : 1.0f;
        // The scale stretches only the part beyond the minimum distance. With a minimum of 1 and a
        // scale of 2, distance 10 counts as (10 - 1) * 2 + 1 = 19.
        if (distance > minDistance && rolloffScale != 1.0f)
            distance = (distance - minDistance) * rolloffScale + minDistance;
        // At minimum 1 and distance 10 the gain is 0.1. Inside the minimum distance the quotient
        // exceeds 1 and is clamped below; the epsilon keeps distance 0 from dividing by zero.
        result = minDistance / std::max(distance, LogarithmicEpsilon);
    } else if (rolloffMode == AudioRolloffMode::Linear) {
        const float span = maxDistance - minDistance;
        // With distances 1 and 5, a source at 2 gets (5 - 2) / 4 = 0.75.
        result = span <= 0.0f ? 1.0f : (maxDistance - distance) / span;
    } else if (rolloffMode == AudioRolloffMode::Custom && maxDistance > 0.0f) {
        result = rolloffCurve.Evaluate(distance / maxDistance);
    }
    // A rolloff that comes out as NaN or infinite plays at full level.
    return std::isfinite(result) ? std::clamp(result, 0.0f, 1.0f) : 1.0f;
}

float AudioSource::ComputeSpatializerAttenuation()
{
    const float distance = DistanceToListener(WorldPosition());
    const float attenuation = CalculateDistanceAttenuation(distance);
    void* state = nullptr;
    // A spatializer may replace the attenuation through its own callback. If any link to that
    // callback is missing, the source's value stands.
    if (spatializerUnit == nullptr || spatializerData == nullptr || spatializerData->distanceAttenuation == nullptr ||
        spatializerUnit->GetUserData(&state) != Result::Ok || state == nullptr)
        return attenuation;
    float result = attenuation;
    // Only a return of 0 accepts the plugin's result; with another code, whatever it wrote is
    // ignored.
    return spatializerData->distanceAttenuation(static_cast<AudioEffectPluginState*>(state), distance, attenuation,
                                                &result) == 0
               ? result
               : attenuation;
}

float AudioSource::RolloffCallback(void* channel, float)
{
    // The callback receives just the engine's channel, so the way to the source goes through the
    // channel's user data. The distance passed in is not used; the owner supplies its own
    // attenuation.
    void* data = nullptr;
    if (channel == nullptr || static_cast<Channel*>(channel)->GetUserData(&data) != Result::Ok || data == nullptr)
        return 1.0f;
    const auto* tag = static_cast<const LibraryUserDataTag*>(data);
    // The hash has to match before the owner is cast: it tells that the user data was set for an
    // AudioChannel.
    if (tag->hash != AudioChannelTagHash() || tag->owner == nullptr)
        return 1.0f;
    AudioChannelOwner* owner = static_cast<AudioChannel*>(tag->owner)->owner;
    return owner != nullptr ? owner->RolloffAttenuation() : 1.0f;
}

int32_t AudioSource::RoomLevelOfMix(float mix)
{
    // Written as a negation so that a NaN ends up silent too, and the logarithm sees positive
    // values only.
    if (!(mix > 0.0f))
        return SilentRoomLevel;
    mix = std::min(mix, MaximumReverbZoneMix);
    // Both formulas give 0 at a mix of 1, so the level has no jump between attenuation and boost.
    if (mix > 1.0f)
        return int32_t((mix - 1.0f) * ReverbBoostScale);
    return int32_t(std::log10(mix) * DecibelScale);
}

float AudioSource::DopplerFactor(float closingSpeed, float blend, float dopplerScale)
{
    // closingSpeed > 0: toward the listener, so the relative speed along the line from the
    // listener to the source is -closingSpeed.
    const float f = std::max((SpeedOfSound + closingSpeed * dopplerScale) / SpeedOfSound, MinimumDopplerFactor);
    // Blended toward 1, so a 2D source has no Doppler shift. Closing in at a tenth of the speed of
    // sound with scale 1 gives 1.1, or 1.05 at a blend of 0.5. The lower bound keeps the factor
    // from falling to 0 or below for a source that recedes very fast.
    return (1.0f - blend) + f * blend;
}

void AudioSource::UpdateChannels()
{
    if (oneShots.empty() && mainChannel.IsEmpty())
        return;
    // Measured once, so the channels share one velocity and one distance.
    const SpatialFrame frame = MeasureFrame();
    ApplyLowPassCutoff(frame.distance);
    // Channels end only in the layer's update or when stopped, never inside these setters: the
    // list holds still while it is walked.
    for (const AudioChannelHandle& shot : oneShots)
        if (AudioChannel* wrapper = shot.Get(); wrapper != nullptr && wrapper->channel != nullptr)
            UpdateChannel(*wrapper, frame);
    if (AudioChannel* wrapper = mainChannel.Get())
        UpdateChannel(*wrapper, frame);
    UpdateSpatializerData(frame);
    // Written after the measurement, which needs the former position to derive the velocity.
    lastPosition = frame.position;
    // The spatializer's attenuation depends on the distance, so a move changes the volume split.
    if (spatializerUnit != nullptr)
        SetVolume(volume);
}

void AudioSource::UpdateChannel(AudioChannelHandle& handle)
{
    if (handle.IsEmpty())
        return;
    const SpatialFrame frame = MeasureFrame();
    UpdateChannel(*handle.Get(), frame);
    UpdateSpatializerData(frame);
    lastPosition = frame.position;
    if (spatializerUnit != nullptr)
        SetVolume(volume);
}

AudioSource::SpatialFrame AudioSource::MeasureFrame()
{
    SpatialFrame frame;
    frame.position = WorldPosition();
    // Update mode 2 says no body is on the entity or above it: no lookup then.
    Entity* entity = GetEntity();
    Component* body = entity != nullptr && updateMode != 2 ? entity->GetComponentByClassId(RigidBody3DClassId, nullptr)
                                                           : nullptr;
    if (body != nullptr) {
        float bodyVelocity[3] = {0.0f, 0.0f, 0.0f};
        // Without the physics interface a source on a body keeps velocity 0; the change of
        // position is not used as a substitute.
        if (Physics3DModuleInterface* physics = GetPhysics3DInterface())
            physics->GetBodyVelocity(bodyVelocity, *body);
        frame.velocity = Vector3f{bodyVelocity[0], bodyVelocity[1], bodyVelocity[2]};
    } else if (const TimeManager* time = TimeManager::Get()) {
        const float inverse = time->GetActiveSet().inverseDelta;
        // Moving 0.5 units in a step of 0.02 seconds (inverse 50) gives 25 units per second.
        frame.velocity = Vector3f{(frame.position.x - lastPosition.x) * inverse, (frame.position.y - lastPosition.y) * inverse,
                                  (frame.position.z - lastPosition.z) * inverse};
    }
    const AudioManager* manager = AudioManager::Get();
    AudioListener* listener = manager != nullptr ? manager->GetFirstListener() : nullptr;
    Vector3f listenerAt{0.0f, 0.0f, 0.0f};
    if (listener != nullptr) {
        listenerAt = listener->GetWorldPosition();
        frame.distance = Length(Vector3f{frame.position.x - listenerAt.x, frame.position.y - listenerAt.y,
                                         frame.position.z - listenerAt.z});
    }
    frame.blend = std::clamp(CurveAt(spatialBlendCurve, frame.distance), 0.0f, 1.0f);
    frame.spread = std::clamp(CurveAt(spreadCurve, frame.distance), 0.0f, 1.0f) * SpreadAngleScale;
    if (bypassReverbZones == 0) {
        const float mix = CurveAt(reverbZoneMixCurve, frame.distance);
        // The level is worked out again only when the mix changes, which saves the logarithm on
        // most updates of a constant mix. A NaN differs even from itself and goes through the
        // conversion each time.
        if (!(mix == lastReverbZoneMix)) {
            lastReverbZoneMix = mix;
            lastRoomLevel = RoomLevelOfMix(mix);
        }
        frame.roomLevel = lastRoomLevel;
    }
    if (listener != nullptr && dopplerLevel > 0.0f && frame.blend > 0.0f) {
        const Vector3f listenerVelocity = listener->GetVelocity();
        const Vector3f direction{frame.position.x - listenerAt.x, frame.position.y - listenerAt.y,
                                 frame.position.z - listenerAt.z};
        // The relative velocity projected on the line from listener to source; positive means
        // moving apart, hence the minus sign in the call below. A source 10 units away on x,
        // coming in at -5 toward a listener at rest, gives -50 / 10 = -5, a closing speed of 5. At
        // distance 0 there is no direction, and the speed stays 0.
        float speed = 0.0f;
        if (frame.distance > 0.0f)
            speed = ((frame.velocity.x - listenerVelocity.x) * direction.x +
                     (frame.velocity.y - listenerVelocity.y) * direction.y +
                     (frame.velocity.z - listenerVelocity.z) * direction.z) /
                    frame.distance;
        frame.dopplerFactor = DopplerFactor(-speed, frame.blend, manager->dopplerFactor * dopplerLevel);
    }
    return frame;
}

void AudioSource::UpdateChannel(AudioChannel& wrapper, const SpatialFrame& frame)
{
    AudioChannel::SpatialUpdate update;
    update.position[0] = frame.position.x;
    update.position[1] = frame.position.y;
    update.position[2] = frame.position.z;
    update.velocity[0] = frame.velocity.x;
    update.velocity[1] = frame.velocity.y;
    update.velocity[2] = frame.velocity.z;
    // A spatializer pans and attenuates the source itself, and its reverb send is its own.
    const bool spatialized = spatializerUnit != nullptr;
    update.panLevel = spatialized ? 0.0f : frame.blend;
    update.spread = frame.spread;
    update.pan = spatialized ? 0.0f : std::clamp(stereoPan, MinimumPan, 1.0f);
    update.roomLevel = spatializerData != nullptr ? SilentRoomLevel : frame.roomLevel;
    update.dopplerFactor = frame.dopplerFactor;
    // This is the plain volume. With a spatializer, both callers run SetVolume afterwards to bring
    // its attenuation in.
    update.sourceVolume = volume;
    wrapper.SetSpatialState(update);
}

void AudioSource::FrameUpdate()
{
    // Zero means undecided and is resolved at the first update. After that either FrameUpdate or
    // FixedUpdate moves the channels, so one step is not measured twice.
    if (updateMode == 0)
        updateMode = AudioManager::GetUpdateMode(GetEntity());
    if (updateMode == 2 && IsAddedToManager())
        UpdateChannels();
}

void AudioSource::FixedUpdate()
{
    if (updateMode == 0)
        updateMode = AudioManager::GetUpdateMode(GetEntity());
    if (updateMode == 1 && IsAddedToManager())
        UpdateChannels();
}

void AudioSource::EnsureChannelGroups()
{
    AudioManager* manager = Manager();
    if (manager == nullptr)
        return;
    // The groups outlast single plays and are made again only after ReleaseAudioResources has
    // cleared them.
    if (sourceGroup == nullptr)
        AUDIO_CHECK(manager->GetSystem()->CreateChannelGroup("AudioSource", &sourceGroup));
    if (effectGroup == nullptr)
        AUDIO_CHECK(manager->GetSystem()->CreateChannelGroup("AudioSource effects", &effectGroup));
    UpdateSpatializer();
    // Needs both groups from above, and returns without effect if one could not be created.
    UpdateRouting();
    UpdateChannels();
}

MixerAsset* AudioSource::OutputMixer() const
{
    const MixerGroup* group = ResolveAs<MixerGroup>(outputMixerGroup);
    return group != nullptr ? ResolveAs<MixerAsset>(group->mixer) : nullptr;
}

ChannelGroup* AudioSource::RoutingTarget() const
{
    const AudioManager* manager = Manager();
    if (manager == nullptr)
        return nullptr;
    if (MixerAsset* mixer = OutputMixer()) {
        // The group can be used without a null test, because OutputMixer gives a mixer only if the
        // same reference resolved. If the mixer has no channel group for it, the manager's groups
        // below take over.
        if (ChannelGroup* group = mixer->GetGroupChannelGroup(ResolveAs<MixerGroup>(outputMixerGroup)->guid))
            return group;
    }
    // Reached when no mixer group takes the sound: the two flags together pick one of the
    // manager's four groups.
    if (bypassListenerEffects == 0)
        return ignoreListenerVolume == 0 ? manager->GetMainGroup() : manager->GetEffectsGroup();
    return ignoreListenerVolume == 0 ? manager->GetBypassVolumeGroup() : manager->GetBypassGroup();
}

bool AudioSource::GetOutputData(float* samples, int32_t count, int32_t channel)
{
    // Read from the source group, where the main channel and the one-shots come together. Before
    // the first play there is no group, and the answer is false.
    return sourceGroup != nullptr && AUDIO_CHECK(sourceGroup->GetWaveData(samples, count, channel)) == Result::Ok;
}

bool AudioSource::GetSpectrumData(float* samples, int32_t count, int32_t channel, int32_t window)
{
    return sourceGroup != nullptr &&
           AUDIO_CHECK(sourceGroup->GetSpectrum(samples, count, channel, window)) == Result::Ok;
}

void AudioSource::SetOutputMixerGroup(ObjectRef group)
{
    outputMixerGroup = group;
    UpdateRouting();
}

void AudioSource::UpdateRouting()
{
    // Flags set before the groups exist are simply kept in their fields; the first play reads them
    // here.
    if (sourceGroup == nullptr || effectGroup == nullptr)
        return;
    ChannelGroup* target = RoutingTarget();
    if (target == nullptr)
        return;
    ChannelGroup* parent = nullptr;
    AUDIO_CHECK(sourceGroup->GetParent(&parent));
    // Normally the sound runs from source group to effect group to target. With effects bypassed
    // the source group hangs directly under the target, and the effect group stays attached
    // without it.
    ChannelGroup* sourceParent = bypassEffects != 0 ? target : effectGroup;
    // Attached again only if the parent really changes, as this method runs at each play and at
    // many setters.
    if (parent != sourceParent)
        AUDIO_CHECK(sourceParent->AddGroup(sourceGroup));
    AUDIO_CHECK(effectGroup->GetParent(&parent));
    if (parent != target)
        AUDIO_CHECK(target->AddGroup(effectGroup));
    InsertEffectUnits();
    UpdateEffectsActive(false);
}
