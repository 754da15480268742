#pragma once
// The order the deferred geometry pass draws its items in: nodes of one sorting layer, render
// queue and combined geometry together, near items first in coarse buckets when sorting by
// distance, then lightmaps and materials together so that consecutive items batch.

#include <cstdint>

#include "render/pipeline/camera_render_loop.h"

class RenderNodeQueue;
struct RenderNode;

struct DeferredSortState {
    bool sortByDistance = false;
    const RenderNode* nodes = nullptr;
};

// a before b by, in order, each deciding when the values differ: the nodes' sorting layer and
// order word (unsigned ascending); the render queue (ascending); CompareCombinedGeometry; with
// sort-by-distance the top 8 bits of the sort keys' bit patterns (ascending); the nodes'
// lightmap index word (ascending); the material key (signed ascending); the sort-order word
// (descending); the larger sort key first.
bool DeferredItemLess(const DeferredSortState& state, const RenderPassItem& a, const RenderPassItem& b);

// Sorts [first, last) with DeferredItemLess (render_item_sort.h's quicksort).
void SortDeferredItems(RenderPassItem* first, RenderPassItem* last, const DeferredSortState& state);

// The sort job's record (LabelTempShared); SortDeferredItemsJob sorts and frees it.
struct DeferredSortJobRecord {
    RenderPassItem* begin = nullptr;
    RenderPassItem* end = nullptr;
    uint32_t count = 0;
    bool sortByDistance = false;
    const RenderNodeQueue* nodeQueue = nullptr;
};
void SortDeferredItemsJob(void* record);
