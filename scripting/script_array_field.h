#pragma once
// Access to a script object's array or list field: the slot an element converter works on and
// the opening of the field for one run. An array field (element type code 29) holds a managed
// array; any other array-or-list field holds a core-library generic list, whose element array
// is the list class's second declared field and whose count follows that reference.

#include <cstdint>

#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_field_command.h"

// The managed array (null when none) and its length; -1 when there is no array. For a list
// the array is the list's element array and the length its count.
struct ScriptArraySlot {
    ScriptArrayPtr array = nullptr;
    int32_t length = -1;
};

// One array or list field opened for one run.
struct ScriptArrayFieldAccess {
    ScriptClassPtr elementClass = nullptr;
    bool isList = false;
    ScriptFieldPtr itemsField = nullptr;  // the list class's element-array field; null for an array
};

namespace ScriptArrayField {
// Opens the field of the command's info on the host. A host without object only learns the
// element class (what the command builder needs).
ScriptArrayFieldAccess Open(const ScriptFieldHost& host, const FieldInfo& info);
// The element class of an array or list class; null when it is neither.
ScriptClassPtr ElementClassOf(ScriptClassPtr arrayOrListClass);
}  // namespace ScriptArrayField
