#pragma once
// The object side of the transform hierarchy, reached through function slots that the
// Transform component fills when its class is initialised (it lives above the arrays and
// knows its entity and child array). Tests fill them with fakes. With a slot empty:
// - sendChangedMessage: the changed message reaches nobody;
// - bindNode: RebindTransforms leaves the owners' node references as they are;
// - getParent / getNodeIndex: RebindTransforms leaves parentIndex of nodes other than slot 0.

#include <cstdint>

class Transform;
struct TransformNodeRef;

struct TransformObjectSlots {
    // Sends TransformChangedMessage with the integer argument to the transform's entity.
    void (*sendChangedMessage)(Transform* transform, uint32_t argument) = nullptr;
    // Points the transform at its (new) node.
    void (*bindNode)(Transform* transform, const TransformNodeRef& node) = nullptr;
    // The transform's parent, or null for a root.
    Transform* (*getParent)(Transform* transform) = nullptr;
    // The slot of the transform's node in its current hierarchy.
    int32_t (*getNodeIndex)(Transform* transform) = nullptr;
};

// The process-wide record; starts empty.
TransformObjectSlots& GetTransformObjectSlots();
