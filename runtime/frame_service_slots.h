#pragma once
// The services of the libraries above the runtime that the default frame hooks call: the
// current graphics device's frame and present operations, the screen manager and the
// platform's optional frame gate (FrameServiceSlots, owned by the graphics library), and the
// render side's per-frame steps (RenderFrameSlots, owned by the render library); the per-frame
// core script method is the scripting library's (RuntimeScriptSlots). Each library fills its
// record when it starts; an empty slot skips its step (an empty device slot answers as a
// device with nothing to do: present state 2, ready, no begin-frame done). Tests fill the
// records with the recording device or with fakes. Main thread.

#include <cstdint>

// The platform's frame gate: when both queries answer false the frame start is skipped.
struct FrameGate {
    bool (*firstQuery)() = nullptr;
    bool (*secondQuery)() = nullptr;
};

struct FrameServiceSlots {
    // ---- The current graphics device ------------------------------------------------------
    int32_t (*GetPresentState)() = nullptr;
    void (*ServicePresentState)() = nullptr;
    bool (*IsReadyToRender)() = nullptr;
    bool (*TryRecover)() = nullptr;
    bool (*IsBeginFrameDone)() = nullptr;
    void (*BeginFrame)() = nullptr;
    void (*EndFrame)() = nullptr;
    void (*FinishFrame)() = nullptr;
    void (*SetDisplay)(int32_t displayIndex) = nullptr;
    uint8_t (*GetDisplayFlag)() = nullptr;
    void (*SetDisplayFlag)(uint8_t flag) = nullptr;
    void (*SetStereoEye)(int32_t eye) = nullptr;
    // The back buffer as the whole active render target.
    void (*SetBackBufferActive)() = nullptr;
    // The device's dynamic-geometry frame at the end of rendering: flushed when it asks,
    // then advanced, the new frame id handed to the device. Empty for a device without one.
    void (*AdvanceGeometryFrame)() = nullptr;
    // Present target 0, then the present of the frame (through the screen manager's
    // intermediate texture when the capabilities say frames are drawn into one).
    void (*PresentFrame)() = nullptr;
    // The maximum swap interval the device honours (FrameLoop::GetVSyncCount); 0 when empty.
    int32_t (*GetVSyncCount)() = nullptr;
    // Pending skinning work while the device is ready.
    void (*RunSkinningWork)() = nullptr;

    // ---- The screen manager ---------------------------------------------------------------
    int32_t (*GetDisplayCount)() = nullptr;
    bool (*IsDisplayActive)(int32_t displayIndex) = nullptr;
    // The size of a display the platform knows; false (outputs untouched) for any other.
    bool (*GetDisplaySize)(int32_t displayIndex, int32_t* width, int32_t* height) = nullptr;
    void (*SetCurrentDisplay)(int32_t displayIndex) = nullptr;
    bool (*IsStereo)() = nullptr;
    bool (*DefersPresent)() = nullptr;
    bool (*IsMainWindowVisible)() = nullptr;
    // The refresh rate of the current display mode, in hertz (0 or less when unknown).
    int32_t (*GetRefreshRate)() = nullptr;
    // Whether the pointer is inside the main window, from the platform's cursor position.
    void (*UpdateCursorInWindow)() = nullptr;

    // ---- Platform and multiplayer -----------------------------------------------------------
    void (*PlatformFrameStep)() = nullptr;
    // The multiplayer managers' per-frame operations (global slots 13 and 14).
    void (*NetworkManagerFrame)() = nullptr;
    void (*HostListClientFrame)() = nullptr;

    // Null unless the platform (or a test) installs one.
    const FrameGate* frameGate = nullptr;
};

FrameServiceSlots& GetFrameServiceSlots();

// The render side's per-frame steps that the default frame hooks call. The render library
// owns the record and fills the steps it has (the screen capture); the others stay empty until
// the render parts that own them land.
struct RenderFrameSlots {
    // The renderable registry's pending changes, applied by the renderer scene, then the
    // registry; answers false when there were none.
    void (*ApplyPendingRenderableChanges)() = nullptr;
    void (*RendererSceneUpkeep)() = nullptr;
    // The renderable registry: prepare the frame; draw one display.
    void (*PrepareRenderFrame)() = nullptr;
    void (*DrawDisplay)(int32_t displayIndex) = nullptr;
    // The splash screen and (display 0) the software cursor, drawn after each view.
    void (*DrawSplashScreen)() = nullptr;
    // One splash frame drawn now, whatever the state (the script call); clear first with clear.
    void (*DrawSplashFrame)(bool clear) = nullptr;
    void (*DrawSoftwareCursor)() = nullptr;
    // The renderable registry's update without rendering (batch mode).
    void (*UpdateRenderablesWithoutRendering)() = nullptr;
    void (*RenderPipelineEndOfFrame)() = nullptr;
    // The renderer scene's end-of-frame step (slot 87): drops the one-frame renderers of the
    // scene and of every camera.
    void (*RendererSceneEndFrame)() = nullptr;
    // Grabs a pending screen capture (slot 85).
    void (*GrabScreenCapture)() = nullptr;
    // The temporary render-texture pool aged by a maximum age in pool frames.
    void (*AgeRenderTexturePool)(int32_t maximumAge) = nullptr;
    // The texture upload queue within the current level's slice and buffer limits.
    void (*ProcessTextureUploads)(int32_t sliceLimit, int32_t bufferLimit) = nullptr;
    void (*ShaderProgramUpkeep)() = nullptr;
    void (*ContainerEndOfFrame)() = nullptr;
};

RenderFrameSlots& GetRenderFrameSlots();
