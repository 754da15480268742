/*
 * Owns render nodes and picks out those a camera can see. Add takes ownership even when it fails,
 * and Clear ends the life of every node held. Culling copies plain pointers into the visible
 * array, so that array must be used up before the list is cleared.
 */
#include "render/pipeline/standalone_node_list.h"

#include "math/plane_blocks.h"
#include "render/camera/culling_parameters.h"
#include "render/pipeline/scene_cull_jobs.h"
#include "render/renderers/standalone_render_node.h"

StandaloneNodeList::StandaloneNodeList() : nodes(Label68) {}

bool StandaloneNodeList::Add(StandaloneRenderNode& node)
{
    if (nodes.PushBack(&node))
        return true;
    // The node was not stored, so nothing else would free it; the caller must not touch it after a
    // false result.
    delete &node;
    return false;
}

void StandaloneNodeList::Clear()
{
    for (StandaloneRenderNode* node : nodes)
        delete node;
    nodes.Resize(0);
}

void CullStandaloneNodes(const CullingParameters& parameters, const StandaloneNodeList& list,
                         DynamicArray<StandaloneRenderNode*>& visible)
{
    visible.Resize(0);
    AppendVisibleStandaloneNodes(parameters, list, visible);
}

void AppendVisibleStandaloneNodes(const CullingParameters& parameters, const StandaloneNodeList& list,
                                  DynamicArray<StandaloneRenderNode*>& visible)
{
    const bool distances = parameters.layerDistanceMode != LayerDistanceMode::None;
    for (uint32_t index = 0; index < list.Count(); ++index) {
        StandaloneRenderNode* node = list.Nodes()[index];
        const AABB& box = node->Data().worldAABB;
        if ((parameters.layerMask & node->GetLayerMask()) == 0)
            continue;
        if (!IntersectAABBPlanesSoA(box, parameters.planeBlocks, parameters.planeCount))
            continue;
        if (distances && !PassesLayerDistance(parameters, node->GetLayer(), box))
            continue;
        // When the array cannot grow, the nodes appended so far stay and the rest are left out.
        if (!visible.PushBack(node))
            return;
    }
}
