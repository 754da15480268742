// Fuzz target of the effect definitions a native plugin hands over: the records are taken from
// the input's bytes as a plugin's memory would hold them, without callbacks and with the
// description texts left out. A definition the size and count checks accept becomes a handle,
// a unit on the memory output that mixes one block, and is released; a refused one must not.
//
// Input, in this machine's order and the 64-bit records' layout: the definition's first 64
// bytes (structure size, parameter structure size, three words, parameter count, flags, one
// word, 32 name bytes; its callbacks follow in a plugin's memory and are left null here), then
// parameter records of 64 bytes (16 name bytes, 16 unit bytes, the description pointer
// ignored, five floats, padding) for as many as the input holds.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/audio_classes_startup.h"
#include "fuzz/fuzz_log_capture.h"
#include "modules/audio/audio_dsp_host_clock.h"
#include "modules/audio/audio_effect_plugin.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/audio_module.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/global_manager_table.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "platform/audio/scripted_output.h"
#include "serialize/class_transfer_registration.h"

namespace {

constexpr size_t DefinitionBytes = 64;
constexpr size_t ParameterBytes = sizeof(AudioEffectPluginParameter);
static_assert(ParameterBytes == 64);
constexpr size_t MaximumInputSize = DefinitionBytes + ParameterBytes * 300;

uint32_t WordAt(const uint8_t* data, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, data + offset, 4);
    return word;
}

float FloatAt(const uint8_t* data, size_t offset)
{
    float value = 0.0f;
    std::memcpy(&value, data + offset, 4);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    if (size < DefinitionBytes || size > MaximumInputSize)
        return 0;
    AudioManager* manager = AudioClassesStartup::StartOnce();
    AudioEffectPluginDefinition definition{};
    definition.structureSize = WordAt(data, 0);
    definition.parameterStructureSize = WordAt(data, 4);
    for (size_t word = 0; word < 3; ++word)
        definition.further[word] = WordAt(data, 8 + 4 * word);
    definition.parameterCount = WordAt(data, 20);
    definition.flags = WordAt(data, 24);
    definition.furtherWord = WordAt(data, 28);
    std::memcpy(definition.name, data + 32, sizeof(definition.name));
    // The plugin's parameter records: as many as the input holds, never more than it names.
    const size_t held = (size - DefinitionBytes) / ParameterBytes;
    std::vector<AudioEffectPluginParameter> parameters(held);
    for (size_t index = 0; index < held; ++index) {
        const uint8_t* at = data + DefinitionBytes + index * ParameterBytes;
        AudioEffectPluginParameter& parameter = parameters[index];
        std::memcpy(parameter.name, at, sizeof(parameter.name));
        std::memcpy(parameter.unit, at + 16, sizeof(parameter.unit));
        parameter.description = nullptr;
        parameter.minimum = FloatAt(at, 40);
        parameter.maximum = FloatAt(at, 44);
        parameter.defaultValue = FloatAt(at, 48);
        parameter.further[0] = FloatAt(at, 52);
    }
    // A plugin naming more parameters than it has records would be read past its memory: the
    // target hands the checks exactly what a plugin holds.
    if (definition.parameterCount > held)
        definition.parameterCount = uint32_t(held);
    definition.parameters = held != 0 ? parameters.data() : nullptr;
    if (!AudioEffectPluginHandle::Accepts(definition, "fuzz plugin"))
        return 0;
    AudioEffectPluginHandle* handle = AudioEffectPluginHandle::Create(definition);
    if (handle->ParameterCount() != int32_t(definition.parameterCount))
        __builtin_trap();
    AudioEngine::System* system = manager->GetSystem();
    std::vector<float> slice(size_t(8192) * 8, 0.0f);
    AudioSpatializerData* spatializer = nullptr;
    AudioEngine::Unit* unit = handle->Instantiate(system, nullptr, &GetAudioDspHostClock(), slice.data(), &spatializer);
    if (unit == nullptr)
        __builtin_trap();
    if (((definition.flags & AudioEffectPluginDefinition::SpatializerFlag) != 0) != (spatializer != nullptr))
        __builtin_trap();
    for (int32_t index = -1; index <= int32_t(definition.parameterCount); ++index)
        unit->SetParameter(index, 0.5f);
    if (system->PlayUnit(unit, manager->GetMainGroup(), false, nullptr) != AudioEngine::Result::Ok)
        __builtin_trap();
    std::vector<float> block(size_t(1024) * size_t(system->OutputChannels()));
    system->MixFrames(1024, block.data());
    unit->Release();
    handle->Release();
    return 0;
}
