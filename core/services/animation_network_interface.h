#pragma once
// AnimationNetworkInterface: how network views read and apply the states of a legacy
// animation component, through the slot of core/services/module_interface_slots.h
// (GetAnimationNetworkInterface). The animation module fills the slot at its initialisation;
// while it is empty no observed component counts as an animation and views that observe one
// send nothing.
//
// Main thread only.

#include <cstdint>

class Component;

// One animation state as it travels: whether it plays, then two floats (its time and its
// weight, in the module's order).
struct AnimationNetworkState {
    uint8_t enabled = 0;
    float first = 0.0f;
    float second = 0.0f;
};
static_assert(sizeof(AnimationNetworkState) == 12);

class AnimationNetworkInterface {
public:
    virtual ~AnimationNetworkInterface() = default;
    // Whether the component is a legacy animation component of the module.
    virtual bool IsAnimation(const Component& component) const = 0;
    // The component's number of states, in its own order.
    virtual int32_t StateCount(const Component& animation) const = 0;
    // Fills the first count records from the component's states (count at most StateCount).
    virtual void GetStates(const Component& animation, AnimationNetworkState* states, int32_t count) const = 0;
    // Applies the first count records to the component's states.
    virtual void SetStates(Component& animation, const AnimationNetworkState* states, int32_t count) = 0;
};
