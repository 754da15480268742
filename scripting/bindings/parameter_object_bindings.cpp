// Engine.Core.ParameterObject: the integer setting and the five float settings of a parameter
// object. A destroyed or missing object raises NullReferenceException.

#include <cstdint>

#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"
#include "scripting/parameter_object.h"

namespace {

using Binding::ThisOrThrow;

// Each function resolves the script object to its native ParameterObject and forwards one value;
// the float settings are reached by an index from 0 to 4, which the table maps to the letters A to
// E.
int32_t GetIntSetting(ScriptObjectPtr self) { return ThisOrThrow<ParameterObject>(self).GetIntSetting(); }
void SetIntSetting(ScriptObjectPtr self, int32_t value) { ThisOrThrow<ParameterObject>(self).SetIntSetting(value); }

// The index is a template parameter, so it takes no place in the script's signature: each index
// becomes a function of its own that can be bound separately.
template <int32_t Index>
void SetFloat(ScriptObjectPtr self, float value)
{
    ThisOrThrow<ParameterObject>(self).SetFloat(Index, value);
}

// Reads index 2, the setting that SetFloat<2> writes as SetFloatC.
float GetFloatC(ScriptObjectPtr self) { return ThisOrThrow<ParameterObject>(self).GetFloat(2); }

// The name is given apart from the function, as #function would spell "SetFloat<0>" instead of
// "SetFloatA".
#define PARAMETER_CALL(function, name) BindNativeCall<&function>("Engine.Core.ParameterObject::" name)

// Letters follow the index, so SetFloat<3> is SetFloatD; keep the two in step when adding an
// entry.
const NativeCallBinding Calls[] = {
    PARAMETER_CALL(GetIntSetting, "GetIntSetting"),
    PARAMETER_CALL(SetIntSetting, "SetIntSetting"),
    PARAMETER_CALL(SetFloat<0>, "SetFloatA"),
    PARAMETER_CALL(SetFloat<1>, "SetFloatB"),
    PARAMETER_CALL(GetFloatC, "GetFloatC"),
    PARAMETER_CALL(SetFloat<2>, "SetFloatC"),
    PARAMETER_CALL(SetFloat<3>, "SetFloatD"),
    PARAMETER_CALL(SetFloat<4>, "SetFloatE"),
    NativeCallBinding::EndMark(),
};

#undef PARAMETER_CALL

}  // namespace

void ParameterObjectBindings::Register() { RegisterNativeCallTable(Calls); }
