/*
 * Hands out short-lived vertex and index memory in chunks and turns them into draws. BeginChunk
 * reserves the memory and a record, the caller writes through the handle's pointers, EndChunk
 * trims the counts and converts quads where the device has none, and DrawChunk passes ranges to
 * DrawRanges. A handle's allocation id indexes a record list; its frame id picks the list and
 * makes the handle expire when the frame advances. DrawRanges and ReleaseChunk do nothing here and
 * are the hooks of a back end.
 */
#include "graphics/dynamic_geometry_buffer.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/threads/thread_identity.h"
#include "graphics/graphics_caps.h"

namespace {

// Generated quad indices are 16-bit: 16384 quads reach index 65535.
constexpr uint32_t MaxGeneratedQuadVertices = 65536;
// Up to this many ranges live on the stack in DrawChunk.
constexpr int32_t StackRangeLimit = 2000 / sizeof(GeometryDrawRange) - 3;

// The pointers are left out of the comparison, because BeginChunk notes the latest chunk before it
// fills them in.
bool SameChunk(const ChunkHandle& a, const ChunkHandle& b)
{
    return a.allocationId == b.allocationId && a.frameId == b.frameId;
}

}  // namespace

// Splits each quad along the diagonal from corner 0 to corner 2, keeping the winding: without
// source indices quad 1 has corners 4 5 6 7 and gives 4 5 6 and 4 6 7. An incomplete last quad is
// dropped, so a count of 10 gives 2 quads and returns 12. The output needs room for six indices
// per whole quad.
uint32_t QuadIndicesToTriangles(const uint16_t* quadIndices, uint32_t count, uint16_t* out)
{
    const uint32_t quads = count / 4;
    for (uint32_t quad = 0; quad < quads; ++quad) {
        uint16_t corner[4];
        for (uint32_t i = 0; i < 4; ++i)
            corner[i] = quadIndices != nullptr ? quadIndices[quad * 4 + i] : static_cast<uint16_t>(quad * 4 + i);
        uint16_t* triangle = out + quad * 6;
        triangle[0] = corner[0];
        triangle[1] = corner[1];
        triangle[2] = corner[2];
        triangle[3] = corner[0];
        triangle[4] = corner[2];
        triangle[5] = corner[3];
    }
    return quads * 6;
}

// Grows the list to at least count records and never shrinks it. When the reservation fails the
// list keeps its old size.
bool FillChunkRecords(DynamicArray<ChunkRecord>& records, uint32_t count)
{
    const uint32_t oldSize = records.Size();
    if (count <= oldSize)
        return true;
    if (count > records.Capacity()) {
        // Doubling keeps growth one record at a time from reallocating each time: from a capacity
        // of 64, a count of 65 reserves 128, while a count of 200 reserves 200.
        const uint32_t doubled = records.Capacity() * 2;
        if (!records.Reserve(doubled > count ? doubled : count))
            return false;
    }
    records.Resize(count);
    // Ids can be claimed out of order, so a record may exist before its own chunk begins and must
    // hold default values until then.
    for (uint32_t fresh = oldSize; fresh < count; ++fresh)
        records[fresh] = ChunkRecord{};
    return true;
}

// Lists 0 and 1 serve even and odd frames of the main set, list 2 the second set. The constructing
// thread decides which set the buffer's handles name.
DynamicGeometryBuffer::DynamicGeometryBuffer()
    : records{DynamicArray<ChunkRecord>(Label52), DynamicArray<ChunkRecord>(Label52),
              DynamicArray<ChunkRecord>(Label52)},
      arena(Label52), quadIndices(LabelTempThread),
      // Before the main thread is recorded (tools, tests) every thread counts as the main one.
      offMainThread(GetMainThreadIdentity() != 0 && !CurrentThreadIsMainThread() ? 1 : 0)
{
    // A reservation that fails here is tried again by FillChunkRecords when a record is needed.
    for (DynamicArray<ChunkRecord>& list : records)
        list.Reserve(64);
}

DynamicGeometryBuffer::~DynamicGeometryBuffer()
{
    for (DynamicArray<ChunkRecord>& list : records)
        list.ClearAndFree();
    quadIndices.ClearAndFree();
}

uint32_t DynamicGeometryBuffer::FrameId() const
{
    // The set bit is kept out of the frame number, so that handles can carry it separately.
    return Counters().frameId.load(std::memory_order_relaxed) & ~ChunkFrameSecondSetBit;
}

ChunkHandle DynamicGeometryBuffer::NewChunkHandle()
{
    CounterSet& set = Counters();
    // Relaxed order is enough: the addition alone makes the ids distinct, and nothing else is
    // published through the counter.
    const uint32_t id = set.allocations.fetch_add(1, std::memory_order_relaxed);
    const uint32_t frame = FrameId() | (offMainThread != 0 ? ChunkFrameSecondSetBit : 0);
    // Masking the top bit keeps the signed id from going negative, which IsChunkValid takes as no
    // chunk.
    return ChunkHandle{nullptr, nullptr, static_cast<int32_t>(id & 0x7FFFFFFFu), frame};
}

bool DynamicGeometryBuffer::IsChunkValid(const ChunkHandle& chunk) const
{
    // The set bit must match too: a handle of the other set names a list this buffer never fills.
    const uint32_t current = FrameId() | (offMainThread != 0 ? ChunkFrameSecondSetBit : 0);
    // A handle made in frame 7 fails here as soon as the counter reads 8.
    return chunk.allocationId >= 0 && chunk.frameId == current;
}

// Frame 6 uses list 0 and frame 7 list 1, so the list of an ended frame can be emptied apart from
// the one being filled.
DynamicArray<ChunkRecord>& DynamicGeometryBuffer::RecordListOf(uint32_t handleFrameId)
{
    if ((handleFrameId & ChunkFrameSecondSetBit) != 0)
        return records[2];
    return records[handleFrameId & 1];
}

// The caller must hold the lock. The pointer is good only until the list grows or is cleared, so
// it should not be kept past the locked block.
ChunkRecord* DynamicGeometryBuffer::RecordOf(const ChunkHandle& chunk, bool create)
{
    if (!IsChunkValid(chunk) || chunk.allocationId < 0)
        return nullptr;
    DynamicArray<ChunkRecord>& list = RecordListOf(chunk.frameId);
    const uint32_t index = static_cast<uint32_t>(chunk.allocationId);
    if (index >= list.Size() && (!create || !FillChunkRecords(list, index + 1)))
        return nullptr;
    return &list[index];
}

const ChunkRecord* DynamicGeometryBuffer::GetChunkRecord(const ChunkHandle& chunk) const
{
    MutexLock held(lock);
    // With create false the lookup changes nothing, which is what permits the const cast.
    return const_cast<DynamicGeometryBuffer*>(this)->RecordOf(chunk, false);
}

void* DynamicGeometryBuffer::AllocateBlock(uint64_t bytes, const ChunkHandle& chunk)
{
    // Memory given to another chunk moves the arena's top past the latest chunk. Forgetting that
    // chunk stops RetireChunk from rolling back over the newer block.
    if (!SameChunk(chunk, latestChunk))
        latestChunk = ChunkHandle{};
    return arena.Allocate(bytes);
}

void DynamicGeometryBuffer::RetireChunk(const ChunkHandle& chunk)
{
    MutexLock held(lock);
    ChunkRecord* record = RecordOf(chunk, false);
    if (record == nullptr)
        return;
    // Only the latest chunk's pieces lie at the arena's top; a back end's AllocateVertices hands
    // out memory the arena does not own and never moves the top.
    if (record->vertexMemory != nullptr && SameChunk(chunk, latestChunk)) {
        // The start was noted before the chunk's first allocation, so one roll back frees its
        // vertices and the indices after them; the index pointer must go too.
        arena.RollBack(latestChunkStart);
        record->indexMemory = nullptr;
        latestChunk = ChunkHandle{};
    }
    record->vertexMemory = nullptr;
    // A vertex count of zero makes DrawChunk skip the retired chunk.
    record->vertexCount = 0;
}

void* DynamicGeometryBuffer::AllocateVertices(uint64_t bytes, const ChunkHandle& chunk)
{
    return AllocateBlock(bytes, chunk);
}

void* DynamicGeometryBuffer::AllocateIndices(uint64_t bytes, const ChunkHandle& chunk)
{
    return AllocateBlock(bytes, chunk);
}
bool DynamicGeometryBuffer::BeginChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int32_t topology,
                                       ChunkHandle& chunk)
{
    // A handle still valid in this frame is used again and its record overwritten; an expired or
    // empty one gets a new id.
    if (!IsChunkValid(chunk))
        chunk = NewChunkHandle();
    chunk.vertices = nullptr;
    chunk.indices = nullptr;
    const bool emulatedQuads = topology == GeometryTopology::Quads && GetGraphicsCaps().supportsNativeQuads == 0;
    // Widened before multiplying: a stride of 64 with 67,108,864 vertices would wrap to 0 in 32
    // bits.
    const uint64_t vertexBytes = uint64_t(stride) * vertexCount;
    bool ok = true;
    {
        MutexLock held(lock);
        ChunkRecord* record = RecordOf(chunk, true);
        if (record == nullptr) {
            ok = false;
        } else {
            *record = ChunkRecord{static_cast<uint8_t>(indexCount != 0 ? 1 : 0), stride, vertexCount,
                                                 indexCount, topology, nullptr, nullptr};
            // Set before allocating, because AllocateBlock would otherwise see a different latest
            // chunk and clear it. The start must likewise be read before the top moves.
            latestChunk = chunk;
            latestChunkStart = arena.Top();
            // A chunk without vertex bytes is no failure; its vertex pointer just stays null.
            if (vertexBytes != 0) {
                record->vertexMemory = AllocateVertices(vertexBytes, chunk);
                ok = record->vertexMemory != nullptr;
            }
            if (ok && indexCount != 0) {
                if (emulatedQuads) {
                    // The caller writes quad indices into this temporary array, and EndChunk puts
                    // only the final triangle indices into chunk memory. The array is shared by
                    // the whole buffer, so such a chunk must end before the next one begins.
                    ok = quadIndices.Resize(indexCount);
                    chunk.indices = ok ? quadIndices.Data() : nullptr;
                } else {
                    record->indexMemory = AllocateIndices(uint64_t(indexCount) * 2, chunk);
                    ok = record->indexMemory != nullptr;
                    chunk.indices = record->indexMemory;
                }
            }
            chunk.vertices = ok ? record->vertexMemory : nullptr;
        }
    }
    if (!ok) {
        ReportAt("The dynamic geometry buffer could not reserve the memory of a chunk", ReportMode::Error);
        // A failed chunk is released with zero counts, after the lock has been given up, as in
        // EndChunk.
        ReleaseChunk(chunk, 0, 0);
        chunk.vertices = nullptr;
        chunk.indices = nullptr;
        inChunk = 0;
        return false;
    }
    inChunk = 1;
    return true;
}

void DynamicGeometryBuffer::EndChunk(const ChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    // Copied out under the lock, because ReleaseChunk runs after it is given up and the record may
    // change by then.
    uint32_t vertices = 0;
    uint32_t indices = 0;
    {
        MutexLock held(lock);
        ChunkRecord* record = RecordOf(chunk, false);
        if (record == nullptr)
            return;
        // A producer may write fewer than it reserved, never more.
        record->vertexCount = vertexCount < record->vertexCount ? vertexCount : record->vertexCount;
        record->indexCount = indexCount < record->indexCount ? indexCount : record->indexCount;
        if (record->topology == GeometryTopology::Quads && GetGraphicsCaps().supportsNativeQuads == 0) {
            // Runs after the trimming, so only written quads are converted: 400 indices reserved
            // but 8 written give 2 quads.
            ConvertQuadsToTriangles(*record, chunk);
            quadIndices.ClearAndFree();
        }
        // Read after the conversion, so the release gets the triangle count: 8 vertices of
        // unindexed quads report 12 indices.
        vertices = record->vertexCount;
        indices = record->indexCount;
    }
    inChunk = 0;
    ReleaseChunk(chunk, vertices, indices);
}

// Called with the lock held. On every path the record ends as indexed triangles, with no indices
// when nothing could be converted.
void DynamicGeometryBuffer::ConvertQuadsToTriangles(ChunkRecord& record, const ChunkHandle& chunk)
{
    const bool fromIndices = record.hasIndices != 0;
    uint32_t count = fromIndices ? record.indexCount : record.vertexCount;
    if (!fromIndices && count > MaxGeneratedQuadVertices) {
        ReportAt("A quads chunk has more vertices than 16-bit indices reach; the quads beyond are dropped",
                 ReportMode::Error);
        // 65536 vertices are 16384 quads, whose last corner is index 65535, the highest a 16-bit
        // index can name.
        count = MaxGeneratedQuadVertices;
    }
    if (count < 4) {
        record.topology = GeometryTopology::Triangles;
        record.indexCount = 0;
        // Marked as indexed with no indices, so DrawChunk skips the chunk; left unindexed, three
        // stray vertices would be drawn as a triangle.
        record.hasIndices = 1;
        return;
    }
    // Each quad takes six 2-byte indices, hence 12 bytes: 100 quad indices make 25 quads and 300
    // bytes.
    auto* out = static_cast<uint16_t*>(AllocateIndices(uint64_t(count / 4) * 12, chunk));
    if (out == nullptr) {
        ReportAt("The dynamic geometry buffer could not reserve the triangle indices of a quads chunk",
                 ReportMode::Error);
        record.topology = GeometryTopology::Triangles;
        record.indexCount = 0;
        record.hasIndices = 1;
        return;
    }
    record.indexCount = QuadIndicesToTriangles(fromIndices ? quadIndices.Data() : nullptr, count, out);
    record.indexMemory = out;
    record.hasIndices = 1;
    record.topology = GeometryTopology::Triangles;
}

void DynamicGeometryBuffer::DrawChunk(const ChunkHandle& chunk, uint32_t availableChannels,
                                      uint32_t neededChannels, VertexDeclaration* declaration,
                                      const ChunkSubRange* subRanges, int32_t subRangeCount)
{
    ChunkRecord record;
    {
        MutexLock held(lock);
        const ChunkRecord* found = RecordOf(chunk, false);
        if (found == nullptr)
            return;
        // A copy lets the lock go before the draw and keeps later changes to the list from
        // reaching it.
        record = *found;
    }
    if ((record.hasIndices != 0 && record.indexCount == 0) || record.vertexCount == 0)
        return;
    // Without sub-ranges the whole chunk is drawn as a single one, through the same path.
    const ChunkSubRange whole{record.stride, 0, record.vertexCount, 0, record.indexCount};
    if (subRanges == nullptr || subRangeCount <= 0) {
        subRanges = &whole;
        subRangeCount = 1;
    }
    // Raw storage: a typed array would zero all of its entries on every draw, most draws using one.
    static_assert(std::is_trivially_copyable_v<GeometryDrawRange>);
    alignas(GeometryDrawRange) unsigned char stackStorage[sizeof(GeometryDrawRange) * StackRangeLimit];
    auto* const stackRanges = reinterpret_cast<GeometryDrawRange*>(stackStorage);
    GeometryDrawRange* ranges = stackRanges;
    // Longer lists move to temporary memory; if that cannot be had, the whole draw is dropped
    // rather than cut short.
    if (subRangeCount > StackRangeLimit) {
        ranges = static_cast<GeometryDrawRange*>(MemAlloc(sizeof(GeometryDrawRange) * size_t(subRangeCount), 16,
                                                          LabelTempThread, AllocOptionAllowFailure));
        if (ranges == nullptr) {
            ReportAt("The dynamic geometry buffer could not hold the ranges of a draw", ReportMode::Error);
            return;
        }
    }
    for (int32_t index = 0; index < subRangeCount; ++index) {
        const ChunkSubRange& sub = subRanges[index];
        // An indexed range gives its index start in bytes and vertexStart in the fourth field; an
        // unindexed one leaves the index fields zero and gives vertexStart in the fifth.
        if (record.hasIndices != 0)
            new (&ranges[index]) GeometryDrawRange{record.topology, sub.firstIndexByte, sub.indexCount,
                                                   sub.vertexStart, 0, sub.vertexCount, 0, 0};
        else
            new (&ranges[index]) GeometryDrawRange{record.topology, 0, 0, 0, sub.vertexStart, sub.vertexCount, 0, 0};
    }
    // One stride goes with the whole call, so all sub-ranges of a draw must share the first one's.
    DrawRanges(chunk, record, availableChannels, neededChannels, declaration, ranges, subRangeCount,
               subRanges[0].stride);
    // The ranges end with this call, so an implementation of DrawRanges must not keep the pointer.
    if (ranges != stackRanges)
        MemFree(ranges, LabelTempThread);
}

void DynamicGeometryBuffer::DrawRanges(const ChunkHandle&, const ChunkRecord&, uint32_t,
                                       uint32_t, VertexDeclaration*, const GeometryDrawRange*, int32_t, uint32_t)
{
}

void DynamicGeometryBuffer::ReleaseChunk(const ChunkHandle&, uint32_t, uint32_t) {}

// Moving the frame id on expires the main set's handles, and restarting the ids at 0 lets the next
// frame fill its list from the front. The mask makes the number wrap without touching the set bit.
uint32_t DynamicGeometryBuffer::AdvanceMainFrame()
{
    const uint32_t ended = mainSet.frameId.load(std::memory_order_relaxed);
    mainSet.frameId.store((ended + 1) & ~ChunkFrameSecondSetBit, std::memory_order_relaxed);
    mainSet.allocations.store(0, std::memory_order_relaxed);
    return ended;
}

// Meant for the id AdvanceMainFrame returns: after frame 7 it empties list 1 while frame 8 fills
// list 0. The second set has one list, emptied whatever the frame.
void DynamicGeometryBuffer::ClearRecordsOfFrame(uint32_t mainFrameId)
{
    records[mainFrameId & 1].Resize(0);
    records[2].Resize(0);
}

uint32_t DynamicGeometryBuffer::BeginFrame()
{
    MutexLock held(lock);
    arena.Reset();
    // The noted start belongs to the arena before its reset, so no roll back may use it any more.
    latestChunk = ChunkHandle{};
    const uint32_t ended = AdvanceMainFrame();
    // Every record of the arena names memory just freed: none may be found again.
    records[0].Resize(0);
    records[1].Resize(0);
    records[2].Resize(0);
    return ended;
}

// Starts the second set's next frame: an index of 9 stores 10. List 2 is not emptied here; ids
// restart at 0, and BeginChunk overwrites each record as its id comes round again.
void DynamicGeometryBuffer::BeginRenderThreadFrame(uint32_t frameIndex)
{
    secondSet.allocations.store(0, std::memory_order_relaxed);
    secondSet.frameId.store((frameIndex + 1) & ~ChunkFrameSecondSetBit, std::memory_order_relaxed);
}
