#pragma once
// Native plugins: shared libraries that content ships in the data folder's plugin directory
// and that the engine loads by name (the build's preload list at start-up, scripts and the
// VR module later). Libraries are never unloaded; the path table and the plugin table live
// until the process ends.
//
// Plugin names come from data files, so a name is native code chosen by data. Only bare
// file names are accepted (not empty, no '/', '\' or NUL, not "." or ".."), each resolves
// only to <data folder>/plug/<name>.so, and a name without such a file loads nothing: the
// system's library search path is never consulted for these names. Before dlopen the file
// must be an x86-64 ELF shared object (the ELF counterpart of the PE machine check).
//
// Threads: the path table is guarded by the plugin lock; loading, the entry-point lookup and
// the table append run outside it, on the main thread.

#include <cstdint>
#include <string_view>

#include "core/containers/core_string.h"

namespace NativePlugins {

inline constexpr const char* PluginSubfolder = "plug";
// Linux shared objects carry the two-character ".so" extension.
inline constexpr const char* LibraryExtension = "so";
// The device type and event of the start-up device event: the null device, initialise.
inline constexpr int32_t NullDeviceType = 4;
inline constexpr int32_t DeviceEventInitialise = 0;
// GlobalCallbacks list raised with the event type of every device event.
inline constexpr int32_t DeviceEventList = 50;

// The export names of the entry points a plugin may offer.
inline constexpr const char* DeviceEventExport = "PluginDeviceEvent";
inline constexpr const char* RenderEventExport = "PluginRenderEvent";
inline constexpr const char* AudioExport = "PluginAudioEntry";
inline constexpr const char* LoadExport = "PluginLoad";
inline constexpr const char* UnloadExport = "PluginUnload";

using DeviceEventEntry = void (*)(void* device, int32_t deviceType, int32_t eventType);

enum class PluginMachine : int32_t {
    Unknown = 0,
    X86 = 1,
    X64 = 2,
    Arm = 3,
};

}  // namespace NativePlugins

// True for a bare file name that may name a plugin.
bool IsAcceptablePluginName(std::string_view name);
// <data folder>/plug/<name>.so when the name is acceptable and that file exists; else empty.
CoreString ResolvePluginPath(std::string_view name);
// The architecture of an ELF shared object; Unknown for anything else or a file that does
// not open.
NativePlugins::PluginMachine GetPluginMachine(const char* path);
// False when the file is an x86-64 shared object; otherwise reports an error naming the
// path and its architecture and answers true.
bool ReportPluginArchitectureMismatch(const char* path);
// The library handle, or null after reporting why it did not load.
void* LoadPluginLibrary(const char* path);
// Records a loaded library with its entry points; false when the handle was known already.
// (The load entry takes the plugin interface table, which arrives with the interface
// registry; until then it is recorded and not called.)
bool RegisterPluginEntryPoints(void* handle);

// The path under which the plugin is known (the resolved path, or the name itself when
// nothing was resolved). outHandle, when given, is cleared first and receives the handle
// when this call loaded the library.
CoreString FindOrLoadPlugin(std::string_view name, void** outHandle = nullptr);

// Records the device type for event 0, raises GlobalCallbacks list 50 with the event type,
// then calls every plugin's device-event entry in table order.
void DispatchPluginDeviceEvent(void* device, int32_t deviceType, int32_t eventType);
int32_t GetPluginCount();
int32_t GetCurrentPluginDeviceType();

// Each name in order: FindOrLoadPlugin, then the device event (null device, type 4, event 0).
template <class Names>
void LoadPreloadPlugins(const Names& names)
{
    for (const auto& name : names) {
        FindOrLoadPlugin(std::string_view(name.data(), name.size()));
        DispatchPluginDeviceEvent(nullptr, NativePlugins::NullDeviceType, NativePlugins::DeviceEventInitialise);
    }
}
