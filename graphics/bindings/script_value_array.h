#pragma once
// The bytes of a managed array of plain values, as its class lays them out: what graphics calls
// copy to and from device memory. The element size comes from the array's class, never from a
// number the script passes, and arrays of references are refused, so a device read never
// writes over the runtime's object references.
//
// Main thread, the script runtime's.

#include <cstdint>

#include "platform/script_runtime/script_runtime_handles.h"

namespace ScriptGraphics {

struct ValueArrayBytes {
    void* data = nullptr;  // null for an empty array
    uint32_t elementSize = 0;
    uint64_t byteCount = 0;
};

// Raises the argument-null exception for a null array and the invalid-argument exception for
// an array whose elements are not values.
ValueArrayBytes ValueArrayBytesOrRaise(ScriptArrayPtr array, const char* parameterName);

}  // namespace ScriptGraphics
