#include "modules/terrain/bindings/terrain_binding_helpers.h"

#include "scripting/bindings/binding_glue.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"

namespace TerrainBindingHelpers {

TerrainData& DataOf(ScriptObjectPtr self) { return Binding::ThisOrThrow<TerrainData>(self); }

ScriptClassPtr FloatClass()
{
    ScriptCore* core = ScriptCore::Get();
    ScriptClassPtr klass = core != nullptr ? core->CommonClasses().Float() : nullptr;
    if (klass == nullptr)
        ScriptException::ThrowD("The core library's float class is not loaded");
    return klass;
}

ScriptClassPtr Int32Class()
{
    ScriptCore* core = ScriptCore::Get();
    ScriptClassPtr klass = core != nullptr ? core->CommonClasses().Int32() : nullptr;
    if (klass == nullptr)
        ScriptException::ThrowD("The core library's int class is not loaded");
    return klass;
}

}  // namespace TerrainBindingHelpers
