#pragma once
// Animation (persistent id 111, base EnabledComponent): the legacy animation component. It
// holds a list of legacy clips and plays them on the hierarchy below its own Transform
// through one AnimationState per clip (created lazily, the first time an operation needs
// them) plus the clones that queued cross-fades make. The playback operations enable, fade
// and queue those states; every frame (or fixed step) the AnimationManager calls
// UpdateAnimation, which advances the states and blends their sampled curves into the
// properties the component has bound.
//
// What it owns: its states, the clips it made in AddClip (destroyed with it), the bound
// properties and the queue. The clips in `clips` and `defaultClip` are references.
//
// Culling: with cullingMode 1 the component listens to the renderers below its transform and
// is in the manager's lists only while one of them is visible; it catches up in the frame it
// becomes visible.
//
// Stored form (version 3), after the EnabledComponent fields: defaultClip (reference),
// clips (u32 count and references), wrapMode (i32), playOnStart, animateInFixedStep (one byte
// each), alignment, cullingMode (i32). Every read maps a stored cullingMode of 2 or 3 to 1;
// a version-2 tree read by name takes the bool visibleOnlyFlag (cullingMode 1 when set, 0
// otherwise) unless it also stores cullingMode.
//
// Main thread only: loading callbacks, script calls, renderer events and the frame hooks all
// run there.

#include <algorithm>
#include <cstdint>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/services/animation_binding_registry.h"
#include "modules/animation/legacy/animation_state.h"
#include "objects/enabled_component.h"
#include "objects/object_ref.h"

class AnimationClip;
class Renderer;
class Transform;

// A queued cross-fade: it starts when the playing states of its scope near their end.
struct QueuedAnimation {
    int32_t playMode = 0;  // PlayMode::AllLayers set: the scope is every layer
    int32_t reserved = 0;
    float fadeLength = 0.0f;
    AnimationState* state = nullptr;  // the queued clone, owned by the state list
};

// One state as modules outside the animation module read and set it.
struct AnimationStateSnapshot {
    uint8_t enabled = 0;
    float weight = 0.0f;
    float time = 0.0f;
};

// One bound animated property: how it is written, the instance id of its target (to notice
// that the target was destroyed) and which tracked states animate it (bit i: tracked state i).
struct AnimationBoundProperty {
    BoundProperty property;
    int32_t targetId = 0;
    uint32_t stateMask = 0;
};

namespace PlayMode {
inline constexpr int32_t SameLayer = 0;
inline constexpr int32_t AllLayers = 4;
}  // namespace PlayMode

namespace QueueMode {
inline constexpr int32_t CompleteOthers = 0;
inline constexpr int32_t PlayNow = 2;
}  // namespace QueueMode

namespace CullingMode {
inline constexpr int32_t AlwaysAnimate = 0;
inline constexpr int32_t BasedOnRenderers = 1;
}  // namespace CullingMode

// The transform attribute names of the legacy bindings and the entity's active flag.
namespace LegacyAttribute {
inline constexpr const char* Rotation = "localRotation";
inline constexpr const char* EulerRotation = "localEulerAngles";
inline constexpr const char* Position = "localPosition";
inline constexpr const char* Scale = "localScale";
inline constexpr const char* EntityActive = "isActiveSelf";
}  // namespace LegacyAttribute

// The transform change flags the bindings gather.
namespace TransformChange {
inline constexpr uint32_t Position = 1;
inline constexpr uint32_t Rotation = 2;
inline constexpr uint32_t Scale = 8;
inline constexpr uint32_t FixedStep = 64;
}  // namespace TransformChange

class Animation final : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 111;
    static constexpr int32_t ClassVersion = 3;
    static constexpr uint32_t ClassFlags = 256;
    static constexpr const char* DefaultClipFieldName = "defaultClip";
    static constexpr const char* ClipsFieldName = "clips";
    static constexpr const char* WrapModeFieldName = "wrapMode";
    static constexpr const char* PlayOnStartFieldName = "playOnStart";
    static constexpr const char* AnimateInFixedStepFieldName = "animateInFixedStep";
    static constexpr const char* CullingModeFieldName = "cullingMode";
    static constexpr const char* VisibleOnlyFieldName = "visibleOnlyFlag";
    // The names these fields had before.
    static constexpr const char* FormerAnimateInFixedStepName = "updateInFixedStep";
    static constexpr const char* FormerVisibleOnlyName = "onlyWhenVisible";
    // Callers that give no frame range pass these.
    static constexpr int32_t NoFirstFrame = INT32_MIN;
    static constexpr int32_t NoLastFrame = INT32_MAX;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    // The class callbacks: the manager, the frame hooks, the clip hooks, the module interface
    // and the field renames; and their undoing.
    static void ClassInitialise();
    static void ClassCleanup();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Animation(MemoryLabel label, CreateMode mode);
    ~Animation() override;

    // ---- Component life ----------------------------------------------------------------------
    void OnLoaded(LoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Deletes the states, leaves the manager and destroys the clips the component made.
    void WillBeDestroyed() override;
    void ReleaseRuntimeData();
    // Stop, then the bound properties go (rebuilt at the next sample).
    void StopAndUnbind();

    // ---- Clips -------------------------------------------------------------------------------
    void SetDefaultClip(int32_t instanceId) { defaultClip.instanceId = instanceId; }
    ObjectRef GetDefaultClip() const { return defaultClip; }
    uint32_t GetClipCount() const { return clips.Size(); }
    const DynamicArray<ObjectRef>& GetClips() const { return clips; }
    void AddClip(AnimationClip* clip, const CoreString& clipName, int32_t firstFrame = NoFirstFrame,
                 int32_t lastFrame = NoLastFrame, bool addLoopFrame = false);
    void RemoveClip(AnimationClip* clip);
    void RemoveClipByName(const CoreString& clipName);
    // The clip when it is legacy; a warning naming it and the component, and null, otherwise.
    AnimationClip* CheckLegacyClip(AnimationClip* clip);
    const DynamicArray<int32_t>& GetCreatedClips() const { return createdClips; }
    // Whether the instance id is one of the clips the component made (and destroys).
    bool HasCreatedClip(int32_t instanceId) const
    {
        return std::binary_search(createdClips.begin(), createdClips.end(), instanceId);
    }

    // ---- States ------------------------------------------------------------------------------
    void BuildStatesIfNeeded();
    AnimationState* GetState(const CoreString& stateName);
    uint32_t GetStateCount();
    // Builds the states when there are none, moves the bits each state holds for the
    // component (a layer set from a script) into the component's own, and answers the count.
    uint32_t RefreshStates();
    AnimationState* GetStateAt(uint32_t index) const { return states[index]; }
    // The states as they are, without building them.
    uint32_t BuiltStateCount() const { return states.Size(); }
    // Over the first n states (clamped to the state count).
    void GetStateSnapshots(AnimationStateSnapshot* out, uint32_t n);
    void SetStateSnapshots(const AnimationStateSnapshot* in, uint32_t n);
    // Dirty bits (AnimationDirty) and the masked blend's tracked count.
    uint32_t GetDirtyFlags() const { return dirtyFlags; }
    void SetDirtyFlags(uint32_t bits) { dirtyFlags |= bits; }

    // ---- Playback (animation_playback.cpp) ---------------------------------------------------
    void CrossFade(AnimationState& state, float fadeLength, int32_t playMode, bool clearQueue);
    void Blend(AnimationState& state, float targetWeight, float fadeLength);
    AnimationState* QueueCrossFade(AnimationState& state, float fadeLength, int32_t queueMode, int32_t playMode);
    AnimationState* CloneState(AnimationState& state);
    bool Play(const CoreString& stateName, int32_t mode);
    bool PlayDefault(int32_t mode);
    void CrossFadeByName(const CoreString& stateName, float fadeLength, int32_t playMode);
    void BlendByName(const CoreString& stateName, float targetWeight, float fadeLength);
    AnimationState* QueueCrossFadeByName(const CoreString& stateName, float fadeLength, int32_t queueMode,
                                         int32_t playMode);
    void StopByName(const CoreString& stateName);
    void RewindByName(const CoreString& stateName);
    bool IsPlayingByName(const CoreString& stateName);
    void Stop();
    void Rewind();
    bool IsPlaying() const;
    void SetWrapMode(int32_t mode);
    int32_t GetWrapMode() const { return wrapMode; }
    void SynchronizeLayer(int32_t layer);
    // The layer joins the layers synchronised at every update.
    void AddSyncLayer(int32_t layer);
    void SampleNow();
    void UpdateAnimation(double now);
    // Nothing synchronised, queued or playing, and no state with bits to hand over: an update
    // would change nothing.
    bool HasNothingToUpdate() const
    {
        if (!syncLayers.Empty() || !queue.Empty())
            return false;
        for (const AnimationState* state : states)
            if (state->NeedsComponentUpdate())
                return false;
        return true;
    }
    uint32_t GetQueueSize() const { return queue.Size(); }
    const QueuedAnimation& GetQueued(uint32_t index) const { return queue[index]; }

    // ---- Binding and sampling (animation_binding.cpp, animation_sampling.cpp) ----------------
    void RebuildBindings();
    void CheckBindingsAlive();
    void SampleAndApply();
    bool UpdateTrackedStates();
    void BlendTracked();
    void BlendAll();
    void ApplyAdditive();
    void SendTransformChanges();
    const DynamicArray<AnimationBoundProperty>& GetBoundProperties() const { return boundProperties; }
    const DynamicArray<Transform*>& GetAnimatedRoots() const { return animatedRoots; }
    uint32_t GetTransformChangeFlags() const { return transformChangeFlags; }
    int32_t GetTrackedCount() const { return trackedCount; }

    // ---- Settings ----------------------------------------------------------------------------
    void SetAnimateInFixedStep(bool value);
    bool GetAnimateInFixedStep() const { return animateInFixedStep != 0; }
    void SetCullingMode(int32_t mode);
    int32_t GetCullingMode() const { return cullingMode; }
    bool GetPlayOnStart() const { return playOnStart != 0; }
    void SetPlayOnStart(bool value) { playOnStart = value ? 1 : 0; }
    bool IsVisible() const { return visible != 0; }
    bool IsLinked() const { return updateList != nullptr; }
    // The first of the fields a pass of the manager reads of an idle component, for the pass
    // to fetch ahead.
    const void* PassFields() const { return &updateList; }
    const DynamicArray<Renderer*>& GetRenderers() const { return renderers; }

    // ---- Renderer culling --------------------------------------------------------------------
    void RegisterRendererListeners(Transform& transform);
    void UnregisterRendererListeners();
    void RecomputeVisibility();
    static void OnRendererEvent(void* userData, NativeObject* sender, int32_t event);

    // ---- Stored fields -----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        EnabledComponent::Fields(visitor);
        visitor.Ref(DefaultClipFieldName, "ObjectRef<AnimationClip>", defaultClip);
        visitor.RefArray(ClipsFieldName, clips, "the clips of an animation", Label25);
        visitor.Int32(WrapModeFieldName, wrapMode);
        visitor.Bool(PlayOnStartFieldName, playOnStart);
        visitor.Bool(AnimateInFixedStepFieldName, animateInFixedStep);
        visitor.Align();
        visitor.Int32(CullingModeFieldName, cullingMode);
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (!visitor.StoredVersionEquals(2))
            return;
        uint8_t visibleOnly = 0;
        if (visitor.Bool(VisibleOnlyFieldName, visibleOnly))
            cullingMode = visibleOnly != 0 ? CullingMode::BasedOnRenderers : CullingMode::AlwaysAnimate;
        // A cullingMode stored beside the flag wins.
        visitor.Int32(CullingModeFieldName, cullingMode);
    }
    void AfterFieldsRead() { cullingMode = NormalizeCullingMode(cullingMode); }
    static int32_t NormalizeCullingMode(int32_t mode) { return mode == 2 || mode == 3 ? 1 : mode; }

private:
    friend struct AnimationTestAccess;

    AnimationState* NewState(const CoreString& stateName, AnimationClip* clip);
    void DeleteStates();
    void RemoveStateAt(uint32_t index);
    bool HasState(const AnimationState& state) const;
    void LinkInto(bool fixedStep);
    void ReRegisterRenderersAndRecompute();
    void RelinkAndCatchUp();
    void DestroyCreatedClips();
    // The states in scope of a play mode around the target's layer.
    bool InScope(const AnimationState& state, int32_t layer, int32_t playMode) const;
    void RemainingPlayTime(int32_t layer, float& all, float& inLayer) const;
    void SortStates();
    void CollectClipKeys(class AnimationBindingSet& set, AnimationClip& clip);
    void BindKeys(class AnimationBindingSet& set, Transform& root);
    void AssignStateCurves(class AnimationBindingSet& set, AnimationClip& clip, AnimationState& state);
    void FreeBoundProperties();

    friend class AnimationUpdateList;
    // What the manager's pass reads of every linked component, side by side, so that an idle
    // component costs the pass as few cache lines as its fields fill, besides its states.
    class AnimationUpdateList* updateList = nullptr;  // the list the component is linked in
    uint32_t updateSlot = 0;                            // its place there
    DynamicArray<AnimationState*> states{Label25};
    DynamicArray<int32_t> syncLayers{LabelNewDelete};
    DynamicArray<QueuedAnimation> queue{Label25};
    uint32_t dirtyFlags = 0;

    int32_t wrapMode = 0;
    uint8_t playOnStart = 1;
    uint8_t animateInFixedStep = 0;
    uint8_t visible = 0;
    int32_t cullingMode = 0;
    DynamicArray<Transform*> animatedRoots{Label25};
    uint32_t transformChangeFlags = 0;
    DynamicArray<Renderer*> renderers{Label25};
    DynamicArray<AnimationBoundProperty> boundProperties;
    // The instance-id map's erasure count at which every bound target was last found alive;
    // while the count stays there, no target can have gone.
    static constexpr uint64_t BindingsNotChecked = UINT64_MAX;
    uint64_t bindingsAliveAtErasures = BindingsNotChecked;
    AnimationState* trackedStates[LegacyAnimationTrackedCapacity] = {};
    int32_t trackedCount = 0;
    ObjectRef defaultClip;
    DynamicArray<ObjectRef> clips{Label25};
    DynamicArray<int32_t> createdClips{Label25};
};
