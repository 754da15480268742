#pragma once
// ScriptStackFrame: the description of a native code address inside compiled script code (the
// method, its class, and the source file and line when the assembly has debug symbols), for
// native stack traces that cross script frames. Main thread or any attached thread.

#include <cstdint>

#include "core/containers/core_string.h"

struct ScriptStackFrameInfo {
    int32_t line = 0;     // 0 without a source position
    CoreString file;      // empty without a source position
    CoreString method;    // the method's name
    CoreString methodFull;  // "Namespace.Class:Method"
    CoreString className;   // "Namespace.Class", or the bare name without a namespace
};

namespace ScriptStackFrame {
// False without a script core, without a current runtime domain, or when no compiled script
// method contains the address; otherwise fills info and answers true. The file and line come
// from the runtime's debug information for the address's offset into the method's code.
bool Describe(const void* address, ScriptStackFrameInfo& info);
}  // namespace ScriptStackFrame
