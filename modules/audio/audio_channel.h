#pragma once
// AudioChannel: the engine's wrapper of one layer channel. It caches every setting, passes it
// on at once while the layer channel exists and keeps it pending while it does not (a channel
// asked for while its sound still opens), and applies the pending ones in a fixed order when
// the channel is attached. Volume and frequency are products of several factors. The layer's
// end callback destroys the wrapper; holders keep it through an AudioChannelHandle, whose box
// then reads empty.
//
// Main thread only; every operation asserts it. Box counts are atomic.

#include <cstdint>

#include "core/memory/ref_counted_object.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/library_user_data_tag.h"
#include "modules/audio/sound_handle.h"
#include "platform/audio/audio_graph.h"

class AudioChannel;

// What a channel asks of the source that plays it; the audio source implements it.
class AudioChannelOwner {
public:
    virtual void RemoveChannel(class AudioChannelBox* box) = 0;
    virtual void UpdateEffectsActive(bool force) = 0;
    // The distance attenuation the layer's rolloff callback answers for the owner's channels.
    virtual float RolloffAttenuation() = 0;

protected:
    AudioChannelOwner() = default;
    ~AudioChannelOwner() = default;
};

class AudioChannelBox final : public RefCountedObject {
public:
    AudioChannelBox(MemoryLabel label, AudioChannel* wrapper) : RefCountedObject(label), channel(wrapper) {}
    AudioChannel* channel;
};

// A counted slot of a channel box; empty once the wrapper is gone.
class AudioChannelHandle {
public:
    AudioChannelHandle() = default;
    explicit AudioChannelHandle(AudioChannelBox* box);  // takes a new reference
    AudioChannelHandle(const AudioChannelHandle& other) : AudioChannelHandle(other.box) {}
    AudioChannelHandle& operator=(const AudioChannelHandle& other);
    ~AudioChannelHandle() { Reset(); }

    AudioChannel* Get() const { return box != nullptr ? box->channel : nullptr; }
    AudioChannel* operator->() const { return Get(); }
    bool IsEmpty() const { return Get() == nullptr; }
    AudioChannelBox* Box() const { return box; }
    void Reset();

private:
    AudioChannelBox* box = nullptr;
};

// Pending bits.
namespace ChannelPending {
// first group
constexpr uint8_t Pan = 0x01;
constexpr uint8_t PositionSamples = 0x02;
constexpr uint8_t PositionMs = 0x04;
constexpr uint8_t Priority = 0x08;
constexpr uint8_t Reverb = 0x10;
constexpr uint8_t Mute = 0x20;
constexpr uint8_t Loop = 0x40;
constexpr uint8_t Any = 0x80;
// second group
constexpr uint8_t Position3D = 0x01;
constexpr uint8_t Velocity3D = 0x02;
constexpr uint8_t ConeOrientation = 0x04;
constexpr uint8_t ConeSettings = 0x38;
constexpr uint8_t DopplerLevel = 0x40;
constexpr uint8_t MinMaxDistance = 0x80;
// third group
constexpr uint8_t MinMaxDistanceToo = 0x01;
constexpr uint8_t PanLevel = 0x02;
constexpr uint8_t Spread = 0x04;
constexpr uint8_t EndCallback = 0x08;
constexpr uint8_t ChannelGroup = 0x10;
}  // namespace ChannelPending

class AudioChannel {
public:
    static constexpr const char* TagText = "AudioChannel";
    // A minimum distance at or below this reaches the layer as 0.
    static constexpr float MinimumDistanceLimit = 1e-6f;
    static constexpr float MaximumSpreadAngle = 360.0f;

    // ---- Cached settings -------------------------------------------------------------------
    float position[3] = {};
    float velocity[3] = {};
    float coneOrientation[3] = {};
    float coneSettings[3] = {};  // inside angle, outside angle, outside volume
    float dopplerLevel = 0.0f;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    float panLevel = 0.0f;
    float spread = 0.0f;
    AudioEngine::ChannelCallback endCallback = nullptr;
    AudioEngine::ChannelGroup* channelGroup = nullptr;
    uint32_t delays[2][4] = {};  // first words of types 0 to 3, then second words
    float pan = 0.0f;
    uint32_t positionSamples = 0;
    uint32_t positionMs = 0;
    int32_t priority = 0;
    int32_t reverb[3] = {};
    uint8_t mute = 0;
    uint8_t loop = 0;
    uint8_t pendingFirst = 0;
    uint8_t pendingSecond = 0;
    uint8_t pendingThird = 0;
    uint8_t pendingDelays = 0;  // bits 1 to 3 (and 5 to 7)

    LibraryUserDataTag tag;
    AudioEngine::Channel* channel = nullptr;
    // The layer channel of a unit played without a sound (a source without a clip plays its
    // first script filter): it takes the group, volume, pause and stop only, so channel stays
    // null and every other setting is kept here.
    AudioEngine::Channel* unitChannel = nullptr;
    SoundHandle sound;
    AudioListNode entryLink;
    AudioListNode pendingLink;
    AudioListNode managerLink;
    float volumeFactors[3] = {1.0f, 1.0f, 1.0f};  // the third is the owner's volume
    float oneShotScale = 1.0f;
    float pitch = 1.0f;
    float dopplerFactor = 1.0f;
    float baseFrequency = 0.0f;
    uint8_t ownerPaused = 0;
    uint8_t ownPaused = 0;
    uint8_t stopped = 0;
    AudioChannelOwner* owner = nullptr;
    uint32_t flags = 0;  // bit 0: the one-shot scale applies
    AudioChannelBox* box = nullptr;

    // Links itself into the sound manager's channel list.
    AudioChannel(const SoundHandle& playedSound, bool paused);
    ~AudioChannel();
    AudioChannel(const AudioChannel&) = delete;
    AudioChannel& operator=(const AudioChannel&) = delete;
    // Made with label 26; null when memory runs out.
    static AudioChannel* Make(const SoundHandle& playedSound, bool paused);
    static void Delete(AudioChannel* wrapper);

    // ---- Setters ---------------------------------------------------------------------------
    int32_t Set3DAttributes(const float* newPosition, const float* newVelocity);
    int32_t SetConeOrientation(const float* orientation);
    int32_t SetConeSettings(float insideAngle, float outsideAngle, float outsideVolume);
    int32_t SetDopplerLevel(float level);
    int32_t SetMinMaxDistance(float minimum, float maximum);
    int32_t SetPanLevel(float level);
    int32_t SetSpread(float angle);
    int32_t SetChannelGroup(AudioEngine::ChannelGroup* group);
    int32_t SetDelay(int32_t type, uint32_t first, uint32_t second);
    int32_t SetMute(bool value);
    int32_t SetPan(float value);
    int32_t SetPriority(int32_t value);
    int32_t SetReverbProperties(const int32_t* properties);
    int32_t SetLoop(bool value);
    int32_t SetEndCallback(AudioEngine::ChannelCallback callback);
    int32_t SetPositionSamples(uint32_t frames);
    int32_t SetPositionMs(uint32_t ms);
    // What an owner sets every frame, in one call: the 3D position and velocity, pan level,
    // spread, pan, the reverb room level (the other two reverb words stay as kept), the doppler
    // factor and the owner's volume factor. Kept and marked pending like the single setters
    // without a layer channel; given to the layer in one call when any value it receives
    // changed. InvalidHandle from the layer (the channel no longer plays) keeps nothing.
    struct SpatialUpdate {
        float position[3] = {};
        float velocity[3] = {};
        float panLevel = 0.0f;
        float spread = 0.0f;
        float pan = 0.0f;
        int32_t roomLevel = 0;
        float dopplerFactor = 1.0f;
        float sourceVolume = 1.0f;
    };
    int32_t SetSpatialState(const SpatialUpdate& update);
    // Factors; each recomputes what it feeds.
    void SetSourceVolume(float volume);
    void SetVolumeFactor(int32_t index, float factor);
    void SetOneShotScale(float scale);
    void SetPitch(float value);
    void SetDopplerFactor(float factor);
    void SetOwnerPaused(bool paused);
    void SetOwnPaused(bool paused);

    // ---- Getters ---------------------------------------------------------------------------
    void GetDelay(int32_t type, uint32_t* first, uint32_t* second) const;
    void GetConeOrientation(float* out) const;
    void GetReverbProperties(int32_t* out) const;
    uint32_t GetPositionSamples() const;
    uint32_t GetPositionMs() const;
    bool IsPlaying() const;
    bool IsVirtual() const;

    // ---- Applying --------------------------------------------------------------------------
    void ApplyVolume();
    void ApplyFrequency();
    void SetPaused();
    void Attach(AudioEngine::Channel* libraryChannel);
    void AttachUnit(AudioEngine::Channel* libraryChannel);
    void ApplyAll();
    void ApplyDeferred();
    void RetryPositions();
    void Stop();
    static int32_t EndCallback(AudioEngine::Channel* libraryChannel, int32_t kind, void* data1, void* data2);

    float ComputedVolume() const;
    float ComputedFrequency() const { return dopplerFactor * pitch * baseFrequency; }

private:
    // What the layer channel was last given of the settings an owner repeats every frame, so
    // that an unchanged value is not given again. Cleared when a channel is attached.
    struct Applied {
        uint32_t valid = 0;
        AudioEngine::ChannelSpatialState state;
    };
    enum AppliedBit : uint32_t {
        AppliedPosition = 1u << 0,
        AppliedVelocity = 1u << 1,
        AppliedPanLevel = 1u << 2,
        AppliedSpread = 1u << 3,
        AppliedPan = 1u << 4,
        AppliedVolume = 1u << 5,
        AppliedFrequency = 1u << 6,
        AppliedReverb = 1u << 7,
        AppliedSpatialState = (1u << 8) - 1,
    };
    bool Unchanged(AppliedBit bit, bool same) const { return (applied.valid & bit) != 0 && same; }
    void Remember(AppliedBit bit, int32_t result)
    {
        if (result == 0)
            applied.valid |= bit;
        else
            applied.valid &= ~uint32_t(bit);
    }
    Applied applied;

    void MarkPending(uint8_t* group, uint8_t bits)
    {
        *group |= bits;
        pendingFirst |= ChannelPending::Any;
    }
    int32_t PushMinMaxDistance();
};

// The channel wrapper's tag hash, computed once.
uint32_t AudioChannelTagHash();
