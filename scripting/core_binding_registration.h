#pragma once
// The registration table of the core binding files: one function per file, each registering
// that file's native calls with the script runtime by name. A file lists its calls once, as one
// table of {name, function} records made by BindNativeCall<&Function>("name"), so a name stays
// beside its function whatever the order, and every address is that of the function's boundary
// entry (ScriptNativeCall, platform/script_runtime/script_native_call.h): a raise inside any of
// them is caught by its own boundary.
//
// RegisterAllInternalCalls (scripting/script_runtime_start.h) runs the table in order when the
// runtime starts. Main thread, with the runtime table installed.

#include <cstdint>
#include <span>

#include "platform/script_runtime/script_native_call.h"

using CoreBindingRegistration = void (*)();

// One native call: the name the runtime resolves (namespace.class::method) and the address it
// binds to that name. Only BindNativeCall and BindQuickNativeCall make one, so every address in
// a table is a boundary entry: a bare function cannot be put in a table.
class NativeCallBinding {
public:
    const char* Name() const { return name; }
    const void* Function() const { return function; }
    // Registered as a quick call (ScriptRuntimeApi::RegisterQuickInternalCall).
    bool Quick() const { return quick; }

    // The end mark of a table: registration stops at it, and a table holding only it
    // registers nothing.
    static constexpr NativeCallBinding EndMark() { return NativeCallBinding(nullptr, nullptr); }

private:
    template <auto Function>
    friend NativeCallBinding BindNativeCall(const char* name);
    template <auto Function>
    friend NativeCallBinding BindQuickNativeCall(const char* name);

    constexpr NativeCallBinding(const char* callName, const void* callFunction, bool quickCall = false)
        : name(callName), function(callFunction), quick(quickCall)
    {
    }

    const char* name;
    const void* function;
    bool quick;
};

// The binding of Function under the name, through Function's boundary entry.
template <auto Function>
NativeCallBinding BindNativeCall(const char* name)
{
    return NativeCallBinding(name, ScriptNativeCallAddress<Function>());
}

// As BindNativeCall, for a function that never blocks or waits (no sleep, no wait on another
// thread, no file or network wait; a short lock is fine): scripts calling it in a tight loop
// skip the runtime's thread-state switch around each call.
template <auto Function>
NativeCallBinding BindQuickNativeCall(const char* name)
{
    return NativeCallBinding(name, ScriptNativeCallAddress<Function>(), true);
}

// The table, in registration order. It holds the binding files that exist; it may be empty.
std::span<const CoreBindingRegistration> CoreBindingRegistrationTable();

// Registers the bindings in order, up to the first one without a name (the end mark of the
// runtime's own tables); answers how many were registered.
uint32_t RegisterNativeCallTable(std::span<const NativeCallBinding> calls);
