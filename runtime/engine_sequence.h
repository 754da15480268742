#pragma once
// The engine's start-up and shut-down spine: EngineCoreInit (inside start-up phase 1),
// GraphicsAndManagers (inside phase 2), and EngineShutdown with its teardown passes
// (DestroyAllObjects), called by Quit once quitting is accepted. The order of the steps is
// the contract; each step is a call into the library that owns it. Steps owned by libraries
// above this one (render, graphics, the script bridge) go through EngineSequenceSlots, and an
// empty slot skips its step, so a run without those libraries starts and stops the core alone.
//
// Threads: everything here runs on the main thread. DestroyAllObjects holds the global object
// lock from before its third pass to its end, so neither the object deletion thread nor
// script-wrapper creation touches the instance-id map during the bulk passes; the first two
// passes destroy through DestroyObjectChecked, which takes the lock per object.
//
// Graphics-ready flag: false at load, set as the last step of a successful
// GraphicsAndManagers (which it then makes a no-op), tested and cleared by EngineShutdown.

#include <cstdint>

class NativeObject;

// The steps of the libraries above the runtime, filled by those libraries (or the player)
// before start-up; tests fill them with recording fakes.
struct EngineSequenceSlots {
    // ---- The shell's libraries (the player fills these before RuntimeStartup) ------------
    // The render library's classes (before TypeRegistry::Finalise) and class transfers (with
    // the other libraries' transfers, before any load).
    void (*RegisterRenderClasses)() = nullptr;
    void (*RegisterRenderClassTransfers)() = nullptr;
    // The render library's process state: started by RuntimeStartup, stopped by FinalTeardown
    // once every object is gone.
    void (*StartRender)() = nullptr;
    void (*StopRender)() = nullptr;
    // The native stack-trace walker of the log.
    void (*InstallNativeStackTrace)() = nullptr;

    // ---- Core start-up -------------------------------------------------------------------
    // The script bridge's load-order table and class-query object; they live until shut-down.
    void (*CreateLoadOrderTable)() = nullptr;
    void (*DestroyLoadOrderTable)() = nullptr;
    void (*CreateScriptClassQuery)() = nullptr;
    void (*DestroyScriptClassQuery)() = nullptr;
    // The temporary render-texture pool: create, release every pooled texture, destroy.
    void (*CreateRenderTexturePool)() = nullptr;
    void (*ReleaseAllPooledTextures)() = nullptr;
    void (*DestroyRenderTexturePool)() = nullptr;
    // The screen manager (window and display); created by the core start-up, destroyed last.
    void (*CreateScreenManager)() = nullptr;
    void (*DestroyScreenManager)() = nullptr;

    // ---- Graphics and managers -------------------------------------------------------------
    // Creates the graphics device (command-line selection, then the device with flags 0);
    // false when no device could be created.
    bool (*CreateGraphicsDevice)() = nullptr;
    // The shader name tables and the global shader properties, made once here and released
    // at shut-down (each only by the start-up that made it).
    void (*InitShaderBinding)() = nullptr;
    void (*CleanupShaderBinding)() = nullptr;
    void (*CreateGlobalShaderProperties)() = nullptr;
    void (*DestroyGlobalShaderProperties)() = nullptr;
    void (*InitPredefinedVertexFormats)() = nullptr;
    void (*CacheDefaultShader)() = nullptr;
    void (*ReleaseDefaultShader)() = nullptr;
    // The manager of global slot 6 resolves and prepares its referenced objects.
    void (*WarmUpShaderVariants)(NativeObject* manager) = nullptr;
    // RendererScene::Clear: every entry released, the count set to 0.
    void (*ClearRendererScene)() = nullptr;

    // ---- Teardown and shut-down ------------------------------------------------------------
    // The text module's preparation for the bulk passes.
    void (*PrepareTextModuleTeardown)() = nullptr;
    void (*ResetShaderPropertyCache)() = nullptr;
    // Every remaining material's saved properties cleared.
    void (*ClearMaterialSavedProperties)() = nullptr;
    // Returns once the screen-capture writer has written its last image.
    void (*WaitForScreenCaptureWriter)() = nullptr;
    // NotifyShutdown on the calling thread's device, when a real one exists
    // (RuntimeHasGraphicsDevice).
    void (*NotifyGraphicsShutdown)() = nullptr;
    void (*ReleaseRenderLoopDeviceResources)() = nullptr;
};

EngineSequenceSlots& GetEngineSequenceSlots();

// Tests observe the order of the steps through this probe: it is called with each step's
// name just before the step runs. Null (the default) outside tests.
using EngineStepProbe = void (*)(const char* step);
void SetEngineStepProbe(EngineStepProbe probe);
// Tells the probe, when there is one, that the named step is about to run.
void ProbeEngineStep(const char* step);

// The object-model, class registry, module and default-hook start-up; always true. Called
// once by start-up phase 1, after the object store exists.
bool EngineCoreInit();
// The graphics device, the worker pools and the graphics-side globals. True when they are
// ready (or were already); false, with nothing after the device step done, when no device
// could be created.
bool GraphicsAndManagers();
// The teardown passes; EngineShutdown only.
void DestroyAllObjects();
// Every object destroyed, then the start-up undone in reverse. Once, from Quit.
void EngineShutdown();

bool IsGraphicsReady();
// Whether GraphicsAndManagers started the background object worker (and shut-down has not
// stopped it yet): its accessor would make one.
bool IsBackgroundObjectWorkerStarted();

// Listener of GlobalCallbacks list 31, registered by GraphicsAndManagers.
void ReleaseRendererSceneEntries();
