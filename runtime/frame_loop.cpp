/*
 * Runs one frame by walking three constant slot lists and calling the hook found in each slot. The
 * first and last lists run once per frame, and the middle one repeats for as long as the time
 * manager reports a due fixed step. Compile-time checks tie the lists to the slot numbering, and a
 * flag turns away a frame started from inside another.
 */
#include "runtime/frame_loop.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "core/log/report.h"
#include "core/startup/global_run_flag.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "runtime/time_manager.h"

namespace {

// ===== The frame order =====
// Every main slot once, secondary slots never. The order is not the numbering: slot 4 runs
// before 3, slots 68 and 69 before 65 to 67, and 99 stands where 88 would.
namespace frame_order {
using enum FrameHookSlot;

// Array order is call order. This list holds slots 1 to 32, so its length is 32.
constexpr FrameHookSlot BeforeFixedStep[] = {
    FrameStart, TextureUploads, VRPeripheralPolling, MultiInstanceSync,
    VRManager, Slot6, Slot7, Slot8, Analytics, ScreenInputMirror, WebRequests,
    BackgroundObjectCompletions, CursorInWindow, Slot14, Slot15, PresentPendingFrame,
    ServicePresentStateEarly, PlatformFrameStep, BackgroundJobs, RendererSceneUpkeep,
    RenderTexturePoolAging, Slot22, CanvasFitting, InputUpdate, Slot25, VRDevice,
    DelayedCallsMask4, Slot28, Slot29, EventDispatch, PlaybackFrameTime, Physics3DPreStep,
};

// Once per fixed step that the time manager says is due: zero, one or several times.
constexpr FrameHookSlot EachFixedStep[] = {
    Slot33, PlaybackFixedTime, AudioFixedUpdate, FixedUpdateBehaviours, PlaybackStage0,
    AnimationFixedStep, VRDeviceFixedStep, Physics3DStep, Physics2DStep, PlaybackStage1,
    DelayedCallsMask1,
};

// Holds 55 slots: 44 to 99 without 88.
constexpr FrameHookSlot AfterFixedStep[] = {
    Physics3DPostStep, Physics2DPoses, CaptureInputReset, GuiInputPump, CoreScriptFrameCall,
    NavigationUpdate, Wind, UpdateBehaviours, PlaybackStage2, DelayedCallsMask2,
    NavigationLateUpdate, PlaybackStage3, AnimationUpdate, PlaybackStage4, NetworkManager,
    HostListClient, NetworkTransport, GraphicsDeviceFrame, ParticlesUpdate, LateUpdateBehaviours,
    RunVRAfterLateUpdate,
    PlaybackStage5, DelayedCallsMask2Again,
    CanvasFittingLate, CanvasHooksAfterLateUpdate, AudioUpdate,
    Slot70, Cloth, ParticlesEndFrame, MaterialJobs, PrepareScene, LightingData, SkinnedMeshes,
    Slot77, AudioVideoTextures, PlaybackStage6, MainThreadJobs, CanvasHooksBeforeRender,
    RenderFrame, BatchModeRenderableUpdate, DelayedCallsMask32, ScreenCapture, FinishPresent,
    RendererSceneEndFrame,
    RunVREndOfFrame,
    DeferPresent, ClearInputFrameState, EndOfFrameContainerStep, ShaderUpkeep,
    ResetInputWhenRequested, Slot94, Slot95, MemoryMaintenance, Slot97, ServicePresentStateLate,
};

// Counts how often a slot number stands in one list; constexpr so that the checks below can run it
// at compile time.
template <size_t Count>
constexpr int32_t Occurrences(const FrameHookSlot (&slots)[Count], int32_t number)
{
    int32_t found = 0;
    for (const FrameHookSlot slot : slots)
        found += static_cast<int32_t>(slot) == number ? 1 : 0;
    return found;
}

// Expects a number of 1 or more, as the loop below supplies: 87 and 99 are main slots, 88 and 100
// are not.
constexpr bool IsMainSlot(int32_t number) { return number != 88 && number <= 99; }

// Adds up the occurrences over all three lists, so a slot named in two different lists fails just
// like one named twice in the same list. A secondary slot must be found 0 times.
constexpr bool NamesEachMainSlotOnce()
{
    for (int32_t number = 1; number <= FrameHookTable::SlotCount; ++number) {
        const int32_t found = Occurrences(BeforeFixedStep, number) + Occurrences(EachFixedStep, number) +
                              Occurrences(AfterFixedStep, number);
        if (found != (IsMainSlot(number) ? 1 : 0))
            return false;
    }
    return true;
}

// 32 + 11 + 55 = 98.
static_assert(std::size(BeforeFixedStep) + std::size(EachFixedStep) + std::size(AfterFixedStep) == 98);
// The total alone would still be 98 if one slot were doubled and another left out; this check
// catches that.
static_assert(NamesEachMainSlotOnce());

}  // namespace frame_order

// A plain byte against re-entry from a hook (directly or through a script), not a lock.
bool frameInProgress = false;

// Each slot is read from the live table when its turn comes, so a hook that fills or empties a
// later slot affects the same frame. Call does no range check and relies on the lists holding
// valid slots.
template <size_t Count>
void CallInOrder(const FrameHookTable& table, const FrameHookSlot (&slots)[Count])
{
    for (const FrameHookSlot slot : slots)
        table.Call(slot);
}

}  // namespace

void FrameLoop::RunFrame()
{
    // Returns before the frame-active flag is captured again, so a nested call leaves the running
    // frame's value alone.
    if (frameInProgress) {
        ReportAt("The frame loop was entered again while a frame is running; the call is ignored", ReportMode::Error);
        return;
    }
    frameInProgress = true;
    SetFrameActiveFlag(GetGlobalFlag());

    const FrameHookTable& table = FrameHookTable::Get();
    CallInOrder(table, frame_order::BeforeFixedStep);
    // The manager is looked up before every test: a fixed-step hook may destroy it.
    for (TimeManager* time = TimeManager::Get(); time != nullptr && time->StepFixed(); time = TimeManager::Get())
        CallInOrder(table, frame_order::EachFixedStep);
    // Runs even when no fixed step was due or there is no time manager.
    CallInOrder(table, frame_order::AfterFixedStep);

    // Cleared only after the last hook has returned, so a nested call from any slot is refused.
    frameInProgress = false;
}
