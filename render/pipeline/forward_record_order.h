#pragma once
// The two orders of the forward draw records and their sort. Both keep sorting layers, render
// queues and the first pass of multi-pass shaders in their required order, then group records
// whose draws batch (static batches, lightmaps, shader, material) and use distance last for
// opaque records, right after the queue for transparent ones. Records that tie on every key keep
// the order of their item indices, so the sort's result does not depend on its algorithm.
//
// The sort jobs run on a worker before the draw jobs that depend on their fence; they only read
// the items and nodes.

#include <cstdint>

#include "core/threads/job_fence.h"
#include "render/pipeline/forward_render_loop.h"

struct RenderNode;

// What the orders read: the loop's item copy, the nodes the items index, and whether distance
// groups the records (in coarse buckets of the sort key's top 8 bits).
struct ForwardSortState {
    const RenderPassItem* items = nullptr;
    const RenderNode* nodes = nullptr;
    bool sortByDistance = false;
};

bool ForwardOpaqueLess(const ForwardSortState& state, const ForwardDrawRecord& a, const ForwardDrawRecord& b);
bool ForwardTransparentLess(const ForwardSortState& state, const ForwardDrawRecord& a, const ForwardDrawRecord& b);

// Sorts the records with the order: a quicksort with medians of three (of three medians past 64
// records), insertion sort below 32 records and heap sort when a range's budget runs out.
void SortForwardRecords(ForwardDrawRecord* first, ForwardDrawRecord* last, const ForwardSortState& state, bool opaque);

// The sort of a loop's records as one job after dependency; the loop is held until it ran.
JobFence ScheduleForwardSort(ForwardRenderLoop& loop, bool opaque, bool sortByDistance, const JobFence& dependency);
