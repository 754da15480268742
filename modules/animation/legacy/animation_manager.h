#pragma once
// AnimationManager: the two lists of linked legacy Animation components (one per process,
// Label25): the frame-time list, updated once per frame after the update behaviours (frame
// hook slot AnimationUpdate), and the fixed-step list, updated inside every fixed step with
// the fixed time (slot AnimationFixedStep). A component is in at most one list.
//
// A pass updates a list's components from the last linked to the first; a component that
// unlinks itself (or another) during the pass is not updated again, and one linked during the
// pass waits for the next. After a pass the list has its old order (AnimationUpdateList).
//
// AnimationAuxInterface: what modules outside the animation module read and set of a
// component's states (published in the core's AnimationAuxInterface slot, Label35).
//
// Main thread only.

#include <cstdint>

#include "modules/animation/legacy/animation_component.h"
#include "modules/animation/legacy/animation_update_list.h"

class AnimationManager {
public:
    static AnimationManager* Get();
    // Creates the singleton and fills the two frame hooks; null when memory runs out.
    static AnimationManager* Create();
    static void Destroy();

    AnimationUpdateList& FrameTimeList() { return frameTimeList; }
    AnimationUpdateList& FixedStepList() { return fixedStepList; }

    static void FrameHook();
    void UpdateList();

private:
    AnimationUpdateList frameTimeList;
    AnimationUpdateList fixedStepList;
};

class AnimationAuxInterface {
public:
    virtual ~AnimationAuxInterface() = default;
    virtual uint32_t GetStateCount(Animation& component);
    virtual void GetStateSnapshots(Animation& component, AnimationStateSnapshot* out, uint32_t n);
    virtual void SetStateSnapshots(Animation& component, const AnimationStateSnapshot* in, uint32_t n);
};
