#pragma once
// The solvers' chain refreshes over one pair of poses. A solve step changes a few nodes and
// then needs the globals of a chain again; most of that chain is often unchanged since the
// last refresh. This keeps, per node, whether its global transform still follows from its own
// local transform and its parent's current global, so that a refresh recomputes the chain only
// from its highest stale node down, giving the same bits as recomputing it whole.
//
// Every change a step makes to a node's local transform, or to a global transform outside
// Refresh, must be reported with Changed. A skeleton of more than TrackedNodeCount nodes is not
// tracked: each refresh then recomputes its whole chain.

#include <cstdint>

#include "modules/animation/runtime/skeleton_pose.h"

class ChainRefresh {
public:
    static constexpr uint32_t TrackedNodeCount = 64;

    // Nothing is fresh at first: the poses' globals may be anything.
    ChainRefresh(const Skeleton& skeleton, const SkeletonPose& localPose, SkeletonPose& globalPose);

    // SkeletonPose::NodeLocalToGlobal(node, stopNode), skipping the fresh nodes at the top of
    // the chain.
    void Refresh(int32_t node, int32_t stopNode);
    // The node's local or global transform changed: it and every node below it are stale.
    void Changed(int32_t node)
    {
        if (node >= 0 && uint32_t(node) < trackedCount_)
            fresh_ &= ~below_[node];
    }
    bool IsFresh(int32_t node) const
    {
        return node >= 0 && uint32_t(node) < trackedCount_ && (fresh_ >> node & 1) != 0;
    }

private:
    const Skeleton& skeleton_;
    const SkeletonPose& local_;
    SkeletonPose& global_;
    uint32_t count_ = 0;
    // count_ when the skeleton is tracked, 0 otherwise.
    uint32_t trackedCount_ = 0;
    uint64_t fresh_ = 0;
    // The parent of each tracked node (-1 for a root), and in bit n of below_[m] whether node n
    // is m or lies below it.
    int8_t parent_[TrackedNodeCount] = {};
    uint64_t below_[TrackedNodeCount] = {};
};
