/*
 * Connects the script calls to the ScriptJson entry points, checks their arguments first and turns
 * error texts into script exceptions. Behaviour classes are treated apart: writing and overwriting
 * accept them only with the right native type, and making a new object refuses them. In both
 * reading calls an empty text is settled before the other argument is looked at, so it raises
 * nothing even when that argument is null.
 */
#include "scripting/json/script_json_bindings.h"

#include <string>

#include "objects/script_class_slots.h"
#include "objects/type_record.h"
#include "platform/script_runtime/script_native_call.h"
#include "scripting/core_binding_registration.h"
#include "scripting/core_script_classes.h"
#include "scripting/json/script_json.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"
#include "scripting/script_native_type.h"

namespace {

// The binding layer passes no flags of its own: references travel as instance ids.
constexpr uint32_t CallerFlags = 0;

bool IsBehaviourClass(ScriptClassPtr klass)
{
    // When the behaviour base class is not known the answer is false, and each class then counts
    // as an ordinary one.
    const ScriptClassPtr base = ScriptCore::CoreClasses().BehaviourBase();
    return klass != nullptr && base != nullptr && ScriptClass::DerivesFrom(klass, base);
}

// A behaviour's fields are read and written through its native behaviour: its class must map
// to the script behaviour class.
void RequireBehaviourNative(ScriptObjectPtr object)
{
    const ScriptClassPtr klass = ScriptObject::Class(object);
    if (!IsBehaviourClass(klass))
        return;
    const TypeRecord* native = ScriptClass::FindNativeType(klass);
    // No native type and a native type of another class are refused alike.
    if (native == nullptr || native->persistentId != ScriptBehaviourClassId)
        ScriptException::ThrowC("%s.%s is a behaviour class without its native behaviour: it has no JSON form",
                                ScriptClass::Namespace(klass), ScriptClass::Name(klass));
}

// Looks at the length alone: a text of one space has length 1, is not empty here and goes on to
// the parser.
bool IsEmpty(ScriptStringPtr json) { return json == nullptr || ScriptString::Length(json) == 0; }

ScriptStringPtr ToJsonCall(ScriptObjectPtr object, uint8_t pretty)
{
    // A null object skips the check; ToJson then leaves the text empty, and the script string is
    // made from that.
    if (object != nullptr)
        RequireBehaviourNative(object);
    std::string text;
    ScriptJson::ToJson(object, text, pretty != 0, CallerFlags);
    return ScriptString::NewFromUtf8(text.c_str());
}

ScriptObjectPtr FromJsonCall(ScriptStringPtr json, ScriptObjectPtr type)
{
    // No text, no object: the type is not looked at.
    if (IsEmpty(json))
        return nullptr;
    if (type == nullptr)
        ScriptException::ThrowArgumentNull("type");
    ScriptClassPtr klass = ScriptClass::FromTypeObject(type);
    if (klass == nullptr)
        ScriptException::ThrowC("The type is not a class of a loaded assembly");
    // No instance of these can be made to read into; a behaviour is made only with its entity.
    if (ScriptClass::IsAbstract(klass) || ScriptClass::IsInterface(klass) || IsBehaviourClass(klass))
        ScriptException::ThrowC("Cannot make an object of the abstract, interface or behaviour class %s.%s from JSON",
                                ScriptClass::Namespace(klass), ScriptClass::Name(klass));
    const std::string text = ScriptString::ToStdString(json);
    std::string error;
    ScriptObjectPtr object = ScriptJson::FromJsonNew(text.c_str(), klass, error, CallerFlags);
    // The error text decides, not the null: an object that could not be made comes back without a
    // text and reaches the script as null.
    if (!error.empty())
        ScriptException::ThrowC("%s", error.c_str());
    return object;
}

void FromJsonOverwriteCall(ScriptStringPtr json, ScriptObjectPtr target)
{
    if (IsEmpty(json))
        return;
    if (target == nullptr)
        ScriptException::ThrowArgumentNull("target");
    RequireBehaviourNative(target);
    const std::string text = ScriptString::ToStdString(json);
    std::string error;
    // The result can be ignored: the target is not null here, so a false always comes with an
    // error text.
    ScriptJson::FromJsonOverwrite(text.c_str(), target, error, CallerFlags);
    if (!error.empty())
        ScriptException::ThrowC("%s", error.c_str());
}

const NativeCallBinding Calls[] = {
    BindNativeCall<&ToJsonCall>(ScriptJsonBindings::ToJsonName),
    BindNativeCall<&FromJsonCall>(ScriptJsonBindings::FromJsonName),
    BindNativeCall<&FromJsonOverwriteCall>(ScriptJsonBindings::FromJsonOverwriteName),
};

}  // namespace

void ScriptJsonBindings::RegisterNativeCalls()
{
    RegisterNativeCallTable(Calls);
}
