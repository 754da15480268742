#pragma once
// The engine's effect interface as far as the audio manager's clock unit needs it: the
// definition record, the per-call state, and a counted handle that turns a definition into
// units of the audio engine layer. Definitions and handles live on the main thread; the
// callbacks of a unit run on the mixing thread.
//
// The records are typed 64-bit structures whose structure-size words hold their sizeof.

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

struct AudioEffectPluginState {
    static constexpr uint32_t HostInterfaceVersion = 0x10300;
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
    // A unit whose callbacks run the definition's with a state carrying the host clock and
    // the side-chain slice (frames x channels floats of the widest block, or null); null
    // when the layer refuses, there is no clock, or the create callback fails.
    AudioEngine::Unit* Instantiate(AudioEngine::System* system, void* userData, AudioDspHostClock* hostClock,
                                   float* sideChainBuffer = nullptr);

    // The shared copy of a definition, counted by handles and units.
    struct Description;

private:
    Description* description = nullptr;
};
