// The skinning step of skinned mesh renderers: preparing a renderer's SkinJob, executing a frame's
// jobs (the device skins, or CPU jobs write the device's mapped buffers), the cloth form that
// skins into the renderer's staging vertices for its cloth, the immediate form a node built
// before the step needs, and the sampling form other subsystems read single vertices through.

#include <cstring>
#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/services/animation_skinning_callbacks.h"
#include "core/services/cloth_interface.h"
#include "core/services/module_interface_slots.h"
#include "core/threads/job_batch_builder.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/blend_shapes.h"
#include "graphics/mesh/skin_job.h"
#include "graphics/mesh/skinned_vertex_buffer.h"
#include "math/aabb_transform.h"
#include "objects/transform/transform.h"
#include "render/renderers/skinned_mesh_renderer.h"
#include "render/renderers/skinned_mesh_update.h"
#include "runtime/quality_level.h"
#include "runtime/quality_settings.h"

namespace {

// Buffer usage modes of a renderer's deformed-vertex buffer.
constexpr int32_t CpuWrittenBufferMode = 1;
// PrepareSkinnedBuffer compares the wanted mode with the one stored on the buffer, so a renderer
// that moves between device and CPU skinning gets its buffer set up again.
constexpr int32_t DeviceSkinnedBufferMode = 3;
// Entries of a frame's CPU skin jobs up to this many live on the stack.
constexpr uint32_t SkinEntryStackLimit = 62;
// Matrix jobs of one frame's batch before it is kicked on its own.
constexpr int32_t MatrixJobBatch = 64;

// A renderer quality of 0 leaves the choice to the current quality level; any other value is
// itself the bone count. With no settings or no current level the answer is 1.
int32_t BonesPerVertex(int32_t quality)
{
    if (quality != 0)
        return quality;
    const QualitySettings* settings = QualitySettings::Get();
    const QualityLevel* level = settings != nullptr ? settings->CurrentLevel() : nullptr;
    return level != nullptr ? level->skinWeights : 1;
}

// Only stream 0 is deformed. PrepareSkin takes the source, stride and buffer size from it, and
// leaves out normals or tangents that the mesh keeps in another stream.
const StreamInfo& SkinnedStream(const Mesh& mesh) { return mesh.GetVertexData().streams[0]; }

}  // namespace

bool SkinnedMeshRenderer::deviceSkinningAllowed = true;

// A renderer with a cloth never qualifies, because its skinned vertices must land in staging
// memory where the cloth can read them.
bool SkinnedMeshRenderer::CanUseDeviceSkinning() const
{
    return clothLink == nullptr && deviceSkinState != nullptr && deviceSkinningAllowed &&
           GetGraphicsCaps().supportsDeviceSkinning != 0;
}

// ======== Preparing a job ========

SkinJob* SkinnedMeshRenderer::PrepareSkin(uint32_t flags, JobBatchBuilder* batch)
{
    // Cleared before anything can fail, so a renderer whose preparation returns null is not
    // prepared again on account of this byte until something sets it.
    needsSkinByte = 0;
    if (cachedMesh == nullptr || cachedMesh->GetSubMeshCount() == 0)
        return nullptr;
    Mesh& target = *cachedMesh;
    const SharedMeshData& shared = target.GetSharedData();
    // This local count of bind poses hides the member array of the same name, which
    // PrepareSkinForSampling reads.
    int32_t bones = int32_t(shared.bindPoses.Size());
    const int32_t active = int32_t(CountActiveBlendShapes());
    bool skin = false;
    bool device = false;
    bool blend = false;
    if (bones > 0) {
        // Vertices pick their matrices by bone index, so an index at or past the count would read
        // outside the matrix array. With 30 bind poses the highest index allowed is 29.
        if (!target.SkinBoneIndicesBelow(uint32_t(bones))) {
            ReportAt("The mesh's bone weights reference more bones than the renderer has; it is not deformed",
                     ReportMode::Error, GetInstanceId());
            return nullptr;
        }
        // A mesh with bind poses but no weights, or an animator-driven renderer with an empty bone
        // cache, is not refused: it falls through to the unskinned job below.
        skin = !shared.skin.Empty() && (!UsesAnimatorBones() || !GetBoneCache().Empty());
        blend = active > 0;
        // One active blend shape is enough to move the whole renderer to the CPU path, even where
        // the caller and the device would allow device skinning.
        device = !blend && (flags & PrepareSkinFlags::DeviceAllowed) != 0 && CanUseDeviceSkinning();
    }
    if (!skin) {
        bones = 0;
        device = false;
        blend = cachedChannelCount > 0;
    }
    skinnedChannelMask = target.GetChannelMask();
    // From here on each failing return must free the job. On success it passes to the caller, who
    // executes or frees it.
    SkinJob* job = SkinJob::Allocate(bones, active, active == 0 || clothLink != nullptr);
    if (job == nullptr)
        return nullptr;
    job->boneCount = bones;
    job->blendShapeCount = active;
    job->vertexCount = int32_t(target.GetVertexCount());
    job->gpuSkinning = device ? 1 : 0;
    Transform* root = GetActualRootBone();
    if (skin) {
        job->bonesPerVertex = BonesPerVertex(quality);
        job->boneWeights = target.GetSkin(uint32_t(job->bonesPerVertex));
        // Skinned vertices end up in the root bone's space with the root's scale left out; without
        // a root bone the default matrix takes its place.
        const Matrix4x4f space = root != nullptr ? root->GetWorldToLocalMatrixNoScale() : Matrix4x4f();
        if (UsesAnimatorBones()) {
            // The two branches differ in timing. The animator's matrices may still be on their way
            // when this returns, tracked by job->dependency, while ComputeSkinMatrices has filled
            // the array by the time it returns.
            if (!ScheduleAnimatorMatrices(*job, uint32_t(bones), space, batch)) {
                SkinJob::Free(job);
                return nullptr;
            }
        } else if (!ComputeSkinMatrices(space, job->boneMatrices, uint32_t(bones))) {
            SkinJob::Free(job);
            return nullptr;
        }
    } else if (clothLink != nullptr && job->boneMatrices != nullptr && root != nullptr) {
        // An unskinned cloth job still carries the root's local-to-world matrix in its first slot,
        // though boneCount stays 0. Code that reads the matrices must not take a non-null array to
        // mean there are bones.
        job->boneMatrices[0] = root->GetLocalToWorldMatrix();
    } else {
        job->boneMatrices = nullptr;
    }
    if (!skin)
        job->boneWeights = nullptr;
    if (blend && active > 0) {
        // The job gets its own copy of the first active weights, so a later change to the
        // renderer's array does not reach a job that has yet to run. The shape data is not copied;
        // the job points into the mesh.
        std::memcpy(job->blendShapeWeights, blendShapeWeights.Data(), size_t(active) * sizeof(float));
        job->blendShapeData = &target.blendShapes;
    }
    const StreamInfo& stream = SkinnedStream(target);
    const VertexData& vertices = target.GetVertexData();
    job->source = vertices.data != nullptr ? vertices.data + stream.offset : nullptr;
    // Input and output share one stride, so the deformed buffer keeps the layout of the mesh's
    // stream and the channel offsets below hold for both. A stride of 40 with 1000 vertices needs
    // 40000 bytes.
    job->sourceStride = job->destinationStride = int32_t(stream.stride);
    const uint32_t bytes = stream.stride * target.GetVertexCount();
    // The frame's cloth form readies the device buffer too, although its job writes to staging,
    // because UploadClothResults later copies the vertices there. PrepareCloth passes
    // KeepDeviceBuffers and so needs no graphics device here.
    if ((flags & PrepareSkinFlags::KeepDeviceBuffers) == 0 && !PrepareSkinnedBuffer(device, bytes)) {
        SkinJob::Free(job);
        return nullptr;
    }
    // A device job goes back without channel offsets or a destination; those are filled in for CPU
    // runs only.
    if (device)
        return job;
    const ChannelInfo& normal = vertices.channels[VertexChannel::Normal];
    const ChannelInfo& tangent = vertices.channels[VertexChannel::Tangent];
    // A channel counts only if it exists and lies in stream 0, since its offset is applied to that
    // stream's vertices.
    job->hasNormals = normal.dimension != 0 && normal.stream == 0 ? 1 : 0;
    job->normalOffset = normal.offset;
    job->hasTangents = tangent.dimension != 0 && tangent.stream == 0 ? 1 : 0;
    job->tangentOffset = tangent.offset;
    if ((flags & PrepareSkinFlags::IntoStaging) != 0) {
        if (!stagingVertices.Resize(bytes)) {
            SkinJob::Free(job);
            return nullptr;
        }
        // The destination belongs to the renderer, not the job, so the staging array must not be
        // resized while the job is running.
        job->destination = stagingVertices.Data();
    }
    return job;
}

// Makes the animation module fill the job's matrices, in one of three ways: through the frame's
// batch, directly on the queue, or inline when there is no queue. It returns false only before
// anything is scheduled, so the caller may then free the job.
bool SkinnedMeshRenderer::ScheduleAnimatorMatrices(SkinJob& job, uint32_t count, const Matrix4x4f& space,
                                                   JobBatchBuilder* batch)
{
    (void)space;  // the animation module writes the matrices in the renderer's root space
    BoneMatrixRequest* request = MakeAnimatorMatrixRequest(job.boneMatrices, count, true, 0);
    if (request == nullptr)
        return false;
    AnimationSkinningCallbacks* callbacks = GetAnimationSkinningCallbacks();
    JobFence* animatorFence = callbacks->AnimatorJobFence(*boneCacheAnimator);
    // Copied by value because the animator's own fence is overwritten below with that of the new
    // job.
    const JobFence after = animatorFence != nullptr ? *animatorFence : JobFence{};
    if (batch != nullptr) {
        batch->ScheduleJob(matrixJobFence, callbacks->BoneMatrixJob(), request, after);
    } else if (JobQueue* queue = JobQueue::Get()) {
        queue->ScheduleJob(matrixJobFence, callbacks->BoneMatrixJob(), request, after, 0);
    } else {
        // With no queue the matrices are written before the return, so job.dependency is left
        // alone and nobody has to wait.
        if (animatorFence != nullptr && animatorFence->group != nullptr)
            animatorFence->Wait();
        callbacks->BoneMatrixJob()(request);
        return true;
    }
    // The matrix job becomes the animator's latest work, so whoever next takes the animator's
    // fence also waits for this job, and through it for the work before it.
    if (animatorFence != nullptr)
        *animatorFence = matrixJobFence;
    // ExecuteSkin syncs on this before it passes the matrices to the device.
    job.dependency = matrixJobFence;
    return true;
}

// Gives the renderer a device buffer of the right mode and size, and leaves one that already fits
// as it is. A mesh that grows from 1000 to 1200 vertices at stride 40 goes from 40000 to 48000
// bytes, which forces a new setup.
bool SkinnedMeshRenderer::PrepareSkinnedBuffer(bool device, uint32_t bytes)
{
    GraphicsDevice* graphics = GetThreadGraphicsDevice();
    if (graphics == nullptr)
        return false;
    // The result must be stored back, since MakeUnique may return a different buffer from the one
    // passed in.
    skinnedBuffer = skinnedBuffer != nullptr ? SkinnedVertexBuffer::MakeUnique(skinnedBuffer, *graphics)
                                             : SkinnedVertexBuffer::CreateOnDevice(*graphics);
    if (skinnedBuffer == nullptr || skinnedBuffer->GetBuffer() == nullptr)
        return false;
    const int32_t mode = device ? DeviceSkinnedBufferMode : CpuWrittenBufferMode;
    GraphicsBuffer* buffer = skinnedBuffer->GetBuffer();
    if (skinnedBuffer->storageMode != mode || buffer->IsLost() || buffer->byteSize != bytes) {
        // No contents are passed, as the skinning that follows writes the vertices.
        graphics->UpdateBuffer(buffer, 0, mode, bytes, nullptr, 0);
        skinnedBuffer->storageMode = mode;
    }
    return true;
}

// ======== Executing ========

void SkinnedMeshRenderer::ExecuteSkin(SkinJob* job, bool isLastDeviceJob, GraphicsDevice& device,
                                      BufferWriteEntry* entries, uint32_t& entryCount)
{
    // A write still under way for this renderer must finish before its buffer is used again.
    // Zeroing the handle keeps it from being finished twice.
    if (pendingUpdateHandle != 0) {
        device.FinishGeometryWriteJob(pendingUpdateHandle);
        pendingUpdateHandle = 0;
    }
    GraphicsBuffer* buffer = skinnedBuffer != nullptr ? skinnedBuffer->GetBuffer() : nullptr;
    if (job->gpuSkinning != 0) {
        // The animation job may still be writing the matrices that the next call hands to the
        // device.
        if (job->dependency.group != nullptr)
            job->dependency.Sync();
        device.SetSkinBoneMatrices(deviceSkinState, job->boneMatrices, job->boneCount);
        StreamSetup streams{};
        cachedMesh->SetupStreams(streams, SkinnedStream(*cachedMesh).channelMask, nullptr, true);
        device.SkinOnDevice(&streams, job->gpuBoneWeights, deviceSkinState, buffer, uint32_t(job->vertexCount),
                            job->bonesPerVertex, SkinnedStream(*cachedMesh).channelMask, isLastDeviceJob);
        if (FrameStats& stats = device.GetFrameStats(); stats.IsTiming())
            stats.CountDeviceSkinnedMesh(uint32_t(job->vertexCount));
        // A device job ends here: it adds no entry, and the caller must not touch the pointer
        // afterwards.
        SkinJob::Free(job);
        return;
    }
    // The CPU job runs after this method has returned, so it takes its own reference on the mesh's
    // shared data.
    job->sharedDataRef = cachedMesh->AcquireSharedData();
    pendingUpdateHandle = device.GetHandleAllocator().Allocate();
    // Only CPU jobs take an entry, which keeps the array packed: five jobs of which two go to the
    // device leave entryCount at 3. The caller must provide room for one entry per job.
    BufferWriteEntry& entry = entries[entryCount++];
    entry = BufferWriteEntry{};
    entry.handleId = pendingUpdateHandle;
    // The entry points at a field inside the job, so the job has to outlive the scheduled write.
    entry.output = &job->mappedOutput;
    entry.firstSource = buffer;
    entry.firstSize = buffer != nullptr ? buffer->byteSize : 0;
}

// Prepares and submits a single renderer outside the frame step. True means the work was handed
// over, not that a CPU write is done; PrepareRenderNode finishes pendingUpdateHandle before it
// builds the node.
bool SkinnedMeshRenderer::SkinNow()
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return false;
    SkinJob* job = PrepareSkin(PrepareSkinFlags::DeviceAllowed, nullptr);
    if (job == nullptr)
        return false;
    if (job->gpuSkinning != 0)
        job->gpuBoneWeights = cachedMesh->GetSkinBuffer(uint32_t(job->bonesPerVertex));
    BufferWriteEntry entry;
    uint32_t count = 0;
    // As the only job it is also the last device job. The count stays 0 if the device took it, and
    // then there is no buffer write to schedule.
    ExecuteSkin(job, true, *device, &entry, count);
    if (count == 1)
        device->ScheduleBufferWriteJobs(&SkinJob::RunMapped, &entry, 1);
    return true;
}

// ======== The frame step ========

void UpdateSkinnedMeshes(bool renderingForm, DynamicArray<SkinnedMeshRenderer*>* outList)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    ListNode& head = SkinnedMeshRenderer::SkinList();
    uint32_t listed = 0;
    // Counted first so that both arrays can be reserved in full; a renderer adds at most one
    // element to each.
    for (ListNode* link = head.Previous(); link != &head; link = link->Previous())
        ++listed;
    // Emptied ahead of the early returns, so a caller does not read the list of a former call.
    if (outList != nullptr)
        outList->Resize(0);
    if (listed == 0 || (renderingForm && device == nullptr))
        return;
    DynamicArray<SkinnedMeshRenderer*> renderers{LabelTempThread};
    DynamicArray<SkinJob*> jobs{LabelTempThread};
    if (!renderers.Reserve(listed) || !jobs.Reserve(listed))
        return;
    const uint32_t flags =
        renderingForm ? SkinnedMeshRenderer::PrepareSkinFlags::DeviceAllowed : SkinnedMeshRenderer::PrepareSkinFlags::IntoStaging;
    // Raw storage lets the builder exist only when there is a job queue. It must be destroyed by
    // hand at the end, so do not add a return in between.
    alignas(JobBatchBuilder) unsigned char batchRoom[sizeof(JobBatchBuilder)];
    JobBatchBuilder* batch = JobQueue::Get() != nullptr ? new (batchRoom) JobBatchBuilder(0, MatrixJobBatch) : nullptr;
    SkinJob* lastDeviceJob = nullptr;
    // Earliest entrant first: renderers enter right after the head.
    for (ListNode* link = head.Previous(); link != &head; link = link->Previous()) {
        SkinnedMeshRenderer* renderer = SkinnedMeshRenderer::FromSkinListLink(link);
        // The rendering form skips renderers with a cloth and the cloth form skips those without,
        // so one call prepares a renderer for one form only.
        if ((renderer->clothLink == nullptr) != renderingForm)
            continue;
        SkinJob* job = renderer->PrepareSkin(flags, batch);
        if (job == nullptr)
            continue;
        if (job->gpuSkinning != 0) {
            job->gpuBoneWeights = renderer->cachedMesh->GetSkinBuffer(uint32_t(job->bonesPerVertex));
            // Overwritten by each device job, so after the loop it names the last one in list
            // order, the one ExecuteSkin reports to the device as last.
            lastDeviceJob = job;
        }
        // Nobody waits for the rendering form's CPU jobs, so they free themselves. The cloth form
        // still reads the destination and offsets after the run, and frees its jobs itself.
        job->freeAfterRun = renderingForm ? 1 : 0;
        renderers.PushBack(renderer);
        jobs.PushBack(job);
    }
    // The matrix jobs must be released before ExecuteSkin syncs on their fences.
    if (batch != nullptr)
        batch->Kick();
    if (renderingForm && !jobs.Empty()) {
        BufferWriteEntry stackEntries[SkinEntryStackLimit];
        BufferWriteEntry* entries = stackEntries;
        // Up to 62 jobs use the stack array; the 63rd moves all entries to the heap.
        if (jobs.Size() > SkinEntryStackLimit)
            entries = static_cast<BufferWriteEntry*>(MemAlloc(sizeof(BufferWriteEntry) * jobs.Size(),
                                                              alignof(BufferWriteEntry), LabelTempThread,
                                                              AllocOptionAllowFailure));
        if (entries == nullptr) {
            ReportAt("No memory for a frame's skin entries; no renderer is deformed this frame", ReportMode::Error);
            for (SkinJob* job : jobs)
                SkinJob::Free(job);
        } else {
            uint32_t count = 0;
            for (uint32_t index = 0; index < jobs.Size(); ++index)
                renderers[index]->ExecuteSkin(jobs[index], jobs[index] == lastDeviceJob, *device, entries, count);
            device->ScheduleBufferWriteJobs(&SkinJob::RunMapped, entries, int32_t(count));
            // The entries are gone after this, so the device may not hold on to the array once the
            // scheduling call returns.
            if (entries != stackEntries)
                MemFree(entries, LabelTempThread);
        }
    } else if (!jobs.Empty()) {
        DynamicArray<JobFence> fences{LabelTempThread};
        // A zeroed fence has no group, which is how the second loop tells a job that already ran
        // inline from one it must wait for.
        fences.ResizeZeroFilled(jobs.Size(), LabelTempThread);
        JobQueue* queue = JobQueue::Get();
        for (uint32_t index = 0; index < jobs.Size(); ++index) {
            if (queue != nullptr)
                queue->ScheduleJobWithoutDependency(fences[index], &SkinJob::RunAndRelease, jobs[index], 0);
            else
                SkinJob::RunAndRelease(jobs[index]);
        }
        ClothInterface* cloth = GetClothInterface();
        // Waiting in a second loop lets all jobs be queued first and run side by side, while the
        // cloths are still served in list order.
        for (uint32_t index = 0; index < jobs.Size(); ++index) {
            if (fences[index].group != nullptr)
                fences[index].Sync();
            SkinJob* job = jobs[index];
            // Normals and tangents are interleaved with the positions, so their pointers are
            // offsets into the same memory. With stride 40 and normal offset 12, the first normal
            // is at byte 12 and the second at byte 52. A missing channel is passed as null.
            if (cloth != nullptr)
                cloth->OnSkinned(renderers[index]->clothLink, job->destination,
                                 job->hasNormals != 0 ? job->destination + job->normalOffset : nullptr,
                                 job->hasTangents != 0 ? job->destination + job->tangentOffset : nullptr,
                                 uint32_t(job->destinationStride), false);
            SkinJob::Free(job);
        }
        fences.ClearAndFree();
    }
    if (outList != nullptr) {
        outList->Resize(0);
        for (SkinnedMeshRenderer* renderer : renderers)
            outList->PushBack(renderer);
    }
    if (batch != nullptr) {
        // The builder was made with placement new in stack storage, so its destructor is called by
        // hand and no memory is freed.
        batch->Kick();
        batch->~JobBatchBuilder();
    }
    renderers.ClearAndFree();
    jobs.ClearAndFree();
}

void RunFrameSkinning() { UpdateSkinnedMeshes(true, nullptr); }

// ======== Cloth ========

void SkinnedMeshRenderer::PrepareCloth()
{
    if (clothLink == nullptr)
        return;
    // Without DeviceAllowed the job is a CPU one, and it fills the staging array while the device
    // buffer stays untouched.
    SkinJob* job = PrepareSkin(PrepareSkinFlags::KeepDeviceBuffers | PrepareSkinFlags::IntoStaging, nullptr);
    if (job == nullptr)
        return;
    // Runs on the calling thread, so the vertices are complete when the cloth receives them.
    SkinJob::Run(*job);
    if (ClothInterface* cloth = GetClothInterface())
        cloth->OnSkinned(clothLink, job->destination, job->hasNormals != 0 ? job->destination + job->normalOffset : nullptr,
                         job->hasTangents != 0 ? job->destination + job->tangentOffset : nullptr,
                         uint32_t(job->destinationStride), true);
    SkinJob::Free(job);
}

void SkinnedMeshRenderer::UploadClothResults(const AABB& clothWorldBounds)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    // Empty staging vertices mean nothing was skinned for a cloth yet, so the buffer keeps what it
    // has.
    if (stagingVertices.Empty() || skinnedBuffer == nullptr || device == nullptr)
        return;
    skinnedBuffer = SkinnedVertexBuffer::MakeUnique(skinnedBuffer, *device);
    if (skinnedBuffer == nullptr)
        return;
    GraphicsBuffer* buffer = skinnedBuffer->GetBuffer();
    // The write covers the whole staging array, so the buffer must be at least that large; the
    // frame step sizes both from the same byte count. If mapping fails, the copy is skipped but
    // the bounds below are still updated.
    if (void* mapped = device->BeginBufferWrite(buffer, 0, stagingVertices.Size())) {
        std::memcpy(mapped, stagingVertices.Data(), stagingVertices.Size());
        device->EndBufferWrite(buffer, stagingVertices.Size());
    }
    // The cloth reports world bounds while the renderer keeps them relative to its root bone. This
    // matrix includes the root's scale, unlike the one used for skinning.
    if (Transform* root = GetActualRootBone())
        localBounds = TransformAABB(clothWorldBounds, root->GetWorldToLocalMatrix());
    dirtyLocalBounds = 0;
    MarkDirty();
}

// ======== Sampling ========

SkinJob* SkinnedMeshRenderer::PrepareSkinForSampling(const Matrix4x4f& space)
{
    // The sampling job computes its matrices in the caller's space before returning, and touches
    // no device buffer. It sets neither source nor destination, and the caller owns the result.
    if (cachedMesh == nullptr)
        return nullptr;
    Mesh& target = *cachedMesh;
    const int32_t bindPoses = int32_t(target.GetSharedData().bindPoses.Size());
    const int32_t active = int32_t(CountActiveBlendShapes());
    bool skin = bindPoses > 0 && !target.GetSharedData().skin.Empty() && (!bones.Empty() || !GetBoneCache().Empty());
    // The same check as the frame's preparation: the sampler blends matrices by these indices.
    if (skin && !target.SkinBoneIndicesBelow(uint32_t(bindPoses))) {
        ReportAt("The mesh's bone weights reference more bones than the renderer has; it is not sampled",
                 ReportMode::Error, GetInstanceId());
        return nullptr;
    }
    SkinJob* job = SkinJob::Allocate(skin ? bindPoses : 0, active, active == 0);
    if (job == nullptr)
        return nullptr;
    job->blendShapeCount = active;
    job->vertexCount = int32_t(target.GetVertexCount());
    if (skin) {
        job->bonesPerVertex = BonesPerVertex(quality);
        job->boneWeights = target.GetSkin(uint32_t(job->bonesPerVertex));
        // Failed matrices do not fail the job here, as they do in PrepareSkin: the bone count
        // becomes 0, the weights are dropped, and blend shapes can still be sampled.
        job->boneCount = ComputeSkinMatrices(space, job->boneMatrices, uint32_t(bindPoses)) ? bindPoses : 0;
    }
    if (job->boneCount == 0)
        job->boneWeights = nullptr;
    if (active > 0 || (!skin && cachedChannelCount > 0)) {
        if (active > 0)
            std::memcpy(job->blendShapeWeights, blendShapeWeights.Data(), size_t(active) * sizeof(float));
        job->blendShapeData = &target.blendShapes;
    }
    return job;
}

// ======== The node ========

int32_t SkinnedMeshRenderer::PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context)
{
    if (cachedMesh == nullptr)
        return -1;
    cachedMesh->CheckGpuBuffersLost();
    // The mesh's own buffers are brought up to date first, because device skinning in SkinNow
    // reads its streams.
    if ((cachedMesh->GetFlags() & (MeshFlag::VerticesDirty | MeshFlag::IndicesDirty)) != 0)
        cachedMesh->UploadGpuBuffers();
    // Covers renderers the frame step did not leave with a usable buffer, including one whose
    // device buffer was lost since. If skinning fails, -1 says there is no node.
    if (needsSkinByte != 0 || skinnedBuffer == nullptr || skinnedBuffer->GetBuffer() == nullptr ||
        skinnedBuffer->GetBuffer()->IsLost()) {
        if (!SkinNow())
            return -1;
    }
    // The write may come from the frame step or from SkinNow just above; either way it must be
    // finished before a node uses the buffer.
    if (pendingUpdateHandle != 0) {
        if (GraphicsDevice* device = GetThreadGraphicsDevice())
            device->FinishGeometryWriteJob(pendingUpdateHandle);
        pendingUpdateHandle = 0;
    }
    return BuildSkinnedNode(queue, context);
}
