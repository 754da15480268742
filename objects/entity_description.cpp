#include "objects/entity_description.h"

#include "core/text/format_string.h"
#include "objects/component.h"
#include "objects/script_class_slots.h"

namespace {

constexpr const char* NullText = "null";
constexpr const char* ScriptSuffix = " [script]";

// The script class name of a script behaviour, or null for any other component (and for a
// script behaviour while no script bridge names its class).
const char* ScriptClassName(const Component& component)
{
    if (!IsScriptBehaviourClassIndex(component.GetClassIndex()))
        return nullptr;
    const ScriptClassSlots& slots = GetScriptClassSlots();
    void* scriptClass = ScriptClassOfObject(component);
    if (scriptClass == nullptr || slots.ClassName == nullptr)
        return nullptr;
    return slots.ClassName(scriptClass);
}

}  // namespace

CoreString DescribeComponent(const Component* component)
{
    if (component == nullptr)
        return CoreString(NullText);
    if (const char* scriptName = ScriptClassName(*component))
        return FormatString("%s%s", scriptName, ScriptSuffix);
    return CoreString(component->GetClassName());
}

CoreString DescribeObject(const Component* component)
{
    if (component == nullptr)
        return CoreString(NullText);
    if (const char* scriptName = ScriptClassName(*component))
        return FormatString("\"%s\" (%s)", component->GetName(), scriptName);
    return FormatString("\"%s\" (component %s)", component->GetName(), component->GetClassName());
}
