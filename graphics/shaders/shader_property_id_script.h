#pragma once
// The property id of a script's property name: the script-facing half of ShaderPropertyNameToID.

#include "graphics/shaders/shader_property_id.h"
#include "platform/script_runtime/script_runtime_handles.h"

// The id of the string's UTF-8 text (ShaderPropertyNameToID); -1 for a null string. Texts
// shorter than ScriptString::DirectConversionLimit units are converted on the stack, longer
// ones through a copy that is freed before the answer.
ShaderPropertyId ShaderPropertyIdFromScriptString(ScriptStringPtr scriptString);
