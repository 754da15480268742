/*
 * Answers the script runtime's requests to load, search and free native libraries, and to map a
 * library name to a path. The hook functions only adapt the runtime's signatures to the public
 * functions below them. A load passes the name check, is joined to the stored folder, resolved to
 * a real path and compared with the plugin root before dlopen sees it. The folder is shared under
 * a mutex, since loads may come from several threads.
 */
#include "scripting/native_library_hooks.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <deque>
#include <mutex>
#include <string_view>

#include "core/log/report.h"
#include "files/file_system.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "runtime/native_plugins.h"

namespace {

std::mutex folderLock;
CoreString pluginFolder;

CoreString RealPath(const char* path)
{
    char buffer[PATH_MAX];
    // A path that does not exist gives an empty string, which LiesInside then refuses.
    return realpath(path, buffer) != nullptr ? CoreString(buffer) : CoreString();
}

bool LiesInside(const CoreString& path, const CoreString& root)
{
    // The slash test separates siblings: for root /data/Plugins it accepts /data/Plugins/liba.so
    // but not /data/PluginsOld/liba.so. An empty root is refused because it is a prefix of every
    // path.
    return !root.empty() && path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0 &&
           path[root.size()] == '/';
}

// The real path of the library the name stands for, or empty when it must not load.
CoreString ResolveLibrary(std::string_view name)
{
    if (!IsAcceptablePluginName(name))
        return CoreString();
    CoreString candidate = NativeLibraryFolder();
    if (candidate.empty())
        return CoreString();
    candidate.append("/").append(name.data(), name.size());
    CoreString root = FileSystem::GetDataFolder();
    root.append("/").append(NativePlugins::PluginSubfolder);
    const CoreString realFile = RealPath(candidate.c_str());
    // The resolved path is returned, not the candidate, so dlopen gets the very path that was
    // compared.
    return LiesInside(realFile, RealPath(root.c_str())) ? realFile : CoreString();
}

void* LoadHook(const char* name, int32_t flags, char** error, void* userData)
{
    (void)userData;
    // The error pointer only decides whether a failure is logged; nothing is written through it.
    return NativeLibraryLoad(name, flags, error != nullptr ? 1 : 0);
}

void* SymbolHook(void* library, const char* symbol, char** error, void* userData)
{
    (void)userData;
    return NativeLibrarySymbol(library, symbol, error != nullptr ? 1 : 0);
}

void* FreeHook(void* library, void* userData)
{
    (void)userData;
    NativeLibraryFree(library);
    return nullptr;
}

}  // namespace

void InstallNativeLibraryHooks(CoreString folder)
{
    {
        // Stored before the runtime check, so the folder is known even when no runtime API is
        // installed.
        std::lock_guard<std::mutex> hold(folderLock);
        pluginFolder = std::move(folder);
    }
    if (!ScriptRuntimeApiInstalled())
        return;
    const ScriptRuntimeApi& api = GetScriptRuntimeApi();
    api.SetNativeLibraryHooks(&LoadHook, &SymbolHook, &FreeHook, nullptr);
    api.SetLibraryNameMapper(&NativeLibraryMapName);
}

CoreString NativeLibraryFolder()
{
    std::lock_guard<std::mutex> hold(folderLock);
    return pluginFolder;
}

void* NativeLibraryLoad(const char* name, int32_t ignored, int32_t report)
{
    (void)ignored;
    if (name == nullptr)
        return nullptr;
    // A name the file system handles is an engine path, never a library.
    if (FileSystem::AnyHandlerAccepts(name))
        return nullptr;
    const CoreString path = ResolveLibrary(name);
    void* library = nullptr;
    // RTLD_NOW makes unresolved functions fail the load here, not at a later call; RTLD_LOCAL
    // keeps the library's symbols out of the lookup for others.
    if (!path.empty() && !ReportPluginArchitectureMismatch(path.c_str()))
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && report != 0)
        LogInfo("Native library '%s' not loaded from the plugin folder '%s'", name, NativeLibraryFolder().c_str());
    return library;
}

void* NativeLibrarySymbol(void* library, const char* symbol, int32_t report)
{
    // Null must not reach dlsym as a handle: on Linux it equals RTLD_DEFAULT and would search the
    // libraries already loaded.
    void* address = library != nullptr && symbol != nullptr ? dlsym(library, symbol) : nullptr;
    if (address == nullptr && report != 0)
        LogInfo("Native symbol '%s' not found", symbol != nullptr ? symbol : "");
    return address;
}

int32_t NativeLibraryFree(void* library)
{
    if (library != nullptr)
        dlclose(library);
    return 0;
}

const char* NativeLibraryMapName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // The runtime keeps the answer as long as it likes: every mapped path lives for the
    // process, as the plugin table does.
    static std::mutex mappedLock;
    // A deque's push_back leaves existing elements in place, so pointers returned earlier stay
    // valid; a growing vector would move the strings.
    static std::deque<CoreString> mapped;
    // Called before the lock is taken, so other threads can map names while a plugin loads.
    CoreString path = FindOrLoadPlugin(name);
    std::lock_guard<std::mutex> hold(mappedLock);
    for (const CoreString& known : mapped) {
        if (known == path)
            return known.c_str();
    }
    mapped.push_back(std::move(path));
    return mapped.back().c_str();
}
