#pragma once
// Managed arrays of engine objects for scripts: an array of given managed objects, and the
// wrappers of native objects, or of the objects instance ids name, stored into an existing array (ScriptObject::GetOrCreateWrapper,
// so objects without a wrapper class leave a null element).
//
// Threads: any thread attached to the runtime.

#include <cstdint>

#include "platform/script_runtime/script_runtime_api.h"

class NativeObject;

namespace ScriptArray {
// A new array of the element class and the count's length holding the objects in order;
// null when the runtime makes none.
ScriptArrayPtr FromObjects(const ScriptObjectPtr* objects, uint32_t count, ScriptClassPtr elementClass);
// Stores the wrapper of each native object from the start index on and sets every element
// after the last one stored to null; elements before the start stay. Objects that would lie
// past the array's end are not stored. Answers the number of native objects.
uint32_t FromNativeObjects(ScriptArrayPtr array, NativeObject* const* objects, uint32_t count, uint32_t startIndex);
// The same for references by instance id: each id is followed as ObjectRef::Dereference does
// (loaded when it is not in memory), and an id that resolves to nothing leaves a null element.
// Main thread (following a reference may load). Answers the number of ids.
uint32_t FromInstanceIds(ScriptArrayPtr array, const int32_t* instanceIds, uint32_t count, uint32_t startIndex);
}  // namespace ScriptArray
