#include "graphics/dynamic_geometry_buffer.h"

#include "core/log/report.h"
#include "core/memory/memory_manager.h"

DynamicGeometryBuffer::DynamicGeometryBuffer() : allocations(LabelTempShared) {}

DynamicGeometryBuffer::~DynamicGeometryBuffer() { FreeAllocations(); }

void* DynamicGeometryBuffer::Allocate(uint32_t byteSize, DynamicGeometryChunk& outChunk)
{
    outChunk = DynamicGeometryChunk{0, 0, -1, frameId};
    void* block = MemAlloc(byteSize != 0 ? byteSize : 16, 16, LabelTempShared, AllocOptionAllowFailure);
    if (block == nullptr || !allocations.PushBack(block)) {
        ReportAt("The dynamic geometry buffer could not reserve the vertices of a batch", ReportMode::Error);
        if (block != nullptr)
            MemFree(block, LabelTempShared);
        return nullptr;
    }
    outChunk = DynamicGeometryChunk{0, byteSize, static_cast<int32_t>(allocations.Size() - 1), frameId};
    return block;
}

bool DynamicGeometryBuffer::IsChunkValid(const DynamicGeometryChunk& chunk) const
{
    return chunk.frameId == frameId && chunk.allocationId >= 0 &&
           static_cast<uint32_t>(chunk.allocationId) < allocations.Size();
}

const void* DynamicGeometryBuffer::ChunkData(const DynamicGeometryChunk& chunk) const
{
    return IsChunkValid(chunk) ? allocations[static_cast<uint32_t>(chunk.allocationId)] : nullptr;
}

uint32_t DynamicGeometryBuffer::BeginFrame()
{
    FreeAllocations();
    return frameId++;
}

void DynamicGeometryBuffer::FreeAllocations()
{
    for (void* block : allocations)
        MemFree(block, LabelTempShared);
    allocations.Resize(0);
}
