#pragma once
// AudioComponentBase (persistent id 180, abstract, base EnabledComponent): the base of the
// listener and the source. AudioSource (persistent id 82): plays one clip on its main channel
// and any number of one-shots on channels of their own, heard at its entity's position. Play
// makes a paused channel and queues the source with the audio manager, which starts it in its
// next update (at once, at a mixing-clock time, or after a delay). Every frame the source
// pushes position, velocity, its distance curves, doppler, reverb send and volume to its
// channels; its channels play into its source group, which hangs under its effect group (or,
// bypassing effects, straight) under one of the manager's four groups.
//
// Stored form, version 4: the EnabledComponent fields, output mixer group and clip
// (references), play on awake (bool, align), volume, pitch (f32), loop, mute, spatialize,
// spatialize after effects (bools, align), priority (i32), doppler level, minimum and maximum
// distance, stereo pan (f32), rolloff mode (i32), bypass effects, bypass listener effects,
// bypass reverb zones (bools, align), then the custom rolloff, spatial blend, spread and
// reverb zone mix curves. By name, version 1 gives a custom rolloff curve from three legacy
// floats and version 2 rescales three curves from distances to fractions of the maximum.
//
// Main thread only.

#include <cstdint>
#include <limits>
#include <vector>

#include "math/curves/animation_curve.h"
#include "math/vector3.h"
#include "modules/audio/audio_channel.h"
#include "modules/audio/audio_manager.h"
#include "objects/enabled_component.h"
#include "objects/object_ref.h"

class AudioClip;
class MixerAsset;
class ScriptFilterUnit;
struct AudioSpatializerData;

class AudioComponentBase : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 180;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

protected:
    AudioComponentBase(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}
};

// Rolloff modes.
namespace AudioRolloffMode {
constexpr int32_t Logarithmic = 0;
constexpr int32_t Linear = 1;
constexpr int32_t Custom = 2;
}  // namespace AudioRolloffMode

class AudioSource final : public AudioComponentBase, public AudioManagedSource, public AudioChannelOwner {
public:
    static constexpr int32_t PersistentId = 82;
    static constexpr int32_t ClassVersion = 4;
    static constexpr float DefaultMaxDistance = 500.0f;
    static constexpr float MinimumDistanceGap = 0.01f;
    static constexpr float MaximumDopplerLevel = 5.0f;
    static constexpr float MinimumPitch = -3.0f;
    static constexpr float MaximumPitch = 3.0f;
    static constexpr float MinimumPan = -1.0f;
    static constexpr float SpreadAngleScale = 360.0f;
    static constexpr float MaximumSpreadAngle = 360.0f;
    static constexpr float MaximumReverbZoneMix = 1.1f;
    static constexpr float ReverbBoostScale = 1000.0f;  // hundredths of a decibel per unit above 1
    static constexpr float DecibelScale = 2000.0f;      // hundredths of a decibel per decade
    static constexpr int32_t SilentRoomLevel = -10000;
    static constexpr float LogarithmicEpsilon = 1e-6f;
    static constexpr float SpeedOfSound = 343.3f;
    static constexpr float MinimumDopplerFactor = 0.0f;
    // The legacy rolloff conversion: keys from the start distance on, each the last times the
    // growth factor, at most the cap; slopes over steps of a distance / divisor.
    static constexpr float LegacyThreshold = 1.0f;
    static constexpr float LegacyStartDistance = 1.0f;
    static constexpr float LegacyStepDivisor = 10.0f;
    static constexpr float LegacyGrowthFactor = 2.0f;
    static constexpr int32_t LegacyKeyCap = 64;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    AudioSource(MemoryLabel label, CreateMode mode);
    ~AudioSource() override;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Version(ClassVersion);
        if (visitor.StoredVersionAtMost(ClassVersion - 1))
            storedVersion = visitor.StoredVersionEquals(1) ? 1 : visitor.StoredVersionEquals(2) ? 2 : 3;
        if (visitor.StoredVersionEquals(1)) {
            visitor.Ref("m_audioClip", "PPtr<AudioClip>", clip);
            visitor.Bool("m_PlayOnAwake", playOnAwake);
            visitor.Align();
            visitor.Float("m_Volume", volume);
            visitor.Float("m_Pitch", pitch);
            visitor.Float("m_MinVolume", legacyMinimumVolume);
            visitor.Float("m_MaxVolume", legacyMaximumVolume);
            visitor.Float("m_RolloffFactor", legacyRolloffFactor);
            visitor.Bool("m_Loop", loop);
            visitor.Align();
            return;
        }
        visitor.Ref("OutputAudioMixerGroup", "PPtr<AudioMixerGroup>", outputMixerGroup);
        visitor.Ref("m_audioClip", "PPtr<AudioClip>", clip);
        visitor.Bool("m_PlayOnAwake", playOnAwake);
        visitor.Align();
        visitor.Float("m_Volume", volume);
        visitor.Float("m_Pitch", pitch);
        visitor.Bool("Loop", loop);
        visitor.Bool("Mute", mute);
        visitor.Bool("Spatialize", spatialize);
        visitor.Bool("SpatializePostEffects", spatializeAfterEffects);
        visitor.Align();
        visitor.Int32("Priority", priority);
        visitor.Float("DopplerLevel", dopplerLevel);
        visitor.Float("MinDistance", minDistance);
        visitor.Float("MaxDistance", maxDistance);
        visitor.Float("Pan2D", stereoPan);
        visitor.Int32("rolloffMode", rolloffMode);
        visitor.Bool("BypassEffects", bypassEffects);
        visitor.Bool("BypassListenerEffects", bypassListenerEffects);
        visitor.Bool("BypassReverbZones", bypassReverbZones);
        visitor.Align();
        visitor.Record("rolloffCustomCurve", rolloffCurve);
        visitor.Record("panLevelCustomCurve", spatialBlendCurve);
        visitor.Record("spreadCustomCurve", spreadCurve);
        visitor.Record("reverbZoneMixCustomCurve", reverbZoneMixCurve);
    }
    // Older data read by name: the legacy conversions.
    void AfterFieldsRead();

    // ---- Object callbacks ------------------------------------------------------------------
    void Reset() override;
    void CheckConsistency();
    void OnLoaded(LoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void AwakePlay();
    void ReleaseAudioResources();

    // ---- Playback --------------------------------------------------------------------------
    void Play(double time = 0.0);
    void PlayOneShot(AudioClip* oneShotClip, float volumeScale);
    void Stop(bool alsoOneShots);
    void Pause();
    void UnPause();
    bool IsPlaying() const;
    void SetScheduledStartTime(double seconds);
    void SetScheduledEndTime(double seconds);
    uint32_t GetTimeSamples() const;
    void SetTimeSamples(uint32_t frames);
    float GetTime() const;
    void SetTime(float seconds);
    bool AreAllChannelsVirtual() const;

    // ---- Settings --------------------------------------------------------------------------
    void SetVolume(float value);
    float GetVolume() const { return volume; }
    void SetPitch(float value);
    float GetPitch() const { return pitch; }
    void SetPriority(int32_t value);
    int32_t GetPriority() const { return priority; }
    void SetDopplerLevel(float value);
    float GetDopplerLevel() const { return dopplerLevel; }
    void SetMinDistance(float value);
    float GetMinDistance() const { return minDistance; }
    void SetMaxDistance(float value);
    float GetMaxDistance() const { return maxDistance; }
    void SetPanStereo(float value);
    float GetPanStereo() const { return stereoPan; }
    void SetLoop(bool value);
    bool GetLoop() const { return loop != 0; }
    void SetMute(bool value);
    bool GetMute() const { return mute != 0; }
    void SetRolloffMode(int32_t mode) { rolloffMode = mode; }
    int32_t GetRolloffMode() const { return rolloffMode; }
    void SetPlayOnAwake(bool value) { playOnAwake = value ? 1 : 0; }
    void SetBypassEffects(bool value);
    void SetBypassListenerEffects(bool value);
    void SetBypassReverbZones(bool value);
    void SetIgnoreListenerVolume(bool value);
    void SetIgnoreListenerPause(bool value);
    void SetClip(AudioClip* value);
    // The mixer group the source plays into (0: the listener's groups), routed at once.
    void SetOutputMixerGroup(ObjectRef group);
    AudioClip* GetClip() const;
    void SetSpatialBlend(float value);
    float GetSpatialBlend() const;
    void SetReverbZoneMix(float value);
    float GetReverbZoneMix() const;
    void SetSpread(float angle);
    float GetSpread() const;
    void SetCustomCurve(AnimationCurve& target, const AnimationCurve& value);
    const AnimationCurve& GetRolloffCurve() const { return rolloffCurve; }
    const AnimationCurve& GetSpatialBlendCurve() const { return spatialBlendCurve; }
    const AnimationCurve& GetSpreadCurve() const { return spreadCurve; }
    const AnimationCurve& GetReverbZoneMixCurve() const { return reverbZoneMixCurve; }
    bool IsLegacyData() const { return legacyData != 0; }

    // ---- The spatial side ------------------------------------------------------------------
    // Not const: a custom rolloff reads its curve through the curve's own segment cache.
    float CalculateDistanceAttenuation(float distance);
    float ComputeSpatializerAttenuation();
    static float RolloffCallback(void* channel, float distance);
    // The reverb room level of a reverb zone mix value (hundredths of a decibel).
    static int32_t RoomLevelOfMix(float mix);
    // The channel frequency factor of a closing speed v (units per second toward the
    // listener) at a blend and doppler level.
    static float DopplerFactor(float closingSpeed, float blend, float dopplerScale);
    void UpdateChannels();
    void UpdateChannel(AudioChannelHandle& channel);
    // What every channel of the source shares in one update: measured once per source.
    struct SpatialFrame {
        Vector3f position;
        Vector3f velocity;
        float distance = 0.0f;
        float blend = 0.0f;
        float spread = 0.0f;
        int32_t roomLevel = SilentRoomLevel;
        float dopplerFactor = 1.0f;
    };
    SpatialFrame MeasureFrame();
    void UpdateChannel(AudioChannel& channel, const SpatialFrame& frame);
    void EnsureChannelGroups();
    void UpdateRouting();
    // The effect units of the entity's filters, in component order; missing ones are made
    // when create is set.
    void CollectEffectUnits(bool create, std::vector<AudioEngine::Unit*>& units) const;
    // Moves the filters' units into the effect group, in component order.
    void InsertEffectUnits();
    // The cutoff of the entity's first low-pass filter from its curve at distance.
    void ApplyLowPassCutoff(float distance);
    void ApplyAllSettings();
    void UpdatePauseState();
    AudioEngine::ChannelGroup* RoutingTarget() const;
    // The mixer of the output mixer group, or null.
    MixerAsset* OutputMixer() const;
    void Reroute() override { UpdateRouting(); }
    AudioEngine::ChannelGroup* GetSourceGroup() const { return sourceGroup; }
    AudioEngine::ChannelGroup* GetEffectGroup() const { return effectGroup; }
    AudioChannel* GetMainChannel() const { return mainChannel.Get(); }
    size_t OneShotCount() const { return oneShots.size(); }
    const std::vector<AudioChannelHandle>& GetOneShots() const { return oneShots; }
    const Vector3f& GetLastPosition() const { return lastPosition; }
    int32_t GetUpdateMode() const { return updateMode; }
    // Written by scripts: 0 follows the entity (a rigid body's fixed step or the frame).
    void SetUpdateMode(int32_t mode) { updateMode = mode; }
    bool GetIgnoreListenerVolume() const { return ignoreListenerVolume != 0; }
    bool GetIgnoreListenerPause() const { return ignoreListenerPause != 0; }

    // ---- AudioManagedSource ----------------------------------------------------------------
    void ScheduleStart(uint64_t tick) override;
    void BeginPlay() override;
    void UpdatePause() override { UpdatePauseState(); }
    void FixedUpdate() override;
    void FrameUpdate() override;

    // ---- AudioChannelOwner -----------------------------------------------------------------
    void RemoveChannel(AudioChannelBox* box) override;
    void UpdateEffectsActive(bool force) override;
    // A spatializer attenuates the source itself: the layer's distance level is then 1.
    float RolloffAttenuation() override { return spatializerUnit != nullptr ? 1.0f : ComputeSpatializerAttenuation(); }

    // ---- The spatializer ---------------------------------------------------------------------
    // With spatialize set and a spatializer plugin named by the manager, an instance of it in
    // the source's chain (made by EnsureChannelGroups); released when spatialize is clear.
    AudioEngine::Unit* GetSpatializerUnit() const { return spatializerUnit; }
    void SetSpatialize(bool value);
    bool GetSpatialize() const { return spatialize != 0; }
    void SetSpatializeAfterEffects(bool value);
    bool GetSpatializeAfterEffects() const { return spatializeAfterEffects != 0; }
    // A parameter of the spatializer's instance; false without one or when the plugin refuses.
    // The latest count samples the source passed on for one output channel (its waveform), or
    // the spectrum of count bins of them; false, with nothing written, while the source has
    // no group (it never played) or the layer refuses the count.
    bool GetOutputData(float* samples, int32_t count, int32_t channel);
    bool GetSpectrumData(float* samples, int32_t count, int32_t channel, int32_t window);
    bool SetSpatializerFloat(int32_t index, float value);
    bool GetSpatializerFloat(int32_t index, float* value);
    const AudioSpatializerData* GetSpatializerData() const { return spatializerData; }

    // Stored fields.
    ObjectRef outputMixerGroup;
    ObjectRef clip;
    uint8_t playOnAwake = 1;
    float volume = 1.0f;
    float pitch = 1.0f;
    uint8_t loop = 0;
    uint8_t mute = 0;
    uint8_t spatialize = 0;
    uint8_t spatializeAfterEffects = 0;
    int32_t priority = 128;
    float dopplerLevel = 1.0f;
    float minDistance = 1.0f;
    float maxDistance = DefaultMaxDistance;
    float stereoPan = 0.0f;
    int32_t rolloffMode = AudioRolloffMode::Logarithmic;
    uint8_t bypassEffects = 0;
    uint8_t bypassListenerEffects = 0;
    uint8_t bypassReverbZones = 0;
    AnimationCurve rolloffCurve;
    AnimationCurve spatialBlendCurve;
    AnimationCurve spreadCurve;
    AnimationCurve reverbZoneMixCurve;

private:
    void ConvertLegacyRolloff(float minimumVolume, float maximumVolume, float factor);
    // The value of a distance curve at a distance: its one key's value, else the curve at
    // distance / maximum distance.
    float CurveAt(AnimationCurve& curve, float distance) const;
    Vector3f WorldPosition() const;
    float DistanceToListener(const Vector3f& position) const;
    template <class Visit>
    void ForEachChannel(Visit visit);
    void RefreshChannels3D();
    // EnsureChannelGroups' spatializer step; ReleaseSpatializer lets the instance go.
    void UpdateSpatializer();
    void ReleaseSpatializer();
    // The frame's blend, spread and pan, and the matrices, into the spatializer's data.
    void UpdateSpatializerData(const SpatialFrame& frame);
    void ShiftScheduledTimes(uint64_t shift);
    // Play without a clip: the entity's first effect unit, when it is a script filter that no
    // other source plays, on a channel of its own (paused) that becomes the main channel.
    // False, after the warning or error that says why, when nothing plays.
    bool PlayWithoutClip(AudioManager& manager);
    // Takes the played script filter's unit off its channel's place and frees it for others.
    void ForgetPlayingUnit();

    uint8_t ignoreListenerPause = 0;
    uint8_t ignoreListenerVolume = 0;
    std::vector<AudioChannelHandle> oneShots;
    AudioChannelHandle mainChannel;
    AudioEngine::ChannelGroup* sourceGroup = nullptr;
    AudioEngine::ChannelGroup* effectGroup = nullptr;
    AudioEngine::Unit* spatializerUnit = nullptr;
    // The script filter played without a clip, or null.
    ScriptFilterUnit* playingUnit = nullptr;
    // Owned by the spatializer's instance; written under the layer's graph lock, under which
    // the plugin reads it.
    AudioSpatializerData* spatializerData = nullptr;
    uint8_t scheduledStartPending = 0;
    uint8_t scheduledEndPending = 0;
    int32_t updateMode = 0;
    Vector3f lastPosition{0.0f, 0.0f, 0.0f};
    // The last reverb zone mix and its room level: the logarithm is taken only when the mix
    // changes (NaN: none yet).
    float lastReverbZoneMix = std::numeric_limits<float>::quiet_NaN();
    int32_t lastRoomLevel = SilentRoomLevel;
    uint64_t pauseStart = 0;
    uint32_t storedPosition = 0;
    uint8_t paused = 1;
    uint8_t legacyData = 0;
    int32_t storedVersion = ClassVersion;
    float legacyMinimumVolume = 0.0f;
    float legacyMaximumVolume = 1.0f;
    float legacyRolloffFactor = 1.0f;
};
