#pragma once
// The part of a controller graph node that sends state-machine behaviours their messages: it
// finds the behaviours of a state or state machine of a layer through the asset's table
// (entries sorted by {path id, layer}, each a range of indices into the behaviour list) and
// invokes, on the node's own instance of each, the method of the message's slot.
//
// Messages and slots: 1 → 22, 2 → 23, 4 → 24, 8 → 25, 16 → 26 (the state messages: entered,
// left, updated, moved, inverse kinematics), 32 → 27 and 64 → 28 (a state machine entered and
// left). Any other type is not sent: one error naming it per behaviour, context the owner.
//
// A script may destroy the controller from inside a method: the node then lets go of its asset
// and its records, IsAlive answers false, and no further behaviour is tried. The node itself
// stays until the playback system's destruction stage, so the dispatcher inside it outlives
// the call.
//
// Main thread only.

#include <cstdint>

#include "modules/animation/runtime/state_machine.h"

class AnimationController;
class ControllerGraphNode;
struct StateBehaviourMessage;
struct StateInfoBlock;

class StateBehaviourDispatcher final : public BehaviourDispatcher {
public:
    static constexpr int32_t FirstMessageSlot = 22;
    static constexpr int32_t MessageTypeCount = 7;
    // The slot of a type outside the seven bits: never invoked.
    static constexpr int32_t UnsentSlot = 29;
    static int32_t SlotOf(uint32_t messageType);

    struct Range {
        uint32_t first = 0;
        uint32_t count = 0;
    };

    void Attach(AnimationController* owner, ControllerGraphNode* node);
    AnimationController* GetOwner() const { return owner; }

    // The node still plays its asset: a controller destroyed meanwhile let it go.
    bool IsAlive() const override;
    bool HasBehaviours() const override;
    // A state-machine message: the behaviours of {pathId, layer}, with the owner and the path id.
    void Notify(uint32_t pathId, int32_t layerIndex, uint32_t messageType) override;
    // A state message: the behaviours of {the state's full path id, layer}, with the owner, the
    // state and the layer. True when at least one method completed without an exception.
    bool NotifyState(const StateInfoBlock& state, int32_t layerIndex, uint32_t messageType);

    // The indices of the table entry equal to the key; {0, 0} without one.
    Range FindBehaviourRange(uint32_t pathId, int32_t layer) const;

private:
    bool Invoke(uint32_t pathId, int32_t layer, StateBehaviourMessage& message);

    AnimationController* owner = nullptr;
    ControllerGraphNode* node = nullptr;
};
