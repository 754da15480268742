/*
 * Connects the engine's start-up, frame and shut-down to the graphics library by filling slot
 * records with functions that the engine calls later. InstallGraphicsEngineSlots fills the
 * sequence and shell slots directly and has the runtime and frame records filled by their own
 * install functions. The slot functions look up the device, screen manager, pool or global
 * properties at the moment of the call and have an answer ready for when there is none, so slots
 * can be filled before those objects exist. Two flags link the shader start-up steps to their
 * cleanup steps, so that shut-down destroys just what start-up made.
 */
#include "graphics/graphics_engine_slots.h"

#include "core/log/log.h"
#include "core/services/slot_install_registry.h"
#include "graphics/graphics_api_selection.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/graphics_thread_scope.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/shader.h"
#include "graphics/shaders/builtin_shaders.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_shared_state.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/shaders/shader_time_values.h"
#include "graphics/texture/render_texture_pool.h"
#include "graphics/texture/screen_manager.h"
#include "graphics/texture/texture.h"
#include "graphics/texture/texture_upload_queue.h"
#include "runtime/application_lifecycle.h"
#include "runtime/engine_sequence.h"
#include "runtime/frame_service_slots.h"
#include "runtime/quality_settings.h"
#include "runtime/runtime_service_slots.h"

namespace {

// Whether this start-up made the shader name tables and the global shader properties.
bool startedShaderTables = false;
// Set where CreateGlobalShaderProperties makes the object, and read and cleared by
// DestroyGlobalShaderProperties.
bool startedGlobalProperties = false;

// The frame operations use this lookup, which falls back to the real device when the thread has
// none. NotifyShutdown, InvalidateState and the Thread... functions ask for the thread's own
// device and do without a fallback.
GraphicsDevice* Device()
{
    return GetThreadOrRealGraphicsDevice();
}

// The sequence's device step. It returns false when no device could be created, so the caller has
// to check the result before going on.
bool CreateDevice()
{
    // A start-up after an earlier shut-down finds the frame services emptied: the device's
    // creation fills them again, as a device fills the runtime services.
    InstallGraphicsFrameServices();
    // The selection has to be read before the creation that depends on it. DestroyGraphicsDevices
    // forgets it, so a second start-up reads the command line again here.
    SelectGraphicsApiFromCommandLine();
    return CreateGraphicsDevice(0) != nullptr;
}

// Reaches the device of the calling thread only; on a thread without one it does nothing.
void NotifyShutdown()
{
    if (GraphicsDevice* device = GetThreadGraphicsDevice())
        device->NotifyShutdown();
}

void InvalidateState()
{
    if (GraphicsDevice* device = GetThreadGraphicsDevice())
        device->InvalidateState();
}

// The scope is a local, so the device is held while call runs and given back when it returns. Work
// that call leaves for later runs outside the scope. The context is passed through untouched.
void RunInThreadScope(void (*call)(void*), void* context)
{
    GraphicsThreadScope scope;
    call(context);
}

// Answers -1 for a thread without a device; otherwise the device type's numeric value, so callers
// need not know the enum.
int32_t ThreadDeviceType()
{
    const GraphicsDevice* device = GetThreadGraphicsDevice();
    return device != nullptr ? static_cast<int32_t>(device->GetDeviceType()) : -1;
}

void* ThreadPluginDeviceValue()
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    return device != nullptr ? device->GetPluginDeviceValue() : nullptr;
}

// Uses the main device whichever thread calls. Without a main device the callback is not run at
// all, so a caller can't count on its effects.
void RunInMainDevicePluginEvent(void (*call)(void*), void* context)
{
    if (GraphicsDevice* device = GetMainGraphicsDevice())
        device->RunBracketed(call, context);
}

// The device's status: 0 present at the next opportunity, 1 present now.
int32_t PresentState()
{
    GraphicsDevice* device = Device();
    // No device gives 2, a value apart from the two states above, so a missing device is not taken
    // for one that can present.
    return device != nullptr ? device->GetDeviceStatus() : 2;
}

bool IsReady()
{
    GraphicsDevice* device = Device();
    return device != nullptr && device->IsDeviceReady();
}

// False means either that there is no device or that RestoreDevice failed; the caller can't tell
// the two apart.
bool Recover()
{
    GraphicsDevice* device = Device();
    return device != nullptr && device->RestoreDevice();
}

// The device is looked up anew for each frame step rather than kept, so a device replaced between
// two frames is picked up without reinstalling the slots.
void BeginFrame()
{
    if (GraphicsDevice* device = Device())
        device->BeginFrameRendering();
}

void PresentFrame()
{
    if (GraphicsDevice* device = Device())
        device->PresentFrame();
}

// Start-up phase 2: the default shader (whose runtime every unsupported shader shares from now
// on) and the quad shader, each said in the log with whether it prepared a runtime.
void CacheBuiltinShaders()
{
    // Both lookups come before the log line, since the log reports the state they leave behind. A
    // missing shader is only logged and does not stop start-up here.
    const Shader* defaultShader = GetDefaultShader();
    const Shader* quadShader = GetQuadShader();
    auto state = [](const Shader* shader) {
        // The null test has to come first because the second test reads through the pointer. A
        // shader that was found but has a null runtime reads "not prepared".
        return shader == nullptr ? "missing" : shader->GetRuntime() != nullptr ? "prepared" : "not prepared";
    };
    LogInfo("Built-in shaders: default %s, quad %s", state(defaultShader), state(quadShader));
}

// ---- The records the graphics library owns ----

void FindEmptyGraphicsRuntimeServices(EmptySlotList& list)
{
    // Each call passes a slot with its name as text, so a renamed slot needs its string changed as
    // well.
    const RuntimeServiceSlots& runtime = GetRuntimeServiceSlots();
    list.Expect(runtime.HasGraphicsDevice, "HasGraphicsDevice");
    list.Expect(runtime.SetAnisotropicMode, "SetAnisotropicMode");
    list.Expect(runtime.SetGlobalMipLimit, "SetGlobalMipLimit");
    list.Expect(runtime.FinishThreadGraphicsDevice, "FinishThreadGraphicsDevice");
    list.Expect(runtime.InvalidateGraphicsState, "InvalidateGraphicsState");
    list.Expect(runtime.RunInGraphicsThreadScope, "RunInGraphicsThreadScope");
    list.Expect(runtime.ThreadGraphicsDeviceType, "ThreadGraphicsDeviceType");
    list.Expect(runtime.ThreadPluginDeviceValue, "ThreadPluginDeviceValue");
    list.Expect(runtime.RunInMainDevicePluginEvent, "RunInMainDevicePluginEvent");
}

void FindEmptyGraphicsFrameServices(EmptySlotList& list)
{
    // Names the same slots that InstallGraphicsFrameServices fills. A slot added there needs a
    // line here too, or its absence goes unnoticed.
    const FrameServiceSlots& frame = GetFrameServiceSlots();
    list.Expect(frame.GetPresentState, "GetPresentState");
    list.Expect(frame.IsReadyToRender, "IsReadyToRender");
    list.Expect(frame.TryRecover, "TryRecover");
    list.Expect(frame.BeginFrame, "BeginFrame");
    list.Expect(frame.PresentFrame, "PresentFrame");
    list.Expect(frame.GetDisplayCount, "GetDisplayCount");
    list.Expect(frame.IsDisplayActive, "IsDisplayActive");
    list.Expect(frame.GetDisplaySize, "GetDisplaySize");
    list.Expect(frame.SetCurrentDisplay, "SetCurrentDisplay");
    list.Expect(frame.IsStereo, "IsStereo");
    list.Expect(frame.DefersPresent, "DefersPresent");
    list.Expect(frame.IsMainWindowVisible, "IsMainWindowVisible");
    list.Expect(frame.GetRefreshRate, "GetRefreshRate");
}

// Ties the record's name and owner to the functions that empty and check it. Install and uninstall
// pass this same object to the registry, which is how the two calls refer to one entry.
const SlotRecordOwner graphicsRuntimeServicesOwner{"RuntimeServiceSlots", "graphics", &UninstallGraphicsRuntimeServices,
                                                   &FindEmptyGraphicsRuntimeServices};
const SlotRecordOwner graphicsFrameServicesOwner{"FrameServiceSlots", "graphics", &UninstallGraphicsFrameServices,
                                                 &FindEmptyGraphicsFrameServices};

// The queue's step on the device, where it executes its commands, with the current level's
// slice and buffer limits.
void RunTextureUploadStepAtQualityLimits()
{
    // The settings are read at every step, so a changed quality level takes effect with the next
    // one. Without settings or a current level, the limits of a default-constructed level apply.
    const QualitySettings* quality = QualitySettings::Get();
    const QualityLevel* level = quality != nullptr ? quality->CurrentLevel() : nullptr;
    const QualityLevel defaults;
    // A reference, not a copy: defaults is declared outside the conditional so that it lives as
    // long as limits may refer to it.
    const QualityLevel& limits = level != nullptr ? *level : defaults;
    if (GraphicsDevice* device = Device())
        device->RunTextureUploadStep(limits.uploadSliceLimit, limits.uploadBufferLimit, 0);
}

void AgeRenderTexturePool(int32_t maximumAge)
{
    if (RenderTexturePool* pool = RenderTexturePool::Get())
        pool->AgeFreeList(maximumAge);
}

}  // namespace

// Can be called from several places. When RecordSlotInstall answers false the function leaves at
// once and the slots keep what they hold.
void InstallGraphicsRuntimeServices()
{
    if (!RecordSlotInstall(graphicsRuntimeServicesOwner))
        return;
    RuntimeServiceSlots& runtime = GetRuntimeServiceSlots();
    runtime.HasGraphicsDevice = &HasGraphicsDevice;
    // The slot takes the enum while Texture takes its number, hence the cast.
    runtime.SetAnisotropicMode = [](AnisotropicMode mode) {
        Texture::SetAnisotropicFilteringMode(static_cast<int32_t>(mode));
    };
    runtime.SetGlobalMipLimit = &Texture::SetGlobalMipLimit;
    runtime.AgeRenderTexturePool = &AgeRenderTexturePool;
    runtime.RunTextureUploadStep = &RunTextureUploadStepAtQualityLimits;
    // The handle is written to out in either case; a first member of 0 marks a texture with no
    // upload pending, and the result is then false.
    runtime.FindPendingUpload = [](NativeObject* object, TextureUploadHandle& out) {
        out = TextureUploadQueue::GetHandleForTexture(object);
        return out.first != 0;
    };
    runtime.IsUploadDone = &TextureUploadQueue::IsDone;
    runtime.FinishThreadGraphicsDevice = &FinishThreadGraphicsDevice;
    runtime.InvalidateGraphicsState = &InvalidateState;
    runtime.RunInGraphicsThreadScope = &RunInThreadScope;
    runtime.ThreadGraphicsDeviceType = &ThreadDeviceType;
    runtime.ThreadPluginDeviceValue = &ThreadPluginDeviceValue;
    runtime.RunInMainDevicePluginEvent = &RunInMainDevicePluginEvent;
}

// Assigning a fresh record empties every slot in it, not just those filled above. The registry is
// told afterwards, so that a later start-up can install again.
void UninstallGraphicsRuntimeServices()
{
    GetRuntimeServiceSlots() = RuntimeServiceSlots{};
    RecordSlotUninstall(graphicsRuntimeServicesOwner);
}

// Runs once from the shell's install and again from CreateDevice, which relies on it to refill the
// record after a shut-down has emptied it.
void InstallGraphicsFrameServices()
{
    if (!RecordSlotInstall(graphicsFrameServicesOwner))
        return;
    FrameServiceSlots& frame = GetFrameServiceSlots();
    frame.GetPresentState = &PresentState;
    frame.IsReadyToRender = &IsReady;
    frame.TryRecover = &Recover;
    frame.BeginFrame = &BeginFrame;
    frame.PresentFrame = &PresentFrame;
    // Without a screen manager the engine is told of one display, while IsDisplayActive answers
    // false for every index.
    frame.GetDisplayCount = [] {
        const ScreenManager* screen = ScreenManager::Get();
        return screen != nullptr ? screen->GetDisplayCount() : 1;
    };
    frame.IsDisplayActive = [](int32_t display) {
        const ScreenManager* screen = ScreenManager::Get();
        return screen != nullptr && screen->IsDisplayActive(display);
    };
    // Both pointers are dereferenced as soon as a screen manager exists, so they must not be null.
    // Without one the result is false and the sizes are left as they were.
    frame.GetDisplaySize = [](int32_t display, int32_t* width, int32_t* height) {
        const ScreenManager* screen = ScreenManager::Get();
        return screen != nullptr && screen->GetDisplaySize(display, *width, *height);
    };
    frame.SetCurrentDisplay = [](int32_t display) {
        if (ScreenManager* screen = ScreenManager::Get())
            screen->SetCurrentDisplay(display);
    };
    frame.IsStereo = [] { return ScreenManager::Get() != nullptr && ScreenManager::Get()->IsStereo(); };
    frame.DefersPresent = [] { return ScreenManager::Get() != nullptr && ScreenManager::Get()->DefersPresent(); };
    frame.IsMainWindowVisible = [] {
        return ScreenManager::Get() != nullptr && ScreenManager::Get()->IsMainWindowVisible();
    };
    // A rate of 0 stands for no screen manager, so a caller that divides by the rate must test it
    // first.
    frame.GetRefreshRate = [] {
        const ScreenManager* screen = ScreenManager::Get();
        return screen != nullptr ? screen->GetCurrentDisplayMode().refreshRate : 0;
    };
}

void UninstallGraphicsFrameServices()
{
    GetFrameServiceSlots() = FrameServiceSlots{};
    RecordSlotUninstall(graphicsFrameServicesOwner);
}

// Runs as the shell's PlatformShutdown. The wrapper goes while the real device still exists, and
// the selection is reset only after both are gone.
void DestroyGraphicsDevices()
{
    DestroyWorkerWrapperDevice();
    DestroyRealGraphicsDevice();
    ResetGraphicsApiSelection();
}

// Mostly stores functions for later: no device, pool or screen manager is created during this
// call. The lambdas capture nothing and find their objects when they run.
void InstallGraphicsEngineSlots()
{
    EngineSequenceSlots& sequence = GetEngineSequenceSlots();
    sequence.CreateGraphicsDevice = &CreateDevice;
    sequence.NotifyGraphicsShutdown = &NotifyShutdown;
    sequence.CreateScreenManager = [] { ScreenManager::Create(); };
    // The upload queue lives as long as the pool: both serve the textures of the frames.
    sequence.CreateRenderTexturePool = [] {
        RenderTexturePool::CreateGlobal();
        TextureUploadQueue::CreateGlobal();
    };
    // Empties the pool but keeps it, so this step has to run before DestroyRenderTexturePool to
    // have an effect.
    sequence.ReleaseAllPooledTextures = [] {
        if (RenderTexturePool* pool = RenderTexturePool::Get())
            pool->DestroyAll();
    };
    // Reverse order of the creation above: the queue goes first, while the pool still exists.
    sequence.DestroyRenderTexturePool = [] {
        TextureUploadQueue::DestroyGlobal();
        RenderTexturePool::DestroyGlobal();
    };
    sequence.DestroyScreenManager = &ScreenManager::Destroy;
    // Loaded shaders read their tag words and keywords through the name tables, and every
    // camera render publishes its values into the global properties. A start-up that finds
    // them made (by a tool or a test) leaves them to their maker.
    sequence.InitShaderBinding = [] {
        if (!ShaderNameTable::Exists()) {
            InitShaderSystem();
            startedShaderTables = true;
        }
    };
    // The flag is cleared in either case, so a second cleanup does nothing and the next start-up
    // decides afresh. Tables that were found already made stay.
    sequence.CleanupShaderBinding = [] {
        if (startedShaderTables)
            CleanupShaderSystem();
        startedShaderTables = false;
    };
    // Creates the properties only if there are none. Otherwise the flag stays as it is, and the
    // matching destroy step leaves a foreign object alone.
    sequence.CreateGlobalShaderProperties = [] {
        if (GlobalShaderProperties::Get() == nullptr) {
            GlobalShaderProperties::Create();
            startedGlobalProperties = true;
        }
    };
    sequence.DestroyGlobalShaderProperties = [] {
        if (startedGlobalProperties)
            GlobalShaderProperties::Destroy();
        startedGlobalProperties = false;
    };
    sequence.InitPredefinedVertexFormats = [] { GetVertexFormatCache().InitPredefinedFormats(); };
    sequence.CacheDefaultShader = &CacheBuiltinShaders;
    sequence.ReleaseDefaultShader = &DestroySharedShaderRuntime;

    InstallGraphicsRuntimeServices();
    InstallGraphicsFrameServices();

    ApplicationShellSlots& shell = GetApplicationShellSlots();
    shell.PlatformShutdown = &DestroyGraphicsDevices;
    // The message is overwritten in either case. An empty text means that the requirements are
    // met, so the result and the message can't disagree.
    shell.CheckGraphicsRequirements = [](CoreString& message) {
        message = GetGraphicsCaps().CheckMinimumRequirements();
        return message.empty();
    };
    shell.InitShaderTimeValues = [](float timeConstant) { SetShaderTimeValues(timeConstant); };
    shell.RequestResolution = [](int32_t width, int32_t height, bool fullScreen, int32_t refreshRate) {
        ScreenManager* screen = ScreenManager::Get();
        return screen != nullptr && screen->RequestResolution(width, height, fullScreen, refreshRate);
    };
    shell.UpdateWindow = [](int32_t mode) {
        if (ScreenManager* screen = ScreenManager::Get())
            screen->UpdateWindow(mode);
    };
    shell.SetCursorInside = [](bool inside) {
        if (ScreenManager* screen = ScreenManager::Get())
            screen->SetCursorInside(inside);
    };
    shell.SetHold = [](bool hold) {
        if (ScreenManager* screen = ScreenManager::Get())
            screen->SetHold(hold);
    };
    shell.ApplyHold = [](int32_t mode) {
        if (ScreenManager* screen = ScreenManager::Get())
            screen->ApplyHold(mode);
    };
    shell.HasFocus = [] { return ScreenManager::Get() != nullptr && ScreenManager::Get()->HasFocus(); };
    // Without a screen manager neither value is written, so the caller must set both beforehand.
    // The mode is fetched once, which makes width and height come from the same mode.
    shell.GetCurrentDisplaySize = [](int32_t& width, int32_t& height) {
        if (const ScreenManager* screen = ScreenManager::Get()) {
            const DisplayMode mode = screen->GetCurrentDisplayMode();
            width = mode.width;
            height = mode.height;
        }
    };
}
