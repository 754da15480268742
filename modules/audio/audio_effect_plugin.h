#pragma once
// The engine's effect interface: the definition record a plugin or the engine hands over, the
// per-call state, the spatializer's data, and a counted handle that turns a definition into
// units of the audio engine layer. Definitions and handles live on the main thread; the
// callbacks of a unit run on the mixing thread.
//
// The records are typed 64-bit structures whose structure-size words hold their sizeof: a
// definition from outside is taken only when its two size words equal the records' sizeof
// and it names at most MaximumParameterCount parameters (AudioEffectPluginHandle::Accepts).

#include <cstdint>

#include "platform/audio/audio_system.h"

struct AudioDspHostClock;
struct AudioEffectPluginState;

struct AudioEffectPluginParameter {
    char name[16];
    char unit[16];
    const char* description;
    float minimum;
    float maximum;
    float defaultValue;
    float further[2];
};

using AudioEffectCallback = int32_t (*)(AudioEffectPluginState* state);
using AudioEffectProcessCallback = int32_t (*)(AudioEffectPluginState* state, const float* input, float* output,
                                               uint32_t length, int32_t inChannels, int32_t outChannels);

struct AudioEffectPluginDefinition {
    // The bridge clears a side-chain reader's slice around each block.
    static constexpr uint32_t SideChainFlag = 1u << 0;
    static constexpr uint32_t SpatializerFlag = 1u << 1;

    uint32_t structureSize;
    uint32_t parameterStructureSize;
    uint32_t further[3];
    uint32_t parameterCount;
    uint32_t flags;  // bit 0 side-chain reader, bit 1 spatializer
    uint32_t furtherWord;
    char name[32];
    AudioEffectCallback create;
    AudioEffectCallback release;
    AudioEffectCallback reset;
    AudioEffectProcessCallback process;
    int32_t (*setPosition)(AudioEffectPluginState* state, uint32_t position);
    AudioEffectPluginParameter* parameters;
    int32_t (*setFloatParameter)(AudioEffectPluginState* state, int32_t index, float value);
    int32_t (*getFloatParameter)(AudioEffectPluginState* state, int32_t index, float* value, char* text);
    uint32_t furtherWords[2];
};

// What a spatializer effect reads of the source it plays for; the source writes it every frame.
struct AudioSpatializerData {
    float listenerMatrix[16];  // identity until the first frame
    float sourceMatrix[16];    // identity until the first frame
    float spatialBlend;
    float unused;
    float spread;  // degrees
    float stereoPan;
    // Set by the plugin: (state, distance, engine attenuation, result out); its result is
    // used when it returns 0.
    int32_t (*distanceAttenuation)(AudioEffectPluginState* state, float distance, float attenuation, float* result);
};

struct AudioEffectPluginState {
    static constexpr uint32_t HostInterfaceVersion = 0x10300;
    static constexpr uint32_t MutedFlag = 1u << 2;          // set and cleared by the mixer
    static constexpr uint32_t SideChainTargetFlag = 1u << 3;  // the definition reads a side chain
    uint32_t structureSize;
    uint32_t sampleRate;
    uint64_t currentTick;
    uint64_t previousTick;
    float* sideChainBuffer;
    void* userData;
    uint32_t flags;  // bits 0-1 from the host clock
    AudioDspHostClock* hostClock;
    void* spatializerData;
    uint32_t bufferLength;
    uint32_t hostInterfaceVersion;
    AudioEngine::Unit* unit;
};

class AudioEffectPluginHandle {
public:
    // The parameters a handle keeps of a definition at most.
    static constexpr uint32_t MaximumParameterCount = 256;

    // A handle of a copy of the definition (name and callbacks). Main thread.
    static AudioEffectPluginHandle* Create(const AudioEffectPluginDefinition& definition);
    // Drops the handle; units made from it keep the definition until they are released.
    void Release();
    // Whether a definition handed over by a plugin may be taken: both structure sizes equal
    // the records' sizeof and at most MaximumParameterCount parameters, with parameter
    // records when it names any. Otherwise one error naming the plugin and false.
    static bool Accepts(const AudioEffectPluginDefinition& definition, const char* pluginName);

    // A unit whose callbacks run the definition's with a state carrying the host clock and
    // the side-chain slice (frames x channels floats of the widest block, or null); null
    // when the layer refuses, there is no clock, or the create callback fails (code 80).
    // A spatializer's data is handed out through spatializer when asked.
    AudioEngine::Unit* Instantiate(AudioEngine::System* system, void* userData, AudioDspHostClock* hostClock,
                                   float* sideChainBuffer = nullptr, AudioSpatializerData** spatializer = nullptr);
    // The muted bit of the state of a unit made by Instantiate, seen from its next block on
    // (a mixer sets it while the unit's group is muted). Main thread.
    static void SetMuted(AudioEngine::Unit* unit, bool muted);
    const AudioEffectPluginDefinition& Definition() const;
    // The definition's parameters as the layer describes them (ParameterCount entries).
    const AudioEngine::UnitParameterDesc* Parameters() const;
    int32_t ParameterCount() const;

    // The shared copy of a definition, counted by handles and units.
    struct Description;

    // The manager's plugin list: whether the last refresh found the definition, and whether
    // a unit was ever made from the handle (such handles stay listed).
    bool seen = false;
    bool IsInstantiated() const { return instantiated; }

private:
    Description* description = nullptr;
    bool instantiated = false;
};
