#include "scripting/script_runtime_start.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/log/log.h"
#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/startup/module_callbacks.h"
#include "core/text/path_utilities.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "runtime/application_lifecycle.h"
#include "scripting/core_binding_registration.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_bridge_slots.h"
#include "scripting/script_converter_registration.h"
#include "scripting/script_runtime_slots.h"

namespace {

// The record is the start's (Label47); its texts are CoreStrings (Label66).
using FolderList = std::vector<CoreString, StlAllocator<CoreString, Label47>>;

// Made by the start, destroyed by the shut-down; null outside.
FolderList* assemblyFolders = nullptr;
bool started = false;

// The record whose address the runtime keeps for its whole life. The engine asks nothing of
// the runtime through it yet: it stays as it is made.
struct ScriptRuntimeSettings {
    uint32_t byteSize = sizeof(ScriptRuntimeSettings);
    uint32_t flags = 0;
    void* reserved[4] = {};
};
ScriptRuntimeSettings runtimeSettings;

// ---- abort signal ----

struct sigaction previousAbortAction {};

// Async-signal-safe only: write(2) and the previous handler.
void OnAbortSignal(int signalNumber, siginfo_t* info, void* context)
{
    if (write(STDERR_FILENO, ScriptAbortLine.data(), ScriptAbortLine.size()) < 0) {
        // Nothing can be reported from here.
    }
    if ((previousAbortAction.sa_flags & SA_SIGINFO) != 0 && previousAbortAction.sa_sigaction != nullptr)
        previousAbortAction.sa_sigaction(signalNumber, info, context);
    else if (previousAbortAction.sa_handler != SIG_DFL && previousAbortAction.sa_handler != SIG_IGN)
        previousAbortAction.sa_handler(signalNumber);
    // Returning lets abort() restore the default action and end the process.
}

void InstallAbortHandler()
{
    struct sigaction action {};
    action.sa_sigaction = &OnAbortSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGABRT, &action, &previousAbortAction);
}

void DestroyFolderList()
{
    DeleteLabelled(assemblyFolders, Label47);
    assemblyFolders = nullptr;
}

const ScriptRuntimeApi& Api()
{
    return GetScriptRuntimeApi();
}

}  // namespace

CoreString ScriptAbsoluteFolder(std::string_view folder)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(folder), error);
    if (error || absolute.empty())
        return CoreString();
    CoreString form(absolute.lexically_normal().native().c_str());
    while (form.size() > 1 && form.back() == '/')
        form.pop_back();
    return form;
}

void ScriptRuntimeSetPaths(std::span<const char* const> folders, const char* configurationFolder)
{
    const char* configuration = configurationFolder != nullptr ? configurationFolder : "";
    for (size_t index = 0; index < folders.size(); ++index)
        LogInfo("Script assembly folder %zu: %s", index, folders[index] != nullptr ? folders[index] : "");
    LogInfo("Script configuration folder: %s", configuration);

    // Linux paths keep '/': the runtime takes them as the system writes them.
    const char* first = !folders.empty() && folders[0] != nullptr ? folders[0] : "";
    Api().SetDirectories(first, configuration);

    CoreString searchPath;
    for (size_t index = 0; index < folders.size(); ++index) {
        if (index > 0)
            searchPath.push_back(ScriptRuntimeNames::SearchPathSeparator);
        searchPath += folders[index] != nullptr ? folders[index] : "";
    }
    Api().SetAssemblySearchPath(searchPath.c_str());

    if (assemblyFolders == nullptr)
        assemblyFolders = NewLabelled<FolderList>(Label47);
    assemblyFolders->clear();
    for (const char* folder : folders) {
        CoreString absolute = ScriptAbsoluteFolder(folder != nullptr ? folder : "");
        if (absolute.empty()) {
            // An empty entry would match every path whose own absolute form fails.
            LogInfo("Script assembly folder '%s' has no absolute form and is left out", folder != nullptr ? folder : "");
            continue;
        }
        assemblyFolders->push_back(std::move(absolute));
    }
}

bool ScriptRuntimeStart(std::span<const char* const> folders, const char* configurationFolder, int32_t optionCount,
                        const char* const* options)
{
    DestroyFolderList();
    assemblyFolders = NewLabelled<FolderList>(Label47);
    ShowStartupPromptOnce();
    ScriptRuntimeSetPaths(folders, configurationFolder);
    const ScriptRuntimeApi& api = Api();
    api.LoadConfiguration(0);

    // No message box exists on Linux to switch off; the handler only writes its line.
    InstallAbortHandler();

    api.EnableDebugInformation(1);
    const intptr_t setupWord = api.SetupQuery(0);
    api.SetupApply(0, setupWord, 0);

    // Without options the runtime gets one empty option. The count stays, but never above the
    // one element that array has: a larger count would send the runtime reading past it.
    static const char* const noOptions[] = {""};
    if (options != nullptr)
        api.ParseOptions(optionCount, options, 0);
    else
        api.ParseOptions(optionCount > 1 ? 1 : optionCount, noOptions, 0);

    if (api.CreateRootDomain(ScriptRuntimeNames::RootDomainName, ScriptRuntimeNames::RuntimeVersion) == nullptr) {
        // Nothing after this point runs; the list goes too, so that a failed start leaves no state.
        DestroyFolderList();
        return false;
    }
    api.SetMainThread(api.CurrentThread());
    api.SetSettingsRecord(&runtimeSettings);
    api.SetupFinal(0);

    RegisterAllInternalCalls();
    InstallScriptBridgeSlots();
    InstallScriptRuntimeSlots();
    RegisterScriptFieldConverters();
    started = true;
    return true;
}

void RegisterAllInternalCalls()
{
    for (const CoreBindingRegistration registration : CoreBindingRegistrationTable())
        registration();
    ModuleCallbacks* moduleCallbacks = ModuleCallbacks::Get();
    ModuleCallbacks::RunStaticInitialisersOnce(moduleCallbacks);
    if (moduleCallbacks != nullptr)
        moduleCallbacks->Invoke<ModuleList::NativeBindingRegistration>();
}

void ScriptRuntimeShutdown()
{
    Log::SetScriptStackTraceProvider(nullptr);
    if (started) {
        // The slots reach the runtime: they go before it does.
        ClearScriptFieldConverters();
        UninstallScriptRuntimeSlots();
        UninstallScriptBridgeSlots();
        // The core class record names the runtime's classes and methods: it goes with them, so
        // that a later start never calls a method of a runtime that is gone (the record is no
        // class cache once the cache lists were reset, and would outlive the next load).
        CoreScriptClasses::Drop();
        const ScriptRuntimeApi& api = Api();
        api.BeforeCleanup1();
        api.BeforeCleanup2();
        api.BeforeCleanup3();
        api.BeforeCleanup4();
        api.Cleanup(api.RootDomain());
        started = false;
    }
    DestroyFolderList();
}

bool IsScriptRuntimeStarted()
{
    return started;
}

int32_t ScriptPathCheck(const char* path)
{
    CoreString copy(path != nullptr ? path : "");
    NormalizePathSeparators(copy);
    const CoreString folder = ScriptAbsoluteFolder(PathGetDirectory(copy));
    bool found = false;
    // A folder without an absolute form is refused: no entry is empty.
    if (!folder.empty() && assemblyFolders != nullptr)
        for (const CoreString& entry : *assemblyFolders)
            found = found || entry == folder;
    if (found)
        LogInfo("Script assembly path accepted: %s", copy.c_str());
    else
        LogInfo("Script assembly path refused, its folder is not an assembly folder: %s", copy.c_str());
    return found ? 1 : 0;
}

std::span<const CoreString> ScriptAssemblyFolders()
{
    if (assemblyFolders == nullptr)
        return {};
    return std::span<const CoreString>(assemblyFolders->data(), assemblyFolders->size());
}
