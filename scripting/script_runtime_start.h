#pragma once
// Start and shut-down of the embedded script runtime, and the assembly folder list that every
// assembly load is checked against.
//
// The application shell installs a runtime table first (the Mono adapter, or the fake in
// tests), then calls ScriptRuntimeStart once, before or after start-up phase 1; the engine's
// shut-down calls ScriptRuntimeShutdown after the engine objects are gone (the shell's
// ScriptRuntimeShutdown slot). Assemblies are loaded later by the script core
// (ScriptCore::LoadAssemblies).
//
// The assembly folder list holds the absolute form of every folder given to the start, in
// order. A folder whose absolute form cannot be made is left out (an informational line says
// so): an empty entry would accept every path whose own form fails. ScriptPathCheck, the hook
// the runtime asks before it loads an assembly file, accepts a path only when its folder's
// absolute form equals an entry.
//
// Paths keep '/' on Linux; the search path joins the folders with ':'.
//
// Main thread; the path check may be asked on any thread that loads an assembly, and only
// reads the list, which changes only at start and shut-down.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/containers/core_string.h"

// Fixed texts of the start.
namespace ScriptRuntimeNames {
inline constexpr const char* RootDomainName = "Engine Root Domain";
inline constexpr const char* RuntimeVersion = "v4.0.30319";
inline constexpr char SearchPathSeparator = ':';
}  // namespace ScriptRuntimeNames

// folders: at least one; the first is the runtime's own assembly folder. options may be null
// (the runtime then receives {""} with the count, capped at that array's one element). True
// when the runtime runs and
// every native call is registered; false, with nothing registered, when the root domain cannot
// be made. The runtime table must be installed.
bool ScriptRuntimeStart(std::span<const char* const> folders, const char* configurationFolder, int32_t optionCount,
                        const char* const* options);
// The path step of the start: one informational line per folder and one for the configuration
// folder, the runtime's directories and search path, then the assembly folder list.
void ScriptRuntimeSetPaths(std::span<const char* const> folders, const char* configurationFolder);
// The core binding files' registrations in table order, the module static initialisers once,
// then every entry of ModuleCallbacks' native-binding registration list.
void RegisterAllInternalCalls();
// Clears the script stack-trace provider and the slots the start filled, runs the runtime's
// clean-up and destroys the assembly folder list. The table stays installed: its adapter owns
// it.
void ScriptRuntimeShutdown();
// True between a successful ScriptRuntimeStart and ScriptRuntimeShutdown.
bool IsScriptRuntimeStarted();

// 1 when the folder of the path ('\' read as '/') is in the assembly folder list, else 0; writes
// an informational line either way.
int32_t ScriptPathCheck(const char* path);
// The list's entries in order; empty before the start and after the shut-down.
std::span<const CoreString> ScriptAssemblyFolders();

// The absolute, lexically normal form of a folder, without a trailing '/' (except the root);
// empty when it cannot be made (an empty path, no current directory).
CoreString ScriptAbsoluteFolder(std::string_view folder);

// The informational line the abort signal handler writes (with write(2): nothing else is safe
// inside a signal handler).
inline constexpr std::string_view ScriptAbortLine = "The process is aborting (abort signal raised)\n";
