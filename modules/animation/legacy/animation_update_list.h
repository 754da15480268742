#pragma once
// AnimationUpdateList: one of the animation manager's lists of linked legacy Animation
// components, in link order, kept in one contiguous array so that a pass over many idle
// components walks memory in order and their loads overlap, instead of following one node
// to the next.
//
// A pass updates the components from the last linked to the first. A component unlinked
// during the pass (by itself or another) leaves a hole that the pass skips, so it is not
// updated again; one linked during the pass goes to the end and waits for the next pass.
// Holes are closed, keeping the order, when the pass ends (or, outside a pass, once they are
// as many as the linked components), so after a pass the list has its old order.
//
// Main thread only.

#include <cstdint>

#include "core/containers/dynamic_array.h"

class Animation;

class AnimationUpdateList {
public:
    AnimationUpdateList() = default;
    AnimationUpdateList(const AnimationUpdateList&) = delete;
    AnimationUpdateList& operator=(const AnimationUpdateList&) = delete;
    ~AnimationUpdateList() { Clear(); }

    // Links the component at the end; it must not be in a list.
    void Append(Animation& component);
    // Unlinks the component, which must be in this list.
    void Remove(Animation& component);
    // Unlinks every component.
    void Clear();

    bool Empty() const { return linkedCount == 0; }
    uint32_t Size() const { return linkedCount; }
    // The linked components in list order.
    DynamicArray<Animation*> Components() const;

    // Calls Animation::UpdateAnimation(now) on every component linked when the pass starts,
    // from the last to the first, skipping those unlinked meanwhile.
    void UpdateAll(double now);

private:
    void Compact();

    DynamicArray<Animation*> slots{Label25};  // null where a component was unlinked
    uint32_t linkedCount = 0;
    uint32_t passDepth = 0;
};
