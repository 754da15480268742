/*
 * Keeps a skinned mesh renderer tied to its mesh, bones and animator, and supplies the matrices
 * and weights its deformation uses. World matrices come from the renderer's own bone list or from
 * an animator request, and are then combined with a target space and the bind poses. The animator
 * path depends on a cache of skeleton indices that is built on first need and dropped when the
 * mesh, the bone list or the animator's binding changes; matrixJobFence is waited for before its
 * storage is freed. Visibility messages, option changes and updates meet in one test that decides
 * membership of the skin list. At the end of a frame the current and previous vertex buffers trade
 * places.
 */
#include "render/renderers/skinned_mesh_renderer.h"

#include <new>

#include "core/hash/crc32.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "core/memory/memory_manager.h"
#include "core/services/animation_skinning_callbacks.h"
#include "core/services/module_interface_slots.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/blend_shapes.h"
#include "graphics/mesh/skinned_vertex_buffer.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "core/memory/block_bump_buffer.h"
#include "graphics/mesh/mesh_render_data.h"
#include "objects/instance_id_map.h"
#include "render/mesh_node_draw.h"
#include "render/render_node.h"
#include "render/renderers/blend_shape_weight_binding.h"
#include "render/renderers/mesh_node_records.h"
#include "render/renderers/renderer_node_run.h"

namespace {

void HandleBecameVisible(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnBecameVisible();
}

void HandleBecameInvisible(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnBecameInvisible();
}

void HandleMeshDeleted(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshDestroyed();
}

// Null both when the reference leads nowhere and when it names an object of another type, so the
// cast is made only after the type test.
Mesh* ResolveMesh(ObjectRef reference)
{
    NativeObject* object = reference.Dereference();
    return object != nullptr && object->IsDerivedFrom(Mesh::typeRecord) ? static_cast<Mesh*>(object) : nullptr;
}

Transform* ResolveTransform(ObjectRef reference)
{
    NativeObject* object = reference.Dereference();
    return object != nullptr && object->IsDerivedFrom(Transform::typeRecord) ? static_cast<Transform*>(object)
                                                                               : nullptr;
}

}  // namespace

// ======== Class ========

void SkinnedMeshRenderer::RegisterClass()
{
    RegisterNativeClass<SkinnedMeshRenderer, Renderer>("SkinnedMeshRenderer",
                                                       {.initialise = &InitializeClass, .cleanup = &CleanupClass});
}

void SkinnedMeshRenderer::InitializeClass()
{
    MessageTable& table = MessageTable::Get();
    // The handlers cast their receiver without a test; they rely on being registered under this
    // class's type record.
    table.RegisterHandler(typeRecord, BecameVisibleMessage, &HandleBecameVisible, nullptr);
    table.RegisterHandler(typeRecord, BecameInvisibleMessage, &HandleBecameInvisible, nullptr);
    table.RegisterHandler(typeRecord, MeshDeletedMessage, &HandleMeshDeleted, nullptr);
    // Called for its side effect: the list head is set up before a renderer can be linked to it.
    SkinList();
    BlendShapeWeightBinding::Register();
}

void SkinnedMeshRenderer::CleanupClass() { BlendShapeWeightBinding::Unregister(); }

ListNode& SkinnedMeshRenderer::SkinList()
{
    static ListNode head;
    // The head is initialised only once; doing it again would lose the renderers already linked.
    if (!head.IsInList())
        head.InitEmptyHead();
    return head;
}

SkinnedMeshRenderer* SkinnedMeshRenderer::FromSkinListLink(ListNode* link)
{
    // Valid only for a renderer's own link. The head is a plain ListNode without an owner, so a
    // walk must stop before passing it in.
    return static_cast<SkinListLink*>(link)->owner;
}

SkinnedMeshRenderer::SkinnedMeshRenderer(MemoryLabel label, CreateMode mode)
    : Renderer(label, mode, RendererKind), blendShapeWeights(label)
{
    // Both owners are set before either link can enter a list, since a walk gets back to the
    // renderer through them.
    meshUserLink.owner = this;
    skinListLink.owner = this;
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // A running matrix job reads the indices in boneCache, so it must finish before that storage
    // is freed below.
    if (matrixJobFence.group != nullptr)
        matrixJobFence.Sync();
    ListNode::Unlink(meshUserLink);
    ListNode::Unlink(skinListLink);
    ReleaseSkinnedBuffers();
    if (!boneCache.IsBorrowed())
        boneCache.ClearAndFree();
}

void SkinnedMeshRenderer::ReleaseSkinnedBuffers()
{
    if (skinnedBuffer != nullptr)
        ReleaseRefCounted(skinnedBuffer);
    if (previousSkinnedBuffer != nullptr)
        ReleaseRefCounted(previousSkinnedBuffer);
    // Clearing the pointers makes a second call harmless, as when WillDestroy is followed by the
    // destructor.
    skinnedBuffer = nullptr;
    previousSkinnedBuffer = nullptr;
}

// ======== Mesh ========

Mesh* SkinnedMeshRenderer::GetMesh() const { return ResolveMesh(mesh); }

void SkinnedMeshRenderer::SetMesh(Mesh* target)
{
    mesh.instanceId = NativeObject::InstanceIdOrZero(target);
    RefreshMesh();
}

void SkinnedMeshRenderer::RefreshMesh()
{
    Mesh* resolved = ResolveMesh(mesh);
    // An unchanged mesh keeps its user link and cloth pose. The channel count and bone cache are
    // still renewed below, because the contents of the same mesh may differ.
    if (resolved != cachedMesh) {
        cachedMesh = resolved;
        MarkDirty();
        GetNode().transformDirty = 1;
        // The link can be in one mesh's user list at a time, so it leaves the old one before it
        // joins the new one.
        ListNode::Unlink(meshUserLink);
        if (resolved != nullptr)
            resolved->AddUser(meshUserLink);
        if (clothLink != nullptr)
            PrepareCloth();
    }
    cachedChannelCount = cachedMesh != nullptr ? cachedMesh->blendShapes.GetChannelCount() : 0;
    ClearBoneCache();
}

void SkinnedMeshRenderer::OnMeshDestroyed()
{
    // The reference in mesh is kept, so a later RefreshMesh can resolve it again. With a channel
    // count of 0, weight reads give 0 although the stored weights remain.
    cachedMesh = nullptr;
    cachedChannelCount = 0;
}

// ======== Bones ========

Transform* SkinnedMeshRenderer::GetRootBone() const { return ResolveTransform(rootBone); }

void SkinnedMeshRenderer::SetRootBone(Transform* transform) { rootBone.instanceId = NativeObject::InstanceIdOrZero(transform); }

Transform* SkinnedMeshRenderer::GetActualRootBone() const
{
    if (rootBone.instanceId != 0) {
        if (const InstanceIdMap* map = InstanceIdMap::Get()) {
            NativeObject* object = map->Find(rootBone.instanceId);
            if (object != nullptr && object->IsDerivedFrom(Transform::typeRecord))
                return static_cast<Transform*>(object);
        }
    }
    // Also reached when the id is set but not in the map, or names something other than a
    // Transform, so a missing root bone does not stop the renderer.
    return GetRenderTransform();
}

void SkinnedMeshRenderer::SetBones(const ObjectRef* references, uint32_t count)
{
    if (!bones.Resize(count))
        return;
    for (uint32_t index = 0; index < count; ++index)
        bones[index] = references[index];
    // Listed bones take over from the animator, so its cache is dropped. An empty list selects the
    // animator path, which can go on using the cache.
    if (count != 0)
        ClearBoneCache();
}

bool SkinnedMeshRenderer::UsesAnimatorBones() const
{
    return bones.Empty() && cachedMesh != nullptr && cachedMesh->GetSharedData().bindPoses.Size() != 0;
}

bool SkinnedMeshRenderer::GetBoneWorldMatrices(Matrix4x4f* out, uint32_t count)
{
    if (UsesAnimatorBones()) {
        // No reference to the mesh data is taken, since the request is finished within this
        // method.
        BoneMatrixRequest* request = MakeAnimatorMatrixRequest(out, count, false, 1);
        if (request == nullptr)
            return false;
        // The job function is called directly, so out is filled on return.
        // MakeAnimatorMatrixRequest has already checked that the callbacks and the job exist.
        GetAnimationSkinningCallbacks()->BoneMatrixJob()(request);
        return true;
    }
    if (count > bones.Size())
        return false;
    bool found = false;
    for (uint32_t index = 0; index < count; ++index) {
        if (Transform* bone = ResolveTransform(bones[index])) {
            out[index] = bone->GetLocalToWorldMatrix();
            found = true;
        } else {
            // A missing bone keeps its slot, because matrix i must stay paired with bind pose i
            // and with the vertices that name bone i.
            out[index].SetIdentity();
        }
    }
    // One bone found among 40 is enough for true; a count of 0 gives false.
    return found;
}

bool SkinnedMeshRenderer::GetBoneMatricesInSpace(const Matrix4x4f& space, Matrix4x4f* out, uint32_t count)
{
    if (!GetBoneWorldMatrices(out, count))
        return false;
    // If space is the inverse of an unrotated, unscaled root at x = 5, a bone at world x = 7 ends
    // up at x = 2.
    for (uint32_t index = 0; index < count; ++index)
        Matrix4x4f::Multiply(space, out[index], out[index]);
    return true;
}

bool SkinnedMeshRenderer::ComputeSkinMatrices(const Matrix4x4f& space, Matrix4x4f* out, uint32_t count)
{
    // One bind pose is read for each matrix, so a larger count would run past the array.
    if (cachedMesh == nullptr || count > cachedMesh->GetSharedData().bindPoses.Size())
        return false;
    if (!GetBoneWorldMatrices(out, count))
        return false;
    const Matrix4x4f* bindPoses = cachedMesh->GetSharedData().bindPoses.Data();
    for (uint32_t index = 0; index < count; ++index) {
        // A vertex goes through the bind pose, then the bone, then space. With a bone bound at x =
        // 1 and now at x = 3, a vertex at 1.5 becomes 0.5 relative to the bone and 3.5 in the
        // world, before space is applied.
        Matrix4x4f world;
        Matrix4x4f::Multiply(out[index], bindPoses[index], world);
        Matrix4x4f::Multiply(space, world, out[index]);
    }
    return true;
}

void SkinnedMeshRenderer::BuildBoneCache()
{
    ClearBoneCache();
    if (cachedMesh == nullptr)
        return;
    const uint32_t hashCount = cachedMesh->bonePathHashes.Size();
    // Hash i and bind pose i describe the same bone, so differing counts would pair matrices with
    // the wrong bones.
    if (hashCount != cachedMesh->GetSharedData().bindPoses.Size()) {
        ReportAt("The mesh's bone data is inconsistent: its bone path hashes do not match its bind poses",
                 ReportMode::Error, cachedMesh->GetInstanceId());
        return;
    }
    Entity* entity = GetEntity();
    AnimationSkinningCallbacks* callbacks = GetAnimationSkinningCallbacks();
    if (entity == nullptr || callbacks == nullptr)
        return;
    Component* animator = entity->GetComponentInParents(AnimatorClassId);
    if (animator == nullptr)
        return;
    uint16_t rootIndex = 0;
    // With the animator on the renderer's own entity the root index stays 0. Otherwise the
    // renderer's place in the animator's skeleton has to be looked up by path hash.
    if (animator->GetEntity() != entity) {
        uint32_t hash = cachedMesh->rootBonePathHash;
        // A stored hash of 0 means the mesh has none, so one is made from the path between the
        // animator and the render transform. If it is still 0, no cache is built.
        if (hash == 0) {
            const CoreString path = Transform::BuildPath(GetRenderTransform(), GetTransformOfObject(animator));
            hash = Crc32OfCString(path.c_str());
        }
        if (hash == 0 || !callbacks->MapBonePathHashes(*animator, &hash, 1, &rootIndex))
            return;
    }
    if (!boneCache.Resize(hashCount))
        return;
    if (!callbacks->MapBonePathHashes(*animator, cachedMesh->bonePathHashes.Data(), hashCount, boneCache.Data())) {
        // The users of the cache take a non-empty array as a finished mapping, so a failed one
        // must not be left behind.
        boneCache.ClearAndFree();
        return;
    }
    boneCacheRootIndex = rootIndex;
    // Set only once everything has succeeded. ClearBoneCache takes a non-null animator as the sign
    // that there is a callback to remove and a cache to drop.
    boneCacheAnimator = animator;
    animator->AddEventCallback(&OnAnimatorEvent, this);
}

void SkinnedMeshRenderer::OnAnimatorEvent(void* userData, NativeObject*, int32_t eventCode)
{
    if (eventCode == AnimatorBindingInvalidEvent)
        static_cast<SkinnedMeshRenderer*>(userData)->ClearBoneCache();
}

void SkinnedMeshRenderer::ClearBoneCache()
{
    if (boneCacheAnimator == nullptr)
        return;
    // The function and user data must be the same pair that BuildBoneCache registered.
    boneCacheAnimator->RemoveEventCallback(&OnAnimatorEvent, this);
    // The job reads the cache's storage through a plain pointer, so the wait has to come before
    // the free.
    if (matrixJobFence.group != nullptr)
        matrixJobFence.Sync();
    if (!boneCache.IsBorrowed())
        boneCache.ClearAndFree();
    boneCacheRootIndex = 0;
    boneCacheAnimator = nullptr;
}

const DynamicArray<uint16_t>& SkinnedMeshRenderer::GetBoneCache()
{
    // If building fails the array stays empty, and the next call tries again.
    if (boneCache.Empty())
        BuildBoneCache();
    return boneCache;
}

const DynamicArray<uint16_t>& SkinnedMeshRenderer::GetBoneCacheSynced()
{
    // Unlike GetBoneCache this does not build anything; it waits for the matrix job and returns
    // the cache as it stands, possibly empty.
    if (matrixJobFence.group != nullptr)
        matrixJobFence.Sync();
    return boneCache;
}

BoneMatrixRequest* SkinnedMeshRenderer::MakeAnimatorMatrixRequest(Matrix4x4f* out, uint32_t count, bool keepMeshData,
                                                                  uint8_t flag)
{
    if (boneCache.Empty())
        BuildBoneCache();
    AnimationSkinningCallbacks* callbacks = GetAnimationSkinningCallbacks();
    // The job reads one skeleton index a matrix.
    if (boneCache.Empty() || count > boneCache.Size() || callbacks == nullptr || callbacks->BoneMatrixJob() == nullptr)
        return nullptr;
    void* room = MemAlloc(sizeof(BoneMatrixRequest), 16, LabelTempShared, AllocOptionAllowFailure);
    if (room == nullptr)
        return nullptr;
    auto* request = new (room) BoneMatrixRequest();
    request->animator = boneCacheAnimator;
    // The request points into the cache instead of copying it, so the cache must stay unchanged
    // until the job is done.
    request->skeletonIndices = boneCache.Data();
    request->rootIndex = boneCacheRootIndex;
    request->boneCount = int32_t(count);
    // A job that outlives this call needs its own reference to the shared data, because the
    // renderer may change or lose its mesh meanwhile.
    request->meshData = keepMeshData ? cachedMesh->AcquireSharedData() : nullptr;
    request->flag = flag;
    request->outMatrices = out->data;
    return request;
}

// ======== Blend shapes ========

void SkinnedMeshRenderer::SetBlendShapeWeight(uint32_t index, float value)
{
    if (index >= cachedChannelCount) {
        const CoreString message = FormatString("Blend-shape weight index %u is out of the mesh's %u channels", index,
                                                cachedChannelCount);
        ReportAt(message.c_str(), ReportMode::Error, GetInstanceId());
        return;
    }
    // Grows to the full channel count, not just to the index: setting weight 2 of a five-channel
    // mesh that has no weights yet creates five, the others zero. If the growth fails, nothing is
    // stored.
    if (index >= blendShapeWeights.Size() && !blendShapeWeights.ResizeZeroFilled(cachedChannelCount, blendShapeWeights.Label()))
        return;
    blendShapeWeights[index] = value;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(uint32_t index) const
{
    // The array may be shorter than the channel count, or longer after a change of mesh. With 3
    // weights and 5 channels, index 3 reads as 0; with 5 weights and 3 channels it does too.
    const uint32_t usable = blendShapeWeights.Size() < cachedChannelCount ? blendShapeWeights.Size() : cachedChannelCount;
    return index < usable ? blendShapeWeights[index] : 0.0f;
}

uint32_t SkinnedMeshRenderer::CountActiveBlendShapes() const
{
    uint32_t index = blendShapeWeights.Size() < cachedChannelCount ? blendShapeWeights.Size() : cachedChannelCount;
    // Searches from the end, so inactive weights before the last active one are included: if only
    // indices 1 and 3 of five pass the threshold, the result is 4.
    for (; index > 0; --index)
        if (blendShapeWeights[index - 1] > BlendShapeWeightThreshold)
            return index;
    return 0;
}

// ======== Options and lifecycle ========

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool value)
{
    updateWhenOffscreen = value ? 1 : 0;
    Entity* entity = GetEntity();
    SetVisibleListMembership(entity != nullptr && entity->IsActive());
    MarkDirty();
    // Has to follow the assignment above, since the membership test reads updateWhenOffscreen.
    UpdateSkinListMembership();
}

void SkinnedMeshRenderer::SetSkinnedMotionVectors(bool value)
{
    if ((skinnedMotionVectors != 0) == value)
        return;
    skinnedMotionVectors = value ? 1 : 0;
    // EndFrame no longer swaps the buffers once the option is off, so the previous one would keep
    // an ever older pose.
    if (!value && previousSkinnedBuffer != nullptr) {
        ReleaseRefCounted(previousSkinnedBuffer);
        previousSkinnedBuffer = nullptr;
    }
}

void SkinnedMeshRenderer::Reset()
{
    // Below, only options, visibility and bounds are set back; the mesh, bones, weights and
    // buffers are not touched.
    Renderer::Reset();
    quality = 0;
    updateWhenOffscreen = 0;
    skinnedMotionVectors = 1;
    dirtyLocalBounds = 0;
    visibleByte = 0;
    localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void SkinnedMeshRenderer::OnLoaded(LoadMode mode)
{
    // Only a device that skins is asked for a state: the others report the operation.
    if (deviceSkinState == nullptr && GetGraphicsCaps().supportsDeviceSkinning != 0)
        if (GraphicsDevice* device = GetThreadGraphicsDevice())
            deviceSkinState = device->CreateSkinState();
    Renderer::OnLoaded(mode);
    RefreshMesh();
    // A buffer from before the load may hold a different shape, which must not serve as last
    // frame's positions.
    if (previousSkinnedBuffer != nullptr) {
        ReleaseRefCounted(previousSkinnedBuffer);
        previousSkinnedBuffer = nullptr;
    }
    UpdateSkinListMembership();
    MarkTransformDirty();
}

void SkinnedMeshRenderer::OnBecameVisible()
{
    visibleByte = 1;
    // The root bone or the other bones may have moved while the renderer was unseen, so its matrix
    // and boxes have to be computed again.
    if (updateWhenOffscreen != 0 || rootBone.instanceId != 0)
        GetNode().transformDirty = 1;
    UpdateSkinListMembership();
    // The buffer may still hold the pose from when the renderer was last skinned.
    needsSkinByte = 1;
}

void SkinnedMeshRenderer::OnBecameInvisible()
{
    visibleByte = 0;
    UpdateSkinListMembership();
}

void SkinnedMeshRenderer::UpdateRenderer()
{
    Entity* entity = GetEntity();
    const bool active = entity != nullptr && entity->IsActive();
    // In these two cases the node's matrix or bounds depend on transforms other than the
    // renderer's own, so they are marked for recomputing at each update.
    if (GetEnabled() && active && (updateWhenOffscreen != 0 || rootBone.instanceId != 0)) {
        SetVisibleListMembership(true);
        MarkTransformDirty();
    }
    UpdateSkinListMembership();
    UpdateSceneNodeIfActive();
}

void SkinnedMeshRenderer::UpdateSkinListMembership()
{
    Entity* entity = GetEntity();
    // An update-when-offscreen renderer counts as seen: it is skinned whether a camera sees it
    // or not.
    const bool wanted = (visibleByte != 0 || updateWhenOffscreen != 0) && GetEnabled() && entity != nullptr &&
                        entity->IsActive();
    // A renderer already on the right side is left alone, so repeated calls do not change its
    // place in the list.
    if (wanted && !skinListLink.IsInList())
        ListNode::MoveToFront(SkinList(), skinListLink);
    else if (!wanted && skinListLink.IsInList())
        ListNode::Unlink(skinListLink);
}

void SkinnedMeshRenderer::Deactivate(DeactivateMode mode)
{
    Renderer::Deactivate(mode);
    // Unlinked directly, whatever the entity's active state says at this moment.
    ListNode::Unlink(skinListLink);
    ClearBoneCache();
}

void SkinnedMeshRenderer::WillDestroy()
{
    ListNode::Unlink(meshUserLink);
    ListNode::Unlink(skinListLink);
    GraphicsDevice* device = GetThreadGraphicsDevice();
    // The last CPU write of the buffer is closed before the buffer goes.
    if (pendingUpdateHandle != 0 && device != nullptr)
        device->FinishGeometryWriteJob(pendingUpdateHandle);
    // Cleared so that the finished write is not ended a second time.
    pendingUpdateHandle = 0;
    if (deviceSkinState != nullptr) {
        if (device != nullptr)
            device->ReleaseSkinState(deviceSkinState);
        deviceSkinState = nullptr;
    }
    ReleaseSkinnedBuffers();
    // Also takes the callback off the animator, which could otherwise send an event to a renderer
    // that is gone.
    ClearBoneCache();
    Renderer::WillDestroy();
}

void SkinnedMeshRenderer::EndFrame()
{
    RendererNode& node = GetNode();
    // Kept even when skinned motion vectors are off; only the buffer swap depends on that option.
    node.previousWorldMatrix = node.worldMatrix;
    if (skinnedMotionVectors != 0) {
        // With A current and B previous, A becomes the previous buffer and B the current one, free
        // to receive the next pose. After the first frame B is null, so skinnedBuffer is null
        // until a buffer is made.
        SkinnedVertexBuffer* drawn = skinnedBuffer;
        skinnedBuffer = previousSkinnedBuffer;
        previousSkinnedBuffer = drawn;
    }
}

// ======== The node ========

int32_t SkinnedMeshRenderer::BuildSkinnedNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context)
{
    return FillPreparedNode(queue, context, BuildRenderNode(queue, context),
                            [this](RenderNode& node, BlockBumpBuffer& allocator) {
                                // The record lives in the node allocator's memory, so it is not
                                // deleted here; without room for it the node is refused.
                                MeshRenderData* record = BumpMeshRenderData(allocator);
                                if (record == nullptr)
                                    return false;
                                // cachedMesh is used without a test, so the caller must already
                                // know that there is a mesh.
                                record->Init(*cachedMesh, nullptr, GetInstanceId(), skinnedBuffer,
                                             previousSkinnedBuffer);
                                node.meshDrawRecord = record;
                                node.meshKey = cachedMesh->GetRegistryId();
                                node.draw = &DrawMeshNode;
                                // Runs when the node is done with, to let go of what the record
                                // holds.
                                node.cleanup = &MeshRenderData::ReleaseNode;
                                return true;
                            });
}
