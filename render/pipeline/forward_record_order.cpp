#include "render/pipeline/forward_record_order.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#include "core/threads/job_queue.h"
#include "graphics/shader.h"
#include "render/pipeline/render_item_sort.h"
#include "render/render_node.h"

namespace {

using RenderItemSort::Ascending;
using RenderItemSort::SortRange;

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

// The sort compares packed keys instead of running the orders: each record's keys are read
// once from its item and node and written most significant first into a few 64-bit words,
// which then compare lexicographically as plain integers. The fields keep the orders' exact
// meaning: signed values are biased, floats map to integers of the same order (zero of
// either sign alike), descending keys are inverted. The static-batch keys take two more
// words, so a list without static batches sorts with the shorter key. Leading words that
// every record of a list shares are not compared.

// Words of a key without and with the static-batch fields.
constexpr int PlainKeyWords = 4;
constexpr int CombinedKeyWords = 6;
// Item indices are array indices of an int32_t count: 31 bits.
constexpr int ItemIndexBits = 31;

template <int Words>
struct KeyedRecord {
    uint64_t key[Words];
    ForwardDrawRecord record;
};

template <int Words>
struct KeyLess {
    int firstWord = 0;

    bool operator()(const KeyedRecord<Words>& a, const KeyedRecord<Words>& b) const
    {
        for (int word = firstWord; word < Words - 1; ++word)
            if (a.key[word] != b.key[word])
                return a.key[word] < b.key[word];
        return a.key[Words - 1] < b.key[Words - 1];
    }
};

// Writes the low Width bits of value at bit Position, counted from the most significant bit
// of the first word; a field may straddle two words.
template <int Position, int Width>
void PutBits(uint64_t* words, uint64_t value)
{
    static_assert(Width > 0 && Width <= 64);
    constexpr int word = Position / 64;
    constexpr int room = 64 - Position % 64;
    if constexpr (Width < 64)
        value &= (uint64_t(1) << Width) - 1;
    if constexpr (Width <= room) {
        words[word] |= value << (room - Width);
    } else {
        words[word] |= value >> (Width - room);
        words[word + 1] |= value << (64 - (Width - room));
    }
}

uint64_t BiasedInt32(int32_t value) { return uint32_t(value) ^ 0x80000000u; }
uint64_t BiasedInt16(int16_t value) { return uint32_t(uint16_t(value)) ^ 0x8000u; }
uint64_t NotFirstPass(const ForwardDrawRecord& record) { return (record.packed & ForwardRecordBit::FirstPass) != 0 ? 0 : 1; }

// An unsigned integer with the order of the float: negative floats inverted, positive ones
// above them; both zeros give one value.
uint32_t OrderedFloatBits(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value + 0.0f);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

bool IsCombined(const RenderNode& node) { return node.staticBatch.submeshCount != 0; }

// The keys of CompareBatchingKeys from bit Base: with Combined, the static-batch fields
// (batched nodes first, then material, mesh and first submesh; zero for nodes of no batch);
// then the distance bucket, lightmaps, shader and material.
constexpr int CombinedGeometryBits = 1 + 32 + 64 + 16;
constexpr int BatchingBits(bool combined) { return (combined ? CombinedGeometryBits : 0) + 8 + 32 + 32 + 32; }

template <int Base, bool Combined>
void PutBatchingKeys(uint64_t* key, const ForwardSortState& state, const RenderPassItem& item, const RenderNode& node)
{
    constexpr int after = Base + (Combined ? CombinedGeometryBits : 0);
    if constexpr (Combined) {
        const bool combined = IsCombined(node);
        PutBits<Base, 1>(key, combined ? 0 : 1);
        PutBits<Base + 1, 32>(key, combined ? uint32_t(item.materialKey) : 0u);
        PutBits<Base + 33, 64>(key, combined ? uint64_t(node.meshKey) : 0u);
        PutBits<Base + 97, 16>(key, combined ? node.staticBatch.firstSubmesh : 0u);
    }
    PutBits<after, 8>(key, state.sortByDistance ? SortKeyBucket(item.sortKey) : 0u);
    PutBits<after + 8, 32>(key, LightmapWord(node));
    PutBits<after + 40, 32>(key, BiasedInt32(ShaderId(item)));
    PutBits<after + 72, 32>(key, BiasedInt32(item.materialKey));
}

// Layer and order, queue, first pass, batching keys, pass, sort order (descending), distance
// (nearer first), item.
template <bool Combined>
struct OpaqueKey {
    static constexpr int Words = Combined ? CombinedKeyWords : PlainKeyWords;
    static constexpr int Batching = 49;
    static constexpr int Pass = Batching + BatchingBits(Combined);
    static constexpr int Item = Pass + 8 + 32 + 32;
    static_assert(Item + ItemIndexBits <= Words * 64);

    static void Write(uint64_t* key, const ForwardSortState& state, const ForwardDrawRecord& record)
    {
        const RenderPassItem& item = state.items[record.itemIndex];
        const RenderNode& node = state.nodes[item.nodeIndex];
        std::fill(key, key + Words, uint64_t(0));
        PutBits<0, 32>(key, node.sortKey);
        PutBits<32, 16>(key, BiasedInt16(item.renderQueue));
        PutBits<48, 1>(key, NotFirstPass(record));
        PutBatchingKeys<Batching, Combined>(key, state, item, node);
        PutBits<Pass, 8>(key, record.PassIndex());
        PutBits<Pass + 8, 32>(key, ~item.sortOrder);
        PutBits<Pass + 40, 32>(key, ~OrderedFloatBits(item.sortKey));
        PutBits<Item, ItemIndexBits>(key, uint32_t(record.itemIndex));
    }
};

// Layer and order, queue, distance (farther first), material index, first pass, batching keys,
// pass, item.
template <bool Combined>
struct TransparentKey {
    static constexpr int Words = Combined ? CombinedKeyWords : PlainKeyWords;
    static constexpr int Batching = 97;
    static constexpr int Pass = Batching + BatchingBits(Combined);
    static constexpr int Item = Pass + 8;
    static_assert(Item + ItemIndexBits <= Words * 64);

    static void Write(uint64_t* key, const ForwardSortState& state, const ForwardDrawRecord& record)
    {
        const RenderPassItem& item = state.items[record.itemIndex];
        const RenderNode& node = state.nodes[item.nodeIndex];
        std::fill(key, key + Words, uint64_t(0));
        PutBits<0, 32>(key, node.sortKey);
        PutBits<32, 16>(key, BiasedInt16(item.renderQueue));
        PutBits<48, 32>(key, OrderedFloatBits(item.sortKey));
        PutBits<80, 16>(key, uint16_t(item.materialIndex));
        PutBits<96, 1>(key, NotFirstPass(record));
        PutBatchingKeys<Batching, Combined>(key, state, item, node);
        PutBits<Pass, 8>(key, record.PassIndex());
        PutBits<Item, ItemIndexBits>(key, uint32_t(record.itemIndex));
    }
};

// False when the keys cannot be allocated; the records are then as they were.
template <class Key>
bool SortByKeys(ForwardDrawRecord* first, ForwardDrawRecord* last, const ForwardSortState& state)
{
    constexpr int Words = Key::Words;
    const ptrdiff_t count = last - first;
    auto* keyed = static_cast<KeyedRecord<Words>*>(
        MemAlloc(sizeof(KeyedRecord<Words>) * size_t(count), 16, LabelTempShared, AllocOptionAllowFailure));
    if (keyed == nullptr)
        return false;
    uint64_t differing[Words] = {};
    for (ptrdiff_t index = 0; index < count; ++index) {
        keyed[index].record = first[index];
        Key::Write(keyed[index].key, state, first[index]);
        for (int word = 0; word < Words; ++word)
            differing[word] |= keyed[index].key[word] ^ keyed[0].key[word];
    }
    KeyLess<Words> less;
    while (less.firstWord < Words - 1 && differing[less.firstWord] == 0)
        ++less.firstWord;
    SortRange(keyed, keyed + count, count, less);
    for (ptrdiff_t index = 0; index < count; ++index)
        first[index] = keyed[index].record;
    MemFree(keyed, LabelTempShared);
    return true;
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
    const bool anyCombined = std::any_of(first, last, [&state](const ForwardDrawRecord& record) {
        return IsCombined(state.nodes[state.items[record.itemIndex].nodeIndex]);
    });
    const bool sorted = opaque ? (anyCombined ? SortByKeys<OpaqueKey<true>>(first, last, state)
                                              : SortByKeys<OpaqueKey<false>>(first, last, state))
                               : (anyCombined ? SortByKeys<TransparentKey<true>>(first, last, state)
                                              : SortByKeys<TransparentKey<false>>(first, last, state));
    if (sorted)
        return;
    // Without memory for the keys, the orders themselves decide.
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
