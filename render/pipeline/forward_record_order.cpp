#include "render/pipeline/forward_record_order.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#include "core/threads/job_queue.h"
#include "graphics/shader.h"
#include "render/render_node.h"

namespace {

// Ranges below this many records are sorted by insertion.
constexpr ptrdiff_t InsertionSortLimit = 32;
// Past this many records the pivot is the median of three medians of three.
constexpr ptrdiff_t NinetherLimit = 64;

// The outcome of one key: -1 a first, +1 b first, 0 undecided.
template <class T>
int Ascending(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

uint32_t SortKeyBucket(float sortKey) { return std::bit_cast<uint32_t>(sortKey) >> 24; }

uint32_t LightmapWord(const RenderNode& node)
{
    return uint32_t(node.lightmapIndices[0]) | (uint32_t(node.lightmapIndices[1]) << 16);
}

int32_t ShaderId(const RenderPassItem& item) { return NativeObject::InstanceIdOrZero(item.shader); }

int FirstPassFirst(const ForwardDrawRecord& a, const ForwardDrawRecord& b)
{
    const bool firstA = (a.packed & ForwardRecordBit::FirstPass) != 0;
    const bool firstB = (b.packed & ForwardRecordBit::FirstPass) != 0;
    return firstA == firstB ? 0 : (firstA ? -1 : 1);
}

// Nodes of one static batch together, in submesh order, before the nodes of no batch.
int CompareCombinedGeometry(const RenderNode& a, const RenderNode& b, int32_t materialA, int32_t materialB)
{
    const bool combinedA = a.staticBatch.submeshCount != 0;
    const bool combinedB = b.staticBatch.submeshCount != 0;
    if (combinedA != combinedB)
        return combinedA ? -1 : 1;
    if (!combinedA)
        return 0;
    if (materialA != materialB)
        return Ascending(uint32_t(materialA), uint32_t(materialB));
    if (a.meshKey != b.meshKey)
        return Ascending(a.meshKey, b.meshKey);
    return Ascending(a.staticBatch.firstSubmesh, b.staticBatch.firstSubmesh);
}

// The keys both orders share after their own, up to the pass index.
int CompareBatchingKeys(const ForwardSortState& state, const RenderPassItem& itemA, const RenderPassItem& itemB,
                        const RenderNode& nodeA, const RenderNode& nodeB)
{
    if (const int order = CompareCombinedGeometry(nodeA, nodeB, itemA.materialKey, itemB.materialKey))
        return order;
    if (state.sortByDistance)
        if (const int order = Ascending(SortKeyBucket(itemA.sortKey), SortKeyBucket(itemB.sortKey)))
            return order;
    if (const int order = Ascending(LightmapWord(nodeA), LightmapWord(nodeB)))
        return order;
    if (const int order = Ascending(ShaderId(itemA), ShaderId(itemB)))
        return order;
    return Ascending(itemA.materialKey, itemB.materialKey);
}

template <class Less>
ForwardDrawRecord* MedianOfThree(ForwardDrawRecord* a, ForwardDrawRecord* b, ForwardDrawRecord* c, const Less& less)
{
    if (less(*a, *b)) {
        if (less(*b, *c))
            return b;
        return less(*a, *c) ? c : a;
    }
    if (less(*a, *c))
        return a;
    return less(*b, *c) ? c : b;
}

template <class Less>
void InsertionSort(ForwardDrawRecord* first, ForwardDrawRecord* last, const Less& less)
{
    for (ForwardDrawRecord* next = first + 1; next < last; ++next) {
        const ForwardDrawRecord value = *next;
        ForwardDrawRecord* hole = next;
        for (; hole > first && less(value, hole[-1]); --hole)
            *hole = hole[-1];
        *hole = value;
    }
}

template <class Less>
void SortRange(ForwardDrawRecord* first, ForwardDrawRecord* last, ptrdiff_t budget, const Less& less)
{
    while (last - first >= InsertionSortLimit) {
        if (budget <= 0) {
            std::make_heap(first, last, less);
            std::sort_heap(first, last, less);
            return;
        }
        const ptrdiff_t count = last - first;
        ForwardDrawRecord* middle = first + count / 2;
        ForwardDrawRecord* end = last - 1;
        ForwardDrawRecord* pivot;
        if (count - 1 > NinetherLimit) {
            const ptrdiff_t step = count / 8;
            pivot = MedianOfThree(MedianOfThree(first, first + step, first + 2 * step, less),
                                  MedianOfThree(middle - step, middle, middle + step, less),
                                  MedianOfThree(end - 2 * step, end - step, end, less), less);
        } else {
            pivot = MedianOfThree(first, middle, end, less);
        }
        std::swap(*pivot, *end);
        const ForwardDrawRecord pivotValue = *end;
        ForwardDrawRecord* left = first - 1;
        ForwardDrawRecord* right = end;
        for (;;) {
            do
                ++left;
            while (less(*left, pivotValue));
            do
                --right;
            while (right > first && less(pivotValue, *right));
            if (left >= right)
                break;
            std::swap(*left, *right);
        }
        std::swap(*left, *end);
        budget = budget * 3 / 4;
        // The smaller side by recursion keeps the stack to a logarithm of the count.
        if (left - first < last - (left + 1)) {
            SortRange(first, left, budget, less);
            first = left + 1;
        } else {
            SortRange(left + 1, last, budget, less);
            last = left;
        }
    }
    if (last - first > 1)
        InsertionSort(first, last, less);
}

struct SortJob {
    ForwardRenderLoop* loop;
    bool opaque;
    bool sortByDistance;
};

void RunSortJob(void* data)
{
    SortJob* job = static_cast<SortJob*>(data);
    ForwardRenderLoop& loop = *job->loop;
    const ForwardSortState state{loop.items.Data(), loop.renderLoop->nodeQueue != nullptr ? loop.renderLoop->nodeQueue->Nodes() : nullptr,
                                 job->sortByDistance};
    SortForwardRecords(loop.records.begin(), loop.records.end(), state, job->opaque);
    loop.Release();
    MemFree(job, LabelTempShared);
}

}  // namespace

bool ForwardOpaqueLess(const ForwardSortState& state, const ForwardDrawRecord& a, const ForwardDrawRecord& b)
{
    const RenderPassItem& itemA = state.items[a.itemIndex];
    const RenderPassItem& itemB = state.items[b.itemIndex];
    const RenderNode& nodeA = state.nodes[itemA.nodeIndex];
    const RenderNode& nodeB = state.nodes[itemB.nodeIndex];
    int order = Ascending(nodeA.sortKey, nodeB.sortKey);
    if (order == 0)
        order = Ascending(itemA.renderQueue, itemB.renderQueue);
    if (order == 0)
        order = FirstPassFirst(a, b);
    if (order == 0)
        order = CompareBatchingKeys(state, itemA, itemB, nodeA, nodeB);
    if (order == 0)
        order = Ascending(a.PassIndex(), b.PassIndex());
    if (order == 0)
        order = -Ascending(itemA.sortOrder, itemB.sortOrder);
    if (order == 0)
        order = -Ascending(itemA.sortKey, itemB.sortKey);
    if (order == 0)
        order = Ascending(a.itemIndex, b.itemIndex);
    return order < 0;
}

bool ForwardTransparentLess(const ForwardSortState& state, const ForwardDrawRecord& a, const ForwardDrawRecord& b)
{
    const RenderPassItem& itemA = state.items[a.itemIndex];
    const RenderPassItem& itemB = state.items[b.itemIndex];
    const RenderNode& nodeA = state.nodes[itemA.nodeIndex];
    const RenderNode& nodeB = state.nodes[itemB.nodeIndex];
    int order = Ascending(nodeA.sortKey, nodeB.sortKey);
    if (order == 0)
        order = Ascending(itemA.renderQueue, itemB.renderQueue);
    if (order == 0)
        order = Ascending(itemA.sortKey, itemB.sortKey);
    // The material index decides here whether or not the materials differ: deciding only for
    // differing materials would make the order intransitive (a, b of one material and c of
    // another can then form a cycle), and a sort under such an order depends on its algorithm.
    if (order == 0)
        order = Ascending(uint16_t(itemA.materialIndex), uint16_t(itemB.materialIndex));
    if (order == 0)
        order = FirstPassFirst(a, b);
    if (order == 0)
        order = CompareBatchingKeys(state, itemA, itemB, nodeA, nodeB);
    if (order == 0)
        order = Ascending(a.PassIndex(), b.PassIndex());
    if (order == 0)
        order = Ascending(a.itemIndex, b.itemIndex);
    return order < 0;
}

void SortForwardRecords(ForwardDrawRecord* first, ForwardDrawRecord* last, const ForwardSortState& state, bool opaque)
{
    if (last - first < 2)
        return;
    if (opaque)
        SortRange(first, last, last - first,
                  [&state](const ForwardDrawRecord& a, const ForwardDrawRecord& b) { return ForwardOpaqueLess(state, a, b); });
    else
        SortRange(first, last, last - first, [&state](const ForwardDrawRecord& a, const ForwardDrawRecord& b) {
            return ForwardTransparentLess(state, a, b);
        });
}

JobFence ScheduleForwardSort(ForwardRenderLoop& loop, bool opaque, bool sortByDistance, const JobFence& dependency)
{
    auto* job = static_cast<SortJob*>(MemAlloc(sizeof(SortJob), alignof(SortJob), LabelTempShared, 0));
    loop.Retain();
    *job = SortJob{&loop, opaque, sortByDistance};
    JobFence fence;
    if (JobQueue* queue = JobQueue::Get()) {
        queue->ScheduleJob(fence, &RunSortJob, job, dependency, 0);
        return fence;
    }
    dependency.Wait();
    RunSortJob(job);
    return fence;
}
