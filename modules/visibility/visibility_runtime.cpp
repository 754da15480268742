/*
 * Implements the visibility service: loading blocks, creating contexts, building gate states,
 * running camera and light queries, and culling boxes and spheres against an occlusion buffer. A
 * context from CreateContext holds the object list, cell list and occlusion buffer that
 * QueryCamera reports into; the culling calls test against such a buffer, and MergeJobResults
 * folds the contexts of parallel jobs into the first. Calls that need the block's traversal borrow
 * a ScopedWorkArea and stop early when it is refused. State shared between calls is the gate state
 * source, which only BuildGateStates reads, and the interface slot that VisibilityModule fills and
 * empties.
 */
#include "modules/visibility/visibility_runtime.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/services/module_interface_slots.h"
#include "core/startup/module_callbacks.h"
#include "modules/visibility/camera_desc.h"
#include "modules/visibility/camera_query.h"
#include "modules/visibility/float_control.h"
#include "modules/visibility/light_volume.h"
#include "modules/visibility/sphere_filter.h"
#include "modules/visibility/visibility_block.h"
#include "modules/visibility/work_area.h"

namespace Visibility {

namespace {

constexpr size_t IndexListAllocation = 32;
constexpr size_t ContextAllocation = 128;
// The extra 15 bytes let InitInPlace round the record's address up to 16 whatever address the
// allocation has.
constexpr size_t OcclusionBufferRecordAllocation = sizeof(OcclusionBuffer) + 15;
static_assert(sizeof(IndexList) <= IndexListAllocation && sizeof(VisibilityContext) <= ContextAllocation,
              "the records fit their allocations");
static_assert(offsetof(OcclusionBuffer, inlineDepth) + sizeof(float) * DepthBufferPixels <= sizeof(OcclusionBuffer),
              "the inline depth buffer lies inside the record");

// Held by value, so the caller's struct may go away after SetGateStateSource; the functions and
// the user pointer inside it have to stay valid while installed.
GateStateSource installedSource;
bool sourceInstalled = false;

// One query entry's work area, bound to the input's block, gates and debug sink.
class ScopedWorkArea {
public:
    // The order matters: Init resets the data view, so the gates and the sink have to be set after
    // it. When the allocation is refused, area stays null, and each user of the class tests for
    // that before going on.
    ScopedWorkArea(const uint8_t* block, const GateStateBits* gates, VisibilityDebugSink* sink)
        : memory(MemAlloc(WorkAreaSize, 16, LabelTempShared, AllocOptionAllowFailure))
    {
        if (memory == nullptr)
            return;
        area = WorkArea::Init(memory, block);
        WorkArea::SetGateBits(area, gates);
        WorkArea::SetDebugSink(area, sink);
    }
    ~ScopedWorkArea()
    {
        if (memory != nullptr)
            MemFree(memory, LabelTempShared);
    }
    ScopedWorkArea(const ScopedWorkArea&) = delete;
    ScopedWorkArea& operator=(const ScopedWorkArea&) = delete;

    WorkArea* area = nullptr;

private:
    // The allocator's own address, which MemFree needs; area may lie further on, because Init
    // aligns the head.
    void* memory;
};

// A centre and half-extents (or a radius on every axis) as the box's corners.
void CornersOf(const float* centre, const float* halfExtent, bool sameOnEveryAxis, float minimum[3], float maximum[3])
{
    for (int a = 0; a < 3; ++a) {
        // With sameOnEveryAxis only one extent is read, so a sphere can pass a pointer to its
        // fourth float, the radius. The sums run in double and are rounded once: centre 10 and
        // extent 2 give 8 and 12.
        const double h = sameOnEveryAxis ? halfExtent[0] : halfExtent[a];
        minimum[a] = static_cast<float>(double(centre[a]) - h);
        maximum[a] = static_cast<float>(double(centre[a]) + h);
    }
}

// A missing buffer hides nothing, as one that is not valid. The caller holds a FloatMaskScope.
bool BoxVisible(const void* buffer, const float minimum[3], const float maximum[3])
{
    return buffer == nullptr || TestBoxVisibilityMasked(buffer, minimum, maximum, 0, nullptr) != 0;
}

}  // namespace

void SetGateStateSource(const GateStateSource* source)
{
    sourceInstalled = source != nullptr;
    installedSource = source != nullptr ? *source : GateStateSource();
}

// ======== Blocks ========

uint8_t* VisibilityRuntime::LoadBlock(const void* bytes, size_t byteCount)
{
    if (bytes == nullptr || byteCount == 0)
        return nullptr;
    uint8_t* block = LoadVisibilityBlockFromMemory(bytes, byteCount, nullptr);
    if (block == nullptr) {
        ReportAt("Visibility data could not be loaded: the block is short, foreign or corrupt", ReportMode::Warning);
        return nullptr;
    }
    const BlockStatus status = GetBlockStatus(block);
    // A block that loaded can still have an unusable header, so its status is checked before the
    // caller sees it. A refused block is released here because the caller only gets null.
    if (status != BlockStatus::Ok) {
        ReportAt(status == BlockStatus::VersionOlder || status == BlockStatus::VersionNewer
                     ? "Visibility data has a version this runtime does not read; rebuild it"
                     : "Visibility data could not be loaded: bad header or alignment",
                 ReportMode::Warning);
        ReleaseVisibilityBlock(block, nullptr);
        return nullptr;
    }
    return block;
}

void VisibilityRuntime::ReleaseBlock(uint8_t* block) { ReleaseVisibilityBlock(block, nullptr); }

int32_t VisibilityRuntime::GetBlockSize(const uint8_t* block)
{
    return block == nullptr ? 0 : static_cast<int32_t>(GetBlockSizeOrZero(block));
}

int32_t VisibilityRuntime::GetObjectCount(const uint8_t* block)
{
    return block == nullptr ? 0 : BlockObjectCount(block);
}

int32_t VisibilityRuntime::GetObjectUserId(const uint8_t* block, int32_t index)
{
    // The index is checked against the block's own count, so -1 answers a null block as well as an
    // index outside 0 to count - 1.
    if (block == nullptr || index < 0 || index >= BlockObjectCount(block))
        return -1;
    return BlockObjectUserId(block, index);
}

// ======== Records ========

void* VisibilityRuntime::CreateLightVolumeQuery()
{
    // Taken under LabelTempThread, which DestroyLightVolumeQuery repeats when it frees; the two
    // labels have to change together.
    void* memory = MemAlloc(LightVolumeQueryAllocation, 16, LabelTempThread, AllocOptionAllowFailure);
    if (memory != nullptr)
        LightVolumeQuery::Construct(memory);
    return memory;
}

void VisibilityRuntime::DestroyLightVolumeQuery(void* query)
{
    if (query != nullptr)
        MemFree(query, LabelTempThread);
}

void* VisibilityRuntime::GetOcclusionBuffer(const VisibilityContext* context)
{
    return context == nullptr ? nullptr : context->outputBuffer;
}

// Uses separate allocations, so a refused one costs only its own part: a list without index
// storage gets capacity 0, and a refused list record or buffer leaves null in the context. Only a
// refused context record fails the call. A caller's objectBuffer needs room for one int32_t per
// object in the block.
VisibilityContext* VisibilityRuntime::CreateContext(const uint8_t* block, int32_t* objectBuffer, MemoryLabel memoryLabel)
{
    if (block == nullptr)
        return nullptr;
    const int32_t cellCount = BlockCellCount(block);
    const int32_t cellCapacity = cellCount > 0 ? cellCount : 0;
    const int32_t objectCount = GetObjectCount(block);
    const int32_t objectCapacity = objectCount > 0 ? objectCount : 0;
    // A block without objects or cells still asks for 4 bytes, so null can only mean a refused
    // allocation and not an empty array.
    auto allocate = [&](size_t bytes) { return MemAlloc(bytes == 0 ? 4 : bytes, 16, memoryLabel, AllocOptionAllowFailure); };

    int32_t* objects = objectBuffer;
    if (objects == nullptr)
        objects = static_cast<int32_t*>(allocate(size_t(objectCapacity) * 4));
    int32_t* cells = static_cast<int32_t*>(allocate(size_t(cellCapacity) * 4));
    void* objectListMemory = allocate(IndexListAllocation);
    void* bufferMemory = allocate(OcclusionBufferRecordAllocation);
    void* contextMemory = allocate(ContextAllocation);
    void* cellListMemory = allocate(IndexListAllocation);

    IndexList* objectList =
        objectListMemory != nullptr ? IndexList::Init(objectListMemory, objects, objects != nullptr ? objectCapacity : 0, 0)
                                    : nullptr;
    OcclusionBuffer* buffer = nullptr;
    if (bufferMemory != nullptr) {
        OcclusionBuffer::InitInPlace(bufferMemory);
        // The context keeps the allocation's own address, not the aligned one InitInPlace returns,
        // because DestroyContext passes this pointer to MemFree. ResultWriter::Init rounds it up
        // again before use.
        buffer = static_cast<OcclusionBuffer*>(bufferMemory);
    }
    IndexList* cellList =
        cellListMemory != nullptr ? IndexList::Init(cellListMemory, cells, cells != nullptr ? cellCapacity : 0, 0) : nullptr;
    if (contextMemory == nullptr) {
        // Nothing can reach the blocks without the context: give them all back.
        if (objectBuffer == nullptr && objects != nullptr)
            MemFree(objects, memoryLabel);
        for (void* memory : {static_cast<void*>(cells), objectListMemory, bufferMemory, cellListMemory})
            if (memory != nullptr)
                MemFree(memory, memoryLabel);
        return nullptr;
    }
    VisibilityContext* context = VisibilityContext::Init(contextMemory, objectList, buffer);
    context->SetCellList(cellList);
    // A list record that was refused cannot hand its data back later.
    if (objectList == nullptr && objectBuffer == nullptr && objects != nullptr)
        MemFree(objects, memoryLabel);
    if (cellList == nullptr && cells != nullptr)
        MemFree(cells, memoryLabel);
    return context;
}

// The label has to be the one given to CreateContext, and freeObjectBuffer has to be false when
// the object array belongs to the caller. The index arrays go before the list records that point
// to them, and the context goes last because the other pointers are read from it.
void VisibilityRuntime::DestroyContext(VisibilityContext* context, bool freeObjectBuffer, MemoryLabel memoryLabel)
{
    if (context == nullptr)
        return;
    auto release = [&](void* memory) {
        if (memory != nullptr)
            MemFree(memory, memoryLabel);
    };
    if (freeObjectBuffer && context->objectList != nullptr)
        release(context->objectList->data);
    if (context->cellList != nullptr)
        release(context->cellList->data);
    release(context->objectList);
    release(GetOcclusionBuffer(context));
    release(context->cellList);
    release(context);
}

// ======== Gates ========

void VisibilityRuntime::SetGateState(const uint8_t* block, GateStateBits* gates, uint32_t gateIndex, bool open)
{
    if (block == nullptr || gates == nullptr)
        return;
    const int32_t gateCount = BlockGateCount(block);
    // The index has to fit both the block and the bit set, as the set could have been made for
    // another block.
    if (gateCount <= 0 || gateIndex >= static_cast<uint32_t>(gateCount) ||
        gateIndex >= static_cast<uint32_t>(gates->gateCount)) {
        ReportAt("Visibility gate index is out of range; the gate state is unchanged", ReportMode::Error);
        return;
    }
    gates->bits.Set(static_cast<int32_t>(gateIndex), open);
}

// Lays the scenes' instance ids into one table, then lets each gate of the block look up its
// component there and take over its open state. With base 100, a scene starting at 0 with 3 ids
// and one starting at 5 with 2 ids give a table of 7 entries; a gate with user id 105 reads entry
// 5, the second scene's first id. Without a source, a base, ids or gates the answer is null.
GateStateBits* VisibilityRuntime::BuildGateStates(const uint8_t* block)
{
    if (block == nullptr || !sourceInstalled)
        return nullptr;
    const GateStateSource source = installedSource;
    int32_t base = 0;
    if (source.GetEntryBase == nullptr || !source.GetEntryBase(source.user, base))
        return nullptr;

    // The combined table of gate component ids, indexed by gate user id minus the base.
    int32_t* table = nullptr;
    int32_t tableLength = 0;
    const int32_t scenes = source.SceneCount != nullptr ? source.SceneCount(source.user) : 0;
    for (int32_t scene = 0; scene < scenes && source.SceneGates != nullptr; ++scene) {
        int32_t start = 0;
        const int32_t* ids = nullptr;
        int32_t count = 0;
        if (!source.SceneGates(source.user, scene, start, ids, count) || ids == nullptr || count <= 0 || start < 0)
            continue;
        // The sum is taken in 64 bits so that a large start and count cannot wrap, and the limit
        // keeps the table's byte size within int32_t.
        const int64_t end = int64_t{start} + count;
        if (end > INT32_MAX / 4)
            continue;
        if (end > tableLength) {
            // The result goes into grown first: if the growth is refused, table and tableLength
            // still describe the old memory, and just this scene is skipped.
            int32_t* grown = static_cast<int32_t*>(
                MemRealloc(table, size_t(end) * 4, 16, LabelTempShared, AllocOptionAllowFailure));
            if (grown == nullptr)
                continue;
            // The new part is cleared because scenes may leave gaps between their ranges, and the
            // gate pass can read those entries too.
            std::memset(grown + tableLength, 0, size_t(end - tableLength) * 4);
            table = grown;
            tableLength = static_cast<int32_t>(end);
        }
        std::memcpy(table + start, ids, size_t(count) * 4);
    }

    GateStateBits* gates = nullptr;
    const int32_t gateCount = BlockGateCount(block);
    if (gateCount > 0 && tableLength > 0) {
        gates = GateStateBits::Create(gateCount);
        if (gates != nullptr) {
            for (int32_t g = 0; g < gateCount; ++g) {
                // A user id below the base belongs to no scene's entries: the gate stays open.
                const int64_t u = int64_t{BlockGateUserId(block, g)} - base;
                if (u < 0 || u >= tableLength)
                    continue;
                const int32_t instanceId = table[u];
                bool open = true;
                // A gate whose id leads to no component keeps the state Create gave it, and no
                // index is stored for it.
                if (source.FindGate == nullptr || !source.FindGate(source.user, instanceId, open))
                    continue;
                if (source.StoreGateIndex != nullptr)
                    source.StoreGateIndex(source.user, instanceId, g);
                gates->bits.Set(g, open);
            }
        }
    }
    if (table != nullptr)
        MemFree(table, LabelTempShared);
    return gates;
}

// ======== Queries ========

void VisibilityRuntime::CullSphereRange(const SphereCullingJob& job, CullingRange& range)
{
    // Spheres hidden in the occlusion buffer are dropped; of the rest, those with a nonzero test
    // word also go through the cell filter. With indices 4, 7, 9, 2, sphere 7 hidden and test
    // words set for 4 and 2, the front becomes 4, 2 while 9 waits aside; if the filter drops 2,
    // the range ends as 4, 9 with count 2. The order can therefore change. An early return leaves
    // the range as it came.
    const CameraCullingInput* input = job.input;
    if (input == nullptr || input->resultSuccess == nullptr || *input->resultSuccess == 0)
        return;
    if (job.indices == nullptr || job.spheres == nullptr || range.count <= 0 || range.first < 0)
        return;
    VisibilityContext* context = input->resultContext;
    const void* buffer = GetOcclusionBuffer(context);
    ScopedWorkArea work(input->dataBlock, input->gateStates, input->debugSink);
    if (work.area == nullptr)
        return;
    int32_t* unfiltered =
        static_cast<int32_t*>(MemAlloc(size_t(range.count) * 4, 16, LabelTempShared, AllocOptionAllowFailure));
    if (unfiltered == nullptr)
        return;

    int32_t* indices = job.indices + range.first;
    int32_t compacted = 0;
    int32_t unfilteredCount = 0;
    const FloatMaskScope masks;
    for (int32_t k = 0; k < range.count; ++k) {
        // Reading and compacting share the array; compacted never passes k, so no unread index is
        // overwritten.
        const int32_t i = indices[k];
        // An index that names no sphere has nothing to be seen.
        if (i < 0 || i >= job.sphereCount)
            continue;
        const float* sphere = job.spheres + 4 * int64_t{i};
        float minimum[3];
        float maximum[3];
        CornersOf(sphere, sphere + 3, true, minimum, maximum);
        if (!BoxVisible(buffer, minimum, maximum))
            continue;
        if (job.testWords != nullptr && job.testWords[i] != 0)
            indices[compacted++] = i;
        else
            unfiltered[unfilteredCount++] = i;
    }

    // Both lists lie over the same storage, tested starting full and kept starting empty, so the
    // filter must not write an entry before it has read it.
    IndexList tested{indices, compacted, compacted, 0};
    IndexList kept{indices, compacted, 0, 0};
    const IndexList* cells = context != nullptr ? IndexList::AtAligned(context->cellList) : nullptr;
    const int32_t code = FilterObjectsByCells(work.area, &kept, job.spheres, job.sphereCount, cells, &tested);
    // A filter that could not finish keeps every sphere: listing too many only costs time.
    const int32_t filtered = code == 0 ? kept.StoredCount() : compacted;
    // This has to wait for the filter, as the spheres set aside go directly behind its survivors.
    // The two groups together never exceed the old count, so the range does not grow.
    std::memcpy(indices + filtered, unfiltered, size_t(unfilteredCount) * 4);
    range.count = filtered + unfilteredCount;
    MemFree(unfiltered, LabelTempShared);
}

int32_t VisibilityRuntime::CollectLightObjects(const LightCullingJob& job, const CullingRange& range, int32_t jobIndex)
{
    // Slot 0 is left to CollectVolumeObjects, while other slots test their boxes one by one. Both
    // write from output + range.first, so jobs with separate ranges keep to their own entries.
    // With first 40, count 3 and boxes 40 and 42 accepted, output[40] is 40, output[41] is 42 and
    // the result is 2.
    if (job.input == nullptr || job.lightQuery == nullptr || job.output == nullptr || range.first < 0 ||
        range.count < 0)
        return 0;
    ScopedWorkArea work(job.input->dataBlock, job.input->gateStates, job.input->debugSink);
    if (work.area == nullptr)
        return 0;
    IndexList list{job.output + range.first, range.count, 0, 0};
    if (job.lightSlot == 0) {
        CollectVolumeObjects(work.area, job.lightQuery, &list, nullptr, jobIndex, range.split, nullptr);
    } else if (job.slotBoxes != nullptr) {
        const LightVolumeQuery* query = LightVolumeQuery::AtAligned(static_cast<const void*>(job.lightQuery));
        for (int32_t i = 0; i < range.count; ++i) {
            const float* box = job.slotBoxes + 6 * (int64_t{range.first} + i);
            float minimum[3];
            float maximum[3];
            CornersOf(box, box + 3, false, minimum, maximum);
            if (query->TestBox(minimum, maximum))
                list.Append(range.first + i);
        }
    }
    return list.StoredCount();
}

// Folds the later contexts into context 0 without duplicates: objects 1, 4 from the main context
// and 4, 6 from another give 1, 4, 6 and a count of 3. Objects are gathered in result.objects,
// cells in the main context's own list. The jobs have to be finished, since their lists are read
// here without a lock.
void VisibilityRuntime::MergeJobResults(VisibilityResultRecord& result, const uint8_t* block,
                                        VisibilityContext* const* contexts, int32_t contextCount)
{
    if (contexts == nullptr || contextCount <= 0 || contexts[0] == nullptr)
        return;
    VisibilityContext* main = contexts[0];
    IndexList* mainObjects = IndexList::AtAligned(main->objectList);
    result.objectCount = mainObjects != nullptr ? mainObjects->StoredCount() : 0;
    if (contextCount <= 1 || block == nullptr)
        return;

    if (mainObjects != nullptr && result.objects != nullptr && result.objectCapacity > 0) {
        const int32_t first = result.objectCount < result.objectCapacity ? result.objectCount : result.objectCapacity;
        // The result may share the main context's array. The entries are then already in place,
        // and memcpy must not be given overlapping memory.
        if (result.objects != mainObjects->data)
            std::memcpy(result.objects, mainObjects->data, size_t(first) * 4);
        UniqueIndexSet objects;
        if (objects.Init(result.objectCapacity, result.objects, first)) {
            for (int32_t c = 1; c < contextCount; ++c) {
                const IndexList* list = contexts[c] != nullptr ? IndexList::AtAligned(contexts[c]->objectList) : nullptr;
                if (list != nullptr && list->data != nullptr)
                    objects.AddRange(list->data, list->StoredCount());
            }
            result.objectCount = objects.Count();
            IndexList* target = result.mainContext != nullptr ? IndexList::AtAligned(result.mainContext->objectList)
                                                              : mainObjects;
            if (target != nullptr)
                target->SetCount(objects.Count());
        }
    }

    IndexList* mainCells = IndexList::AtAligned(main->cellList);
    if (mainCells != nullptr && mainCells->data != nullptr) {
        const int32_t cellCount = BlockCellCount(block);
        // Each cell enters the set once, so the block's cell count bounds the set, while the
        // list's capacity bounds its storage.
        const int32_t capacity = cellCount < mainCells->capacity ? cellCount : mainCells->capacity;
        UniqueIndexSet cells;
        if (capacity > 0 && cells.Init(capacity, mainCells->data, mainCells->StoredCount() < capacity
                                                                          ? mainCells->StoredCount()
                                                                          : capacity)) {
            for (int32_t c = 1; c < contextCount; ++c) {
                const IndexList* list = contexts[c] != nullptr ? IndexList::AtAligned(contexts[c]->cellList) : nullptr;
                if (list != nullptr && list->data != nullptr)
                    cells.AddRange(list->data, list->StoredCount());
            }
            mainCells->SetCount(cells.Count());
        }
    }

    for (int32_t c = 1; c < contextCount; ++c)
        if (contexts[c] != nullptr && contexts[c]->outputBuffer != nullptr && main->outputBuffer != nullptr)
            MergeOcclusionBuffers(main->outputBuffer, contexts[c]->outputBuffer);
}

bool VisibilityRuntime::QueryCamera(VisibilityContext* context, const CameraCullingInput& input, int32_t flags,
                                    int32_t jobIndex, int32_t jobCount)
{
    if (context == nullptr)
        return true;
    CameraDesc camera;
    camera.Construct();
    // planeCount includes six planes that extraPlanes does not hold, so a count of 8 means 2 rows
    // of four floats there.
    if (input.planeCount > 6 && input.extraPlanes != nullptr)
        camera.SetExtraPlanes(reinterpret_cast<const float (*)[4]>(input.extraPlanes), input.planeCount - 6);
    camera.SetMatrix(input.worldToClip, input.cameraPosition, 0, 0);
    ScopedWorkArea work(input.dataBlock, input.gateStates, input.debugSink);
    if (work.area == nullptr)
        return true;
    const int32_t result = RunCameraQuery(work.area, flags | QueryFlag::NearPlaneMode, *context, &camera, input.boxMargin,
                                          CameraQueryDistanceScale, nullptr, jobIndex, jobCount, 0);
    // Every failure drops the camera's result: the caller reads false as a usable list, and
    // an overflow or a refused argument leaves none.
    return result != 0;
}

int32_t VisibilityRuntime::QueryLightVolume(void* query, const VisibilityContext* cameraContext,
                                            const CameraCullingInput& input, const float lightDirection[3],
                                            const float* boxes, int32_t boxCount)
{
    ScopedWorkArea work(input.dataBlock, input.gateStates, input.debugSink);
    if (work.area == nullptr)
        return 2;
    return SetupLightVolumeQuery(work.area, query, cameraContext, lightDirection, boxes, boxCount, nullptr, 0, nullptr,
                                 0);
}

int32_t VisibilityRuntime::FilterVisibleBoxes(const float* boxes, const void* buffer, IndexList& list)
{
    // Rewrites the list in place and keeps its order: of the entries 3, -1, 5 with box 5 hidden,
    // only 3 remains and the result is 1. Without boxes nothing can be tested, so the list stays
    // as it is.
    if (list.count <= 0) {
        list.SetCount(0);
        return 0;
    }
    if (boxes == nullptr || list.data == nullptr)
        return list.StoredCount();
    int32_t kept = 0;
    const int32_t count = list.StoredCount();
    const FloatMaskScope masks;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t index = list.data[k];
        if (index < 0)
            continue;
        const float* box = boxes + 6 * int64_t{index};
        float minimum[3];
        float maximum[3];
        CornersOf(box, box + 3, false, minimum, maximum);
        if (BoxVisible(buffer, minimum, maximum))
            list.data[kept++] = index;
    }
    list.SetCount(kept);
    return kept;
}

void VisibilityRuntime::MarkVisibleSpheres(const float* spheres, const void* buffer, int32_t first, int32_t end,
                                           uint8_t* flagBytes, uint8_t flagMask, bool clearHidden)
{
    // Works from first up to but not including end, so both arrays need entries up to end - 1.
    // Only the bits of flagMask change: with mask 4, a byte of 3 becomes 7 for a visible sphere,
    // and 7 goes back to 3 for a hidden one if clearHidden is set. Without clearHidden earlier
    // marks survive, so calls with several buffers add up.
    if (spheres == nullptr || flagBytes == nullptr)
        return;
    const FloatMaskScope masks;
    for (int32_t i = first < 0 ? 0 : first; i < end; ++i) {
        const float* sphere = spheres + 4 * int64_t{i};
        float minimum[3];
        float maximum[3];
        CornersOf(sphere, sphere + 3, true, minimum, maximum);
        if (BoxVisible(buffer, minimum, maximum))
            flagBytes[i] = static_cast<uint8_t>(flagBytes[i] | flagMask);
        else if (clearHidden)
            flagBytes[i] = static_cast<uint8_t>(flagBytes[i] & ~flagMask);
    }
}

// ======== Module ========

namespace VisibilityModule {

void Initialise()
{
    void* memory = MemAlloc(sizeof(VisibilityRuntime), 16, LabelVisibilityRuntime, AllocOptionAllowFailure);
    // The object is built in memory from MemAlloc, so Shutdown has to run the destructor itself
    // and then call MemFree instead of using delete.
    SetVisibilityInterface(memory != nullptr ? new (memory) VisibilityRuntime : nullptr);
}

void Shutdown()
{
    VisibilityInterface* runtime = GetVisibilityInterface();
    // The slot is emptied before the object is destroyed, so that it does not hand out a pointer
    // to a dead runtime.
    SetVisibilityInterface(nullptr);
    if (runtime == nullptr)
        return;
    runtime->~VisibilityInterface();
    MemFree(runtime, LabelVisibilityRuntime);
}

void RegisterStatics()
{
    // The per-scene visibility manager's class and the binding registration are registered
    // by their own subsystems.
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::ModuleInitialise>(&Initialise);
    callbacks->Register<ModuleList::ModuleShutdown>(&Shutdown);
}

}  // namespace VisibilityModule

}  // namespace Visibility
