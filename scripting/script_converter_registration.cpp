#include "scripting/script_converter_registration.h"

#include "scripting/json/script_json_converters.h"
#include "scripting/script_convert_array.h"
#include "scripting/script_convert_native_backed.h"
#include "scripting/script_convert_scalar.h"
#include "scripting/script_convert_string.h"
#include "scripting/script_convert_value_type.h"
#include "scripting/script_field_converters.h"

namespace {

// The JSON back end's commands for the value types, the fixed-layout ones and the native-backed
// classes alike.
ScriptValueFamilyJson ValueTypeJson()
{
    ScriptValueFamilyJson json;
    for (uint32_t kind = 0; kind < ScriptValueKindCount; ++kind) {
        const ScriptFieldConverterSet field = ScriptJsonConverters::ValueType(ScriptValueKind(kind));
        const ScriptElementConverterSet element = ScriptJsonConverters::ValueTypeElement(ScriptValueKind(kind));
        json.fieldWrite[kind] = field.jsonWrite;
        json.fieldRead[kind] = field.jsonRead;
        json.elementWrite[kind] = element.jsonWrite;
        json.elementRead[kind] = element.jsonRead;
    }
    return json;
}

}  // namespace

void RegisterScriptFieldConverters()
{
    const ScriptValueFamilyJson json = ValueTypeJson();
    ScriptScalarConverters::Register();
    ScriptStringConverters::Register();
    ScriptValueTypeConverters::Register(json);
    ScriptNativeBackedConverters::Register(json);
    RegisterArrayNestedReferenceConverters();
}

void ClearScriptFieldConverters()
{
    ScriptFieldConverters::Clear();
}
