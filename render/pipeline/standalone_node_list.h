#pragma once
// StandaloneNodeList: the standalone render nodes one camera draws in its next render, added
// while it culls (the terrain's patches) or before it draws; the renderer scene keeps one more
// that every camera draws this frame. The list owns its nodes: Clear
// deletes them, and a pooled node class gives its element back to its pool on delete. The
// camera's cull keeps the nodes its layer mask, planes and layer distances pass
// (CullStandaloneNodes); node preparation appends their frame nodes after the scene's.
// Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"

class StandaloneRenderNode;
struct CullingParameters;

class StandaloneNodeList {
public:
    StandaloneNodeList();
    ~StandaloneNodeList() { Clear(); }
    StandaloneNodeList(const StandaloneNodeList&) = delete;
    StandaloneNodeList& operator=(const StandaloneNodeList&) = delete;

    // Takes the node over, set up already (its layer and world box are read when culled).
    // False when memory runs out; the node is then deleted.
    bool Add(StandaloneRenderNode& node);
    // Deletes every node.
    void Clear();

    uint32_t Count() const { return nodes.Size(); }
    StandaloneRenderNode* const* Nodes() const { return nodes.Data(); }

private:
    DynamicArray<StandaloneRenderNode*> nodes;
};

// The nodes of list whose layer is in the mask and whose world box passes the planes and the
// layer distance, in list order, into visible (emptied first).
void CullStandaloneNodes(const CullingParameters& parameters, const StandaloneNodeList& list,
                         DynamicArray<StandaloneRenderNode*>& visible);
// The same, appended after what visible holds.
void AppendVisibleStandaloneNodes(const CullingParameters& parameters, const StandaloneNodeList& list,
                                  DynamicArray<StandaloneRenderNode*>& visible);
