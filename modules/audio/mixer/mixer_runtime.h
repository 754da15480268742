#pragma once
// MixerRuntime: the live graph of one mixer, built from its constant data on the audio engine
// layer. One library channel group per group record, hung under a silent holder group until
// the mixer's output is connected; each group's effect chain of fader, send, receive, duck
// and built-in units; the parameter values of the snapshot transition, pushed to the layer
// when they change; and the silence detector that suspends an idle mixer.
//
// Threads: everything here runs on the main thread. The units run on the mixing thread and
// read the fader states, the effects' wet levels and the side-chain slices written here; the
// shared words are relaxed atomics (mixer_fader_state.h, mixer_effect_runtime.h).

#include <cstdint>
#include <limits>
#include <new>

#include "core/memory/memory_label.h"
#include "core/memory/memory_manager.h"
#include "modules/audio/mixer/mixer_constant_data.h"
#include "modules/audio/mixer/mixer_effect_runtime.h"
#include "modules/audio/mixer/mixer_fader_state.h"
#include "platform/audio/audio_system.h"

class AudioEffectPluginHandle;
struct AudioDspHostClock;

// A fixed-size array of T under a memory label, each element made in place; never resized.
template <class T>
class MixerArray {
public:
    MixerArray() = default;
    MixerArray(const MixerArray&) = delete;
    MixerArray& operator=(const MixerArray&) = delete;
    ~MixerArray() { Free(); }

    // count default elements; false (empty) when the memory manager refuses.
    bool Allocate(uint32_t count, MemoryLabel arrayLabel)
    {
        Free();
        if (count == 0)
            return true;
        void* memory = MemAlloc(sizeof(T) * size_t(count), alignof(T) < 16 ? 16 : alignof(T), arrayLabel,
                                AllocOptionAllowFailure);
        if (memory == nullptr)
            return false;
        elements = static_cast<T*>(memory);
        for (uint32_t index = 0; index < count; ++index)
            new (&elements[index]) T();
        size = count;
        label = arrayLabel;
        return true;
    }
    void Free()
    {
        for (uint32_t index = 0; index < size; ++index)
            elements[index].~T();
        if (elements != nullptr)
            MemFree(elements, label);
        elements = nullptr;
        size = 0;
    }
    T& operator[](uint32_t index) { return elements[index]; }
    const T& operator[](uint32_t index) const { return elements[index]; }
    uint32_t Size() const { return size; }
    T* Data() { return elements; }

private:
    T* elements = nullptr;
    uint32_t size = 0;
    MemoryLabel label = MemoryLabel{};
};

// The four unit kinds the mixer makes itself, each a handle of its definition.
struct MixerUnitHandles {
    AudioEffectPluginHandle* fader = nullptr;
    AudioEffectPluginHandle* send = nullptr;
    AudioEffectPluginHandle* receive = nullptr;
    AudioEffectPluginHandle* duck = nullptr;
};

struct MixerRuntime {
    // A value that no parameter takes: the value is not set.
    static constexpr float UnsetMarker = -std::numeric_limits<float>::max();
    // Decibels at or below which a level is silence.
    static constexpr float DecibelFloor = -80.0f;
    // The first advance after a build never suspends the mixer.
    static constexpr float BuildThreshold = 0.0f;
    static constexpr int32_t DefaultSampleRate = 48000;
    static constexpr int32_t DefaultOutputChannels = 8;
    static constexpr const char* HolderGroupName = "Mixer holder";

    // 0 at or below the floor, else 10^(x / 20).
    static float DecibelToLinear(float decibels);

    // What a build needs besides the constant data.
    struct BuildSettings {
        AudioEngine::System* system = nullptr;
        AudioDspHostClock* hostClock = nullptr;
        MemoryLabel label = MemoryLabel{};
        int32_t startSnapshot = 0;
        bool suspendEnabled = true;
        const char* mixerName = "";
        // The manager's effect plugins, for effects of plugin codes.
        AudioEffectPluginHandle* const* plugins = nullptr;
        uint32_t pluginCount = 0;
    };

    // A runtime of checked constant data, or null (reported) when the layer gives no holder
    // or channel groups. Library calls that fail on the way are logged and the build goes on.
    static MixerRuntime* Build(const MixerConstantData& data, const BuildSettings& settings);
    // Releases every unit and group and frees the runtime.
    static void Release(MixerRuntime* runtime);

    // One frame: the progress, the values, the exposed overrides, the changes pushed to the
    // layer, then the silence handling against threshold (a power ratio; 0 never suspends).
    void Advance(float delta, float threshold);
    // The transition's current values from its start, its target and its progress.
    void Evaluate();
    void ApplyChanges();
    // The bypass rule on every effect that has a unit.
    void ApplyBypass();
    void SetGroupMuted(uint32_t group, bool muted);
    // Group 0's head made active again, with a new second of countdown when it was active.
    void Wake();
    bool IsSuspended() const;
    // Whether any channel plays in the group's tree.
    bool IsPlaying(AudioEngine::ChannelGroup* group) const;
    // The channel group of group i, or the holder when it is muted.
    AudioEngine::ChannelGroup* RoutingGroup(uint32_t group) const;

    const MixerConstantData* constant = nullptr;
    AudioEngine::System* system = nullptr;
    MemoryLabel label = MemoryLabel{};
    MixerUnitHandles handles;
    MixerArray<AudioEngine::ChannelGroup*> channelGroups;
    MixerArray<AudioEngine::Unit*> faderUnits;
    MixerArray<MixerFaderState> effectFaderStates;
    MixerArray<MixerFaderState> headFaderStates;
    MixerArray<MixerEffectRuntime> effects;
    uint32_t valueCount = 0;
    MixerArray<float> startValues;
    MixerArray<float> currentValues;
    MixerArray<float> appliedValues;
    MixerArray<uint8_t> changed;
    MixerArray<float> exposedOverrides;
    float progress = 1.0f;
    float duration = 0.0f;
    MixerArray<float> blendTargets;
    bool blendMode = false;
    int32_t currentSnapshot = 0;
    MixerArray<uint8_t> groupMuted;
    AudioEngine::ChannelGroup* holderGroup = nullptr;
    MixerArray<float> sideChainBuffers;
    uint32_t sideChainSliceSamples = 0;
    int32_t sampleRate = DefaultSampleRate;
    int32_t outputChannels = DefaultOutputChannels;
};
