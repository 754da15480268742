#pragma once
// The script wrappers of command buffers that the render calls hand out and take: each wrapper
// holds one reference on its native buffer in its native-pointer word, which its release (or
// finaliser) drops once.
//
// Main thread, the script runtime's.

#include "platform/script_runtime/script_runtime_handles.h"
#include "render/command_buffer_event_lists.h"

class CommandBuffer;

namespace RenderScript {
// The buffer of a wrapper; the null-reference exception with the handle-style message for none.
CommandBuffer& CommandBufferOrThrow(ScriptObjectPtr wrapper);
// A new array of new wrappers, one per buffer of the list (none for a null list), each taking a
// reference of its own.
ScriptArrayPtr WrapCommandBuffers(const CommandBufferEventLists::List* list);
// Clears the wrapper's word and drops the reference it held; a cleared word does nothing.
void ReleaseCommandBufferWrapper(ScriptObjectPtr wrapper);
}  // namespace RenderScript
