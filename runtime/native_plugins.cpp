#include "runtime/native_plugins.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <atomic>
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
#include "runtime/event_dispatcher.h"
#include "runtime/plugin_interface_registry.h"
#include "runtime/runtime_service_slots.h"

namespace {

struct PluginEntry {
    void* handle;
    NativePlugins::DeviceEventEntry deviceEvent;
    NativePlugins::RenderEventEntry renderEvent;
    NativePlugins::AudioEntry audio;
    NativePlugins::LoadEntry load;
    void* unload;  // stored, never called
    // Set once the load, binding and device entries have run: until then the event walks
    // pass the plugin by (it is in the table already, so that its own load entry cannot
    // register it a second time).
    bool ready;
};

using PluginPathTable =
    std::map<CoreString, CoreString, std::less<>, StlAllocator<std::pair<const CoreString, CoreString>, LabelMemoryManager>>;

// Both tables are made on first use and live until the process ends.
//
// Threads: a script's first native call may load a plugin on a script thread while the
// device and render events walk the table on the main thread. Loading runs under loadLock,
// one load at a time (recursive: a plugin's load entry may load another plugin). The tables
// change and are read under lock, which no plugin code runs under: the walks copy one entry
// at a time, so the table may grow while an entry point runs.
struct PluginTables {
    Mutex loadLock;
    Mutex lock;  // guards paths and plugins
    PluginPathTable paths;
    DynamicArray<PluginEntry> plugins{LabelMemoryManager};
    std::atomic<int32_t> currentDeviceType{0};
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
uint32_t Le32(const uint8_t* bytes) { return uint32_t(Le16(bytes)) | (uint32_t(Le16(bytes + 2)) << 16); }

// ELF header fields read by the machine check.
constexpr uint32_t ElfHeaderSize = 20;
constexpr uint8_t ElfClass64 = 2;
constexpr uint8_t ElfLittleEndian = 1;
constexpr uint16_t ElfSharedObject = 3;
constexpr uint16_t ElfMachineX86 = 3;
constexpr uint16_t ElfMachineArm = 40;
constexpr uint16_t ElfMachineArm64 = 183;
constexpr uint16_t ElfMachineX64 = 62;

// PE header fields: the header's offset sits at byte 60, and the machine follows the signature.
constexpr uint64_t PeHeaderOffsetPosition = 60;
constexpr uint32_t PeSignature = 17744;  // "PE\0\0" read little-endian
constexpr uint16_t PeMachineX86 = 0x014C;
constexpr uint16_t PeMachineX64 = 0x8664;
constexpr uint16_t PeMachineArm = 0x01C0;
constexpr uint16_t PeMachineArmThumb = 0x01C4;

enum class LibraryFormat { None, Elf, Pe };

bool HasLibraryExtension(const char* path)
{
    const std::string_view text(path);
    const std::string_view extension(NativePlugins::LibraryExtension);
    if (text.size() <= extension.size() || text[text.size() - extension.size() - 1] != '.')
        return false;
    const std::string_view tail = text.substr(text.size() - extension.size());
    for (size_t i = 0; i < extension.size(); ++i) {
        const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? char(tail[i] - 'A' + 'a') : tail[i];
        if (c != extension[i])
            return false;
    }
    return true;
}

NativePlugins::PluginMachine ReportUnknownMachine(const char* path, uint32_t machine)
{
    ReportAt(FormatString("Plugin %s has the unknown machine value %u", path, unsigned(machine)).c_str(),
             ReportMode::Error);
    return NativePlugins::PluginMachine::Unknown;
}

NativePlugins::PluginMachine ElfMachine(const char* path, const uint8_t* header)
{
    if (header[5] != ElfLittleEndian || Le16(header + 16) != ElfSharedObject)
        return NativePlugins::PluginMachine::Unknown;
    const uint16_t machine = Le16(header + 18);
    if (machine == ElfMachineX64 && header[4] == ElfClass64)
        return NativePlugins::PluginMachine::X64;
    if (machine == ElfMachineX86)
        return NativePlugins::PluginMachine::X86;
    if (machine == ElfMachineArm || machine == ElfMachineArm64)
        return NativePlugins::PluginMachine::Arm;
    return ReportUnknownMachine(path, machine);
}

NativePlugins::PluginMachine PeMachine(const char* path, File& file, LibraryFormat& format)
{
    uint8_t word[4] = {};
    if (file.ReadAt(PeHeaderOffsetPosition, word, sizeof(word)) != sizeof(word))
        return NativePlugins::PluginMachine::Unknown;
    const uint64_t headerOffset = Le32(word);
    uint8_t header[6] = {};
    if (file.ReadAt(headerOffset, header, sizeof(header)) != sizeof(header) || Le32(header) != PeSignature)
        return NativePlugins::PluginMachine::Unknown;
    format = LibraryFormat::Pe;
    switch (Le16(header + 4)) {
    case 0: return NativePlugins::PluginMachine::Unknown;
    case PeMachineX86: return NativePlugins::PluginMachine::X86;
    case PeMachineX64: return NativePlugins::PluginMachine::X64;
    case PeMachineArm:
    case PeMachineArmThumb: return NativePlugins::PluginMachine::Arm;
    default: return ReportUnknownMachine(path, Le16(header + 4));
    }
}

// The machine and the header it came from; the file is named path and read from openPath.
NativePlugins::PluginMachine ReadPluginMachine(const char* path, const char* openPath, LibraryFormat& format)
{
    format = LibraryFormat::None;
    if (!HasLibraryExtension(path))
        return NativePlugins::PluginMachine::Unknown;
    File file;
    if (!file.Open(openPath, FileOpenMode::Read, 0))
        return NativePlugins::PluginMachine::Unknown;
    uint8_t header[ElfHeaderSize] = {};
    NativePlugins::PluginMachine machine = NativePlugins::PluginMachine::Unknown;
    if (file.ReadAt(0, header, sizeof(header)) == sizeof(header) && std::memcmp(header, "\x7f" "ELF", 4) == 0) {
        format = LibraryFormat::Elf;
        machine = ElfMachine(path, header);
    } else {
        machine = PeMachine(path, file, format);
    }
    file.Close();
    return machine;
}

// Why a name gave no loadable path.
enum class PluginResolution { Refused, Missing, Outside, Found };

// The real path of a file or folder, or empty.
CoreString RealPath(const char* path)
{
    char buffer[PATH_MAX];
    return realpath(path, buffer) != nullptr ? CoreString(buffer) : CoreString();
}

// The real path of the plugin folder's root, <data folder>/plug.
CoreString RealPluginRoot()
{
    CoreString root = FileSystem::GetDataFolder();
    root.append("/").append(NativePlugins::PluginSubfolder);
    return RealPath(root.c_str());
}

bool LiesInside(const CoreString& realRoot, const CoreString& realFile)
{
    return !realRoot.empty() && realFile.size() > realRoot.size() + 1 &&
           std::string_view(realFile.data(), realRoot.size()) == std::string_view(realRoot.data(), realRoot.size()) &&
           realFile[realRoot.size()] == '/';
}

PluginResolution ResolvePluginCandidate(std::string_view name, CoreString& path)
{
    path.clear();
    if (!IsAcceptablePluginName(name))
        return PluginResolution::Refused;
    CoreString candidate = NativePluginFolder();
    candidate.append("/").append(name.data(), name.size()).append(".").append(NativePlugins::LibraryExtension);
    if (!FileSystem::IsFile(candidate.c_str()))
        return PluginResolution::Missing;
    // Links are followed before the check, so a link inside the folder cannot lead dlopen to a
    // library elsewhere.
    const CoreString realFile = RealPath(candidate.c_str());
    if (!LiesInside(RealPluginRoot(), realFile)) {
        path = realFile.empty() ? candidate : realFile;
        return PluginResolution::Outside;
    }
    path = std::move(candidate);
    return PluginResolution::Found;
}

// Runs call(context) with the calling thread's device acquired when the caller is not the
// graphics owner; without the graphics slot, directly.
void RunInGraphicsThreadScope(void (*call)(void*), void* context)
{
    const RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    if (slots.RunInGraphicsThreadScope != nullptr)
        slots.RunInGraphicsThreadScope(call, context);
    else
        call(context);
}

int32_t ThreadDeviceType()
{
    const RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    return slots.ThreadGraphicsDeviceType != nullptr ? slots.ThreadGraphicsDeviceType() : -1;
}

void CallLoadEntry(void* context)
{
    const NativePlugins::LoadEntry load = *static_cast<NativePlugins::LoadEntry*>(context);
    load(GetPluginInterfaceRegistry());
    if (!RuntimeHasGraphicsDevice())
        return;
    const int32_t type = ThreadDeviceType();
    for (const int32_t invalidating : NativePlugins::InvalidatingDeviceTypes) {
        if (type == invalidating && GetRuntimeServiceSlots().InvalidateGraphicsState != nullptr)
            GetRuntimeServiceSlots().InvalidateGraphicsState();
    }
}

void CallDeviceEventEntry(void* context)
{
    const NativePlugins::DeviceEventEntry entry = *static_cast<NativePlugins::DeviceEventEntry*>(context);
    const RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    void* deviceValue = slots.ThreadPluginDeviceValue != nullptr ? slots.ThreadPluginDeviceValue() : nullptr;
    entry(deviceValue, ThreadDeviceType(), NativePlugins::DeviceEventInitialise);
}

struct RenderEventCall {
    NativePlugins::RenderEventEntry entry;
    int32_t eventId;
};

void CallRenderEventEntry(void* context)
{
    const RenderEventCall& call = *static_cast<const RenderEventCall*>(context);
    call.entry(call.eventId);
}

}  // namespace

bool IsAcceptablePluginName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

CoreString NativePluginFolder()
{
    CoreString folder = FileSystem::GetDataFolder();
    folder.append("/").append(NativePlugins::PluginSubfolder);
    CoreString deeper = folder;
    deeper.append("/").append(NativePlugins::ArchitectureSubfolder);
    return FileSystem::IsDirectory(deeper.c_str()) ? deeper : folder;
}

CoreString ResolvePluginPath(std::string_view name)
{
    CoreString path;
    return ResolvePluginCandidate(name, path) == PluginResolution::Found ? path : CoreString();
}

NativePlugins::PluginMachine GetPluginMachine(const char* path)
{
    LibraryFormat format = LibraryFormat::None;
    return ReadPluginMachine(path, path, format);
}

namespace {

bool ReportArchitectureMismatch(const char* path, const char* openPath)
{
    LibraryFormat format = LibraryFormat::None;
    const NativePlugins::PluginMachine machine = ReadPluginMachine(path, openPath, format);
    if (machine == NativePlugins::PluginMachine::X64 && format == LibraryFormat::Elf)
        return false;
    ReportAt(FormatString("Plugin %s is not an x86-64 ELF shared library (architecture: %s%s)", path,
                          MachineName(machine), format == LibraryFormat::Pe ? ", PE file" : "")
                 .c_str(),
             ReportMode::Error);
    return true;
}

// The library named path, read and mapped from openPath.
void* LoadLibraryFrom(const char* path, const char* openPath)
{
    // The machine check comes first: a file of another architecture is never mapped.
    if (ReportArchitectureMismatch(path, openPath))
        return nullptr;
    // The path always holds a '/', so dlopen takes the file itself and searches nothing.
    void* handle = dlopen(openPath, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        ReportAt(FormatString("Plugin %s failed to load: %s", path, reason != nullptr ? reason : "").c_str(),
                 ReportMode::Error);
    }
    return handle;
}

// The plugin file at path, loaded only when its real path lies inside the plugin folder: the
// links are resolved at the load, the real path is checked, and that checked path is what is
// read and mapped (it holds no link left to follow). A file swapped for a link after the name
// was first resolved therefore loads nothing from elsewhere.
void* LoadCheckedPluginLibrary(const char* path)
{
    const CoreString realFile = RealPath(path);
    if (!LiesInside(RealPluginRoot(), realFile)) {
        ReportAt(FormatString("Plugin %s refused: its file leads outside the plugin folder, to %s", path,
                              realFile.empty() ? path : realFile.c_str())
                     .c_str(),
                 ReportMode::Error);
        return nullptr;
    }
    return LoadLibraryFrom(path, realFile.c_str());
}

}  // namespace

bool ReportPluginArchitectureMismatch(const char* path) { return ReportArchitectureMismatch(path, path); }

void* LoadPluginLibrary(const char* path) { return LoadLibraryFrom(path, path); }

bool RegisterPluginEntryPoints(void* handle)
{
    PluginTables& tables = Tables();
    MutexLock loading(tables.loadLock);
    PluginEntry entry{handle,
                      reinterpret_cast<NativePlugins::DeviceEventEntry>(dlsym(handle, NativePlugins::DeviceEventExport)),
                      reinterpret_cast<NativePlugins::RenderEventEntry>(dlsym(handle, NativePlugins::RenderEventExport)),
                      reinterpret_cast<NativePlugins::AudioEntry>(dlsym(handle, NativePlugins::AudioExport)),
                      reinterpret_cast<NativePlugins::LoadEntry>(dlsym(handle, NativePlugins::LoadExport)),
                      dlsym(handle, NativePlugins::UnloadExport), false};
    {
        MutexLock hold(tables.lock);
        for (const PluginEntry& known : tables.plugins) {
            if (known.handle == handle)
                return false;
        }
        if (!tables.plugins.PushBack(entry))
            return false;
    }

    // The entry points are copied: a plugin that loads another one from its entry grows the
    // table under us.
    if (entry.load != nullptr)
        RunInGraphicsThreadScope(&CallLoadEntry, &entry.load);
    if (auto bind = reinterpret_cast<NativePlugins::DispatcherBindingEntry>(
            dlsym(handle, NativePlugins::DispatcherBindingExport)))
        bind(EventDispatcher::GetPluginInterface());
    if (entry.deviceEvent != nullptr && RuntimeHasGraphicsDevice())
        RunInGraphicsThreadScope(&CallDeviceEventEntry, &entry.deviceEvent);
    MutexLock hold(tables.lock);
    for (PluginEntry& known : tables.plugins) {
        if (known.handle == handle)
            known.ready = true;
    }
    return true;
}

CoreString FindOrLoadPlugin(std::string_view name, void** outHandle)
{
    if (outHandle != nullptr)
        *outHandle = nullptr;
    PluginTables& tables = Tables();
    // The name's resolution, the load and the entry calls run as one: two threads asking for
    // the same plugin load it once and run its load entry once.
    MutexLock loading(tables.loadLock);
    CoreString path;
    {
        MutexLock hold(tables.lock);
        auto found = tables.paths.find(name);
        if (found == tables.paths.end()) {
            CoreString resolved;
            switch (ResolvePluginCandidate(name, resolved)) {
            case PluginResolution::Refused:
                ReportAt(FormatString("Plugin name \"%.*s\" refused: only a bare file name may name a plugin",
                                      int(name.size()), name.data())
                             .c_str(),
                         ReportMode::Error);
                break;
            case PluginResolution::Missing:
                ReportAt(FormatString("Plugin %.*s not found in the plugin folder", int(name.size()), name.data())
                             .c_str(),
                         ReportMode::Error);
                break;
            case PluginResolution::Outside:
                ReportAt(FormatString("Plugin %.*s refused: its file leads outside the plugin folder, to %s",
                                      int(name.size()), name.data(), resolved.c_str())
                             .c_str(),
                         ReportMode::Error);
                resolved.clear();
                break;
            case PluginResolution::Found: break;
            }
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
    void* handle = LoadCheckedPluginLibrary(path.c_str());
    if (handle == nullptr)
        return CoreString(name.data(), name.size());
    if (RegisterPluginEntryPoints(handle))
        ReportAt(FormatString("Loaded plugin %s", path.c_str()).c_str(), ReportMode::Log);
    if (outHandle != nullptr)
        *outHandle = handle;
    return path;
}

namespace {

// A copy of the table's entry at index, taken under its lock; false past the end. An entry
// whose plugin is still being registered comes back with its entry points cleared.
bool PluginAt(uint32_t index, PluginEntry& entry)
{
    PluginTables& tables = Tables();
    MutexLock hold(tables.lock);
    if (index >= tables.plugins.Size())
        return false;
    entry = tables.plugins[index];
    if (!entry.ready)
        entry = PluginEntry{entry.handle, nullptr, nullptr, nullptr, nullptr, nullptr, false};
    return true;
}

}  // namespace

void DispatchPluginDeviceEvent(void* device, int32_t deviceType, int32_t eventType)
{
    if (eventType == NativePlugins::DeviceEventInitialise)
        Tables().currentDeviceType.store(deviceType);
    GlobalCallbacks::Get().Invoke<GlobalList::PluginDeviceEvent>(eventType);
    PluginEntry entry{};
    for (uint32_t index = 0; PluginAt(index, entry); ++index) {
        if (entry.deviceEvent != nullptr)
            entry.deviceEvent(device, deviceType, eventType);
    }
}

int32_t GetPluginCount()
{
    PluginTables& tables = Tables();
    MutexLock hold(tables.lock);
    return int32_t(tables.plugins.Size());
}

void ForgetLoadedPlugins()
{
    PluginTables& tables = Tables();
    MutexLock loading(tables.loadLock);
    MutexLock lock(tables.lock);
    tables.paths.clear();
    tables.plugins.ClearAndFree();
    tables.currentDeviceType.store(0);
}

void IssuePluginRenderEvent(int32_t eventId)
{
    if (!RuntimeHasGraphicsDevice())
        return;
    const RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    PluginEntry entry{};
    for (uint32_t index = 0; PluginAt(index, entry); ++index) {
        RenderEventCall call{entry.renderEvent, eventId};
        if (call.entry == nullptr)
            continue;
        if (slots.RunInMainDevicePluginEvent != nullptr)
            slots.RunInMainDevicePluginEvent(&CallRenderEventEntry, &call);
        else
            CallRenderEventEntry(&call);
    }
}

int32_t CallPluginAudioEntry(int32_t index, void* argument)
{
    PluginEntry entry{};
    if (index < 0 || !PluginAt(uint32_t(index), entry) || entry.audio == nullptr)
        return 0;
    return entry.audio(argument);
}

int32_t GetCurrentPluginDeviceType() { return Tables().currentDeviceType.load(); }
