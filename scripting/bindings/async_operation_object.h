#pragma once
// The script objects of asynchronous operations: a new object of the core asynchronous-operation
// class whose native-pointer field holds the operation. The object owns one reference on it,
// which its finaliser drops once, clearing the field (operations count their references atomically, as worker threads
// hold them too).
//
// Threads: New on the main thread; the release on the runtime's finaliser thread.

#include "platform/script_runtime/script_runtime_handles.h"

class AsyncOperation;

namespace AsyncOperationObject {
// Takes over the caller's reference; null (the reference dropped) when there is no class or the
// runtime makes no object, and for a null operation.
ScriptObjectPtr New(AsyncOperation* operation);
// The same with an object of a class derived from the core asynchronous-operation class (the
// archive requests); null class: as New.
ScriptObjectPtr NewOfClass(ScriptClassPtr derived, AsyncOperation* operation);
// The operation an object holds; null for a null object, one whose field is cleared, or when
// the core class is not known.
AsyncOperation* OperationOf(ScriptObjectPtr object);
// Registers the finaliser's native call (an entry of the core binding table).
void Register();
}  // namespace AsyncOperationObject
