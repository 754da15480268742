#pragma once
// FrameHookTable: the 108 frame hook slots, numbered 1 to 108, all empty until installed.
// FrameLoop::RunFrame calls the 98 main slots (1 to 87 and 89 to 99) in its fixed order; the
// secondary slots 88 and 100 to 108 are called only from inside the default hooks. Slots 104
// and 105 are the per-display hooks, which take the display index; every other hook takes
// nothing. A hook's result, if any, is ignored. An empty slot is skipped.
//
// The core fills the table with its default hooks during start-up (SetHook, which overwrites
// whatever a slot holds). Modules and devices fill their own slots under their name (FillHook)
// and clear them again at their shut-down (ClearHooksOf); a fill of a slot that another filler
// holds is refused with one report naming the slot and both fillers. The table is never
// cleared as a whole. Main thread only.

#include <cstdint>

using FrameHook = void (*)();
using DisplayFrameHook = void (*)(int32_t displayIndex);

// The slots by the work that fills them: a default hook of the core, or a module's hook
// where the slot belongs to a module (the module leaves it empty when it is absent). A slot
// that neither the core nor a module fills is named by its number. Modules number their
// slots by this table; the values are the slot numbers.
enum class FrameHookSlot : int32_t {
    // ---- Before the fixed step (slot 4 runs before slot 3) --------------------------------
    FrameStart = 1,                  // frame-rate limit, pending renderable changes, time update
    TextureUploads = 2,              // pending texture uploads within the quality level's limits
    MultiInstanceSync = 3,           // module: multi-instance frame synchronisation
    VRPeripheralPolling = 4,         // module: VR peripheral client
    VRManager = 5,                   // module: VR manager
    Slot6 = 6,                       // no filler
    Slot7 = 7,                       // no filler
    Slot8 = 8,                       // holds an empty default hook
    Analytics = 9,                   // module: analytics store manager
    ScreenInputMirror = 10,          // module: screen and input mirroring
    WebRequests = 11,                // module: web requests
    BackgroundObjectCompletions = 12,  // the background object worker's main-thread completions
    CursorInWindow = 13,             // whether the cursor is inside the main window; not in batch mode
    Slot14 = 14,                     // no filler
    Slot15 = 15,                     // holds an empty default hook
    PresentPendingFrame = 16,        // presents a frame ended but not presented; not in batch mode
    ServicePresentStateEarly = 17,   // services the device's present state when it is 0
    PlatformFrameStep = 18,          // the platform layer's per-frame routine
    BackgroundJobs = 19,             // the background-job worker's main-thread step
    RendererSceneUpkeep = 20,        // the render lists' per-frame upkeep; graphics active only
    RenderTexturePoolAging = 21,     // ages the temporary render textures, then TextCacheAging
    Slot22 = 22,                     // no filler
    CanvasFitting = 23,              // module: fits the root canvases to the screen
    InputUpdate = 24,                // the input manager's per-frame update; frame active only
    Slot25 = 25,                     // no filler
    VRDevice = 26,                   // module: VR device
    DelayedCallsMask4 = 27,          // delayed calls of phase mask 4
    Slot28 = 28,                     // no filler
    Slot29 = 29,                     // no filler
    EventDispatch = 30,              // delivers the event dispatcher's queued events
    PlaybackFrameTime = 31,          // module: playback graphs advanced by the frame time
    Physics3DPreStep = 32,           // module: 3D physics before the fixed step

    // ---- The fixed step: once per fixed step that is due ----------------------------------
    Slot33 = 33,                     // holds an empty default hook
    PlaybackFixedTime = 34,          // module: playback graphs advanced by the fixed time
    AudioFixedUpdate = 35,           // module: audio's fixed update
    FixedUpdateBehaviours = 36,      // the fixed-update behaviour list; frame active only
    PlaybackStage0 = 37,             // module: playback graph stage 0
    AnimationFixedStep = 38,         // module: animation inside the fixed step
    VRDeviceFixedStep = 39,          // module: VR device inside the fixed step
    Physics3DStep = 40,              // module: the 3D physics step
    Physics2DStep = 41,              // module: the 2D physics fixed step
    PlaybackStage1 = 42,             // module: playback graph stage 1
    DelayedCallsMask1 = 43,          // delayed calls of phase mask 1; frame active only

    // ---- After the fixed step (68 and 69 run before 65 to 67; 99 stands where 88 would) ----
    Physics3DPostStep = 44,          // module: 3D physics after the fixed step
    Physics2DPoses = 45,             // module: the 2D pose pass
    CaptureInputReset = 46,          // captures the input-reset flag for ResetInputWhenRequested
    GuiInputPump = 47,               // module: input events into the immediate-mode GUI
    CoreScriptFrameCall = 48,        // the per-frame core script method; frame active only
    NavigationUpdate = 49,           // module: navigation's update
    Wind = 50,                       // module: vegetation wind
    UpdateBehaviours = 51,           // the update behaviour list
    PlaybackStage2 = 52,             // module: playback graph stage 2
    DelayedCallsMask2 = 53,          // delayed calls of phase mask 2
    NavigationLateUpdate = 54,       // module: navigation's late update
    PlaybackStage3 = 55,             // module: playback graph stage 3
    AnimationUpdate = 56,            // module: animation after the update behaviour list
    PlaybackStage4 = 57,             // module: playback graph stage 4
    NetworkManager = 58,             // module: the multiplayer manager's per-frame operation
    HostListClient = 59,             // module: the host-list client's per-frame operation
    NetworkTransport = 60,           // module: network transport
    GraphicsDeviceFrame = 61,        // the graphics layer's per-frame hook
    ParticlesUpdate = 62,            // module: particles' frame update
    LateUpdateBehaviours = 63,       // the late-update behaviour list
    RunVRAfterLateUpdate = 64,       // calls VRAfterLateUpdate
    CanvasFittingLate = 65,          // module: fits the root canvases to the screen again
    CanvasHooksAfterLateUpdate = 66,  // calls CanvasHook100, then CanvasHook101
    AudioUpdate = 67,                // module: audio's frame update
    PlaybackStage5 = 68,             // module: playback graph stage 5
    DelayedCallsMask2Again = 69,     // delayed calls of phase mask 2, a second time
    Slot70 = 70,                     // no filler
    Cloth = 71,                      // module: cloth
    ParticlesEndFrame = 72,          // module: particles' end of frame
    MaterialJobs = 73,               // the threaded material processing's main-thread step
    PrepareScene = 74,               // the render pipeline's end-of-frame renderer upkeep
    LightingData = 75,               // module: realtime lighting data's frame update
    SkinnedMeshes = 76,              // pending skinning work; graphics active and device ready only
    Slot77 = 77,                     // no filler
    AudioVideoTextures = 78,         // module: audio's video-texture step
    PlaybackStage6 = 79,             // module: playback graph stage 6
    MainThreadJobs = 80,             // the main job queue's per-frame upkeep
    CanvasHooksBeforeRender = 81,    // calls CanvasHook103, then CanvasHook102
    RenderFrame = 82,                // the render pass over all displays; graphics active, not batch
    BatchModeRenderableUpdate = 83,  // the renderable registry's update without rendering, batch only
    DelayedCallsMask32 = 84,         // delayed calls of phase mask 32, then VRAfterDelayedCalls
    ScreenCapture = 85,              // grabs a pending screen capture; graphics active only
    FinishPresent = 86,              // finishes the device frame and presents; graphics active, not batch
    RendererSceneEndFrame = 87,      // the renderer scene's end-of-frame step over its light lists
    VREndOfFrame = 88,               // secondary, called by RunVREndOfFrame; module: VR device
    DeferPresent = 89,               // defers the present to the next frame when the screen asks
    ClearInputFrameState = 90,       // clears the input manager's per-frame state
    EndOfFrameContainerStep = 91,    // the end-of-frame step of a core container
    ShaderUpkeep = 92,               // shader programs' per-frame upkeep
    ResetInputWhenRequested = 93,    // resets all input when the reset flag rose since CaptureInputReset
    Slot94 = 94,                     // no filler
    Slot95 = 95,                     // no filler
    MemoryMaintenance = 96,          // the memory manager's frame step
    Slot97 = 97,                     // no filler
    ServicePresentStateLate = 98,    // services the device's present state when it is 1
    RunVREndOfFrame = 99,            // calls VREndOfFrame; graphics active only

    // ---- Secondary slots, called from inside default hooks ---------------------------------
    CanvasHook100 = 100,             // module: user-interface canvases, from CanvasHooksAfterLateUpdate
    CanvasHook101 = 101,             // module: user-interface canvases, from CanvasHooksAfterLateUpdate
    CanvasHook102 = 102,             // module: user-interface canvases, from CanvasHooksBeforeRender
    CanvasHook103 = 103,             // module: user-interface canvases, from CanvasHooksBeforeRender
    DisplayPrepare = 104,            // per display, before its draw steps; takes the display index
    DisplayPass = 105,               // per display pass (per eye); takes the display index
    VRAfterLateUpdate = 106,         // module: VR device, from RunVRAfterLateUpdate
    VRAfterDelayedCalls = 107,       // module: VR device, from DelayedCallsMask32 while graphics are active
    TextCacheAging = 108,            // module: fonts, from RenderTexturePoolAging
};

class FrameHookTable {
public:
    static constexpr int32_t SlotCount = 108;

    static FrameHookTable& Get();

    // Fills (or, with null, empties) a slot of 1 to 108 other than the per-display slots,
    // whoever held it; the slot then has no filler. False, with nothing changed, for any other
    // slot value.
    bool SetHook(FrameHookSlot slot, FrameHook hook);
    // Fills or empties DisplayPrepare or DisplayPass. False for any other slot.
    bool SetDisplayHook(FrameHookSlot slot, DisplayFrameHook hook);

    // A filler's fill of its slot, under its name (a text that lives as long as the process).
    // Refused, with one report naming the slot, its filler and this one, while another filler
    // holds the slot; a slot that is empty or holds a default hook is taken. False when
    // refused or the slot value is not one the matching Set call takes.
    bool FillHook(FrameHookSlot slot, FrameHook hook, const char* filler);
    bool FillDisplayHook(FrameHookSlot slot, DisplayFrameHook hook, const char* filler);
    // Empties every slot the filler holds, and only those.
    void ClearHooksOf(const char* filler);
    // The filler holding a slot; null when the slot is empty, holds a default hook or is out
    // of range.
    const char* GetFiller(FrameHookSlot slot) const;

    // The hook in a slot; null when it is empty, a per-display slot or out of range.
    FrameHook GetHook(FrameHookSlot slot) const;
    DisplayFrameHook GetDisplayHook(FrameHookSlot slot) const;

    // Calls the slot's hook when there is one. The slot must be 1 to 108.
    void Call(FrameHookSlot slot) const
    {
        if (FrameHook hook = hooks[static_cast<int32_t>(slot) - 1])
            hook();
    }

private:
    // True, with the report, when a filler other than this one holds the slot.
    bool RefusesFill(FrameHookSlot slot, const char* filler) const;

    // Index slot - 1; the per-display entries stay null here and live in displayHooks.
    FrameHook hooks[SlotCount] = {};
    DisplayFrameHook displayHooks[2] = {};
    // Index slot - 1: the filler of a slot filled through FillHook or FillDisplayHook.
    const char* fillers[SlotCount] = {};
};

// The last slot is the table's size; FrameLoop checks that its order names each main slot once.
static_assert(static_cast<int32_t>(FrameHookSlot::TextCacheAging) == FrameHookTable::SlotCount);

// The two entry points for outside code: forward a display index to DisplayPrepare or
// DisplayPass; each does nothing while its slot is empty.
void CallDisplayPrepareHook(int32_t displayIndex);
void CallDisplayPassHook(int32_t displayIndex);
