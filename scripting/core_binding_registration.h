#pragma once
// The registration table of the core binding files: one function per file, each registering
// that file's native calls with the script runtime by name. A file lists its calls once, as two
// parallel tables, the names ended by a null name and the addresses of the boundary entries
// (ScriptNativeCallAddress<&Function>(), platform/script_runtime/script_native_call.h), so that
// a raise inside any of them is caught by its own boundary.
//
// RegisterAllInternalCalls (scripting/script_runtime_start.h) runs the table in order when the
// runtime starts. Main thread, with the runtime table installed.

#include <cstdint>
#include <span>

using CoreBindingRegistration = void (*)();

// The table, in registration order. It holds the binding files that exist; it may be empty.
std::span<const CoreBindingRegistration> CoreBindingRegistrationTable();

// Registers names[i] with functions[i] for every i before the first null name; answers how many
// were registered. The two tables must be parallel: functions has an entry for every name.
uint32_t RegisterNativeCallTable(const char* const* names, const void* const* functions);
