/*
 * Runs each family's registration in the order the later families depend on, and clears the
 * registry again.
 */
#include "scripting/script_converter_registration.h"

#include "scripting/json/script_json_converters.h"
#include "scripting/script_convert_array.h"
#include "scripting/script_convert_native_backed.h"
#include "scripting/script_convert_scalar.h"
#include "scripting/script_convert_string.h"
#include "scripting/script_convert_value_type.h"
#include "scripting/script_field_converters.h"

void RegisterScriptFieldConverters()
{
    // Fetched once and shared by the value and native-backed families, which index the same tables
    // by kind.
    const ScriptValueFamilyJson json = ScriptJsonConverters::ValueFamily();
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
