// AudioManager: the list of effect definitions that native plugins offer, and the lookup of
// the configured spatializer among them.

#include <cstring>

#include "modules/audio/audio_effect_plugin.h"
#include "modules/audio/audio_manager.h"
#include "runtime/native_plugins.h"

namespace {

int32_t LoadedPluginCount() { return GetPluginCount(); }

int32_t LoadedPluginDefinitions(int32_t plugin, const AudioEffectPluginDefinition* const** definitions)
{
    return CallPluginAudioEntry(plugin, static_cast<void*>(definitions));
}

// A copy of the default source, which SetAudioEffectPluginSource replaces as a whole. Either
// function pointer may be null, and RefreshEffectPlugins then sees no plugins or no definitions.
AudioEffectPluginSource source = DefaultAudioEffectPluginSource();

// The definition's name as text: a plugin need not end it within its 32 bytes.
bool SameName(const AudioEffectPluginDefinition& definition, const char* name)
{
    // strnlen stops at the field's end, so a name that fills all 32 bytes has length 32 and
    // matches only a 32-character text. Equal lengths are needed, so a mere prefix does not match.
    const size_t length = strnlen(definition.name, sizeof(definition.name));
    return std::strlen(name) == length && std::memcmp(definition.name, name, length) == 0;
}

}  // namespace

const AudioEffectPluginSource& DefaultAudioEffectPluginSource()
{
    static const AudioEffectPluginSource loaded{&LoadedPluginCount, &LoadedPluginDefinitions};
    return loaded;
}

void SetAudioEffectPluginSource(const AudioEffectPluginSource& value) { source = value; }

// Brings the handle list in line with what the plugins offer now: mark, match by name, add, then
// drop what was not seen. The returned pointer is the list's own storage, so it holds only until
// the list next changes. An empty list gives null and a count of 0.
AudioEffectPluginHandle* const* AudioManager::RefreshEffectPlugins(uint32_t* count)
{
    *count = 0;
    if (disableAudio != 0)
        return nullptr;
    if (effectPlugins.Capacity() < EffectPluginCapacity)
        effectPlugins.Reserve(EffectPluginCapacity);
    // A handle with live instances starts as seen, so it survives the sweep below even when no
    // plugin offers it any more.
    for (AudioEffectPluginHandle* handle : effectPlugins)
        handle->seen = handle->IsInstantiated();

    const int32_t plugins = source.pluginCount != nullptr ? source.pluginCount() : 0;
    for (int32_t plugin = 0; plugin < plugins; ++plugin) {
        const AudioEffectPluginDefinition* const* definitions = nullptr;
        const int32_t offered = source.definitions != nullptr ? source.definitions(plugin, &definitions) : 0;
        if (offered <= 0 || definitions == nullptr)
            continue;
        for (int32_t index = 0; index < offered; ++index) {
            const AudioEffectPluginDefinition* definition = definitions[index];
            if (definition == nullptr)
                continue;
            AudioEffectPluginHandle* known = nullptr;
            for (AudioEffectPluginHandle* handle : effectPlugins) {
                const char* name = handle->Definition().name;
                // Names identify definitions. If two plugins offer the same name, the first one
                // listed keeps its handle and the second only marks it as seen.
                if (SameName(*definition, name)) {
                    known = handle;
                    break;
                }
            }
            if (known != nullptr) {
                known->seen = true;
                continue;
            }
            // The plugin's memory is read only once its sizes and count check out.
            char name[sizeof(definition->name) + 1] = {};
            // The buffer is one byte longer than the field and zeroed, so the copy ends in a null
            // even when the plugin's name fills the field.
            std::memcpy(name, definition->name, sizeof(definition->name));
            if (!AudioEffectPluginHandle::Accepts(*definition, name))
                continue;
            AudioEffectPluginHandle* made = AudioEffectPluginHandle::Create(*definition);
            made->seen = true;
            // When the list cannot grow, the new handle has no holder, so its reference is
            // released at once.
            if (!effectPlugins.PushBack(made))
                made->Release();
        }
    }

    // Unseen handles are removed by moving the last one into the gap. The index then stays put so
    // that the moved handle is tested too: with A, B, C and A unseen, the list becomes C, B and
    // slot 0 is checked again for C.
    for (uint32_t index = 0; index < effectPlugins.Size();) {
        if (effectPlugins[index]->seen) {
            ++index;
            continue;
        }
        effectPlugins[index]->Release();
        effectPlugins[index] = effectPlugins[effectPlugins.Size() - 1];
        effectPlugins.Resize(effectPlugins.Size() - 1);
    }
    *count = effectPlugins.Size();
    return effectPlugins.Size() != 0 ? effectPlugins.Data() : nullptr;
}

// Appends to the caller's array without clearing it. The handles are borrowed from the manager's
// list, and no reference is taken here.
void AudioManager::GetSpatializerPlugins(DynamicArray<AudioEffectPluginHandle*>& handles)
{
    uint32_t count = 0;
    AudioEffectPluginHandle* const* listed = RefreshEffectPlugins(&count);
    for (uint32_t index = 0; index < count; ++index)
        if ((listed[index]->Definition().flags & AudioEffectPluginDefinition::SpatializerFlag) != 0)
            handles.PushBack(listed[index]);
}

// Each call refreshes the whole list, so the answer follows plugins loaded or removed since the
// last one. Null means that no name is configured or that no spatializer carries it. The caller
// gets a borrowed handle.
AudioEffectPluginHandle* AudioManager::FindSpatializerPlugin()
{
    if (spatializerPluginName.empty())
        return nullptr;
    DynamicArray<AudioEffectPluginHandle*> spatializers{Label68};
    GetSpatializerPlugins(spatializers);
    for (AudioEffectPluginHandle* handle : spatializers)
        if (SameName(handle->Definition(), spatializerPluginName.c_str()))
            return handle;
    return nullptr;
}

// Shutdown calls this after the system is released, so the handles outlast the units made from
// them.
void AudioManager::ReleaseEffectPlugins()
{
    for (AudioEffectPluginHandle* handle : effectPlugins)
        handle->Release();
    effectPlugins.Resize(0);
}
