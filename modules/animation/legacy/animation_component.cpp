// The legacy animation component: its class, construction and destruction, its clip list and
// the lazy creation of its states, its place in the manager's lists and its culling through
// the renderers below it.

#include "modules/animation/legacy/animation_component.h"

#include <algorithm>
#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/services/module_interface_slots.h"
#include "core/startup/global_run_flag.h"
#include "core/text/format_string.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/legacy/animation_manager.h"
#include "modules/animation/legacy/animation_network_adapter.h"
#include "modules/animation/legacy/animation_update_list.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/native_class_registration.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "render/renderers/renderer.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"
#include "serialize/object_copy.h"
#include "serialize/transfer_rename.h"

namespace {

// Created in ClassInitialise, handed to the module slots as plain pointers, and destroyed in
// ClassCleanup after those slots are cleared.
AnimationAuxInterface* moduleInterface = nullptr;
AnimationNetworkAdapter* networkInterface = nullptr;

template <class T>
T* NewInterface()
{
    void* storage = MemAlloc(sizeof(T), alignof(T), Label35, 0);
    return storage != nullptr ? new (storage) T() : nullptr;
}

// Takes the pointer by reference and nulls it, so a second call does nothing and a later
// ClassInitialise creates the object anew.
template <class T>
void DeleteInterface(T*& object)
{
    if (object == nullptr)
        return;
    object->~T();
    MemFree(object, Label35);
    object = nullptr;
}

// Removes one element and keeps the order of the rest. The index must be below the size: on an
// empty array the size would wrap. Loops that erase while walking run from the end, so that the
// shift moves only elements already visited.
template <class T>
void EraseAt(DynamicArray<T>& array, uint32_t index)
{
    for (uint32_t i = index + 1; i < array.Size(); ++i)
        array[i - 1] = array[i];
    array.Resize(array.Size() - 1);
}

// Null for a reference that doesn't resolve and also for one that leads to an object of another
// class, so callers may use the result as a clip without a further check.
AnimationClip* ClipOf(ObjectRef reference)
{
    NativeObject* object = reference.Dereference();
    if (object == nullptr || !AnimationClip::typeRecord.HasClassIndex() ||
        !object->IsDerivedFrom(AnimationClip::typeRecord))
        return nullptr;
    return static_cast<AnimationClip*>(object);
}

bool NamesEqual(const char* a, const CoreString& b) { return a != nullptr && b == a; }

}  // namespace

// ---- Class -----------------------------------------------------------------------------------

void Animation::RegisterClass()
{
    RegisterNativeClass<Animation, EnabledComponent>(
        "Animation", {.flags = ClassFlags, .initialise = &ClassInitialise, .cleanup = &ClassCleanup});
}

void Animation::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<Animation>::routines);
}

void Animation::ClassInitialise()
{
    // The clips call back into the states through these hooks when they change or are destroyed;
    // this is how states learn of it.
    AnimationClip::SetClipChangedHook(&AnimationState::OnClipChangedHook);
    AnimationClip::SetClipDestroyedHook(&AnimationState::OnClipDestroyedHook);
    AnimationManager::Create();
    if (moduleInterface == nullptr)
        moduleInterface = NewInterface<AnimationAuxInterface>();
    SetAnimationAuxInterface(moduleInterface);
    if (networkInterface == nullptr)
        networkInterface = NewInterface<AnimationNetworkAdapter>();
    SetAnimationNetworkInterface(networkInterface);
    TransferRename::RegisterRenamedField(typeRecord.name, FormerAnimateInFixedStepName, AnimateInFixedStepFieldName);
    TransferRename::RegisterRenamedField(typeRecord.name, FormerVisibleOnlyName, VisibleOnlyFieldName);
}

void Animation::ClassCleanup()
{
    // The hooks and slots are cleared before what stands behind them goes, so nothing is called
    // through a pointer to a destroyed object.
    AnimationClip::SetClipChangedHook(nullptr);
    AnimationClip::SetClipDestroyedHook(nullptr);
    AnimationManager::Destroy();
    SetAnimationAuxInterface(nullptr);
    DeleteInterface(moduleInterface);
    SetAnimationNetworkInterface(nullptr);
    DeleteInterface(networkInterface);
}

// ---- Life --------------------------------------------------------------------------------------

Animation::Animation(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode), boundProperties(label)
{
}

Animation::~Animation()
{
    // The renderers hold this component's address as callback data, so they must let go of it
    // before the object is gone.
    UnregisterRendererListeners();
    FreeBoundProperties();
    DeleteStates();
    if (updateList != nullptr)
        updateList->Remove(*this);
}

void Animation::WillBeDestroyed()
{
    EnabledComponent::WillBeDestroyed();
    ReleaseRuntimeData();
}

void Animation::ReleaseRuntimeData()
{
    // States refer to clips, so they're deleted before the clips that this component made are
    // destroyed.
    DeleteStates();
    queue.Resize(0);
    if (updateList != nullptr)
        updateList->Remove(*this);
    DestroyCreatedClips();
}

void Animation::DestroyCreatedClips()
{
    // Taken out first: destroying a clip tells its states, and the list must not change under
    // the walk.
    DynamicArray<int32_t> made(Label25);
    // The list holds instance ids, not pointers, so each clip is looked up again when its turn
    // comes.
    std::swap(made, createdClips);
    for (int32_t id : made)
        DestroyObjectChecked(ObjectRef::Dereference(id), true);
}

void Animation::StopAndUnbind()
{
    Stop();
    FreeBoundProperties();
}

void Animation::FreeBoundProperties()
{
    // Also sets the dirty flag, so an empty table is never taken for a finished binding: the next
    // rebuild fills it again.
    boundProperties.ClearAndFree();
    bindingsAliveAtErasures = BindingsNotChecked;
    dirtyFlags |= AnimationDirty::Bindings;
}

void Animation::OnLoaded(LoadMode mode)
{
    EnabledComponent::OnLoaded(mode);
    UnregisterRendererListeners();
    // Without states there's nothing to cull yet; BuildStatesIfNeeded registers the renderers once
    // it has created them.
    if (cullingMode == CullingMode::BasedOnRenderers && !states.Empty())
        ReRegisterRenderersAndRecompute();
    const uint32_t bits = static_cast<uint32_t>(mode);
    Entity* entity = GetEntity();
    // Play on start needs one of three load mode bits, an active entity and the global flag, so
    // other kinds of load leave the component still.
    if (playOnStart != 0 && (bits & (0x1u | 0x4u | 0x8u)) != 0 && entity != nullptr && entity->IsActive() &&
        GetGlobalFlag())
        PlayDefault(PlayMode::AllLayers);
}

// ---- Clips -------------------------------------------------------------------------------------

AnimationClip* Animation::CheckLegacyClip(AnimationClip* clip)
{
    if (clip == nullptr)
        return nullptr;
    if (clip->IsLegacy())
        return clip;
    ReportAt(FormatString("The animation clip '%s' is not a legacy clip and cannot be played by the Animation "
                          "component of '%s'",
                          clip->GetName(), GetName())
                 .c_str(),
             ReportMode::Warning, GetInstanceId());
    return nullptr;
}

void Animation::AddClip(AnimationClip* clip, const CoreString& clipName, int32_t firstFrame, int32_t lastFrame,
                        bool addLoopFrame)
{
    // Adds a clip under a name, or replaces the one that has it. The given clip is used directly
    // only when its own name matches and no frame range or loop frame is asked for; otherwise a
    // private copy is made, whose id goes into createdClips so that DestroyCreatedClips can remove
    // it.
    clip = CheckLegacyClip(clip);
    if (clip == nullptr)
        return;
    const bool ranged = addLoopFrame || firstFrame != NoFirstFrame || lastFrame != NoLastFrame;
    if (ranged || !NamesEqual(clip->GetName(), clipName)) {
        auto* copy = static_cast<AnimationClip*>(
            ProduceObject(&AnimationClip::typeRecord, 0, Label50, CreateMode::Normal));
        if (copy == nullptr)
            return;
        CopySerializedState(*clip, *copy);
        // The copied state brings the source's name along, so the new name has to be set after the
        // copy.
        copy->SetName(clipName.c_str());
        if (ranged) {
            copy->ClearCurves();
            const float rate = clip->sampleRate;
            // Frames become seconds through the source's sample rate: frame 30 at a rate of 60 is
            // 0.5.
            AnimationClip::CopySegment(*clip, *copy, float(firstFrame) / rate, float(lastFrame) / rate, addLoopFrame);
        }
        const int32_t id = copy->GetInstanceId();
        // Keeps the ids sorted and without duplicates. Adding 20 to 10, 30 appends it, shifts 30
        // one place up and writes 20 at index 1.
        auto at = std::lower_bound(createdClips.begin(), createdClips.end(), id);
        if (at == createdClips.end() || *at != id) {
            const uint32_t index = uint32_t(at - createdClips.begin());
            createdClips.PushBack(id);
            for (uint32_t i = createdClips.Size() - 1; i > index; --i)
                createdClips[i] = createdClips[i - 1];
            createdClips[index] = id;
        }
        clip = copy;
    }
    bool replaced = false;
    for (ObjectRef& entry : clips) {
        AnimationClip* present = ClipOf(entry);
        if (present != nullptr && NamesEqual(present->GetName(), clipName)) {
            // The new clip takes over the old one's place in the list, so the order in which
            // states are later created stays the same.
            entry.instanceId = clip->GetInstanceId();
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        ObjectRef reference;
        reference.instanceId = clip->GetInstanceId();
        clips.PushBack(reference);
    }
    // States are created on demand from the clip list, so the list alone is enough here. If states
    // exist already, the new clip needs its state now.
    if (states.Empty())
        return;
    dirtyFlags |= AnimationDirty::Bindings;
    for (uint32_t i = 0; i < states.Size(); ++i) {
        if (states[i]->GetName() == clipName) {
            // The state of that name may still point to the replaced clip, so it's dropped and a
            // fresh one is appended.
            RemoveStateAt(i);
            break;
        }
    }
    NewState(clipName, clip);
}

void Animation::RemoveClip(AnimationClip* clip)
{
    bool removed = false;
    for (uint32_t i = clips.Size(); i-- > 0;) {
        // The null test matters: ClipOf gives null for dead references, and a null argument would
        // otherwise match and erase them.
        if (ClipOf(clips[i]) == clip && clip != nullptr) {
            EraseAt(clips, i);
            removed = true;
        }
    }
    if (!removed)
        return;
    for (uint32_t i = states.Size(); i-- > 0;)
        if (states[i]->GetClip() == clip)
            RemoveStateAt(i);
    dirtyFlags |= AnimationDirty::Bindings;
}

void Animation::RemoveClipByName(const CoreString& clipName)
{
    bool removed = false;
    for (uint32_t i = clips.Size(); i-- > 0;) {
        AnimationClip* clip = ClipOf(clips[i]);
        if (clip != nullptr && NamesEqual(clip->GetName(), clipName)) {
            EraseAt(clips, i);
            removed = true;
        }
    }
    if (!removed)
        return;
    for (uint32_t i = states.Size(); i-- > 0;)
        if (states[i]->GetName() == clipName)
            RemoveStateAt(i);
    dirtyFlags |= AnimationDirty::Bindings;
}

// ---- States ------------------------------------------------------------------------------------

AnimationState* Animation::NewState(const CoreString& stateName, AnimationClip* clip)
{
    void* storage = OperatorNew(sizeof(AnimationState));
    auto* state = new (storage) AnimationState();
    states.PushBack(state);
    // The clip's own wrap mode wins; 0 in the clip means that the component's mode applies.
    const int32_t mode = clip != nullptr && clip->wrapMode != 0 ? clip->wrapMode : wrapMode;
    state->Init(stateName, clip, LegacyAnimationNow(), mode, false);
    return state;
}

void Animation::RemoveStateAt(uint32_t index)
{
    AnimationState* state = states[index];
    // Queue entries and tracked pointers to the state are removed before it's destroyed, since
    // both would otherwise dangle. The index itself must be valid.
    for (uint32_t i = queue.Size(); i-- > 0;)
        if (queue[i].state == state)
            EraseAt(queue, i);
    for (AnimationState*& tracked : trackedStates)
        if (tracked == state)
            tracked = nullptr;
    trackedCount = 0;
    state->~AnimationState();
    OperatorDelete(state);
    EraseAt(states, index);
}

void Animation::DeleteStates()
{
    // Deletes all states at once. Everything that may point to one is cleared as well, so the
    // list, the tracked entries and the queue are empty together.
    for (AnimationState* state : states) {
        state->~AnimationState();
        OperatorDelete(state);
    }
    states.ClearAndFree();
    for (AnimationState*& tracked : trackedStates)
        tracked = nullptr;
    trackedCount = 0;
    queue.Resize(0);
}

bool Animation::HasState(const AnimationState& state) const
{
    // Compares addresses only, so it tells whether this very state belongs to the component, not
    // whether one with the same name does.
    for (const AnimationState* present : states)
        if (present == &state)
            return true;
    return false;
}

void Animation::BuildStatesIfNeeded()
{
    // Lets every accessor call this freely: it does work only while there are clips but no states.
    // If no clip is accepted, the list stays empty and the next call tries again.
    if (!states.Empty() || clips.Empty())
        return;
    DeleteStates();
    states.Reserve(clips.Size());
    for (const ObjectRef& entry : clips) {
        AnimationClip* clip = CheckLegacyClip(ClipOf(entry));
        if (clip == nullptr)
            continue;
        NewState(CoreString(clip->GetName()), clip);
    }
    if (cullingMode == CullingMode::BasedOnRenderers)
        ReRegisterRenderersAndRecompute();
    dirtyFlags |= AnimationDirty::Bindings;
    // Comes after the states are made, because AddToManager refuses a component without states
    // while the global flag is set.
    AddToManager();
}

AnimationState* Animation::GetState(const CoreString& stateName)
{
    BuildStatesIfNeeded();
    for (AnimationState* state : states)
        if (state->GetName() == stateName)
            return state;
    return nullptr;
}

uint32_t Animation::GetStateCount()
{
    BuildStatesIfNeeded();
    return states.Size();
}

uint32_t Animation::RefreshStates()
{
    BuildStatesIfNeeded();
    // Collects the changes that the states have noted for themselves into the component's flags,
    // where they're seen together.
    for (AnimationState* state : states)
        dirtyFlags |= state->TakeComponentDirtyBits();
    return states.Size();
}

void Animation::GetStateSnapshots(AnimationStateSnapshot* out, uint32_t n)
{
    // The count comes from outside the module: never past the states.
    n = std::min(n, states.Size());
    for (uint32_t i = 0; i < n; ++i) {
        const AnimationState& state = *states[i];
        out[i].enabled = state.IsEnabled() ? 1 : 0;
        out[i].weight = state.GetWeight();
        out[i].time = float(state.GetTime());
    }
}

void Animation::SetStateSnapshots(const AnimationStateSnapshot* in, uint32_t n)
{
    // Snapshots are matched to states by position, not by name, so they fit only while the list of
    // states is the one they were taken from.
    n = std::min(n, states.Size());
    for (uint32_t i = 0; i < n; ++i) {
        AnimationState& state = *states[i];
        state.SetEnabled(in[i].enabled != 0);
        state.SetWeight(in[i].weight);
        state.SetTime(in[i].time);
    }
}

// ---- Manager membership ------------------------------------------------------------------------

void Animation::LinkInto(bool fixedStep)
{
    AnimationManager* manager = AnimationManager::Get();
    if (manager == nullptr)
        return;
    (fixedStep ? manager->FixedStepList() : manager->FrameTimeList()).Append(*this);
}

void Animation::AddToManager()
{
    // Always unlinks first, so a component is never in two lists, and one that no longer meets the
    // conditions below simply stays out. Calling this is therefore also the way to re-evaluate
    // membership.
    if (updateList != nullptr)
        updateList->Remove(*this);
    Entity* entity = GetEntity();
    if (GetGlobalFlag()) {
        if (!IsEnabled())
            return;
        // An unseen component is left out unless its culling mode is AlwaysAnimate.
        if (visible == 0 && cullingMode != CullingMode::AlwaysAnimate)
            return;
        if (entity == nullptr || !entity->IsActive() || states.Empty())
            return;
        LinkInto(animateInFixedStep != 0);
    } else if (entity != nullptr && entity->IsActive()) {
        // With the global flag clear, an active entity is enough, and the frame-time list is used
        // whatever animateInFixedStep says.
        LinkInto(false);
    }
}

void Animation::RemoveFromManager()
{
    if (updateList != nullptr)
        updateList->Remove(*this);
}

void Animation::SetAnimateInFixedStep(bool value)
{
    animateInFixedStep = value ? 1 : 0;
    // Only a linked component changes lists; for one that's out, the stored value takes effect the
    // next time AddToManager links it.
    if (updateList != nullptr) {
        updateList->Remove(*this);
        LinkInto(value);
    }
}

void Animation::SetCullingMode(int32_t mode)
{
    mode = NormalizeCullingMode(mode);
    // The old mode is wound down before the new one is stored: its renderer callbacks go, or its
    // unconditional place in the manager's lists.
    if (cullingMode == CullingMode::BasedOnRenderers)
        UnregisterRendererListeners();
    else if (cullingMode == CullingMode::AlwaysAnimate)
        RemoveFromManager();
    cullingMode = mode;
    if (mode == CullingMode::BasedOnRenderers && !states.Empty())
        ReRegisterRenderersAndRecompute();
    if (mode == CullingMode::AlwaysAnimate && !IsLinked())
        AddToManager();
}

// ---- Renderer culling --------------------------------------------------------------------------

void Animation::ReRegisterRenderersAndRecompute()
{
    // Dropping the old callbacks first keeps a renderer from being registered twice and picks up
    // changes in the hierarchy.
    UnregisterRendererListeners();
    if (Entity* entity = GetEntity())
        if (Transform* transform = entity->GetTransform())
            RegisterRendererListeners(*transform);
    RecomputeVisibility();
}

void Animation::RegisterRendererListeners(Transform& transform)
{
    Entity* entity = transform.GetEntity();
    if (entity != nullptr && Renderer::typeRecord.HasClassIndex()) {
        // At most one renderer is taken per entity. The walk covers the given transform and
        // everything below it, active or not.
        if (Component* found = entity->QueryComponentByTypeRange(Renderer::typeRecord)) {
            auto* renderer = static_cast<Renderer*>(found);
            renderers.PushBack(renderer);
            renderer->AddEventCallback(&Animation::OnRendererEvent, this);
        }
    }
    for (uint32_t i = 0; i < transform.GetChildCount(); ++i)
        RegisterRendererListeners(*transform.GetChild(i));
}

void Animation::UnregisterRendererListeners()
{
    for (Renderer* renderer : renderers)
        renderer->RemoveEventCallback(&Animation::OnRendererEvent, this);
    renderers.Resize(0);
}

void Animation::RelinkAndCatchUp()
{
    if (!GetGlobalFlag())
        return;
    const bool wasLinked = IsLinked();
    AddToManager();
    // A component that was out of the lists has missed updates, so it's brought to the current
    // time at once and doesn't show an old pose until the next regular update.
    if (IsLinked() && !wasLinked)
        UpdateAnimation(LegacyAnimationNow());
}

void Animation::RecomputeVisibility()
{
    // Starts from unseen, so a component with no renderers counts as invisible.
    visible = 0;
    for (const Renderer* renderer : renderers)
        if (renderer->IsVisible())
            visible = 1;
    RelinkAndCatchUp();
}

void Animation::OnRendererEvent(void* userData, NativeObject* sender, int32_t event)
{
    auto* component = static_cast<Animation*>(userData);
    switch (event) {
    case 0:
        // One visible renderer is enough, so the others needn't be asked. Event 1 does need the
        // full scan, because another renderer may still be visible.
        component->visible = 1;
        component->RelinkAndCatchUp();
        break;
    case 1:
        component->RecomputeVisibility();
        break;
    case ObjectEventDestroyed:
        for (uint32_t i = 0; i < component->renderers.Size(); ++i) {
            if (component->renderers[i] == sender) {
                // The dying renderer is replaced by the last entry, as their order doesn't matter.
                // It must leave the list before the recomputation below, which calls IsVisible on
                // each remaining renderer.
                component->renderers[i] = component->renderers[component->renderers.Size() - 1];
                component->renderers.Resize(component->renderers.Size() - 1);
                break;
            }
        }
        component->RecomputeVisibility();
        break;
    default:
        break;
    }
}
