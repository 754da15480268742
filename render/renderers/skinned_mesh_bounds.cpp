// Bounds and the bake of skinned mesh renderers: deformed vertices are in the unscaled space of
// the root bone, so the node carries the root's rotation and position only, and the bounds
// follow the bones' boxes without reading the deformed vertices.

#include <cstring>

#include "core/memory/memory_manager.h"
#include "graphics/mesh/skin_job.h"
#include "math/aabb_transform.h"
#include "objects/transform/transform.h"
#include "objects/transform/transform_hierarchy.h"
#include "render/renderers/skinned_mesh_renderer.h"

namespace {

// Bone matrices of one computation: on the stack for small skeletons.
constexpr uint32_t StackMatrixCount = 31;

// The count is not stored, so Data must be given the count the constructor got: both decide from
// it whether the matrices are inline (31 or fewer) or on the heap (32 or more).
class BoneMatrices {
public:
    explicit BoneMatrices(uint32_t count)
    {
        if (count > StackMatrixCount) {
            // A failed allocation leaves heap null, and Data hands that null out for a count above
            // 31, so callers test the pointer before filling it.
            heap = static_cast<Matrix4x4f*>(
                MemAlloc(sizeof(Matrix4x4f) * count, alignof(Matrix4x4f) < 16 ? 16 : alignof(Matrix4x4f),
                         LabelTempThread, AllocOptionAllowFailure));
            if (heap != nullptr)
                for (uint32_t index = 0; index < count; ++index)
                    new (heap + index) Matrix4x4f();
        }
    }
    ~BoneMatrices()
    {
        if (heap != nullptr)
            MemFree(heap, LabelTempThread);
    }
    // A copy would share the heap block, and both destructors would free it.
    BoneMatrices(const BoneMatrices&) = delete;
    BoneMatrices& operator=(const BoneMatrices&) = delete;
    // Null when the heap block could not be had.
    Matrix4x4f* Data(uint32_t count) { return count > StackMatrixCount ? heap : local; }

private:
    alignas(16) Matrix4x4f local[StackMatrixCount];
    Matrix4x4f* heap = nullptr;
};

// Compares exactly with the inverted infinite box that ComputeBoneBounds also starts its total
// from.
bool IsEmptyBox(const MinMaxAABB& box) { return box.min == Maths::InfinityVector && box.max == -Maths::InfinityVector; }

Matrix4x4f TranslationRotation(const Vector3f& position, const Quaternionf& rotation)
{
    Matrix4x4f m;
    m.SetTranslationRotation(position, rotation);
    return m;
}

}  // namespace

// ======== Bone boxes ========

bool SkinnedMeshRenderer::ComputeBoneBounds(const Matrix4x4f* matrices, uint32_t count, MinMaxAABB& out)
{
    if (cachedMesh == nullptr || !cachedMesh->SkinBoneIndicesBelow(count))
        return false;
    const DynamicArray<MinMaxAABB>& boxes = cachedMesh->GetBoneBounds();
    // The loop reads one box per matrix; surplus boxes are ignored. Both refusals come before out
    // is written, so the caller's box is unchanged on false.
    if (boxes.Size() < count)
        return false;
    MinMaxAABB total(Maths::InfinityVector, -Maths::InfinityVector);
    for (uint32_t bone = 0; bone < count; ++bone) {
        // An inverted infinite box has no usable centre or extents, and one such bone would spoil
        // the whole total.
        if (IsEmptyBox(boxes[bone]))
            continue;
        const AABB moved = TransformAABB(boxes[bone].ToAABB(), matrices[bone]);
        // Two opposite corners are enough to take in a box: centre 2 with extent 1 adds the points
        // 1 and 3 on that axis.
        total.Encapsulate(moved.center - moved.extents);
        total.Encapsulate(moved.center + moved.extents);
    }
    out = total;
    return true;
}

bool SkinnedMeshRenderer::ComputeRootLocalBounds(MinMaxAABB& out)
{
    const uint32_t count = cachedMesh != nullptr ? cachedMesh->GetSharedData().bindPoses.Size() : 0;
    Transform* root = GetActualRootBone();
    BoneMatrices matrices(count);
    Matrix4x4f* data = matrices.Data(count);
    if (root == nullptr || data == nullptr)
        return false;
    // The inverse includes the root's scale, because UpdateBounds carries localBounds back to
    // world space through the root's full matrix. The matrices must be filled before the boxes are
    // carried through them, which the order of the two calls ensures.
    return GetBoneMatricesInSpace(root->GetWorldToLocalMatrix(), data, count) && ComputeBoneBounds(data, count, out);
}

AABB SkinnedMeshRenderer::GetLocalBounds()
{
    RendererNode& node = GetNode();
    if (node.transformDirty != 0 || node.boundsDirty != 0) {
        UpdateBounds();
        // UpdateBounds leaves both flags alone, so they are cleared here, after the node has been
        // refreshed.
        node.transformDirty = 0;
        node.boundsDirty = 0;
    }
    // The box computed from the bones' current pose is stored only in the node; that path of
    // UpdateBounds does not write localBounds.
    return updateWhenOffscreen != 0 ? node.localAABB : localBounds;
}

void SkinnedMeshRenderer::SetLocalBounds(const AABB& box)
{
    localBounds = box;
    // With the flag clear, UpdateBounds uses the given box instead of computing one over it.
    dirtyLocalBounds = 0;
}

// ======== The node's world data ========

void SkinnedMeshRenderer::UpdateBounds()
{
    RendererNode& node = GetNode();
    Transform* root = GetActualRootBone();
    // Without a root the node keeps its earlier matrix and boxes.
    if (root == nullptr)
        return;
    const Vector3f position = root->GetPosition();
    const Quaternionf rotation = root->GetRotation();
    const uint32_t flags = root->GetWorldScaleFlags();
    const bool hasWeights = cachedMesh != nullptr && !cachedMesh->GetSharedData().skin.Empty();
    const bool deformed = cachedMesh == nullptr || hasWeights;
    // True when the root has scale that the node matrix leaves out, so the local box has to take
    // it in at the end.
    bool scaled;
    if (cachedMesh != nullptr && !hasWeights && clothLink == nullptr && flags != 0) {
        node.worldMatrix = root->GetLocalToWorldMatrix();
        node.worldScaleFlags = flags;
        scaled = false;
    } else {
        // Deformed vertices are in the root's unscaled space: their node carries no scale.
        node.worldMatrix = TranslationRotation(position, rotation);
        node.worldScaleFlags = flags & uint32_t(TransformScaleFlags::Mirrored);
        scaled = flags != 0;
    }
    if (updateWhenOffscreen != 0 && deformed) {
        const uint32_t count = cachedMesh != nullptr ? cachedMesh->GetSharedData().bindPoses.Size() : 0;
        BoneMatrices matrices(count);
        Matrix4x4f* data = matrices.Data(count);
        MinMaxAABB box;
        // This path gets the world box first, straight from the bones' world matrices, and derives
        // the local box from it. Any failure falls through to the stored bounds.
        if (data != nullptr && GetBoneWorldMatrices(data, count) && ComputeBoneBounds(data, count, box)) {
            node.worldAABB = box.ToAABB();
            Matrix4x4f inverse;
            inverse.SetTRInverse(position, rotation);
            node.localAABB = TransformAABB(node.worldAABB, inverse);
            return;
        }
    }
    // The flag is cleared only when a box was found, so the bounds are computed once and then
    // reused.
    if (dirtyLocalBounds != 0) {
        MinMaxAABB box;
        if (cachedMesh != nullptr && !deformed) {
            localBounds = cachedMesh->GetBounds();
            dirtyLocalBounds = 0;
        } else if (ComputeRootLocalBounds(box)) {
            localBounds = box.ToAABB();
            dirtyLocalBounds = 0;
        } else {
            // Tried again at the next update.
            localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        }
    }
    node.localAABB = localBounds;
    // Without scale flags the node matrix is the root's whole transform, and the local box needs
    // no correction.
    if (flags == 0) {
        node.worldAABB = TransformAABB(localBounds, node.worldMatrix);
        return;
    }
    const Matrix4x4f full = root->GetLocalToWorldMatrix();
    node.worldAABB = TransformAABB(localBounds, full);
    if (scaled) {
        Matrix4x4f inverse;
        inverse.SetTRInverse(position, rotation);
        Matrix4x4f scaleOnly;
        // The inverse cancels position and rotation and leaves the scale. For an unrotated root at
        // x = 5 with scale 2, a box centred at 1 with extent 1 becomes centre 2, extent 2; the
        // node matrix then puts the centre at 7, just as the full matrix does.
        Matrix4x4f::Multiply(inverse, full, scaleOnly);
        node.localAABB = TransformAABB(localBounds, scaleOnly);
    }
}

// ======== Bake ========

void SkinnedMeshRenderer::BakeMesh(Mesh& target)
{
    if (cachedMesh == nullptr || &target == cachedMesh)
        return;
    // Each way out after the reference is cleared has to put it back.
    const ObjectRef keptRoot = rootBone;
    // Without a root bone the vertices come out in the renderer's own space.
    rootBone = ObjectRef{};
    SkinJob* job = PrepareSkin(PrepareSkinFlags::KeepDeviceBuffers, nullptr);
    if (job == nullptr) {
        rootBone = keptRoot;
        return;
    }
    Mesh& source = *cachedMesh;
    const VertexData& from = source.GetVertexData();
    // The target takes the source's formats and stream masks so that the layouts can match when
    // the job writes into it.
    ChannelFormatDim formats[VertexChannel::Count];
    for (int32_t channel = 0; channel < VertexChannel::Count; ++channel)
        formats[channel] = {from.channels[channel].format, from.channels[channel].dimension};
    uint32_t streamMasks[VertexStreamCount];
    for (int32_t stream = 0; stream < VertexStreamCount; ++stream)
        streamMasks[stream] = from.streams[stream].channelMask;
    // The baked vertices are already deformed, so the target must not be skinned again.
    target.SetBoneWeights(nullptr, 0);
    target.UnshareVertexData();
    target.ResizeVertices(source.GetVertexCount(), skinnedChannelMask, skinnedChannelMask, formats, streamMasks);
    VertexData& to = target.sharedData->vertexData;
    // The job writes the skinned stream as the source lays it out; a target that did not take
    // that layout is left as it is.
    if (to.data != nullptr && to.streams[0].stride == from.streams[0].stride && to.vertexCount == from.vertexCount) {
        job->destination = to.data + to.streams[0].offset;
        SkinJob::Run(*job);
        // Stream 0 came from the job, so only skinned channels held in other streams are copied: a
        // mask of 1111 with 0011 in stream 0 copies 1100.
        VertexData::CopyChannels(from.vertexCount, skinnedChannelMask & ~from.streams[0].channelMask, from, to);
    }
    SkinJob::Free(job);

    SharedMeshData& shared = *target.sharedData;
    const SharedMeshData& sourceShared = source.GetSharedData();
    if (shared.indexBytes.Resize(sourceShared.indexBytes.Size()) && sourceShared.indexBytes.Size() != 0)
        std::memcpy(shared.indexBytes.Data(), sourceShared.indexBytes.Data(), sourceShared.indexBytes.Size());
    if (shared.subMeshes.Resize(sourceShared.subMeshes.Size()))
        for (uint32_t index = 0; index < sourceShared.subMeshes.Size(); ++index)
            shared.subMeshes[index] = sourceShared.subMeshes[index];
    // The colour bytes keep the source's order, so this flag must follow them; the target's other
    // flags stay.
    target.flags = (target.flags & ~MeshFlag::ColorsSwizzled) | (source.GetFlags() & MeshFlag::ColorsSwizzled);
    target.SetDirtyFlags(1u << VertexChannel::Position, true);

    const uint32_t count = source.GetSharedData().bindPoses.Size();
    Transform* own = GetActualRootBone();
    BoneMatrices matrices(count);
    Matrix4x4f* data = matrices.Data(count);
    MinMaxAABB box;
    // The bounds use the unscaled space, as the baked vertices do, unlike ComputeRootLocalBounds.
    if (own != nullptr && data != nullptr && GetBoneMatricesInSpace(own->GetWorldToLocalMatrixNoScale(), data, count) &&
        ComputeBoneBounds(data, count, box))
        target.StoreBounds(box.ToAABB());
    // Restored only now, because the bounds above also needed the render transform to stand in as
    // the root.
    rootBone = keptRoot;
}
