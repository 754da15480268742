/*
 * Orders the items so that neighbours share as much draw state as possible. DeferredItemLess tries
 * one criterion after another and SortDeferredItems sorts with it; the job wraps both and frees
 * its record.
 */
#include "render/deferred/deferred_item_order.h"

#include <bit>

#include "core/memory/memory_manager.h"
#include "render/pipeline/render_item_sort.h"
#include "render/render_node.h"

using RenderItemSort::Ascending;

namespace {

constexpr uint32_t DistanceBucketShift = 24;

uint32_t LightmapWord(const RenderNode& node)
{
    // The second index weighs more: indices (3, 1) give 65539 and sort after (5, 0), which gives
    // 5.
    return uint32_t(node.lightmapIndices[0]) | (uint32_t(node.lightmapIndices[1]) << 16);
}

}  // namespace

bool DeferredItemLess(const DeferredSortState& state, const RenderPassItem& a, const RenderPassItem& b)
{
    const RenderNode& nodeA = state.nodes[a.nodeIndex];
    const RenderNode& nodeB = state.nodes[b.nodeIndex];
    if (const int order = Ascending(nodeA.sortKey, nodeB.sortKey))
        return order < 0;
    if (const int order = Ascending(a.renderQueue, b.renderQueue))
        return order < 0;
    if (const int order = CompareCombinedGeometry(nodeA, nodeB, a.materialKey, b.materialKey))
        return order < 0;
    if (state.sortByDistance)
        if (const int order = Ascending(std::bit_cast<uint32_t>(a.sortKey) >> DistanceBucketShift,
                                        std::bit_cast<uint32_t>(b.sortKey) >> DistanceBucketShift))
            return order < 0;
    if (const int order = Ascending(LightmapWord(nodeA), LightmapWord(nodeB)))
        return order < 0;
    if (const int order = Ascending(a.materialKey, b.materialKey))
        return order < 0;
    // Testing for a positive order turns the ascending comparison into a descending one.
    if (const int order = Ascending(a.sortOrder, b.sortOrder))
        return order > 0;
    // Equal items answer false both ways, as a sort predicate must.
    return a.sortKey > b.sortKey;
}

void SortDeferredItems(RenderPassItem* first, RenderPassItem* last, const DeferredSortState& state)
{
    RenderItemSort::Sort(first, last,
                         [&state](const RenderPassItem& a, const RenderPassItem& b) { return DeferredItemLess(state, a, b); });
}

void SortDeferredItemsJob(void* data)
{
    auto* record = static_cast<DeferredSortJobRecord*>(data);
    // Without a node queue the items keep their order, but the record is still freed.
    if (record->nodeQueue != nullptr)
        SortDeferredItems(record->begin, record->end, DeferredSortState{record->sortByDistance, record->nodeQueue->Nodes()});
    MemFree(record, LabelTempShared);
}
