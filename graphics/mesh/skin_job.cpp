/*
 * Builds, tears down and samples skin job records. Allocate lays out record, matrices and weights
 * in one block and Free returns that block whole, so the two array pointers are never freed on
 * their own. VertexSkinMatrix reads a filled record for a single vertex: it copies one bone's
 * matrix itself and hands two and four influences to the blending functions beside the kernels.
 */
#include "graphics/mesh/skin_job.h"

#include <new>

#include "core/memory/memory_manager.h"
#include "core/memory/ref_counted_object.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "graphics/mesh/skin_kernels.h"

namespace {

constexpr uint64_t BlockAlignment = 64;
// The record's end rounded up, so that the matrices after it start 64-byte aligned.
constexpr uint64_t RecordBytes = (sizeof(SkinJob) + BlockAlignment - 1) & ~(BlockAlignment - 1);

}  // namespace

SkinJob* SkinJob::Allocate(int32_t boneCount, int32_t blendShapeCount, bool wantSpareMatrix)
{
    if (boneCount < 0 || blendShapeCount < 0)
        return nullptr;
    // The counts only size the block here: boneCount and blendShapeCount in the record stay 0
    // until the caller sets them. The sums are 64-bit, so large counts reach the UINT32_MAX test
    // without wrapping.
    const uint64_t matrices = boneCount == 0 && wantSpareMatrix ? 1 : uint64_t(boneCount);
    const uint64_t bytes = RecordBytes + matrices * sizeof(Matrix4x4f) + uint64_t(blendShapeCount) * sizeof(float);
    if (bytes > UINT32_MAX)
        return nullptr;
    void* block = MemAlloc(size_t(bytes), uint32_t(BlockAlignment), LabelTempShared, AllocOptionAllowFailure);
    if (block == nullptr)
        return nullptr;
    auto* job = new (block) SkinJob();
    job->freeAfterRun = 1;
    auto* tail = static_cast<uint8_t*>(block) + RecordBytes;
    if (matrices != 0) {
        job->boneMatrices = reinterpret_cast<Matrix4x4f*>(tail);
        for (uint64_t index = 0; index < matrices; ++index)
            new (job->boneMatrices + index) Matrix4x4f();
    }
    if (blendShapeCount != 0) {
        job->blendShapeWeights = reinterpret_cast<float*>(tail + matrices * sizeof(Matrix4x4f));
        for (int32_t index = 0; index < blendShapeCount; ++index)
            new (job->blendShapeWeights + index) float(0.0f);
    }
    return job;
}

void SkinJob::Free(SkinJob* job)
{
    if (job == nullptr)
        return;
    // The job computing the matrices may still be writing into this block, so it has to finish
    // before the memory goes.
    if (job->dependency.group != nullptr)
        job->dependency.Sync();
    if (job->sharedDataRef != nullptr)
        ReleaseRefCounted(job->sharedDataRef);
    // The record was built by placement new, so its destructor is called by hand before the raw
    // block goes back under its label.
    job->~SkinJob();
    MemFree(job, LabelTempShared);
}

bool SkinJob::VertexSkinMatrix(uint32_t vertexIndex, Matrix4x4f& out) const
{
    if (boneCount <= 0 || boneMatrices == nullptr || boneWeights == nullptr || vertexIndex >= uint32_t(vertexCount))
        return false;
    switch (bonesPerVertex) {
    case 1: {
        const int32_t bone = static_cast<const BoneWeights1*>(boneWeights)[vertexIndex].boneIndex;
        if (bone < 0 || bone >= boneCount)
            return false;
        out = boneMatrices[bone];
        return true;
    }
    case 2:
        return BlendBoneMatrices2(out, boneMatrices, boneCount, static_cast<const BoneWeights2*>(boneWeights),
                                  vertexIndex);
    case 4:
        return BlendBoneMatrices4(out, boneMatrices, boneCount, static_cast<const BoneWeights4*>(boneWeights),
                                  vertexIndex);
    default:
        return false;
    }
}
