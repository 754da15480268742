/*
 * Writes the geometry of one particle draw on a job thread, into output pointers found in the job
 * block's request table. AllocateJobData lays header, requests and draws out in one allocation;
 * Run then handles one index, builds temporary per-particle streams in a GeometryScratch, hands
 * them to the mesh or billboard writer and frees them. Run ends by dropping the references its
 * draw record holds, so a record is good for one run. Free returns the whole block and must come
 * after every index has run.
 */
#include "modules/particles/render/particle_geometry_job.h"

#include <new>

#include "core/memory/memory_manager.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/render/particle_billboard.h"
#include "modules/particles/render/particle_frame_data.h"
#include "modules/particles/render/particle_mesh_kernels.h"

namespace {

// Gives 16 for 1 to 16 and 32 for 17; 0 stays 0.
constexpr size_t RoundUp16(size_t bytes) { return (bytes + 15) & ~size_t(15); }

}  // namespace

// Carves all streams out of one allocation. With no particles or no memory the scratch comes back
// with null pointers, which Run tests through colors.
GeometryScratch& GeometryScratch::Init(GeometryScratch& scratch, uint32_t particleCount, bool withSheetFrames,
                                       bool with3DSizes, bool withSortEntries)
{
    scratch = GeometryScratch{};
    if (particleCount == 0)
        return scratch;
    // Rounded up to whole groups of four, so 5 particles get room for 8 and each 4-byte stream
    // keeps a 16-byte aligned start.
    const size_t padded = (size_t(particleCount) + 3) & ~size_t(3);
    const size_t sizeStreams = with3DSizes ? 3 : 1;
    // For 5 particles with 3D sizes and sheet frames: (1 + 3) * 4 * 8 + 4 * 8 = 160 bytes, before
    // any sort entries.
    const size_t bytes = (1 + sizeStreams) * 4 * padded + (withSheetFrames ? 4 * padded : 0) +
                         (withSortEntries ? sizeof(ParticleSortEntry) * padded : 0);
    auto* block = static_cast<unsigned char*>(MemAlloc(bytes, 16, LabelTempShared, 0));
    if (block == nullptr)
        return scratch;
    unsigned char* cursor = block;
    // Colors must stay the first stream: Free hands this pointer back as the address of the whole
    // block.
    scratch.colors = reinterpret_cast<uint32_t*>(cursor);
    cursor += 4 * padded;
    scratch.sizesX = reinterpret_cast<float*>(cursor);
    cursor += 4 * padded;
    // With uniform sizes, Y and Z alias the X stream, so readers may use all three; a write
    // through one then shows in the others.
    scratch.sizesY = scratch.sizesX;
    scratch.sizesZ = scratch.sizesX;
    if (with3DSizes) {
        scratch.sizesY = reinterpret_cast<float*>(cursor);
        cursor += 4 * padded;
        scratch.sizesZ = reinterpret_cast<float*>(cursor);
        cursor += 4 * padded;
    }
    if (withSheetFrames) {
        scratch.sheetFrames = reinterpret_cast<float*>(cursor);
        cursor += 4 * padded;
    }
    if (withSortEntries)
        scratch.sortEntries = reinterpret_cast<ParticleSortEntry*>(cursor);
    return scratch;
}

void GeometryScratch::Free()
{
    MemFree(colors, LabelTempShared);
    *this = GeometryScratch{};
}

void ParticleMeshSet::ReleaseMeshes()
{
    for (uint32_t mesh = 0; mesh < meshCount && mesh < MaxMeshes; ++mesh)
        if (meshes[mesh].shared != nullptr) {
            meshes[mesh].shared->Release();
            // Cleared so that a second call finds nothing left to release.
            meshes[mesh].shared = nullptr;
        }
}

void ParticleGeometryJob::WriteQuadIndices(uint16_t* indices, uint32_t indexCount)
{
    // A remainder is dropped: 14 indices give 2 quads and leave the last 2 slots unwritten.
    const uint32_t quads = indexCount / 6;
    for (uint32_t k = 0; k < quads; ++k) {
        // Fits 16 bits up to k = 16383, whose corners are 65532 to 65535; a larger k would wrap.
        const uint16_t first = uint16_t(4 * k);
        uint16_t* out = indices + 6 * k;
        out[0] = first;
        out[1] = uint16_t(first + 1);
        out[2] = uint16_t(first + 2);
        out[3] = first;
        out[4] = uint16_t(first + 2);
        out[5] = uint16_t(first + 3);
    }
}

void ParticleGeometryJob::ReleaseDraw(ParticleDrawData& draw)
{
    // The shared quad-index entry has no store and ends here. Mesh references are dropped only
    // along with a store, so a caller without one releases the mesh set itself.
    if (draw.share.data == nullptr)
        return;
    draw.meshSet.ReleaseMeshes();
    ReleaseParticleRenderShare(draw.share);
}

void ParticleGeometryJob::Run(void* jobData, uint32_t index)
{
    auto* block = static_cast<ParticleGeometryJobData*>(jobData);
    if (block == nullptr || index >= block->count)
        return;
    const DynamicGeometryRequest& output = block->header.requests[index];
    ParticleDrawData& draw = block->draws[index];
    if (output.indices != nullptr && output.vertices == nullptr) {
        WriteQuadIndices(static_cast<uint16_t*>(output.indices), output.indexCount);
    } else if (output.vertices != nullptr && draw.share.data != nullptr) {
        const ParticleData& data = *draw.share.data;
        const ParticleTextureSheet* sheet = draw.share.spriteFrame;
        // A 1 x 1 sheet has a single frame, so it needs no frame stream.
        const bool withSheetFrames = sheet != nullptr && sheet->IsEnabled() && (sheet->tilesX > 1 || sheet->tilesY > 1);
        GeometryScratch scratch;
        GeometryScratch::Init(scratch, data.ParticleCount(), withSheetFrames, data.hasSize3D,
                              draw.renderSettings.sortMode != ParticleRenderSettings::Unsorted);
        ParticleFrameData::PrepareVertexStreams(draw.share, scratch, data, draw);
        if (scratch.colors != nullptr) {
            auto* vertices = static_cast<uint8_t*>(output.vertices);
            auto* indices = static_cast<uint16_t*>(output.indices);
            if (draw.meshSet.meshCount == 1)
                ParticleMesh::GenerateSingleMesh(draw, data, scratch, vertices, indices);
            else if (draw.meshSet.meshCount >= 2)
                ParticleMesh::GenerateMultiMesh(draw, data, scratch, vertices, indices);
            else
                ParticleBillboard::Dispatch(draw, output.vertices, output.vertexCount, scratch, data);
        }
        scratch.Free();
    }
    // Reached from every branch above, also when nothing was written, since the references have to
    // go either way.
    ReleaseDraw(draw);
}

void ParticleGeometryJob::Free(void* jobData) { MemFree(jobData, LabelTempShared); }

ParticleGeometryJobData* ParticleGeometryJob::AllocateJobData(uint32_t count)
{
    const size_t headerBytes = RoundUp16(sizeof(ParticleGeometryJobData));
    const size_t requestBytes = RoundUp16(sizeof(DynamicGeometryRequest) * size_t(count));
    // Failure is allowed here: callers get null and must release the draws they meant to hand
    // over.
    auto* memory = static_cast<unsigned char*>(
        MemAlloc(headerBytes + requestBytes + sizeof(ParticleDrawData) * size_t(count), 16, LabelTempShared,
                 AllocOptionAllowFailure));
    if (memory == nullptr)
        return nullptr;
    auto* block = new (memory) ParticleGeometryJobData{};
    block->header.requests = reinterpret_cast<DynamicGeometryRequest*>(memory + headerBytes);
    block->draws = reinterpret_cast<ParticleDrawData*>(memory + headerBytes + requestBytes);
    block->header.callerData = block->draws;
    block->count = count;
    for (uint32_t index = 0; index < count; ++index) {
        new (&block->header.requests[index]) DynamicGeometryRequest{};
        new (&block->draws[index]) ParticleDrawData{};
    }
    return block;
}
