#pragma once
// The names and results of script assembly loading (ScriptCore::LoadAssemblies and its
// passes, scripting/script_core.h).
//
// Assembly i is the file named by the script core's assembly name i inside the assembly
// folder of the data folder (relative to the current directory, which start-up phase 1 makes
// the data folder). Index 0 is the engine's core assembly, index 1 a second engine assembly
// that is never loaded, the rest user assemblies, loaded only when their file exists. Every
// path is checked against the runtime's assembly folder list (ScriptPathCheck) before it is
// read, so the shell lists the data's assembly folder when it starts the runtime.

#include <cstdint>
#include <string_view>

#include "core/containers/core_string.h"

namespace ScriptAssemblyLoading {
// The assembly folder below the data folder.
inline constexpr const char* AssemblyFolder = "Scripts";
static_assert(std::string_view("Scripts").size() == 7);

// ScriptCore::LoadAssemblies' results.
inline constexpr int32_t Loaded = 0;
inline constexpr int32_t UserAssemblyFailed = 1;
inline constexpr int32_t CoreAssemblyFailed = 2;

// An assembly that does not load: the text, the path, the end text, in this report mode with
// the script core as the context object.
inline constexpr uint32_t LoadFailedMode = 0x44;
inline constexpr const char* LoadFailedText = "Loading the script assembly \"";
inline constexpr const char* LoadFailedEnd = "\" failed!";
static_assert(std::string_view("\" failed!").size() == 9);

// The core assembly's static method run after every load of it.
inline constexpr const char* InitialiseNamespace = "Engine.Core";
inline constexpr const char* InitialiseClass = "ScriptSupport";
inline constexpr const char* InitialiseMethod = "Initialise";
}  // namespace ScriptAssemblyLoading

// The path of an assembly file name: the assembly folder joined with the name.
CoreString ScriptAssemblyPath(std::string_view name);
