#pragma once
// Filling a managed generic list of the core library with the wrappers of native objects, or
// with value records, and reading what a list holds. The list's element array is the list class's items field (ScriptClass::ListItemsField); its
// count and version are the fields the runtime finds by the names below.
//
// Threads: any thread attached to the runtime.

#include <cstdint>

#include "platform/script_runtime/script_runtime_api.h"

class NativeObject;

namespace ScriptList {
constexpr const char* CountFieldName = "_size";
constexpr const char* VersionFieldName = "_version";

// What a list holds as the script left it: its element array (null when it has none) and its
// count word, unchecked. A caller indexes the array only below both the count and the array's
// length, for a script can set the count to anything.
struct Contents {
    ScriptArrayPtr items = nullptr;
    int32_t count = 0;
};
// False, with contents left as they were, for null or an object that is not a core list or
// whose fields the runtime does not name.
bool Read(ScriptObjectPtr list, Contents& contents);

// Replaces the list's element array by a new one of the count's length when it is shorter,
// stores the objects' wrappers from index 0 (the rest of the array null), sets the count and
// increments the version. False, with the list left as it was, for null, for an object that
// is not a core list or whose fields the runtime does not name, or when no array is made.
bool FromNativeObjects(ScriptObjectPtr list, ScriptClassPtr elementClass, NativeObject* const* objects,
                       uint32_t count);
// The same for value records of elementSize bytes, copied byte for byte from records.
bool FromRecords(ScriptObjectPtr list, ScriptClassPtr elementClass, const void* records, uint32_t count,
                 uint32_t elementSize);
}  // namespace ScriptList
