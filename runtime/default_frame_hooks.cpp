// The core's default frame hooks, the frame start and the render-and-present protocol.
#include "core/log/report.h"
#include "core/services/module_interface_slots.h"
#include "core/services/vr_manager.h"
#include "core/memory/memory_manager.h"
#include "core/startup/command_line.h"
#include "core/threads/background_object_worker.h"
#include "core/threads/job_queue.h"
#include "objects/behaviour_update_list.h"
#include "objects/delayed_call_scheduler.h"
#include "objects/global_manager_table.h"
#include "runtime/background_job_worker.h"
#include "runtime/engine_sequence.h"
#include "runtime/event_dispatcher.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "runtime/frame_loop.h"
#include "runtime/frame_service_slots.h"
#include "runtime/input_manager.h"
#include "runtime/quality_level.h"
#include "runtime/quality_settings.h"
#include "runtime/runtime_service_slots.h"
#include "runtime/time_manager.h"

namespace {

// Phase masks of the delayed-call slots.
constexpr uint32_t DelayedCallsMask1 = 1;
constexpr uint32_t DelayedCallsMask2 = 2;
constexpr uint32_t DelayedCallsMask4 = 4;
constexpr uint32_t DelayedCallsMask32 = 32;
// Index into the global manager table; CoreScriptFrameCallHook tests only that a manager is
// present there.
constexpr int32_t BuildConfigurationSlot = 10;
// The argument the per-frame core script method receives.
constexpr int32_t CoreScriptFrameArgument = 1;
// Present states of the device: 0 present at the next opportunity, 1 present now.
constexpr int32_t PresentStateDeferred = 0;
constexpr int32_t PresentStateNow = 1;
// Neither present path acts on this state. It is also what PresentState answers when the device
// fills no state slot.
constexpr int32_t PresentStateNone = 2;
// The threaded material processing's main-thread step flags of slot 73.
constexpr uint32_t MaterialJobStepFlags = 0;

const FrameServiceSlots& Services()
{
    return GetFrameServiceSlots();
}

const RenderFrameSlots& RenderServices()
{
    return GetRenderFrameSlots();
}

// Calls a slot when it is filled and does nothing otherwise. Args is deduced from both the slot
// and the arguments, so the types must match exactly; that is why callers write uint8_t{0} or
// int32_t{1} instead of a bare literal.
template <class... Args>
void Run(void (*slot)(Args...), Args... args)
{
    if (slot != nullptr)
        slot(args...);
}

// The caller picks the answer for an empty slot: true for conditions that should not block a
// frame, such as readiness, and false for abilities that need a real implementation, such as
// recovery.
bool Ask(bool (*slot)(), bool whenEmpty)
{
    return slot != nullptr ? slot() : whenEmpty;
}

int32_t PresentState()
{
    return Services().GetPresentState != nullptr ? Services().GetPresentState() : PresentStateNone;
}

bool MainWindowVisible()
{
    return Ask(Services().IsMainWindowVisible, true);
}

void RunDelayedCalls(uint32_t mask)
{
    if (DelayedCallScheduler* scheduler = DelayedCallScheduler::Get())
        scheduler->Run(mask);
}

void RunList(BehaviourUpdateList* list)
{
    if (list != nullptr)
        list->Run();
}

// The slots passed here do not appear in DefaultHooks, so InstallDefaultHooks leaves whatever is
// installed in them untouched.
void CallSecondary(FrameHookSlot slot)
{
    FrameHookTable::Get().Call(slot);
}

// ---- The hooks, by slot -----------------------------------------------------------------------

void EmptyHook() {}

void TextureUploadsHook()
{
    if (RenderServices().ProcessTextureUploads == nullptr)
        return;
    const QualitySettings* quality = QualitySettings::Get();
    const QualityLevel* level = quality != nullptr ? quality->CurrentLevel() : nullptr;
    // Stands in when there are no quality settings or no current level, so the upload limits come
    // from QualityLevel's own initial values.
    const QualityLevel defaults;
    const QualityLevel& limits = level != nullptr ? *level : defaults;
    RenderServices().ProcessTextureUploads(limits.uploadSliceLimit, limits.uploadBufferLimit);
}

// Only the worker that start-up made: asking the accessor would make and start one.
void BackgroundObjectCompletionsHook()
{
    if (IsBackgroundObjectWorkerStarted())
        BackgroundObjectWorker::Get().RunCompletions();
}

void CursorInWindowHook()
{
    if (!CommandLine::IsBatchMode())
        Run(Services().UpdateCursorInWindow);
}

void PresentPendingFrameHook()
{
    if (!CommandLine::IsBatchMode())
        FrameLoop::PresentPendingFrame();
}

// State 0 is serviced here and state 1 in ServicePresentStateLateHook; state 2 is serviced by
// neither. Each hook asks the device afresh.
void ServicePresentStateEarlyHook()
{
    if (Services().GetPresentState != nullptr && PresentState() == PresentStateDeferred)
        Run(Services().ServicePresentState);
}

void PlatformFrameStepHook()
{
    Run(Services().PlatformFrameStep);
}

void BackgroundJobsHook()
{
    if (BackgroundJobWorker* worker = FindBackgroundJobWorker())
        worker->RunForBudget();
}

void RendererSceneUpkeepHook()
{
    if (IsGraphicsActive())
        Run(RenderServices().RendererSceneUpkeep);
}

void RenderTexturePoolAgingHook()
{
    // The pool ages even without active graphics as long as its slot is filled, and the text cache
    // hook is called whether or not it is.
    Run(RenderServices().AgeRenderTexturePool, FrameLoop::PooledTextureMaximumAge);
    CallSecondary(FrameHookSlot::TextCacheAging);
}

// An inactive frame leaves the input manager without an update, although ClearInputFrameStateHook
// still clears its frame state.
void InputUpdateHook()
{
    if (!GetFrameActiveFlag())
        return;
    InputManager* input = InputManager::Get();
    if (input == nullptr)
        return;
    const TimeManager* time = TimeManager::Get();
    // Without a time manager the input is still updated, with a delta of zero.
    input->Update(time != nullptr ? time->GetActiveDelta() : 0.0);
}

void DelayedCallsMask4Hook() { RunDelayedCalls(DelayedCallsMask4); }

void EventDispatchHook()
{
    if (EventDispatcher* dispatcher = EventDispatcher::Get())
        dispatcher->ProcessQueue();
}

void FixedUpdateBehavioursHook()
{
    if (GetFrameActiveFlag())
        RunList(BehaviourUpdateList::GetFixedUpdateList());
}

void DelayedCallsMask1Hook()
{
    if (GetFrameActiveFlag())
        RunDelayedCalls(DelayedCallsMask1);
}

// Samples the reset request for ResetInputWhenRequestedHook to compare with later. Without an
// input manager the sample is stored as false, so a value from an earlier frame cannot linger.
void CaptureInputResetHook()
{
    const InputManager* input = InputManager::Get();
    SetCapturedInputResetFlag(input != nullptr && input->GetInputResetFlag());
}

// The script bridge decides from the build configuration whether the method runs.
void CoreScriptFrameCallHook()
{
    if (GetFrameActiveFlag() && GetGlobalManager(BuildConfigurationSlot) != nullptr)
        Run(GetRuntimeScriptSlots().InvokeCoreScriptFrameMethod, CoreScriptFrameArgument);
}

// Not gated by the frame active flag, unlike the fixed update list: the update and late update
// lists run on inactive frames too.
void UpdateBehavioursHook() { RunList(BehaviourUpdateList::GetUpdateList()); }
// Installed in two slots, DelayedCallsMask2 and DelayedCallsMask2Again, so the scheduler is run
// with this mask once for each of them.
void DelayedCallsMask2Hook() { RunDelayedCalls(DelayedCallsMask2); }

void NetworkManagerHook()
{
    if (GetFrameActiveFlag())
        Run(Services().NetworkManagerFrame);
}

void HostListClientHook()
{
    if (GetFrameActiveFlag())
        Run(Services().HostListClientFrame);
}

void LateUpdateBehavioursHook() { RunList(BehaviourUpdateList::GetLateUpdateList()); }
void RunVRAfterLateUpdateHook() { CallSecondary(FrameHookSlot::VRAfterLateUpdate); }

void CanvasHooksAfterLateUpdateHook()
{
    CallSecondary(FrameHookSlot::CanvasHook100);
    CallSecondary(FrameHookSlot::CanvasHook101);
}

void MaterialJobsHook()
{
    if (auto step = GetRuntimeServiceSlots().RunMaterialJobStep)
        step(MaterialJobStepFlags);
}

void PrepareSceneHook() { Run(RenderServices().RenderPipelineEndOfFrame); }

// A device that is not ready only skips the skinning here. Recovery is left to BeginRendering,
// which RenderFrame calls.
void SkinnedMeshesHook()
{
    if (IsGraphicsActive() && Ask(Services().IsReadyToRender, true))
        Run(Services().RunSkinningWork);
}

void MainThreadJobsHook() { RunMainThreadJobsHook(); }

// Hook 103 is called before 102, so the numbers do not give the call order.
void CanvasHooksBeforeRenderHook()
{
    CallSecondary(FrameHookSlot::CanvasHook103);
    CallSecondary(FrameHookSlot::CanvasHook102);
}

// Passes false, so the frame is drawn and marked as ended but not shown. Presenting is left to
// FinishPresentHook or to PresentPendingFrameHook.
void RenderFrameHook()
{
    if (IsGraphicsActive() && !CommandLine::IsBatchMode())
        FrameLoop::RenderFrame(false);
}

// The counterpart of RenderFrameHook: with graphics active, exactly one of the two gets past its
// condition, depending on batch mode.
void BatchModeRenderableUpdateHook()
{
    if (IsGraphicsActive() && CommandLine::IsBatchMode())
        Run(RenderServices().UpdateRenderablesWithoutRendering);
}

void DelayedCallsMask32Hook()
{
    // Leaving here also skips the VR hook below, not just the delayed calls.
    if (!IsGraphicsActive())
        return;
    RunDelayedCalls(DelayedCallsMask32);
    CallSecondary(FrameHookSlot::VRAfterDelayedCalls);
}

void ScreenCaptureHook()
{
    if (IsGraphicsActive())
        Run(RenderServices().GrabScreenCapture);
}

void FinishPresentHook()
{
    if (!IsGraphicsActive() || CommandLine::IsBatchMode())
        return;
    // The state is read before FinishFrame runs and handed on, so a change made by that call does
    // not alter how this frame is presented.
    const int32_t state = PresentState();
    Run(Services().FinishFrame);
    FrameLoop::FinishPresent(state);
}

void RendererSceneEndFrameHook() { Run(RenderServices().RendererSceneEndFrame); }

// Moves a finished frame from one present path to the other. Clearing the ended mark makes
// PresentPendingFrame pass it over, and setting the pending mark lets FinishPresent show it when
// the present state is 0.
void DeferPresentHook()
{
    if (Ask(Services().DefersPresent, false)) {
        SetFrameEnded(false);
        SetPresentPending(true);
    }
}

void ClearInputFrameStateHook()
{
    if (InputManager* input = InputManager::Get())
        input->ClearFrameState();
}

void EndOfFrameContainerStepHook() { Run(RenderServices().ContainerEndOfFrame); }
void ShaderUpkeepHook() { Run(RenderServices().ShaderProgramUpkeep); }

// Resets only for a request that is set now but was not set when CaptureInputResetHook took its
// sample. A request already standing at the sample causes no reset here.
void ResetInputWhenRequestedHook()
{
    InputManager* input = InputManager::Get();
    if (input != nullptr && input->GetInputResetFlag() && !GetCapturedInputResetFlag())
        input->ResetAll();
}

void MemoryMaintenanceHook() { MemoryManager::Get().FrameMaintenance(false); }

void ServicePresentStateLateHook()
{
    if (Services().GetPresentState != nullptr && PresentState() == PresentStateNow)
        Run(Services().ServicePresentState);
}

void RunVREndOfFrameHook()
{
    if (IsGraphicsActive())
        CallSecondary(FrameHookSlot::VREndOfFrame);
}

// Pairs a slot with the function installed in it. Installation goes by the slot value, so the
// position of a row in DefaultHooks does not decide where its hook lands.
struct DefaultHook {
    FrameHookSlot slot;
    FrameHook hook;
};

// clang-format off
constexpr DefaultHook DefaultHooks[] = {
    {FrameHookSlot::FrameStart, &FrameLoop::FrameStart},
    {FrameHookSlot::TextureUploads, &TextureUploadsHook},
    {FrameHookSlot::Slot8, &EmptyHook},
    {FrameHookSlot::BackgroundObjectCompletions, &BackgroundObjectCompletionsHook},
    {FrameHookSlot::CursorInWindow, &CursorInWindowHook},
    {FrameHookSlot::Slot15, &EmptyHook},
    {FrameHookSlot::PresentPendingFrame, &PresentPendingFrameHook},
    {FrameHookSlot::ServicePresentStateEarly, &ServicePresentStateEarlyHook},
    {FrameHookSlot::PlatformFrameStep, &PlatformFrameStepHook},
    {FrameHookSlot::BackgroundJobs, &BackgroundJobsHook},
    {FrameHookSlot::RendererSceneUpkeep, &RendererSceneUpkeepHook},
    {FrameHookSlot::RenderTexturePoolAging, &RenderTexturePoolAgingHook},
    {FrameHookSlot::InputUpdate, &InputUpdateHook},
    {FrameHookSlot::DelayedCallsMask4, &DelayedCallsMask4Hook},
    {FrameHookSlot::EventDispatch, &EventDispatchHook},
    {FrameHookSlot::Slot33, &EmptyHook},
    {FrameHookSlot::FixedUpdateBehaviours, &FixedUpdateBehavioursHook},
    {FrameHookSlot::DelayedCallsMask1, &DelayedCallsMask1Hook},
    {FrameHookSlot::CaptureInputReset, &CaptureInputResetHook},
    {FrameHookSlot::CoreScriptFrameCall, &CoreScriptFrameCallHook},
    {FrameHookSlot::UpdateBehaviours, &UpdateBehavioursHook},
    {FrameHookSlot::DelayedCallsMask2, &DelayedCallsMask2Hook},
    {FrameHookSlot::NetworkManager, &NetworkManagerHook},
    {FrameHookSlot::HostListClient, &HostListClientHook},
    {FrameHookSlot::LateUpdateBehaviours, &LateUpdateBehavioursHook},
    {FrameHookSlot::RunVRAfterLateUpdate, &RunVRAfterLateUpdateHook},
    {FrameHookSlot::CanvasHooksAfterLateUpdate, &CanvasHooksAfterLateUpdateHook},
    {FrameHookSlot::DelayedCallsMask2Again, &DelayedCallsMask2Hook},
    {FrameHookSlot::MaterialJobs, &MaterialJobsHook},
    {FrameHookSlot::PrepareScene, &PrepareSceneHook},
    {FrameHookSlot::SkinnedMeshes, &SkinnedMeshesHook},
    {FrameHookSlot::MainThreadJobs, &MainThreadJobsHook},
    {FrameHookSlot::CanvasHooksBeforeRender, &CanvasHooksBeforeRenderHook},
    {FrameHookSlot::RenderFrame, &RenderFrameHook},
    {FrameHookSlot::BatchModeRenderableUpdate, &BatchModeRenderableUpdateHook},
    {FrameHookSlot::DelayedCallsMask32, &DelayedCallsMask32Hook},
    {FrameHookSlot::ScreenCapture, &ScreenCaptureHook},
    {FrameHookSlot::FinishPresent, &FinishPresentHook},
    {FrameHookSlot::RendererSceneEndFrame, &RendererSceneEndFrameHook},
    {FrameHookSlot::DeferPresent, &DeferPresentHook},
    {FrameHookSlot::ClearInputFrameState, &ClearInputFrameStateHook},
    {FrameHookSlot::EndOfFrameContainerStep, &EndOfFrameContainerStepHook},
    {FrameHookSlot::ShaderUpkeep, &ShaderUpkeepHook},
    {FrameHookSlot::ResetInputWhenRequested, &ResetInputWhenRequestedHook},
    {FrameHookSlot::MemoryMaintenance, &MemoryMaintenanceHook},
    {FrameHookSlot::ServicePresentStateLate, &ServicePresentStateLateHook},
    {FrameHookSlot::RunVREndOfFrame, &RunVREndOfFrameHook},
};
// clang-format on
static_assert(sizeof(DefaultHooks) / sizeof(DefaultHooks[0]) == 47);

// One view of a display: the display-state byte is saved, cleared and restored around it.
void DrawView(int32_t displayIndex)
{
    const FrameServiceSlots& services = Services();
    // Without a getter the saved value is 0, so the restore at the end then writes 0 as well.
    const uint8_t savedFlag = services.GetDisplayFlag != nullptr ? services.GetDisplayFlag() : 0;
    Run(services.SetDisplayFlag, uint8_t{0});
    CallDisplayPassHook(displayIndex);
    Run(RenderServices().DrawSplashScreen);
    // The cursor belongs to display 0 alone. In stereo that display is drawn through two calls, so
    // each eye gets one.
    if (displayIndex == 0)
        Run(RenderServices().DrawSoftwareCursor);
    Run(services.SetDisplayFlag, savedFlag);
}

}  // namespace

// The one slot table of the process, built on the first call so that it exists however early a
// module fills it. Callers get a reference to the live table, and a slot changed later takes
// effect at its next use.
FrameServiceSlots& GetFrameServiceSlots()
{
    static FrameServiceSlots slots;
    return slots;
}

RenderFrameSlots& GetRenderFrameSlots()
{
    static RenderFrameSlots slots;
    return slots;
}

// Overwrites whatever the listed slots held, so a module that replaces one of these hooks has to
// do so afterwards.
void FrameLoop::InstallDefaultHooks()
{
    FrameHookTable& table = FrameHookTable::Get();
    for (const DefaultHook& entry : DefaultHooks)
        table.SetHook(entry.slot, entry.hook);
}

// ---- Frame start ------------------------------------------------------------------------------

int32_t FrameLoop::GetVSyncCount()
{
    return Services().GetVSyncCount != nullptr ? Services().GetVSyncCount() : 0;
}

// Returns -1 when the device does the pacing, which FrameStart takes as no limiting at all; the
// other results are rates in frames per second. A missing quality level counts as a vSync count of
// 0 and so uses the target frame rate.
float FrameLoop::ChooseFrameRateLimit()
{
    const QualitySettings* quality = QualitySettings::Get();
    const QualityLevel* level = quality != nullptr ? quality->CurrentLevel() : nullptr;
    const int32_t vSync = level != nullptr ? level->vSyncCount : 0;
    float rate = 0.0f;
    if (vSync == 0) {
        rate = static_cast<float>(GetTargetFrameRate());
    } else {
        // The device paces the frames itself when it honours the level's interval.
        if (GetVSyncCount() >= vSync)
            return -1.0f;
        // Reached when the device's interval is shorter than the level asks for, so the pace is
        // imitated by a limit: 60 Hz with a vSync count of 2 gives 30 frames per second. A missing
        // or non-positive refresh rate is replaced first, which keeps the quotient from falling to
        // zero or below.
        int32_t refresh = Services().GetRefreshRate != nullptr ? Services().GetRefreshRate() : 0;
        if (refresh <= 0)
            refresh = FallbackRefreshRate;
        rate = static_cast<float>(refresh) / static_cast<float>(vSync);
    }
    // Catches a target frame rate of zero or less, such as -1, which stands for no particular
    // limit.
    if (rate <= 0.0f)
        return UnlimitedFrameRate;
    if (rate > MaximumFrameRate)
        return CappedFrameRate;
    return rate;
}

// Paces the frame, applies pending renderable changes and then updates the time, in that order. A
// closed gate skips all three, so the time manager is not updated by this call either.
void FrameLoop::FrameStart()
{
    if (const FrameGate* gate = Services().frameGate) {
        // The second query is asked only when the first is missing or answers false. One true
        // answer opens the gate; with both queries missing it stays closed.
        const bool first = gate->firstQuery != nullptr && gate->firstQuery();
        if (!first && !(gate->secondQuery != nullptr && gate->secondQuery()))
            return;
    }
    TimeManager* time = TimeManager::Get();
    // A headset that paces the frames itself takes the place of the frame-rate limit.
    const VrManager* vr = GetVrManager();
    // The headset case reuses the -1 of ChooseFrameRateLimit, which then is not called at all.
    const bool pacedByHeadset = vr != nullptr && vr->OverridesFrameRate();
    const float rate = pacedByHeadset ? -1.0f : ChooseFrameRateLimit();
    // A slave in lock step is paced by its master: limiting it too would only add latency.
    const FrameSyncNode* sync = GetFrameSyncNode();
    // A slave that has lost its synchronisation no longer counts as paced by the master and gets
    // the ordinary limit.
    const bool pacedByMaster = sync != nullptr && !sync->IsMaster() && !sync->IsDesynchronised();
    if (time != nullptr && rate >= 0.0f && !pacedByMaster)
        time->LimitFrameRate(rate);
    Run(RenderServices().ApplyPendingRenderableChanges);
    // Comes last, so that the time spent in the limiter and in the renderable changes lies before
    // this update.
    if (time != nullptr)
        time->Update();
}

// ---- Render and present -------------------------------------------------------------------------

bool FrameLoop::BeginRendering()
{
    const FrameServiceSlots& services = Services();
    // Readiness is asked again after each successful recovery, since recovering once need not make
    // the device ready. An empty readiness slot counts as ready, and an empty recovery slot gives
    // up at once.
    while (!Ask(services.IsReadyToRender, true)) {
        if (!Ask(services.TryRecover, false)) {
            ReportAt("The graphics device cannot be made ready to render; this frame is not rendered", ReportMode::Log);
            return false;
        }
    }
    return true;
}

// Draws each active display and ends the frame, with present deciding whether it is also shown.
// When the device cannot be made ready, nothing below runs, so the frame-ended mark keeps its
// earlier value.
void FrameLoop::RenderFrame(bool present)
{
    if (!BeginRendering())
        return;
    const FrameServiceSlots& services = Services();
    Run(RenderServices().PrepareRenderFrame);
    Run(services.SetBackBufferActive);
    // The frame may already have been begun elsewhere; asking first avoids beginning it twice. An
    // empty query slot counts as not begun.
    if (!Ask(services.IsBeginFrameDone, false))
        Run(services.BeginFrame);

    // A device without display slots is treated as having one active display, number 0.
    const int32_t displayCount = services.GetDisplayCount != nullptr ? services.GetDisplayCount() : 1;
    for (int32_t display = 0; display < displayCount; ++display) {
        if (services.IsDisplayActive != nullptr && !services.IsDisplayActive(display))
            continue;
        Run(services.SetCurrentDisplay, display);
        Run(services.SetDisplay, display);
        Run(RenderServices().DrawDisplay, display);
        CallDisplayPrepareHook(display);
        // The first view uses the eye that is current, which is why eye 0 is set again after the
        // second view: the next display and the next frame start from it.
        if (Ask(services.IsStereo, false)) {
            DrawView(display);
            Run(services.SetStereoEye, int32_t{1});
            DrawView(display);
            Run(services.SetStereoEye, int32_t{0});
        } else {
            DrawView(display);
        }
    }
    EndRendering(present);
    // Puts the current display back to 0, since the loop leaves it at the last one drawn.
    Run(services.SetCurrentDisplay, int32_t{0});
}

void FrameLoop::EndRendering(bool present)
{
    const FrameServiceSlots& services = Services();
    Run(services.EndFrame);
    Run(services.AdvanceGeometryFrame);
    Run(services.SetBackBufferActive);
    // Tells PresentPendingFrame that a finished frame is waiting. It must be set before Present
    // below, which clears it; set afterwards, the same frame could be shown a second time.
    SetFrameEnded(true);
    if (present) {
        Run(services.FinishFrame);
        Present();
    }
}

// Shows the frame without looking at the window or the present state; those checks belong to the
// callers. Clearing the mark keeps PresentPendingFrame from showing the frame again.
void FrameLoop::Present()
{
    Run(Services().PresentFrame);
    SetFrameEnded(false);
}

void FrameLoop::PresentIfWindowVisible()
{
    // A hidden window skips the notifications too and leaves the frame-ended mark as it is, so a
    // later call can still present the frame.
    if (!MainWindowVisible())
        return;
    // Read once, so the closing notify(0) goes to the same callback that received notify(1), even
    // if another is installed while presenting.
    const PresentNotifyCallback notify = GetPresentNotifyCallback();
    if (notify != nullptr)
        notify(1);
    Present();
    if (notify != nullptr)
        notify(0);
}

// Shows a frame that was ended but not yet presented. For example, in state 0 with no deferral,
// RenderFrame marks frame N as ended and FinishPresent leaves it alone; this call then shows it
// when the hook next runs.
void FrameLoop::PresentPendingFrame()
{
    // Without a state slot this check is passed over, although PresentState would answer 2, so
    // such a device still gets its ended frames presented here.
    if (Services().GetPresentState != nullptr && PresentState() != PresentStateDeferred)
        return;
    if (!IsFrameEnded())
        return;
    PresentIfWindowVisible();
}

// State 1 presents at once and state 0 only a frame marked by DeferPresentHook; state 2 shows
// nothing.
void FrameLoop::FinishPresent(int32_t presentState)
{
    if (presentState == PresentStateDeferred) {
        if (IsPresentPending())
            PresentIfWindowVisible();
    } else if (presentState == PresentStateNow) {
        PresentIfWindowVisible();
    }
    // Cleared in every state and even when the window was hidden, so a deferral counts for one
    // call only.
    SetPresentPending(false);
}
