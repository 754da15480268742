#include "scripting/json/script_json_bindings.h"

#include <string>

#include "platform/script_runtime/script_native_call.h"
#include "scripting/core_binding_registration.h"
#include "scripting/json/script_json.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"

namespace {

// The binding layer passes no flags of its own: references travel as instance ids.
constexpr uint32_t CallerFlags = 0;

ScriptStringPtr ToJsonCall(ScriptObjectPtr object, uint8_t pretty)
{
    std::string text;
    ScriptJson::ToJson(object, text, pretty != 0, CallerFlags);
    return ScriptString::NewFromUtf8(text.c_str());
}

ScriptObjectPtr FromJsonCall(ScriptStringPtr json, ScriptObjectPtr type)
{
    if (json == nullptr)
        ScriptException::ThrowArgumentNull("json");
    if (type == nullptr)
        ScriptException::ThrowArgumentNull("type");
    ScriptClassPtr klass = ScriptClass::FromTypeObject(type);
    if (klass == nullptr)
        ScriptException::ThrowC("The type is not a class of a loaded assembly");
    // No instance of these can be made to read into.
    if (ScriptClass::IsAbstract(klass) || ScriptClass::IsInterface(klass))
        ScriptException::ThrowC("Cannot make an object of the abstract class or interface %s.%s from JSON",
                                ScriptClass::Namespace(klass), ScriptClass::Name(klass));
    const std::string text = ScriptString::ToStdString(json);
    std::string error;
    ScriptObjectPtr object = ScriptJson::FromJsonNew(text.c_str(), klass, error, CallerFlags);
    if (!error.empty())
        ScriptException::ThrowC("%s", error.c_str());
    return object;
}

void FromJsonOverwriteCall(ScriptStringPtr json, ScriptObjectPtr target)
{
    if (json == nullptr)
        ScriptException::ThrowArgumentNull("json");
    if (target == nullptr)
        ScriptException::ThrowArgumentNull("target");
    const std::string text = ScriptString::ToStdString(json);
    std::string error;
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
