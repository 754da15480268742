#pragma once
// The managed wrapper that a script receives for an instance id it holds (a field of a script
// object read from data, an argument of an engine call).
//
// Threads: any thread attached to the runtime. The live lookup takes the global object lock
// alone and releases it before the object store is asked.

#include <cstdint>

#include "platform/script_runtime/script_runtime_handles.h"

namespace ScriptObject {
// With this context flag the object is searched among the live objects and those a running
// load has made and not integrated, without loading.
constexpr uint32_t LiveLookupContextFlag = 0x800000;

// 0 gives null. Without LiveLookupContextFlag, WrapperOfInstanceId (the object loaded when
// needed). With it, the live object of the id, its wrapper taken under the lock; when there is
// none, the object waiting for integration; its wrapper, or null.
ScriptObjectPtr FromInstanceId(int32_t instanceId, uint32_t contextFlags);
}  // namespace ScriptObject
