#pragma once
// SkinJob: the record of one mesh's deformation, filled by the skinned mesh renderer or by the
// sampling of single skinned vertices: the rest-pose source, where the deformed vertices go, the
// skin records of one influence count with their bone matrices, and the blend-shape weights
// applied before the bones. Source and destination share the normal and tangent offsets.
//
// One block holds the record, its bone matrices and its blend-shape weights (Allocate), under the
// per-frame rendering label; Free waits for the job computing the matrices and lets go of the
// mesh block the record keeps.

#include <cstdint>

#include "core/threads/job_fence.h"
#include "graphics/geometry_job_table.h"
#include "math/matrix4x4.h"

struct BlendShapeSet;
struct GraphicsBuffer;
class SharedMeshData;

struct SkinJob {
    // A record with every field empty and freeAfterRun set, followed in the same 64-byte aligned
    // block by boneCount matrices (boneMatrices, 64-byte aligned; one spare matrix when boneCount
    // is 0 and wantSpareMatrix is set) and blendShapeCount weights (blendShapeWeights); each
    // pointer stays null for a count of 0. The caller fills every other field. Null when memory
    // runs out or the counts are negative.
    static SkinJob* Allocate(int32_t boneCount, int32_t blendShapeCount, bool wantSpareMatrix);
    // Syncs the dependency, releases sharedDataRef and frees the block; nothing for null.
    static void Free(SkinJob* job);

    // The whole deformation (graphics/mesh/skin_job_run.cpp), on any thread: waits for the
    // dependency; without a destination nothing. Neither bones nor blend shapes: the source is
    // copied, and a spare matrix then rotates and scales (never translates) the positions. Blend
    // shapes are added in a temporary copy first, which the bones then move or which is copied
    // out as it is. Bones alone skin straight from the source.
    static void Run(SkinJob& job);
    // The job-system entry: destinationOverride replaces destination when set, Run, then Free
    // when freeAfterRun is set. job is a SkinJob.
    static void RunAndRelease(void* job);

    // Replaces destination at run time when set (the device's mapped target buffer).
    void* destinationOverride = nullptr;
    int32_t bonesPerVertex = 0;        // 1, 2 or 4
    const void* boneWeights = nullptr;  // the mesh's skin records of bonesPerVertex influences
    int32_t boneCount = 0;             // 0: no bones move the vertices
    const uint8_t* source = nullptr;
    uint8_t* destination = nullptr;    // null: nothing is written
    int32_t sourceStride = 0;          // bytes a vertex
    int32_t destinationStride = 0;
    int32_t normalOffset = 0;          // bytes into a vertex
    int32_t tangentOffset = 0;
    uint8_t hasNormals = 0;
    uint8_t hasTangents = 0;
    int32_t vertexCount = 0;
    Matrix4x4f* boneMatrices = nullptr;  // boneCount column-major skin matrices
    float* blendShapeWeights = nullptr;  // blendShapeCount channel weights
    int32_t blendShapeCount = 0;               // 0: no blend shapes
    const BlendShapeSet* blendShapeData = nullptr;
    // The job that computes boneMatrices; empty when there is none.
    JobFence dependency;
    uint8_t freeAfterRun = 0;
    uint8_t gpuSkinning = 0;
    GraphicsBuffer* gpuBoneWeights = nullptr;
    // Kept while a deferred job reads the mesh.
    SharedMeshData* sharedDataRef = nullptr;
    // Where the device's buffer write job hands this job its mapped destination: the job given to
    // GraphicsDevice::ScheduleBufferWriteJobs is RunMapped, with this as the entry's output.
    BufferWriteOutput mappedOutput;

    // The buffer write job: the mapped pointer becomes destinationOverride, then RunAndRelease.
    static void RunMapped(void* mappedOutput);

    // The skin matrix of one vertex, what a sampler of single vertices moves it by: its bone's
    // matrix for one influence, the blend of its two or four bones' matrices otherwise. False,
    // with out untouched, for a job without bones or skin records, a vertex past the job's, or a
    // bone index outside the matrices.
    bool VertexSkinMatrix(uint32_t vertexIndex, Matrix4x4f& out) const;
};
