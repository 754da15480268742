// Engine.Core.BuiltinShaderSettings (static): the mode and the custom shader of each of the
// eight built-in shader types, in the settings of global slot 6. A type outside 0-7 is type 0,
// as the settings' own slot lookup has it. The setters change the record only. Before the
// settings are loaded the getters answer what a fresh slot holds (mode 1, no shader) and the
// setters do nothing, where the entries would otherwise write through a null manager.

#include <cstdint>

#include "graphics/shader.h"
#include "render/bindings/render_bindings.h"
#include "render/effects/builtin_shader_settings.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_wrapper.h"

namespace {

BuiltinShaderSlot* SlotOf(int32_t type)
{
    BuiltinShaderSettings* settings = GetManager6();
    return settings != nullptr ? settings->GetSlot(uint32_t(type)) : nullptr;
}

int32_t GetShaderMode(int32_t type)
{
    const BuiltinShaderSlot* slot = SlotOf(type);
    return slot != nullptr ? slot->mode : BuiltinShaderSlot{}.mode;
}

void SetShaderMode(int32_t type, int32_t mode)
{
    if (BuiltinShaderSlot* slot = SlotOf(type))
        slot->mode = mode;
}

ScriptObjectPtr GetCustomShader(int32_t type)
{
    const BuiltinShaderSlot* slot = SlotOf(type);
    return slot != nullptr ? Binding::WrapperOf(slot->shader.Dereference()) : nullptr;
}

// A null wrapper, or one whose shader is gone, clears the custom shader.
void SetCustomShader(int32_t type, ScriptObjectPtr shader)
{
    if (BuiltinShaderSlot* slot = SlotOf(type))
        slot->shader.instanceId = Binding::ObjectOrNull<Shader>(shader) != nullptr ? ScriptWrapper::InstanceId(shader) : 0;
}

ScriptObjectPtr GetSettingsObject() { return Binding::WrapperOf(GetManager6()); }

#define SETTINGS_CALL(function) BindNativeCall<&function>("Engine.Core.BuiltinShaderSettings::" #function)

const NativeCallBinding Calls[] = {
    SETTINGS_CALL(GetShaderMode),
    SETTINGS_CALL(SetShaderMode),
    SETTINGS_CALL(GetCustomShader),
    SETTINGS_CALL(SetCustomShader),
    SETTINGS_CALL(GetSettingsObject),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> RenderBindings::BuiltinShaderSettingsEntries() { return Calls; }
