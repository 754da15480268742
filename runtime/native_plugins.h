#pragma once
// Native plugins: shared libraries that content ships in the data folder's plugin directory
// and that the engine loads by name (the build's preload list at start-up, scripts and the
// VR module later). Libraries are never unloaded; the path table and the plugin table live
// until the engine's final teardown forgets them.
//
// Plugin names come from data files, so a name is native code chosen by data. Only bare
// file names are accepted (not empty, no '/', '\' or NUL, not "." or ".."), each resolves
// only to <plugin folder>/<name>.so, and a name without such a file loads nothing: the
// system's library search path is never consulted for these names. The file's real path
// (links followed) must lie inside the real path of <data folder>/plug, so a link that leads
// elsewhere is refused. Before dlopen the file must be an x86-64 ELF shared object (the ELF
// counterpart of the PE machine check, which still names the architecture of a PE file).
//
// Entry points: the load entry receives the plugin interface registry, the dispatcher-binding
// entry the dispatcher's plugin interface, and the device-event entry the initialise event of
// the current device at registration; calls that may touch the device run with it acquired
// when the caller is not the graphics owner thread. The device steps go through the
// RuntimeServiceSlots that the graphics library fills; an empty slot skips its step.
//
// Threads: the path table is guarded by the plugin lock; loading, the entry-point lookup and
// the table append run outside it, on the main thread.

#include <cstdint>
#include <string_view>

#include "core/containers/core_string.h"

struct PluginInterfaceRegistry;

namespace NativePlugins {

inline constexpr const char* PluginSubfolder = "plug";
// Inside PluginSubfolder: the folder of this machine's libraries, used when it exists.
inline constexpr const char* ArchitectureSubfolder = "x86_64";
// Linux shared objects carry the two-character ".so" extension.
inline constexpr const char* LibraryExtension = "so";
// The device type and event of the start-up device event: the null device, initialise.
inline constexpr int32_t NullDeviceType = 4;
inline constexpr int32_t DeviceEventInitialise = 0;

// The export names of the entry points a plugin may offer.
inline constexpr const char* DeviceEventExport = "PluginDeviceEvent";
inline constexpr const char* RenderEventExport = "PluginRenderEvent";
inline constexpr const char* AudioExport = "PluginAudioEntry";
inline constexpr const char* LoadExport = "PluginLoad";
inline constexpr const char* UnloadExport = "PluginUnload";
inline constexpr const char* DispatcherBindingExport = "PluginBindDispatcher";

using DeviceEventEntry = void (*)(void* device, int32_t deviceType, int32_t eventType);
using RenderEventEntry = void (*)(int32_t eventId);
using AudioEntry = int32_t (*)(void* argument);
using LoadEntry = void (*)(PluginInterfaceRegistry* registry);
using DispatcherBindingEntry = void (*)(void* dispatcher);

// The device types whose back end needs its cached state forgotten after a plugin's load entry
// (the OpenGL core family).
inline constexpr int32_t InvalidatingDeviceTypes[] = {8, 11, 17};

enum class PluginMachine : int32_t {
    Unknown = 0,
    X86 = 1,
    X64 = 2,
    Arm = 3,
};

}  // namespace NativePlugins

// True for a bare file name that may name a plugin.
bool IsAcceptablePluginName(std::string_view name);
// <data folder>/plug/x86_64 when that folder exists, else <data folder>/plug.
CoreString NativePluginFolder();
// <plugin folder>/<name>.so when the name is acceptable, that file exists and its real path
// lies inside the real path of <data folder>/plug; else empty (a link leading outside is
// reported).
CoreString ResolvePluginPath(std::string_view name);
// The architecture of a library file: an ELF shared object's machine, or else the machine
// field of a PE header. Unknown for a path without the ".so" extension (any ASCII case), a
// file that does not open or has neither header; an unknown machine value is reported.
NativePlugins::PluginMachine GetPluginMachine(const char* path);
// False when the file is an x86-64 ELF shared object; otherwise reports an error naming the
// path and its architecture and answers true.
bool ReportPluginArchitectureMismatch(const char* path);
// The library handle, or null after reporting why it did not load.
void* LoadPluginLibrary(const char* path);
// Records a loaded library with its entry points, then calls its load entry with the registry
// (and forgets the device's cached state on device types 8, 11 and 17), its dispatcher-binding
// entry, and with a real device its device-event entry (plugin device value, device type, 0).
// False, calling nothing, when the handle was known already. The event walks reach the
// plugin once these calls are done.
bool RegisterPluginEntryPoints(void* handle);

// The path under which the plugin is known (the resolved path, or the name itself when
// nothing was resolved). outHandle, when given, is cleared first and receives the handle
// when this call loaded the library. Any thread: loads run one at a time, and the file
// loaded is the one whose place was checked (its real path, resolved and checked at the load).
CoreString FindOrLoadPlugin(std::string_view name, void** outHandle = nullptr);

// Records the device type for event 0, raises GlobalCallbacks list 50 with the event type,
// then calls every plugin's device-event entry in table order.
void DispatchPluginDeviceEvent(void* device, int32_t deviceType, int32_t eventType);
int32_t GetPluginCount();
// Empties the plugin table and the path table (the current device type goes back to 0); the
// libraries stay loaded, as libraries are never unloaded. The engine's final teardown calls it,
// so that a later start-up in the same process resolves its names again and gives its plugins'
// entry points that start-up's registry and dispatcher.
void ForgetLoadedPlugins();
int32_t GetCurrentPluginDeviceType();
// With a real device: each plugin's render-event entry in table order, bracketed by
// BeginPluginEvent and EndPluginEvent on the main device; the table is read again after each
// call. Nothing without a real device.
void IssuePluginRenderEvent(int32_t eventId);
// The audio entry of plugin index with argument; 0 for an index outside the table or a plugin
// without the entry.
int32_t CallPluginAudioEntry(int32_t index, void* argument);

// Each name in order: FindOrLoadPlugin, then the device event (null device, type 4, event 0).
template <class Names>
void LoadPreloadPlugins(const Names& names)
{
    for (const auto& name : names) {
        FindOrLoadPlugin(std::string_view(name.data(), name.size()));
        DispatchPluginDeviceEvent(nullptr, NativePlugins::NullDeviceType, NativePlugins::DeviceEventInitialise);
    }
}
