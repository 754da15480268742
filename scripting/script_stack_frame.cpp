/*
 * Resolves a code address by a chain of runtime queries: current domain, code record, method,
 * class, then debug symbols. The checks that can answer false all come before the first write to
 * info, so a refused address leaves the caller's record untouched.
 */
#include "scripting/script_stack_frame.h"

#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_core.h"

namespace ScriptStackFrame {

bool Describe(const void* address, ScriptStackFrameInfo& info)
{
    if (ScriptCore::Get() == nullptr || !ScriptRuntimeApiInstalled())
        return false;
    const ScriptRuntimeApi& api = GetScriptRuntimeApi();
    ScriptDomainPtr domain = api.CurrentDomain();
    if (domain == nullptr)
        return false;
    // The record is the runtime's per-thread answer: read it before the next runtime call.
    const ScriptCodeInfo* code = api.CodeInfo(domain, address);
    if (code == nullptr || code->method == nullptr)
        return false;
    ScriptMethodPtr method = code->method;
    // Taken while the code record may still be read. An address of 0x1040 in code that starts at
    // 0x1000 gives offset 0x40.
    const auto offset = static_cast<uint32_t>(static_cast<const char*>(address) - static_cast<const char*>(code->codeStart));

    const char* name = api.MethodName(method);
    info.method = name != nullptr ? name : "";
    info.className.clear();
    if (ScriptClassPtr klass = api.MethodClass(method)) {
        const char* nameSpace = api.ClassNamespace(klass);
        if (nameSpace != nullptr && nameSpace[0] != '\0') {
            info.className = nameSpace;
            info.className += ".";
        }
        const char* className = api.ClassName(klass);
        info.className += className != nullptr ? className : "";
    }
    info.methodFull = info.className;
    info.methodFull += ":";
    info.methodFull += info.method;

    // Reset first, so that a reused record without a source position doesn't keep the previous
    // frame's.
    info.file.clear();
    info.line = 0;
    // The location is ours to free, and its fields are read before that.
    if (ScriptSourceLocation* location = api.SourceLocation(method, offset, domain)) {
        info.file = location->file != nullptr ? location->file : "";
        info.line = location->line;
        api.FreeSourceLocation(location);
    }
    return true;
}

}  // namespace ScriptStackFrame
