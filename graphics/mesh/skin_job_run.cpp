/*
 * Carries out a skin job from source vertices to destination. RunMapped recovers the record from
 * its mappedOutput, and RunAndRelease settles the destination, calls Run and frees the record if
 * asked. Run waits for the matrices first, then copies, skins, or blends into a temporary buffer
 * that is skinned or copied out.
 */
#include <cstddef>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "graphics/mesh/blend_shapes.h"
#include "graphics/mesh/skin_job.h"
#include "graphics/mesh/skin_kernels.h"

namespace {

// Positions (the first three floats of every vertex) through the 3x3 part of the spare matrix.
void RotateAndScalePositions(const SkinJob& job)
{
    // Works on a copy, so the job's own matrix keeps its translation. Positions are read from the
    // source again and stored over the ones just copied; the rest of each vertex stays as copied.
    Matrix4x4f linear = job.boneMatrices[0];
    linear.data[12] = linear.data[13] = linear.data[14] = 0.0f;
    linear.data[15] = 1.0f;
    linear.TransformPointsStrided(job.source, size_t(job.sourceStride), job.destination,
                                  size_t(job.destinationStride), size_t(job.vertexCount));
}

}  // namespace

void SkinJob::Run(SkinJob& job)
{
    if (job.dependency.group != nullptr)
        job.dependency.Sync();
    if (job.destination == nullptr || job.source == nullptr || job.vertexCount <= 0 || job.sourceStride <= 0)
        return;
    const bool blend = job.blendShapeCount != 0;
    const bool skin = job.boneCount != 0;
    const size_t bytes = size_t(job.sourceStride) * size_t(job.vertexCount);
    if (!blend && !skin) {
        std::memcpy(job.destination, job.source, bytes);
        if (job.boneMatrices != nullptr)
            RotateAndScalePositions(job);
        return;
    }
    if (!blend) {
        SkinVertices(job);
        return;
    }
    auto* blended = static_cast<uint8_t*>(MemAlloc(bytes, 1, LabelTempThread, AllocOptionAllowFailure));
    if (blended == nullptr) {
        ReportAt("No memory for a skin job's blend-shaped vertices; the mesh is not deformed", ReportMode::Error);
        return;
    }
    ApplyBlendShapes(job, blended);
    if (skin) {
        // The copy shares the matrices and skin records and only reads other vertices;
        // SkinVertices returns before blended is freed below.
        SkinJob fromBlended = job;
        fromBlended.source = blended;
        fromBlended.sharedDataRef = nullptr;
        SkinVertices(fromBlended);
    } else {
        std::memcpy(job.destination, blended, bytes);
    }
    MemFree(blended, LabelTempThread);
}

void SkinJob::RunAndRelease(void* record)
{
    auto* job = static_cast<SkinJob*>(record);
    if (job->destinationOverride != nullptr)
        job->destination = static_cast<uint8_t*>(job->destinationOverride);
    Run(*job);
    if (job->freeAfterRun != 0)
        Free(job);
}

void SkinJob::RunMapped(void* output)
{
    auto* mapped = static_cast<BufferWriteOutput*>(output);
    // Steps back from the member to the record holding it, so output must point at the
    // mappedOutput of a live SkinJob.
    auto* job = reinterpret_cast<SkinJob*>(reinterpret_cast<uint8_t*>(mapped) - offsetof(SkinJob, mappedOutput));
    job->destinationOverride = mapped->firstPointer;
    RunAndRelease(job);
}
