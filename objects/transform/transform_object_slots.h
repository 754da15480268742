#pragma once
// The object side of the transform hierarchy, reached through function slots that the
// Transform component fills when its class is initialised (it lives above the arrays and
// knows its entity and child array). Tests fill them with fakes. With a slot empty:
// - sendChangedMessages: the changed messages reach nobody;
// - bindNode: RebindTransforms leaves the owners' node references as they are;
// - getParent / getNodeIndex: RebindTransforms leaves parentIndex of nodes other than slot 0.

#include <cstdint>

class Transform;
struct TransformChangedNotice;
struct TransformNodeRef;

struct TransformObjectSlots {
    // Sends TransformChangedMessage with each notice's integer argument to its transform's
    // entity, in the order given. The receivers may change the hierarchy meanwhile.
    void (*sendChangedMessages)(const TransformChangedNotice* notices, uint32_t count) = nullptr;
    // Points the transform at its (new) node.
    void (*bindNode)(Transform* transform, const TransformNodeRef& node) = nullptr;
    // The transform's parent, or null for a root.
    Transform* (*getParent)(Transform* transform) = nullptr;
    // The slot of the transform's node in its current hierarchy.
    int32_t (*getNodeIndex)(Transform* transform) = nullptr;
};

// The process-wide record; starts empty.
TransformObjectSlots& GetTransformObjectSlots();
