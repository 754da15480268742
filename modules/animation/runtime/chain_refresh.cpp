#include "modules/animation/runtime/chain_refresh.h"

#include <algorithm>

#include "modules/animation/runtime/rotation_lanes.h"

ChainRefresh::ChainRefresh(const Skeleton& skeleton, const SkeletonPose& localPose, SkeletonPose& globalPose)
    : skeleton_(skeleton),
      local_(localPose),
      global_(globalPose),
      count_(std::min({skeleton.NodeCount(), localPose.Count(), globalPose.Count()}))
{
    if (count_ > TrackedNodeCount)
        return;
    trackedCount_ = count_;
    // Parents come first, so walking up from the last node gathers each subtree whole. A parent
    // index that names no earlier node makes a root, as in the pose walks.
    const SkeletonNode* nodes = skeleton.nodes.Data();
    for (uint32_t node = count_; node-- > 0;) {
        const int32_t parent = nodes[node].parentIndex;
        below_[node] |= uint64_t(1) << node;
        if (parent >= 0 && uint32_t(parent) < node) {
            parent_[node] = int8_t(parent);
            below_[parent] |= below_[node];
        } else {
            parent_[node] = -1;
        }
    }
}

void ChainRefresh::Refresh(int32_t node, int32_t stopNode)
{
    if (node < 0 || uint32_t(node) >= count_)
        return;
    if (trackedCount_ == 0) {
        SkeletonPose::NodeLocalToGlobal(skeleton_, local_, global_, node, stopNode);
        return;
    }
    // The chain from the node up to the stop node or a root, and the highest stale place in it.
    int32_t chain[TrackedNodeCount];
    uint32_t length = 0;
    uint32_t top = TrackedNodeCount;
    for (int32_t at = node;; at = parent_[at]) {
        if ((fresh_ >> at & 1) == 0)
            top = length;
        chain[length++] = at;
        if (at == stopNode || parent_[at] < 0)
            break;
    }
    if (top == TrackedNodeCount)
        return;
    // The recomputed top may move everything below it; only the chain itself follows again.
    fresh_ &= ~below_[chain[top]];
    const TrsTransform* local = local_.transforms.Data();
    TrsTransform* global = global_.transforms.Data();
    for (uint32_t index = top + 1; index-- > 0;) {
        const int32_t at = chain[index];
        const int32_t parent = parent_[at];
        global[at] = parent < 0 ? local[at]
                                : RotationLanes::Store(RotationLanes::Compose(RotationLanes::Load(global[parent]),
                                                                              RotationLanes::Load(local[at])));
        fresh_ |= uint64_t(1) << at;
    }
}
