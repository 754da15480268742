#pragma once
// The Mono adapter: fills the ScriptRuntimeApi table from Debian's embedded Mono runtime, which
// is loaded at run time (nothing of Mono is linked). Mono starts once per process and cannot
// start again after its clean-up.
//
// What Mono's public interface lacks, the adapter supplies itself:
// - class user data lives in a side map (ClassUserDataOffset answers -1);
// - CodeInfo and SourceLocation answer records the adapter owns;
// - CurrentThread reads the adapter's attach flag, so that asking never attaches a thread;
// - Invoke always passes an exception out word (a null one ends the process on a throw);
//   a parameterless instance method returning nothing runs through its cached direct entry
//   (unmanaged thunk), with the same result and exception as the runtime's invoke;
// - Mono's handle 0 is InvalidScriptGCHandle;
// - there is no "last load error" query: PendingLoadError answers null;
// - there is no reference walk: RunWalk conservatively reports every object it was given.
// Assembly names are resolved only inside the folders of the search path, and only where the
// path check hook allows it; images opened from memory get the debug symbols of the ".mdb"
// file beside their path, so that traces name source files and lines.

#include "platform/script_runtime/script_object_layout.h"

constexpr const char* MonoRuntimeLibraryName = "libmonosgen-2.0.so.1";

// The layout of managed objects this adapter installs: Mono's on x86-64. The root domain is
// refused (CreateRootDomain answers null, with a report naming the first differing word) when
// the running runtime lays objects out otherwise.
ScriptObjectLayout MonoExpectedObjectLayout();

// Loads the runtime library (RTLD_NOW | RTLD_GLOBAL), resolves every entry point the adapter
// uses, prepares the process (preemptive thread suspension, signal chaining) and installs the
// table. False, with one error report naming the library, the missing symbol or the refusal,
// when any step fails; nothing is installed then.
bool MonoScriptRuntimeInstall(const char* libraryName = MonoRuntimeLibraryName);

// Uninstalls the table. The library stays loaded: the runtime cannot be unloaded.
void MonoScriptRuntimeUninstall();
