#pragma once
// The hooks through which the script runtime loads native libraries for script calls into
// native code, installed by the script core's constructor.
//
// Library names come from scripts, that is from content. They follow the rules of native
// plugins (runtime/native_plugins.h): only a bare file name is accepted, it resolves only
// inside the plugin folder taken when the hooks were installed, and the library's real path
// (links followed) must lie inside the real path of the data folder's plugin folder. Anything
// else loads nothing. The runtime itself still resolves the names it knows before asking
// these hooks; scripts are trusted content, and the hooks are no sandbox.
//
// Main thread, or any thread the runtime binds a native call on; the plugin folder is
// written only by InstallNativeLibraryHooks.

#include <cstdint>

#include "core/containers/core_string.h"

// Keeps the folder for NativeLibraryLoad and installs the four hooks with the runtime.
void InstallNativeLibraryHooks(CoreString pluginFolder);
// The folder NativeLibraryLoad resolves names in (empty before the hooks are installed).
CoreString NativeLibraryFolder();

// The library handle, or null; with report set a refused or failed name gets one
// informational line.
void* NativeLibraryLoad(const char* name, int32_t ignored, int32_t report);
// The symbol's address, or null; with report set a missing symbol gets one informational line.
void* NativeLibrarySymbol(void* library, const char* symbol, int32_t report);
// Frees the library; 0.
int32_t NativeLibraryFree(void* library);
// The path under which the plugin of the name is known (FindOrLoadPlugin), kept for the
// process; null for a null name.
const char* NativeLibraryMapName(const char* name);
