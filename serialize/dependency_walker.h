#pragma once
// DependencyWalker: collects an object and every object reachable from it through chains of
// references whose meta flags contain 0x40 (owned references: an entity's components, a
// component's owner). Each object's remap routine runs once, over a RemapTransfer without
// write-back, so no reference is changed. The walk runs the objects' NativeObject::TransferRemap
// entry points. References that resolve to no object are skipped.
//
// The set belongs to the caller and may already hold ids: an object whose id is in it is
// neither inserted again nor walked. Main thread only: dereferencing may load objects.

#include <cstdint>
#include <functional>
#include <set>

#include "core/memory/stl_allocator.h"
#include "serialize/remap_transfer.h"

using InstanceIdSet = std::set<int32_t, std::less<int32_t>, StlAllocator<int32_t, Label68>>;

class DependencyWalker : public RemapFunctor {
public:
    explicit DependencyWalker(InstanceIdSet& set) : set(set) {}

    static void Collect(NativeObject* object, InstanceIdSet& set);

    // Follows ids under meta flag 0x40; always answers the id unchanged.
    int32_t Remap(int32_t instanceId, uint32_t metaFlags) override;

private:
    // Inserts the id of a resolved object and, when it is new, walks its references.
    void Visit(int32_t instanceId);

    InstanceIdSet& set;
};
