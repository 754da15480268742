/*
 * Owns the process-wide pair of component lists and drives them from the frame loop. Create fills
 * both hook slots with the same static function, which passes on to UpdateList on the singleton,
 * and that chooses the list by asking the time manager whether a fixed step is running. Destroy
 * withdraws the hooks before it empties the lists and frees the object. The auxiliary interface at
 * the end forwards straight to the component.
 */
#include "modules/animation/legacy/animation_manager.h"

#include "core/memory/labelled_new.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "runtime/time_manager.h"

namespace {

AnimationManager* instance = nullptr;
constexpr const char* HookFiller = "legacy animation";

}  // namespace

AnimationManager* AnimationManager::Get() { return instance; }

AnimationManager* AnimationManager::Create()
{
    // A repeated call hands back the existing object and leaves the hooks as they are.
    if (instance != nullptr)
        return instance;
    void* storage = MemAlloc(sizeof(AnimationManager), alignof(AnimationManager), Label25, 0);
    if (storage == nullptr)
        return nullptr;
    instance = new (storage) AnimationManager();
    FrameHookTable& table = FrameHookTable::Get();
    table.FillHook(FrameHookSlot::AnimationFixedStep, &AnimationManager::FrameHook, HookFiller);
    table.FillHook(FrameHookSlot::AnimationUpdate, &AnimationManager::FrameHook, HookFiller);
    return instance;
}

void AnimationManager::Destroy()
{
    FrameHookTable::Get().ClearHooksOf(HookFiller);
    if (instance == nullptr)
        return;
    // Components still linked point at the lists: unlink them first.
    instance->frameTimeList.Clear();
    instance->fixedStepList.Clear();
    DeleteLabelled(instance, Label25);
    instance = nullptr;
}

void AnimationManager::FrameHook()
{
    if (!GetFrameActiveFlag() || instance == nullptr)
        return;
    instance->UpdateList();
}

void AnimationManager::UpdateList()
{
    const TimeManager* time = TimeManager::Get();
    const double now = time != nullptr ? time->GetActiveTime() : 0.0;
    // Without a time manager the pass takes the frame-time list at time 0.
    const bool fixed = time != nullptr && time->IsInFixedStep();
    (fixed ? fixedStepList : frameTimeList).UpdateAll(now);
}

uint32_t AnimationAuxInterface::GetStateCount(Animation& component) { return component.GetStateCount(); }

void AnimationAuxInterface::GetStateSnapshots(Animation& component, AnimationStateSnapshot* out, uint32_t n)
{
    component.GetStateSnapshots(out, n);
}

void AnimationAuxInterface::SetStateSnapshots(Animation& component, const AnimationStateSnapshot* in, uint32_t n)
{
    component.SetStateSnapshots(in, n);
}
