// The mesh set of a mesh-mode particle renderer for one draw: the meshes taking part, their
// triangle lists, and the cut of the particles into chunks that 16-bit indices address.

#include <cinttypes>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/render/particle_mesh_kernels.h"
#include "modules/particles/render/particle_renderer.h"

namespace {

// The warning of a set cut at its eighth chunk: its mode and the source line it names.
constexpr uint32_t TooManyChunksMode = 512;
constexpr int32_t TooManyChunksLine = 522;
// The vertex counts the warning shows at most, and the limit it names (8 x 65535).
constexpr uint64_t ShownVertexLimit = 524281;
constexpr uint64_t ChunkedVertexLimit = uint64_t(ParticleMeshSet::MaxChunks) * ParticleMeshSet::ChunkVertexLimit;

}  // namespace

void ParticleRenderer::BuildMeshSet(ParticleMeshSet& meshSet, const ParticleData& data) const
{
    meshSet = ParticleMeshSet{};
    uint32_t taken = 0;
    while (taken < MeshSlots && meshes[taken] != nullptr && meshes[taken]->GetSharedData().vertexData.vertexCount != 0)
        ++taken;
    meshSet.meshCount = uint16_t(taken);
    uint32_t vertexCounts[MeshSlots] = {};
    for (uint32_t j = 0; j < taken; ++j) {
        SharedMeshData* shared = meshes[j]->AcquireSharedData();
        ParticleMeshSet::Entry& entry = meshSet.meshes[j];
        entry.shared = shared;
        if (const DynamicArray<uint16_t>* list = GetTriangleList(j)) {
            entry.indexCount = list->Size();
            entry.indices = list->Data();
        } else {
            entry.indexCount = shared->IndexCount();
            entry.indices = reinterpret_cast<const uint16_t*>(shared->indexBytes.Data());
        }
        vertexCounts[j] = shared->vertexData.vertexCount;
        if (vertexCounts[j] > meshSet.maxMeshVertexCount)
            meshSet.maxMeshVertexCount = vertexCounts[j];
    }
    if (taken == 0)
        return;

    const uint32_t count = data.ParticleCount();
    const uint32_t* seeds = data.randomSeed.Words();
    uint64_t chunkStart = 0;
    uint64_t vertexTotal = 0;
    uint64_t indexTotal = 0;
    bool stoppedEarly = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t mesh = taken > 1 ? ParticleMesh::ChooseMesh(seeds[i], taken) : 0;
        const uint32_t vertices = vertexCounts[mesh];
        if (vertexTotal + vertices >= chunkStart + ParticleMeshSet::ChunkVertexLimit) {
            const uint32_t boundary = meshSet.chunkCount;
            meshSet.chunkEndParticle[boundary] = i;
            meshSet.chunkEndVertex[boundary] = uint32_t(vertexTotal);
            meshSet.chunkEndIndex[boundary] = uint32_t(indexTotal);
            meshSet.chunkCount = uint16_t(boundary + 1);
            chunkStart = vertexTotal;
            if (meshSet.chunkCount == ParticleMeshSet::MaxChunks) {
                stoppedEarly = true;
                break;
            }
        }
        vertexTotal += vertices;
        indexTotal += meshSet.meshes[mesh].indexCount;
    }
    if (meshSet.chunkCount < ParticleMeshSet::MaxChunks) {
        const uint32_t boundary = meshSet.chunkCount;
        meshSet.chunkEndParticle[boundary] = count;
        meshSet.chunkEndVertex[boundary] = uint32_t(vertexTotal);
        meshSet.chunkEndIndex[boundary] = uint32_t(indexTotal);
        meshSet.chunkCount = uint16_t(boundary + 1);
    }
    if (stoppedEarly) {
        // Mended: the product is taken in 64 bits before it is capped.
        uint64_t needed = uint64_t(count) * vertexCounts[0];
        if (needed > ShownVertexLimit)
            needed = ShownVertexLimit;
        const auto message = FormatString(
            "A mesh particle system needs %" PRIu64 " vertices, more than the %" PRIu64
            " that eight 16-bit chunks hold; only the particles that fit are drawn",
            needed, ChunkedVertexLimit);
        Report(message.c_str(), 0, __FILE__, TooManyChunksLine, TooManyChunksMode, GetInstanceId(), 0, 0);
    }
}
