#include "modules/audio/audio_effect_plugin.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/audio/audio_dsp_host_clock.h"
#include "modules/audio/audio_labels.h"

using namespace AudioEngine;

struct AudioEffectPluginHandle::Description {
    AudioEffectPluginDefinition definition;
    UnitDescription unit;
    UnitParameterDesc* parameters = nullptr;  // the definition's, in the layer's form
    int32_t references = 0;  // plain: handles and units are made and released on the main thread
};

namespace {

constexpr int32_t PluginFailed = Result::PluginOrDiagnostic;

// What the layer's unit keeps: the plugin's view and the description it was made from.
struct BridgeState {
    AudioEffectPluginState plugin;
    AudioEffectPluginHandle::Description* description;
    // Written by the mixer on the main thread; folded into the state's flags before each call.
    std::atomic<bool> muted{false};
};

void Drop(AudioEffectPluginHandle::Description* description)
{
    if (--description->references != 0)
        return;
    if (description->parameters != nullptr)
        MemFree(description->parameters, AudioLabels::Module);
    DeleteLabelled(description, AudioLabels::Module);
}

// The definition's parameters in the layer's form; count 0 without any.
UnitParameterDesc* CopyParameters(const AudioEffectPluginDefinition& definition, int32_t& count)
{
    count = 0;
    if (definition.parameters == nullptr || definition.parameterCount == 0)
        return nullptr;
    const uint32_t kept = std::min(definition.parameterCount, AudioEffectPluginHandle::MaximumParameterCount);
    auto* copies = static_cast<UnitParameterDesc*>(
        MemAlloc(sizeof(UnitParameterDesc) * kept, alignof(UnitParameterDesc), AudioLabels::Module, 0));
    for (uint32_t index = 0; index < kept; ++index) {
        const AudioEffectPluginParameter& from = definition.parameters[index];
        UnitParameterDesc& to = *new (&copies[index]) UnitParameterDesc();
        to.minimum = from.minimum;
        to.maximum = from.maximum;
        to.defaultValue = from.defaultValue;
        std::memcpy(to.name, from.name, sizeof(to.name) - 1);
        std::memcpy(to.label, from.unit, sizeof(to.label) - 1);
    }
    count = int32_t(kept);
    return copies;
}

void Refresh(BridgeState& bridge)
{
    AudioEffectPluginState& state = bridge.plugin;
    const AudioDspHostClock& clock = *state.hostClock;
    const uint32_t muted = bridge.muted.load(std::memory_order_relaxed) ? AudioEffectPluginState::MutedFlag : 0u;
    state.flags = (state.flags & ~(uint32_t(3) | AudioEffectPluginState::MutedFlag)) |
                  (clock.flags.load(std::memory_order_relaxed) & 3) | muted;
    state.currentTick = clock.tick.load(std::memory_order_relaxed);
    state.sampleRate = clock.sampleRate.load(std::memory_order_relaxed);
    state.bufferLength = clock.bufferLength.load(std::memory_order_relaxed);
}

BridgeState* StateOf(UnitState* unit) { return static_cast<BridgeState*>(unit->instance); }

int32_t Outcome(int32_t pluginResult) { return pluginResult == 0 ? Result::Ok : PluginFailed; }

bool IsSpatializer(const AudioEffectPluginDefinition& definition)
{
    return (definition.flags & AudioEffectPluginDefinition::SpatializerFlag) != 0;
}

void SetIdentity(float (&matrix)[16])
{
    for (int32_t index = 0; index < 16; ++index)
        matrix[index] = index % 5 == 0 ? 1.0f : 0.0f;
}

int32_t OnCreate(UnitState* unit)
{
    void* data = nullptr;
    if (unit->unit->GetUserData(&data) != Result::Ok || data == nullptr)
        return Result::InvalidHandle;
    auto* state = static_cast<BridgeState*>(data);
    unit->instance = state;
    state->plugin.unit = unit->unit;
    Refresh(*state);
    if (IsSpatializer(state->description->definition)) {
        auto* spatializer = NewLabelled<AudioSpatializerData>(AudioLabels::Module);
        std::memset(spatializer, 0, sizeof(*spatializer));
        SetIdentity(spatializer->listenerMatrix);
        SetIdentity(spatializer->sourceMatrix);
        state->plugin.spatializerData = spatializer;
    }
    const AudioEffectCallback create = state->description->definition.create;
    return create != nullptr ? Outcome(create(&state->plugin)) : Result::Ok;
}

void FreeState(BridgeState* state)
{
    if (state->plugin.spatializerData != nullptr)
        DeleteLabelled(static_cast<AudioSpatializerData*>(state->plugin.spatializerData), AudioLabels::Module);
    Drop(state->description);
    DeleteLabelled(state, AudioLabels::Module);
}

int32_t OnRelease(UnitState* unit)
{
    BridgeState* state = StateOf(unit);
    if (state == nullptr)
        return Result::InvalidHandle;
    unit->unit->SetUserData(nullptr);
    const AudioEffectCallback release = state->description->definition.release;
    const int32_t result = release != nullptr ? Outcome(release(&state->plugin)) : Result::Ok;
    FreeState(state);
    unit->instance = nullptr;
    return result;
}

int32_t OnReset(UnitState* unit)
{
    BridgeState* state = StateOf(unit);
    if (state == nullptr)
        return Result::InvalidHandle;
    const AudioEffectCallback reset = state->description->definition.reset;
    return reset != nullptr ? Outcome(reset(&state->plugin)) : Result::Ok;
}

void ClearSideChain(const AudioEffectPluginState& plugin, uint32_t length, int32_t channels)
{
    if (plugin.sideChainBuffer != nullptr && channels > 0)
        std::memset(plugin.sideChainBuffer, 0, size_t(length) * size_t(channels) * sizeof(float));
}

int32_t OnProcess(UnitState* unit, const float* input, float* output, uint32_t length, int32_t inChannels,
                  int32_t outChannels)
{
    BridgeState* state = StateOf(unit);
    if (state == nullptr)
        return Result::InvalidHandle;
    Refresh(*state);
    const AudioEffectPluginDefinition& definition = state->description->definition;
    // A side-chain reader hears what the senders wrote in this pass only when this block
    // follows the last one; after a gap the slice holds stale samples and is cleared first.
    // Either way it is cleared after the block, so that the next pass starts from silence.
    const bool readsSideChain = (state->plugin.flags & AudioEffectPluginState::SideChainTargetFlag) != 0;
    const bool follows = state->plugin.currentTick - state->plugin.previousTick == length;
    if (readsSideChain && !follows)
        ClearSideChain(state->plugin, length, inChannels);
    const AudioEffectProcessCallback process = definition.process;
    const int32_t result =
        process != nullptr ? Outcome(process(&state->plugin, input, output, length, inChannels, outChannels))
                           : Result::Ok;
    if (readsSideChain)
        ClearSideChain(state->plugin, length, inChannels);
    state->plugin.previousTick = state->plugin.currentTick;
    return result;
}

int32_t OnSetPosition(UnitState* unit, uint32_t position)
{
    BridgeState* state = StateOf(unit);
    if (state == nullptr)
        return Result::InvalidHandle;
    const auto setPosition = state->description->definition.setPosition;
    return setPosition != nullptr ? Outcome(setPosition(&state->plugin, position)) : Result::Ok;
}

int32_t OnGetParameter(UnitState* unit, int32_t index, float* value, char* text)
{
    BridgeState* state = StateOf(unit);
    if (state == nullptr)
        return Result::InvalidHandle;
    const auto getFloat = state->description->definition.getFloatParameter;
    return getFloat != nullptr ? Outcome(getFloat(&state->plugin, index, value, text)) : Result::Ok;
}

int32_t OnSetParameter(UnitState* unit, int32_t index, float value)
{
    BridgeState* state = StateOf(unit);
    if (state == nullptr)
        return Result::InvalidHandle;
    const auto setFloat = state->description->definition.setFloatParameter;
    return setFloat != nullptr ? Outcome(setFloat(&state->plugin, index, value)) : Result::Ok;
}

}  // namespace

AudioEffectPluginHandle* AudioEffectPluginHandle::Create(const AudioEffectPluginDefinition& definition)
{
    auto* description = NewLabelled<Description>(AudioLabels::Module);
    description->definition = definition;
    description->definition.name[sizeof(definition.name) - 1] = 0;
    // The parameter definitions stay with whoever made the definition: the handle keeps its
    // own copy of them for the layer.
    description->parameters = CopyParameters(definition, description->unit.parameterCount);
    description->unit.parameters = description->parameters;
    description->definition.parameters = nullptr;
    description->definition.parameterCount = uint32_t(description->unit.parameterCount);
    description->unit.setParameter = &OnSetParameter;
    description->unit.getParameter = &OnGetParameter;
    description->unit.setPosition = &OnSetPosition;
    std::memcpy(description->unit.name, description->definition.name, sizeof(description->unit.name));
    description->unit.create = &OnCreate;
    description->unit.release = &OnRelease;
    description->unit.reset = &OnReset;
    description->unit.process = &OnProcess;
    description->references = 1;
    auto* handle = NewLabelled<AudioEffectPluginHandle>(AudioLabels::Module);
    handle->description = description;
    return handle;
}

void AudioEffectPluginHandle::Release()
{
    if (description != nullptr)
        Drop(description);
    description = nullptr;
    DeleteLabelled(this, AudioLabels::Module);
}

bool AudioEffectPluginHandle::Accepts(const AudioEffectPluginDefinition& definition, const char* pluginName)
{
    const char* fault = nullptr;
    if (definition.structureSize != sizeof(AudioEffectPluginDefinition))
        fault = "its definition record has another size";
    else if (definition.parameterStructureSize != sizeof(AudioEffectPluginParameter))
        fault = "its parameter record has another size";
    else if (definition.parameterCount > MaximumParameterCount)
        fault = "it names too many parameters";
    else if (definition.parameterCount != 0 && definition.parameters == nullptr)
        fault = "it names parameters without their records";
    if (fault == nullptr)
        return true;
    ReportAt(FormatString("The audio effect plugin '%s' is not used: %s", pluginName != nullptr ? pluginName : "", fault)
                 .c_str(),
             ReportMode::Error);
    return false;
}

const AudioEffectPluginDefinition& AudioEffectPluginHandle::Definition() const { return description->definition; }

const UnitParameterDesc* AudioEffectPluginHandle::Parameters() const { return description->parameters; }

int32_t AudioEffectPluginHandle::ParameterCount() const { return description->unit.parameterCount; }

void AudioEffectPluginHandle::SetMuted(Unit* unit, bool muted)
{
    void* data = nullptr;
    if (unit != nullptr && unit->GetUserData(&data) == Result::Ok && data != nullptr)
        static_cast<BridgeState*>(data)->muted.store(muted, std::memory_order_relaxed);
}

Unit* AudioEffectPluginHandle::Instantiate(System* system, void* userData, AudioDspHostClock* hostClock,
                                           float* sideChainBuffer, AudioSpatializerData** spatializer)
{
    if (system == nullptr || description == nullptr || hostClock == nullptr)
        return nullptr;
    auto* state = NewLabelled<BridgeState>(AudioLabels::Module);
    std::memset(&state->plugin, 0, sizeof(state->plugin));
    state->plugin.structureSize = sizeof(AudioEffectPluginState);
    state->plugin.userData = userData;
    state->plugin.sideChainBuffer = sideChainBuffer;
    if ((description->definition.flags & AudioEffectPluginDefinition::SideChainFlag) != 0)
        state->plugin.flags |= AudioEffectPluginState::SideChainTargetFlag;
    state->plugin.hostClock = hostClock;
    state->plugin.hostInterfaceVersion = AudioEffectPluginState::HostInterfaceVersion;
    state->description = description;
    ++description->references;
    UnitDescription unitDescription = description->unit;
    unitDescription.userData = state;
    Unit* unit = nullptr;
    if (system->CreateUnit(&unitDescription, &unit) != Result::Ok || unit == nullptr) {
        // The layer released the unit without its release callback: the state is still ours.
        FreeState(state);
        return nullptr;
    }
    instantiated = true;
    if (spatializer != nullptr)
        *spatializer = static_cast<AudioSpatializerData*>(state->plugin.spatializerData);
    return unit;
}
