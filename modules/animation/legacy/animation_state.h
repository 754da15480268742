#pragma once
// AnimationState: the playback state of one clip inside a legacy Animation component: its
// time and how the time wraps at the clip's ends (WrapMode), its speed, its blend weight and
// the fade that moves the weight towards a target, its layer and blend mode, a cursor over
// the clip's events and an optional set of mixing transforms that limits what it animates.
//
// The component creates, owns and destroys its states; the per-frame update calls UpdateTime
// once per enabled state and the sampling reads the weight, the wrapped time and the curve
// slots. A state is a node of its clip's state ring (AnimationClip::stateList), through which
// the clip tells it of changes (OnClipChanged).
//
// The event cursor: the cursor state bits say whether the cursor must be sought again before
// the next firing (ReSeek), whether the last seek found nothing ahead (SeekedNothing: no event
// fires until the next seek or wrap), or whether the state rests on the event at the cursor
// (both: its speed was set to 0 by that event's handler).
//
// Main thread only. States and their curve-slot arrays live on the plain OperatorNew path.

#include <cstdint>
#include <map>

#include "core/containers/core_string.h"
#include "core/memory/stl_allocator.h"
#include "core/services/service_slots.h"
#include "modules/animation/clips/animation_clip.h"

class Animation;
class Transform;
template <class Traits>
class KeyframeCurve;

namespace StateFlag {
inline constexpr uint32_t Fading = 0x1;
inline constexpr uint32_t Enabled = 0x2;
inline constexpr uint32_t StopWhenFaded = 0x4;
inline constexpr uint32_t QueuedClone = 0x8;
inline constexpr uint32_t OwnsCurveSlots = 0x10;
inline constexpr uint32_t AutoFadeOutStarted = 0x20;
inline constexpr uint32_t RemoveAtNextUpdate = 0x40;
inline constexpr uint32_t HasEvents = 0x80;
inline constexpr uint32_t IsClone = 0x100;
inline constexpr uint32_t ReSeek = 0x200;
inline constexpr uint32_t SeekedNothing = 0x400;
inline constexpr uint32_t CursorStateMask = ReSeek | SeekedNothing;
inline constexpr uint32_t Resting = ReSeek | SeekedNothing;
}  // namespace StateFlag

// The wrap modes of states (and of clips; 0 lets the component choose).
namespace WrapMode {
inline constexpr int32_t Default = 0;
inline constexpr int32_t Once = 1;
inline constexpr int32_t Loop = 2;
inline constexpr int32_t PingPong = 4;
inline constexpr int32_t ClampForever = 8;
}  // namespace WrapMode

// The component dirty bits a state hands over at the component's next update.
namespace AnimationDirty {
inline constexpr uint32_t Bindings = 0x1;
inline constexpr uint32_t Sort = 0x2;
}  // namespace AnimationDirty

// A time mapped into [start, stop] by a wrap mode. A range no longer than 0 wraps modes 2
// and 4 to its start (the repeat would divide by its length).
float WrapStateTime(float time, AnimationClip::Range range, int32_t wrapMode);

class AnimationState {
public:
    // A state's link in its clip's state ring.
    struct ClipNode : ClipStateNode {
        AnimationState* owner = nullptr;
    };
    // What a curve slot points at: one of the clip's curves, of the kind the slot's binding
    // says (the component knows which).
    using CurveSlot = const void*;

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const CoreString& stateName, AnimationClip* stateClip, double now, int32_t mode, bool isClone);

    // ---- Play control ------------------------------------------------------------------------
    // Enabling a disabled state restarts its clock at the time manager's time, so that its
    // first advance covers no stale interval.
    void SetEnabled(bool value);
    void SetTime(float seconds);
    void SetSpeed(float value);
    void SetWrapMode(int32_t mode);
    void FadeTo(float target, float length, bool stopWhenFaded);
    void SetWeightNow(float value, bool stopWhenFaded);
    void SetFadeLength(float length) { fadeLength = length; }
    void Stop();
    // Advances the state to now (seconds of the time manager) and fires the events it passes
    // on the component's entity; true when it stopped itself.
    bool UpdateTime(double now, Animation& component);
    // Around the one sample of a state that stopped itself: its end pose at full weight.
    void BeginFinalSample();
    void EndFinalSample();

    // ---- Mixing transforms ---------------------------------------------------------------------
    void AddMixTransform(Transform& transform, bool recursive);
    // Reports an error naming the transform when it is not a mixing transform.
    void RemoveMixTransform(Transform& transform);
    bool IncludesTransform(Transform* transform) const;

    // ---- Curve slots ---------------------------------------------------------------------------
    void AllocateCurveSlots(uint32_t count);
    void ReleaseCurveSlots();
    void ShareCurveSlots(const AnimationState& other);
    CurveSlot* GetCurveSlots() const { return curveSlots; }

    // ---- The clip ------------------------------------------------------------------------------
    AnimationClip* GetClip() const { return clip; }
    // The clip changed (null: the clip is gone).
    void OnClipChanged(AnimationClip* changed);
    static void OnClipChangedHook(AnimationClip& changed, ClipStateNode& states);
    static void OnClipDestroyedHook(ClipStateNode& states);

    // ---- Queries -------------------------------------------------------------------------------
    const CoreString& GetName() const { return name; }
    void SetName(const CoreString& text) { name = text; }
    const CoreString& GetParentName() const { return parentName; }
    void SetParentName(const CoreString& text) { parentName = text; }
    bool IsEnabled() const { return (flags & StateFlag::Enabled) != 0; }
    bool IsClone() const { return (flags & StateFlag::IsClone) != 0; }
    uint32_t GetFlags() const { return flags; }
    void SetFlags(uint32_t value) { flags = value; }
    float GetWeight() const { return weight; }
    void SetWeight(float value) { weight = value; }
    float GetWrappedTime() const { return wrappedTime; }
    double GetTime() const { return time; }
    float GetSpeed() const { return speed; }
    float GetEffectiveSpeed() const { return effectiveSpeed; }
    void SetEffectiveSpeed(float value) { effectiveSpeed = value; }
    float GetStopTime() const { return stopTime; }
    float GetFadeLength() const { return fadeLength; }
    float GetTargetWeight() const { return targetWeight; }
    float GetFadeSpeed() const { return fadeSpeed; }
    int32_t GetLayer() const { return layer; }
    void SetLayer(int32_t value) { layer = value; }
    // A layer set from a script: the component sorts its states again at its next update.
    void SetLayerAndResort(int32_t value)
    {
        layer = value;
        componentDirtyBits |= AnimationDirty::Sort;
    }
    int32_t GetWrapMode() const { return wrapMode; }
    int32_t GetBlendMode() const { return blendMode; }
    void SetBlendMode(int32_t mode) { blendMode = mode; }
    int32_t GetEventCursor() const { return eventCursor; }
    AnimationClip::Range GetRange() const { return range; }
    float GetLength() const { return range.stop - range.start; }
    uint32_t TakeComponentDirtyBits()
    {
        // Written only when set: an idle state's memory stays clean through the pass.
        const uint32_t bits = componentDirtyBits;
        if (bits != 0)
            componentDirtyBits = 0;
        return bits;
    }
    // Whether the component's update has anything to do with this state: it plays, waits to
    // be removed, or holds bits for the component.
    bool NeedsComponentUpdate() const
    {
        return (flags & (StateFlag::Enabled | StateFlag::RemoveAtNextUpdate)) != 0 || componentDirtyBits != 0;
    }
    void SetComponentDirtyBits(uint32_t bits) { componentDirtyBits = bits; }
    // The script wrapper's handle (ScriptWrapper::ForRecord keeps it in the slot); freed (and
    // the wrapper's native pointer cleared) with the state.
    ScriptGCHandle GetScriptHandle() const { return scriptHandle; }
    void SetScriptHandle(ScriptGCHandle handle) { scriptHandle = handle; }
    ScriptGCHandle* ScriptHandleSlot() { return &scriptHandle; }

private:
    bool FireEvents(float target, bool forward, Animation& component, float start, double offset, bool negate);
    bool UpdateFade(float delta);
    void SetStopTimeFromSpeed();
    void FinishFade(bool& stopped);
    void LinkToClip(AnimationClip* stateClip);
    void UnlinkFromClip();
    void ReleaseScriptHandle();
    void AdvanceOnce(bool forward, float candidate, Animation& component, float& newWrapped);
    void AdvanceLoop(bool forward, float candidate, Animation& component, float& newWrapped);
    void AdvancePingPong(double oldTime, Animation& component, float& newWrapped);

    ScriptGCHandle scriptHandle = InvalidScriptGCHandle;
    CurveSlot* curveSlots = nullptr;
    float weight = 0.0f;
    float wrappedTime = 0.0f;
    double time = 0.0;
    double lastUpdateTime = 0.0;
    int32_t layer = 0;
    float speed = 1.0f;
    float effectiveSpeed = 1.0f;
    float stopTime = 0.0f;
    float fadeLength = 0.0f;
    float targetWeight = 0.0f;
    uint32_t flags = 0;
    int32_t eventCursor = -1;
    uint32_t componentDirtyBits = 0;
    int32_t wrapMode = 0;
    int32_t blendMode = 0;
    float fadeSpeed = 0.0f;
    float endWrappedTime = 0.0f;
    float savedWeight = 0.0f;
    AnimationClip::Range range{0.0f, 0.0f};
    AnimationClip* clip = nullptr;
    ClipNode clipNode;
    CoreString name;
    CoreString parentName;
    // Transform instance id to recursive.
    std::map<int32_t, bool, std::less<int32_t>, StlAllocator<std::pair<const int32_t, bool>, LabelNewDelete>> mixing;
    uint32_t curveSlotCount = 0;
};

inline constexpr uint32_t LegacyAnimationTrackedCapacity = 32;

// The time manager's active time (0 without a manager), or the clock set in its place (tests
// that drive components without a frame loop); null restores the time manager's.
double LegacyAnimationNow();
void SetLegacyAnimationClock(double (*clock)());
