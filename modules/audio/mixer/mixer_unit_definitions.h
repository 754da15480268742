#pragma once
// The definition records of the mixer's own units: the bridge's 64-bit records with their
// structure sizes, a name and a process callback; the rest zero unless a unit sets it.

#include <cstring>

#include "modules/audio/audio_effect_plugin.h"

namespace MixerUnitDefinitions {

inline AudioEffectPluginDefinition Make(const char* name, AudioEffectProcessCallback process, uint32_t flags)
{
    AudioEffectPluginDefinition definition{};
    definition.structureSize = sizeof(AudioEffectPluginDefinition);
    definition.parameterStructureSize = sizeof(AudioEffectPluginParameter);
    definition.flags = flags;
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.process = process;
    return definition;
}

// The side-chain flag: the bridge clears the unit's side-chain slice around each block.
inline constexpr uint32_t SideChainFlag = AudioEffectPluginDefinition::SideChainFlag;

}  // namespace MixerUnitDefinitions
