// Fuzz target of the native plugin file check: the name check a plugin name from data meets
// (IsAcceptablePluginName, ResolvePluginPath) and the architecture check of the file it names
// (GetPluginMachine, ReportPluginArchitectureMismatch: the ELF header, else the PE header).
// Nothing is ever loaded.
//
// Input: byte 0 is the length of a plugin name taken from the bytes that follow; the rest is
// the plugin file, installed in the plugin folder of a data folder made for the run. An
// accepted name resolves to nothing or to a file directly inside the plugin folder; a refused
// one resolves to nothing. The mismatch check lets the file through exactly when it is an
// x86-64 ELF file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "fuzz/fuzz_log_capture.h"
#include "fuzz/fuzz_run_folder.h"
#include "runtime/native_plugins.h"

namespace {

// The installed file's name: a fuzzed name that equals it resolves.
constexpr const char* InstalledName = "fuzzed";

const std::string& PluginFolder()
{
    static const std::string folder = [] {
        FuzzLog::Capture();
        const std::string& data = FuzzRunFolder::Get("native_plugin_fuzz");
        FileSystem::Create();
        FileSystem::SetDataFolder(data.c_str());
        const std::string plugins = data + "/" + NativePlugins::PluginSubfolder;
        if (!FileSystem::CreateDirectoryRecursive(plugins.c_str()))
            std::abort();
        return plugins;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = PluginFolder();
    if (size < 1)
        return 0;
    const size_t nameLength = std::min<size_t>(data[0], size - 1);
    const std::string_view name(reinterpret_cast<const char*>(data + 1), nameLength);
    const std::string path = folder + "/" + InstalledName + "." + NativePlugins::LibraryExtension;
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1 + nameLength, 1, size - 1 - nameLength, file);
        std::fclose(file);
    } else {
        std::abort();
    }

    const bool accepted = IsAcceptablePluginName(name);
    const CoreString resolved = ResolvePluginPath(name);
    if (!resolved.empty()) {
        const std::string_view found(resolved.data(), resolved.size());
        if (!accepted || found.substr(0, folder.size() + 1) != folder + "/" ||
            found.find('/', folder.size() + 1) != std::string_view::npos)
            __builtin_trap();
    }
    if (accepted && name == InstalledName && resolved.empty())
        __builtin_trap();

    // Only an x86-64 ELF file passes; an x64 PE file is refused like any other architecture.
    const NativePlugins::PluginMachine machine = GetPluginMachine(path.c_str());
    const std::string_view file(reinterpret_cast<const char*>(data + 1 + nameLength), size - 1 - nameLength);
    const bool elf = file.substr(0, 4) == std::string_view("\x7f" "ELF", 4);
    if (ReportPluginArchitectureMismatch(path.c_str()) != (machine != NativePlugins::PluginMachine::X64 || !elf))
        __builtin_trap();
    return 0;
}
