#pragma once
// Services of the layers above the application runtime that the runtime calls: for the
// project and quality settings the graphics device, the texture system, the level-of-detail
// manager, the screen manager, the VR manager and the platform cursor; for loading and scene
// changes the texture upload queue, the material job manager and the render-side clean-up.
// The graphics library owns RuntimeServiceSlots and fills its graphics slots; the slots of
// subsystems not built yet stay empty. The script runtime's services are a record of their
// own (RuntimeScriptSlots), which the scripting library owns. An empty slot skips its step, so
// a headless run has no graphics device, uploads nothing asynchronously and runs no script.
// Tests fill the records with recording fakes. Main thread, except where a slot says
// otherwise.

#include <cstdint>

class NativeObject;

// A texture's asynchronous pixel upload, as the texture upload queue names it: two words.
struct TextureUploadHandle {
    uintptr_t first = 0;
    uintptr_t second = 0;
};

// The texture system's anisotropic filtering; the values are those a quality level stores.
enum class AnisotropicMode : int32_t {
    Off = 0,
    PerTexture = 1,
    Forced = 2,
};

struct RuntimeServiceSlots {
    // Whether a graphics device exists; empty reads as no device.
    bool (*HasGraphicsDevice)() = nullptr;
    // Texture::SetAnisotropicMode; the texture system does nothing when the mode is unchanged.
    void (*SetAnisotropicMode)(AnisotropicMode mode) = nullptr;
    // Texture::SetGlobalMipLimit; with reupload, mipmapped textures are uploaded again when
    // the limit changed.
    void (*SetGlobalMipLimit)(int32_t limit, bool reupload) = nullptr;
    // Whether the level-of-detail manager exists, and its bias and maximum level.
    bool (*HasLodManager)() = nullptr;
    void (*SetLodBias)(float bias) = nullptr;
    void (*SetLodMaximumLevel)(int32_t level) = nullptr;
    // The display reconfiguration after a change of multisampling or vertical sync, of the
    // screen manager and of the VR manager (empty while no VR manager exists).
    void (*ReconfigureScreen)() = nullptr;
    void (*ReconfigureVR)() = nullptr;
    // SetPlatformCursor: the cursor image (a texture, or null for the system cursor) and its
    // hotspot in pixels.
    void (*SetPlatformCursor)(NativeObject* texture, float hotspotX, float hotspotY) = nullptr;
    // The yes-or-no query of the optional interface of the device the application runs on (a
    // headset's or a console's system layer). Desktop platforms have none: empty reads as false.
    bool (*QueryDeviceInterface)() = nullptr;

    // ---- Loading ---------------------------------------------------------------------------
    // The texture upload queue: its main-thread step; whether an object's pixel data is being
    // uploaded asynchronously (called on the loading thread, with the store's load lock held),
    // and whether such an upload finished.
    void (*RunTextureUploadStep)() = nullptr;
    bool (*FindPendingUpload)(NativeObject* object, TextureUploadHandle& out) = nullptr;
    bool (*IsUploadDone)(const TextureUploadHandle& upload) = nullptr;
    // The material job manager: one more load (loading thread), whether it is busy, and its
    // main-thread step with the worker's step flags.
    void (*CountMaterialLoad)() = nullptr;
    bool (*IsMaterialJobManagerBusy)() = nullptr;
    void (*RunMaterialJobStep)(uint32_t flags) = nullptr;

    // ---- Scene change clean-up -------------------------------------------------------------
    // The calling thread's graphics device finishes its pending work; forgets its cached
    // state.
    void (*FinishThreadGraphicsDevice)() = nullptr;
    void (*InvalidateGraphicsState)() = nullptr;
    // RenderTexturePool::Age with the maximum age in pool frames.
    void (*AgeRenderTexturePool)(int32_t maximumAge) = nullptr;
    void (*RefreshRenderRegistries)() = nullptr;

    // ---- Native plugins ---------------------------------------------------------------------
    // Runs call(context) inside a GraphicsThreadScope: the calling thread's device is acquired
    // first and released after when the caller is not the graphics owner thread. Empty: the call
    // runs without a device step.
    void (*RunInGraphicsThreadScope)(void (*call)(void* context), void* context) = nullptr;
    // The calling thread's device: its type (-1 without a device) and its value for plugins
    // (GetPluginDeviceValue; null without a device).
    int32_t (*ThreadGraphicsDeviceType)() = nullptr;
    void* (*ThreadPluginDeviceValue)() = nullptr;
    // Runs call(context) between BeginPluginEvent and EndPluginEvent of the main device.
    void (*RunInMainDevicePluginEvent)(void (*call)(void* context), void* context) = nullptr;
};

RuntimeServiceSlots& GetRuntimeServiceSlots();

// The script runtime's services that the application runtime calls: the domain of the
// background-job worker's thread, the collection after a scene change, the scene listeners,
// the start-up methods' lookups and the per-frame core script method. The scripting library
// fills the record while the script runtime runs; empty, no script runs. Main thread, except
// where a slot says otherwise.
struct RuntimeScriptSlots {
    // The script runtime's current domain (null without a runtime); attaching the calling
    // thread to a domain gives a thread record that detaching takes back (both called on the
    // background-job worker thread).
    void* (*CaptureScriptDomain)() = nullptr;
    void* (*AttachThreadToScriptDomain)(void* domain) = nullptr;
    void (*DetachThreadFromScript)(void* threadRecord) = nullptr;
    // ScriptRuntimeApi::Collect with ScriptRuntimeApi::OldestGeneration.
    void (*CollectScriptGarbage)() = nullptr;
    // The core script methods told about scenes; a scene goes by its handle, a missing
    // previous scene as 0.
    void (*OnSceneLoadedForScripts)(int32_t sceneHandle, int32_t loadMode) = nullptr;
    void (*OnSceneUnloadedForScripts)(int32_t sceneHandle) = nullptr;
    void (*OnActiveSceneChangedForScripts)(int32_t previousHandle, int32_t newHandle) = nullptr;
    // ScriptClass::FindInAssembly: the script class of an assembly, namespace and class name
    // (the bridge checks the assembly name), or null. The method of that name with any
    // parameter count declared by the class itself, or null; its base class, or null. A
    // method without arguments or target invoked through a script invocation that logs what
    // it throws.
    void* (*FindScriptClassInAssembly)(const char* assembly, const char* nameSpace, const char* className) = nullptr;
    void* (*FindScriptMethodInClass)(void* scriptClass, const char* methodName) = nullptr;
    void* (*ScriptBaseClassOf)(void* scriptClass) = nullptr;
    void (*InvokeStaticScriptMethod)(void* method) = nullptr;

    // The per-frame core script method with its integer argument; exceptions are dropped.
    void (*InvokeCoreScriptFrameMethod)(int32_t argument) = nullptr;
};

RuntimeScriptSlots& GetRuntimeScriptSlots();

// The record's answers with the empty-slot rules applied.
bool RuntimeHasGraphicsDevice();
bool RuntimeHasLodManager();
