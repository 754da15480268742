#include "runtime/native_plugins.h"

#include <dlfcn.h>

#include <cstring>
#include <functional>
#include <map>

#include "core/base/mutex.h"
#include "core/containers/dynamic_array.h"
#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/memory/stl_allocator.h"
#include "core/startup/global_callbacks.h"
#include "core/text/format_string.h"
#include "files/file.h"
#include "files/file_system.h"
#include "files/file_system_handler.h"

namespace {

struct PluginEntry {
    void* handle;
    NativePlugins::DeviceEventEntry deviceEvent;
    void* renderEvent;
    void* audio;
    void* load;
    void* unload;  // stored, never called
};

using PluginPathTable =
    std::map<CoreString, CoreString, std::less<>, StlAllocator<std::pair<const CoreString, CoreString>, LabelMemoryManager>>;

// Both tables are made on first use and live until the process ends.
struct PluginTables {
    Mutex lock;  // guards paths
    PluginPathTable paths;
    DynamicArray<PluginEntry> plugins{LabelMemoryManager};
    int32_t currentDeviceType = 0;
};

PluginTables& Tables()
{
    static PluginTables* tables = NewLabelled<PluginTables>(LabelMemoryManager);
    return *tables;
}

const char* MachineName(NativePlugins::PluginMachine machine)
{
    switch (machine) {
    case NativePlugins::PluginMachine::Unknown: return "unknown";
    case NativePlugins::PluginMachine::X86: return "x86";
    case NativePlugins::PluginMachine::X64: return "x86-64";
    case NativePlugins::PluginMachine::Arm: return "ARM";
    }
    return "other";
}

uint16_t Le16(const uint8_t* bytes) { return uint16_t(bytes[0] | (bytes[1] << 8)); }

// ELF header fields read by the machine check.
constexpr uint32_t ElfHeaderSize = 20;
constexpr uint8_t ElfClass64 = 2;
constexpr uint8_t ElfLittleEndian = 1;
constexpr uint16_t ElfSharedObject = 3;
constexpr uint16_t ElfMachineX86 = 3;
constexpr uint16_t ElfMachineArm = 40;
constexpr uint16_t ElfMachineArm64 = 183;
constexpr uint16_t ElfMachineX64 = 62;

}  // namespace

bool IsAcceptablePluginName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

CoreString ResolvePluginPath(std::string_view name)
{
    if (!IsAcceptablePluginName(name))
        return CoreString();
    CoreString path = FileSystem::GetDataFolder();
    path.append("/").append(NativePlugins::PluginSubfolder).append("/");
    path.append(name.data(), name.size()).append(".").append(NativePlugins::LibraryExtension);
    return FileSystem::IsFile(path.c_str()) ? path : CoreString();
}

NativePlugins::PluginMachine GetPluginMachine(const char* path)
{
    File file;
    if (!file.Open(path, FileOpenMode::Read, 0))
        return NativePlugins::PluginMachine::Unknown;
    uint8_t header[ElfHeaderSize] = {};
    const uint64_t read = file.ReadAt(0, header, sizeof(header));
    file.Close();
    if (read != sizeof(header) || std::memcmp(header, "\x7f" "ELF", 4) != 0 || header[5] != ElfLittleEndian ||
        Le16(header + 16) != ElfSharedObject)
        return NativePlugins::PluginMachine::Unknown;
    const uint16_t machine = Le16(header + 18);
    if (machine == ElfMachineX64 && header[4] == ElfClass64)
        return NativePlugins::PluginMachine::X64;
    if (machine == ElfMachineX86)
        return NativePlugins::PluginMachine::X86;
    if (machine == ElfMachineArm || machine == ElfMachineArm64)
        return NativePlugins::PluginMachine::Arm;
    ReportAt(FormatString("Plugin %s has the unknown machine value %u", path, unsigned(machine)).c_str(),
             ReportMode::Error);
    return NativePlugins::PluginMachine::Unknown;
}

bool ReportPluginArchitectureMismatch(const char* path)
{
    const NativePlugins::PluginMachine machine = GetPluginMachine(path);
    if (machine == NativePlugins::PluginMachine::X64)
        return false;
    ReportAt(FormatString("Plugin %s is not an x86-64 shared library (architecture: %s)", path, MachineName(machine))
                 .c_str(),
             ReportMode::Error);
    return true;
}

void* LoadPluginLibrary(const char* path)
{
    // The machine check comes first: a file of another architecture is never mapped.
    if (ReportPluginArchitectureMismatch(path))
        return nullptr;
    // The path always holds a '/', so dlopen takes the file itself and searches nothing.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        ReportAt(FormatString("Plugin %s failed to load: %s", path, reason != nullptr ? reason : "").c_str(),
                 ReportMode::Error);
    }
    return handle;
}

bool RegisterPluginEntryPoints(void* handle)
{
    PluginEntry entry{handle,
                      reinterpret_cast<NativePlugins::DeviceEventEntry>(dlsym(handle, NativePlugins::DeviceEventExport)),
                      dlsym(handle, NativePlugins::RenderEventExport),
                      dlsym(handle, NativePlugins::AudioExport),
                      dlsym(handle, NativePlugins::LoadExport),
                      dlsym(handle, NativePlugins::UnloadExport)};
    DynamicArray<PluginEntry>& plugins = Tables().plugins;
    for (const PluginEntry& known : plugins) {
        if (known.handle == handle)
            return false;
    }
    return plugins.PushBack(entry);
}

CoreString FindOrLoadPlugin(std::string_view name, void** outHandle)
{
    if (outHandle != nullptr)
        *outHandle = nullptr;
    PluginTables& tables = Tables();
    CoreString path;
    {
        MutexLock hold(tables.lock);
        auto found = tables.paths.find(name);
        if (found == tables.paths.end()) {
            if (!IsAcceptablePluginName(name))
                ReportAt(FormatString("Plugin name \"%.*s\" refused: only a bare file name may name a plugin",
                                      int(name.size()), name.data())
                             .c_str(),
                         ReportMode::Error);
            CoreString resolved = ResolvePluginPath(name);
            if (resolved.empty() && IsAcceptablePluginName(name))
                ReportAt(FormatString("Plugin %.*s not found in the plugin folder", int(name.size()), name.data())
                             .c_str(),
                         ReportMode::Error);
            // An unresolved name is stored as itself, which never loads: there is no fallback
            // to the system's library search path.
            if (resolved.empty())
                resolved.assign(name.data(), name.size());
            found = tables.paths.emplace(CoreString(name.data(), name.size()), std::move(resolved)).first;
        }
        path = found->second;
    }
    if (path.empty() || path == name)
        return path;
    void* handle = LoadPluginLibrary(path.c_str());
    if (handle == nullptr)
        return CoreString(name.data(), name.size());
    if (RegisterPluginEntryPoints(handle))
        ReportAt(FormatString("Loaded plugin %s", path.c_str()).c_str(), ReportMode::Log);
    if (outHandle != nullptr)
        *outHandle = handle;
    return path;
}

void DispatchPluginDeviceEvent(void* device, int32_t deviceType, int32_t eventType)
{
    if (eventType == NativePlugins::DeviceEventInitialise)
        Tables().currentDeviceType = deviceType;
    GlobalCallbacks::Get()[NativePlugins::DeviceEventList].InvokeWith<int32_t>(eventType);
    const DynamicArray<PluginEntry>& plugins = Tables().plugins;
    for (uint32_t index = 0; index < plugins.Size(); ++index) {
        if (plugins[index].deviceEvent != nullptr)
            plugins[index].deviceEvent(device, deviceType, eventType);
    }
}

int32_t GetPluginCount() { return int32_t(Tables().plugins.Size()); }

int32_t GetCurrentPluginDeviceType() { return Tables().currentDeviceType; }
