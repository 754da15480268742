#pragma once
// Writing the fields of a new managed object by name: the record objects that native code
// hands to scripts (collisions, hits) are plain classes whose fields it fills one by one. A
// field the class lacks is passed over. References go through the runtime's write barrier.
//
// Threads: any thread attached to the runtime.

#include <cstring>

#include "platform/script_runtime/script_runtime_handles.h"

namespace ScriptObjectFields {

// The address of the named field inside the object; null when the class has no such field.
char* Address(ScriptObjectPtr object, ScriptClassPtr klass, const char* name);

void SetReference(ScriptObjectPtr object, ScriptClassPtr klass, const char* name, ScriptObjectPtr value);

// A plain value copied into the field as its bytes.
template <class T>
void SetValue(ScriptObjectPtr object, ScriptClassPtr klass, const char* name, const T& value)
{
    if (char* address = Address(object, klass, name))
        std::memcpy(address, &value, sizeof(value));
}

}  // namespace ScriptObjectFields
