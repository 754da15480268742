#pragma once
// The records the per-camera preparation, the geometry job, the kernels and the draw routines
// of the particle renderer share: the mesh set (meshes and 16-bit chunks of mesh particles),
// the render node (what one camera's preparation left for drawing), the draw record (one per
// renderer and camera, filled on the main thread and completed inside its job) and the job's
// scratch streams.
//
// Ownership: a draw record holds one reference of its store (with the render modules) and one
// reference of each mesh set entry's shared data; its job drops them. The render node's copy
// of the mesh set holds none. The scratch block lives only within one job (label 2).

#include <cstdint>

#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/geometry_job_table.h"
#include "math/matrix4x4.h"
#include "math/vector3.h"
#include "modules/particles/particle_render_share.h"
#include "modules/particles/render/particle_render_settings.h"

class SharedMeshData;
class VertexFormat;

// drawFlags bits.
namespace ParticleDrawFlags {
constexpr uint32_t TileMask = 0xFFF;
constexpr uint32_t TilesYShift = 12;
constexpr uint32_t UVChannelShift = 24;
constexpr uint32_t UVChannelMask = 0xFu << UVChannelShift;
constexpr uint32_t SheetUV0 = 1u << 24;
constexpr uint32_t SheetUV1 = 1u << 25;
constexpr uint32_t SheetFrames = 1u << 28;
constexpr uint32_t Flips = 1u << 29;
constexpr uint32_t SharedRotation = 1u << 30;
constexpr uint32_t SkipSystemScale = 1u << 31;

inline uint32_t TilesX(uint32_t flags) { return flags & TileMask; }
inline uint32_t TilesY(uint32_t flags) { return (flags >> TilesYShift) & TileMask; }
}  // namespace ParticleDrawFlags

// Mesh particles are cut into chunks that 16-bit indices address.
struct ParticleMeshSet {
    static constexpr uint32_t MaxMeshes = 4;
    static constexpr uint32_t MaxChunks = 8;
    // A chunk holds fewer vertices than this.
    static constexpr uint32_t ChunkVertexLimit = 0xFFFF;

    struct Entry {
        uint32_t indexCount = 0;
        const uint16_t* indices = nullptr;
        SharedMeshData* shared = nullptr;
    };

    uint16_t meshCount = 0;
    uint16_t chunkCount = 0;
    uint32_t maxMeshVertexCount = 0;
    uint32_t chunkEndParticle[MaxChunks] = {};
    uint32_t chunkEndVertex[MaxChunks] = {};
    uint32_t chunkEndIndex[MaxChunks] = {};
    Entry meshes[MaxMeshes];

    uint32_t TotalVertices() const { return chunkCount != 0 ? chunkEndVertex[chunkCount - 1] : 0; }
    uint32_t TotalIndices() const { return chunkCount != 0 ? chunkEndIndex[chunkCount - 1] : 0; }
    // Drops the shared-data reference of each of the first meshCount entries.
    void ReleaseMeshes();
};

// What the preparation left for the draw routines of one renderer and camera.
struct ParticleRenderNode {
    ChunkHandle geometry{nullptr, nullptr, -1, 0};
    uint32_t vertexOffset = 0;  // bytes
    uint32_t indexOffset = 0;   // bytes
    uint32_t particleCount = 0;
    Matrix4x4f meshMatrix;
    ParticleMeshSet meshSet;
    Matrix4x4f viewMatrix;
    Matrix4x4f worldToClip;
    uint32_t frameId = 0;
    VertexFormat* vertexFormat = nullptr;
    uint32_t vertexStride = 0;
    uint8_t flipWinding = 0;
    // The trail strip of this renderer (its vertex count, byte offset in the chunk), when its
    // system's trails hold points.
    ChunkHandle trailGeometry{nullptr, nullptr, -1, 0};
    uint32_t trailVertexCount = 0;
    uint32_t trailVertexOffset = 0;
};

struct ParticleDrawData {
    Matrix4x4f viewMatrix;
    Matrix4x4f viewMatrixInverse;
    Matrix4x4f simulationToWorld;
    Matrix4x4f simulationToView;
    Matrix4x4f rotationMatrix;
    Vector3f cameraVelocity{0.0f, 0.0f, 0.0f};
    uint32_t drawFlags = 0;
    float viewDepthRow[4] = {};
    float minSizePerspective = 0.0f;
    float maxSizePerspective = 0.0f;
    float minSizeOrthographic = 0.0f;
    float maxSizeOrthographic = 0.0f;
    float sheetTileCount = 1.0f;
    float sheetInvTilesX = 1.0f;
    float sheetInvTilesY = 1.0f;
    Vector3f billboardRight{0.0f, 0.0f, 0.0f};
    Vector3f billboardUp{0.0f, 0.0f, 0.0f};
    float normalBendFactor = 0.0f;
    Vector3f normalBendDirection{0.0f, 0.0f, 0.0f};
    Vector3f systemScale{1.0f, 1.0f, 1.0f};
    ParticleMeshSet meshSet;
    ParticleRenderSettings renderSettings;
    // The store and its render modules, one store reference counted for this draw; the store
    // is null for the shared quad-index entry.
    ParticleRenderShare share;
    // Particles the preparation sized the output for; the kernels write no more.
    uint32_t plannedParticles = 0;
};

// One entry of the sort order.
struct ParticleSortEntry {
    uint32_t index;
    float key;

    // Keys compared as unsigned integers of their bit patterns, larger first.
    static bool GreaterKey(const ParticleSortEntry& a, const ParticleSortEntry& b);
};

// The per-job streams, P elements each (the particle count rounded up to a multiple of 4), in
// one 16-byte aligned block under label 2 whose address is `colors`.
struct GeometryScratch {
    uint32_t* colors = nullptr;
    float* sizesX = nullptr;
    float* sizesY = nullptr;
    float* sizesZ = nullptr;
    float* sheetFrames = nullptr;
    ParticleSortEntry* sortEntries = nullptr;

    // Nothing is allocated for 0 particles: every word stays null.
    static GeometryScratch& Init(GeometryScratch& scratch, uint32_t particleCount, bool withSheetFrames,
                                 bool with3DSizes, bool withSortEntries);
    void Free();
};

// The job data block: a DynamicGeometryBatch header (the requests, the draw records as its
// caller data and the handle id), then the requests and the draw records, one allocation
// under label 2 that the completion frees.
struct ParticleGeometryJobData {
    DynamicGeometryBatch header;
    ParticleDrawData* draws = nullptr;
    uint32_t count = 0;
};
