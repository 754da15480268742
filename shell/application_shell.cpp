#include "shell/application_shell.h"

#include <cstdio>

#include "graphics/graphics_engine_slots.h"
#include "platform/mono/mono_script_runtime.h"
#include "graphics/bindings/graphics_bindings.h"
#include "render/bindings/render_bindings.h"
#include "render/renderers/render_class_transfers.h"
#include "render/render_classes.h"
#include "render/render_engine_slots.h"
#include "runtime/application_lifecycle.h"
#include "runtime/engine_sequence.h"
#include "scripting/native_stack_trace.h"
#include "scripting/script_assembly_loading.h"
#include "scripting/script_runtime_start.h"
#include "scripting/scripting_classes.h"
#include "shell/built_modules.h"

namespace {

// Debian's Mono keeps its own assemblies below /usr/lib (mono/4.5) and its configuration in
// /etc.
constexpr const char* RuntimeAssemblyFolder = "/usr/lib";
constexpr const char* RuntimeConfigurationFolder = "/etc";

void ShowStartupPrompt(const char* caption, const char* text)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

void ShutDownScripts()
{
    ScriptRuntimeShutdown();
    MonoScriptRuntimeUninstall();
}

}  // namespace

// The scripting library's classes come before the render library's: it lies below it.
void RegisterShellClasses()
{
    RegisterScriptingClasses();
    RegisterRenderClasses();
}

void RegisterShellClassTransfers()
{
    RegisterScriptingClassTransfers();
    RegisterRenderClassTransfers();
}

void WriteErrorLine(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

void InstallShell()
{
    RegisterBuiltModules();
    InstallRenderLibrary();
    EngineSequenceSlots& libraries = GetEngineSequenceSlots();
    libraries.RegisterRenderClasses = &RegisterShellClasses;
    libraries.RegisterRenderClassTransfers = &RegisterShellClassTransfers;
    libraries.InstallNativeStackTrace = &NativeStackTrace::Install;
    InstallGraphicsEngineSlots();
    ApplicationShellSlots& shell = GetApplicationShellSlots();
    shell.ShowErrorBox = &WriteErrorLine;
    shell.ShowStartupPrompt = &ShowStartupPrompt;
}

bool StartShellScripts(const std::string& dataFolder)
{
    if (!MonoScriptRuntimeInstall())
        return false;
    const std::string assemblies = dataFolder + "/" + ScriptAssemblyLoading::AssemblyFolder;
    const char* folders[] = {RuntimeAssemblyFolder, assemblies.c_str()};
    // No ahead-of-time images: the engine ships none, and the runtime would probe for one of
    // every assembly through the native library hooks.
    const char* options[] = {"-O=-aot"};
    // The runtime's start registers the native-binding list once, before the engine's class
    // registration runs: the graphics and render classes' script calls join it here.
    GraphicsBindings::AddToNativeBindingList();
    RenderBindings::AddToNativeBindingList();
    if (!ScriptRuntimeStart(folders, RuntimeConfigurationFolder, 1, options)) {
        MonoScriptRuntimeUninstall();
        return false;
    }
    GetApplicationShellSlots().ScriptRuntimeShutdown = &ShutDownScripts;
    return true;
}
