#pragma once
// The script object through which a behaviour's serialize callback reads and writes a view's
// state: an instance of the core bit-stream class, a handle-style object whose native word
// points at the serializer for the length of one callback. Clearing the word afterwards leaves
// a reference the script kept pointing at nothing, so its next use raises instead of reaching
// a serializer that is gone.
//
// Main thread, with the script runtime attached.

#include "platform/script_runtime/script_runtime_api.h"

class StateSyncSerializer;

namespace NetworkBitStreamObject {

// A new object pointing at the serializer; null when the core bit-stream class is missing.
ScriptObjectPtr New(StateSyncSerializer& serializer);
// The serializer the object points at; null once cleared.
StateSyncSerializer* SerializerOf(ScriptObjectPtr object);
void Clear(ScriptObjectPtr object);

}  // namespace NetworkBitStreamObject
