/*
 * Places chunks in pooled device buffers and draws them from there. The two allocation methods map
 * a range and leave its buffer and offset in the chunk's record; ReleaseChunk unmaps it, and
 * DrawRanges later finds the data through the same record. Starting a frame only rewinds the
 * pools, so the buffers stay and their bytes are handed out again.
 */
#include "graphics/device_geometry_buffer.h"

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "graphics/graphics_device.h"
#include "graphics/stream_setup.h"
#include "graphics/vertex_format.h"

namespace {

// Up to this many ranges are moved on the stack in DrawRanges.
constexpr int32_t StackRangeLimit = 2000 / sizeof(GeometryDrawRange) - 3;

// Works for any alignment, not just powers of two, since vertex strides are passed in: 100 aligned
// to 24 gives 120.
uint64_t AlignUp(uint64_t value, uint32_t alignment)
{
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

// The result can be 2^32 for a value that still fits 32 bits, so it stays 64 bits wide and the
// caller tests it before narrowing.
uint64_t NextPowerOfTwoAtLeast(uint64_t value)
{
    uint64_t power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

}  // namespace

DeviceGeometryBuffer::DeviceGeometryBuffer(GraphicsDevice& owner, int32_t mode, uint32_t minimumVertexBytes,
                                           uint32_t minimumIndexBytes)
    : device(owner), bufferMode(mode), vertexPool(minimumVertexBytes), indexPool(minimumIndexBytes)
{
    indexPool.index = true;
    vertexPool.buffers.Reserve(8);
    indexPool.buffers.Reserve(8);
}

DeviceGeometryBuffer::~DeviceGeometryBuffer()
{
    for (Pool* pool : {&vertexPool, &indexPool}) {
        for (GraphicsBuffer* buffer : pool->buffers)
            device.DeleteBuffer(buffer);
        pool->buffers.ClearAndFree();
    }
}

void DeviceGeometryBuffer::ResetPools()
{
    for (Pool* pool : {&vertexPool, &indexPool}) {
        // With -1 the next allocation takes entry 0 at offset 0 in every mode.
        pool->current = -1;
        pool->offset = 0;
    }
}

uint32_t DeviceGeometryBuffer::BeginFrame()
{
    MutexLock held(RecordLock());
    const uint32_t ended = AdvanceMainFrame();
    ClearRecordsOfFrame(ended + 1);
    ResetPools();
    return ended;
}

void DeviceGeometryBuffer::BeginFrame(uint32_t frameIndex)
{
    BeginRenderThreadFrame(frameIndex);
    MutexLock held(RecordLock());
    ClearRecordsOfFrame(frameIndex);
    ResetPools();
}

// Picks a pool entry, creates or resizes its buffer if needed, and maps the range. The pool's
// position and the out values change only after the mapping succeeded, so a failed call leaves
// them as they were, though a buffer it created stays in the pool for later use.
void* DeviceGeometryBuffer::Allocate(Pool& pool, uint64_t bytes, uint32_t alignment, GraphicsBuffer*& outBuffer,
                                     uint32_t& outOffset)
{
    if (bytes > UINT32_MAX)
        return nullptr;
    const bool append = bufferMode == GeometryBufferMode::Append;
    uint32_t entry = 0;
    uint64_t offset = 0;
    if (append && pool.current >= 0) {
        entry = uint32_t(pool.current);
        offset = AlignUp(pool.offset, alignment);
        // With stride 24 and 100 bytes used, the chunk starts at 120. In a buffer of 1024 bytes,
        // 500 bytes end at 620 and fit, while 904 would end exactly at 1024 and go to the next
        // entry.
        if (offset + bytes >= pool.buffers[entry]->byteSize) {
            entry += 1;
            offset = 0;
        }
    } else if (!append) {
        entry = uint32_t(pool.current + 1);
    }
    // The entry is at most one past the last, so a single new buffer is enough.
    if (entry >= pool.buffers.Size()) {
        GraphicsBuffer* made = pool.index ? device.CreateIndexBuffer() : device.CreateVertexBuffer();
        if (made == nullptr)
            return nullptr;
        if (!pool.buffers.PushBack(made)) {
            // The pool did not take the buffer, so nothing else would delete it.
            device.DeleteBuffer(made);
            return nullptr;
        }
    }
    GraphicsBuffer* buffer = pool.buffers[entry];
    // In the exact modes this is the whole size: with a minimum of 4096, a request for 1000 gets
    // 4096 and one for 5000 gets 5000. A buffer already of that size is not resized.
    const uint64_t wanted = bytes > pool.minimumBytes ? bytes : pool.minimumBytes;
    if (!append && buffer->byteSize != wanted)
        device.UpdateBuffer(buffer, 1, bufferMode, static_cast<uint32_t>(wanted), nullptr, 0);
    else if (append && offset == 0 && buffer->byteSize < wanted) {
        // A request for 5000 grows the buffer to 8192. Growth happens only at offset 0, where no
        // chunk since the last rewind has bytes in this buffer.
        const uint64_t grown = NextPowerOfTwoAtLeast(wanted);
        if (grown > UINT32_MAX)
            return nullptr;
        device.UpdateBuffer(buffer, 1, bufferMode, static_cast<uint32_t>(grown), nullptr, 0);
    }
    // The resize reports nothing here, so the size is read back before mapping; this also catches
    // a resize that did not take effect.
    if (buffer->byteSize < offset + bytes)
        return nullptr;
    void* mapped = device.BeginBufferWrite(buffer, static_cast<uint32_t>(offset), static_cast<uint32_t>(bytes));
    if (mapped == nullptr)
        return nullptr;
    pool.current = int32_t(entry);
    pool.offset = static_cast<uint32_t>(offset + bytes);
    outBuffer = buffer;
    outOffset = static_cast<uint32_t>(offset);
    return mapped;
}

void* DeviceGeometryBuffer::AllocateVertices(uint64_t bytes, const ChunkHandle& chunk)
{
    ChunkRecord* record = RecordOf(chunk, false);
    if (record == nullptr)
        return nullptr;
    // Aligning to the stride lets DrawRanges turn the byte offset into a whole number of vertices.
    // The pool is guarded by the record lock, which is not taken here.
    return Allocate(vertexPool, bytes, record->stride, record->vertexBuffer, record->vertexByteOffset);
}

void* DeviceGeometryBuffer::AllocateIndices(uint64_t bytes, const ChunkHandle& chunk)
{
    ChunkRecord* record = RecordOf(chunk, false);
    if (record == nullptr)
        return nullptr;
    // Index offsets follow the vertex stride too, kept even so that the indices stay aligned.
    const uint32_t alignment = record->stride % 2 == 0 ? (record->stride != 0 ? record->stride : 2) : record->stride * 2;
    // Stride 24 aligns to 24, 13 to 26, and 0 to 2.
    return Allocate(indexPool, bytes, alignment, record->indexBuffer, record->indexByteOffset);
}

void DeviceGeometryBuffer::ReleaseChunk(const ChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    MutexLock held(RecordLock());
    ChunkRecord* record = RecordOf(chunk, false);
    if (record == nullptr)
        return;
    // What was mapped is unmapped once: a failed chunk's partial mapping too.
    if (record->vertexMemory != nullptr && record->vertexBuffer != nullptr)
        device.EndBufferWrite(record->vertexBuffer, record->stride * vertexCount);
    if (record->indexMemory != nullptr && record->indexBuffer != nullptr)
        device.EndBufferWrite(record->indexBuffer, 2 * indexCount);
    // Clearing the pointers makes a second release do nothing. The buffers and offsets stay in the
    // record, because the draw still needs them.
    record->vertexMemory = nullptr;
    record->indexMemory = nullptr;
}

void DeviceGeometryBuffer::DrawRanges(const ChunkHandle&, const ChunkRecord& record, uint32_t availableChannels,
                                      uint32_t neededChannels, VertexDeclaration* declaration,
                                      const GeometryDrawRange* ranges, int32_t rangeCount, uint32_t stride)
{
    if (record.vertexBuffer == nullptr || stride == 0 || rangeCount <= 0)
        return;
    GeometryDrawRange stackRanges[StackRangeLimit];
    GeometryDrawRange* moved = stackRanges;
    if (rangeCount > StackRangeLimit) {
        moved = static_cast<GeometryDrawRange*>(
            MemAlloc(sizeof(GeometryDrawRange) * size_t(rangeCount), 16, LabelTempThread, AllocOptionAllowFailure));
        if (moved == nullptr) {
            ReportAt("The dynamic geometry buffer could not hold the ranges of a draw", ReportMode::Error);
            return;
        }
    }
    // The chunk starts at a multiple of its stride in its buffer (append mode aligns it), so its
    // first vertex is that many strides in; a range's own start counts from there.
    const uint32_t firstVertex = record.vertexByteOffset / stride;
    const bool indexed = record.hasIndices != 0 && record.indexBuffer != nullptr;
    uint64_t reached = 0;
    for (int32_t index = 0; index < rangeCount; ++index) {
        GeometryDrawRange range = ranges[index];
        // A chunk at byte 240 with stride 24 starts at vertex 10. An indexed range takes that in
        // its base vertex, since its indices count from the chunk's start; without indices the
        // first vertex itself moves.
        if (indexed) {
            range.firstIndexByte += record.indexByteOffset;
            range.baseVertex += firstVertex;
        } else {
            range.firstVertex += firstVertex;
        }
        // One past the highest vertex the range reaches, counted from the start of the buffer: 4
        // vertices at base vertex 10 give 14. The default streams are requested for that many, not
        // for 4.
        const uint64_t end = uint64_t(range.baseVertex) + range.firstVertex + range.vertexCount;
        reached = end > reached ? end : reached;
        moved[index] = range;
    }
    StreamSetup setup;
    setup.indexBuffer = indexed ? record.indexBuffer : nullptr;
    setup.Append(VertexStreamSource{record.vertexBuffer, stride});
    setup.declaration = declaration;
    const uint32_t vertexCount = reached > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(reached);
    if (AddDefaultVertexStreams(device, setup, vertexCount, neededChannels, availableChannels))
        device.DrawBuffers(setup.indexBuffer, setup.streams, int32_t(setup.streamCount), moved, rangeCount,
                           setup.declaration, 1);
    else
        ReportAt("A dynamic geometry chunk could not get the default streams it needs; it is not drawn",
                 ReportMode::Error);
    // Reached whether or not the draw was made, so the temporary ranges are freed either way.
    if (moved != stackRanges)
        MemFree(moved, LabelTempThread);
}
