#pragma once
// SkinnedMeshRenderer (persistent id 137, base Renderer, renderer kind 2): draws a mesh whose
// vertices follow a skeleton of Transform bones and the mesh's blend shapes. It owns the bone
// list, the root bone whose unscaled space the deformed vertices are in, the blend-shape weights
// and the bounds in root-bone space. The bones come from `bones`, or, while that list is empty,
// from the nearest animator above (class 95) through the animation module's skinning callbacks
// (core/services/animation_skinning_callbacks.h): the mesh's bone path hashes are mapped once to
// the animator's skeleton indices (the bone cache), dropped again when the animator's binding
// becomes invalid.
//
// Each frame the skinning step (skinned_mesh_update.cpp) deforms the mesh of every renderer in
// the skin list (seen by a camera, or updating offscreen; enabled and active) into the renderer's
// own device vertex buffer, on CPU jobs through the device's buffer write jobs or by the device
// itself; the node then draws with that buffer as its first stream. A renderer whose entity has
// a cloth is skinned by the cloth form of the step instead, into stagingVertices, and the cloth's
// results are uploaded afterwards. Bounds and the bake: skinned_mesh_bounds.cpp.
//
// Threads: main thread, except the animator matrix jobs (writing into a skin job's matrices) and
// the CPU skin jobs (reading the mesh through the job's block reference, writing only the mapped
// buffer); matrixJobFence is synchronised before the bone cache or the renderer goes.
//
// Stored form (class version 2), after the Renderer fields: `quality` (i32),
// `updateWhenOffscreen`, `skinnedMotionVectors` (bytes), align, `mesh`, `bones` (references),
// align, `blendShapeWeights` (floats), `rootBone`, `localBounds` (centre, extents),
// `dirtyLocalBounds` (byte, meta flag 1), align. Counts are checked by the readers; the weights
// are limited to the mesh's channel count where they are used, not where they are read.

#include <cstdint>

#include "core/base/list_node.h"
#include "core/containers/dynamic_array.h"
#include "core/threads/job_fence.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_transfer.h"
#include "math/aabb.h"
#include "math/minmax_aabb.h"
#include "objects/object_ref.h"
#include "render/renderers/renderer.h"

class GraphicsDevice;
class JobBatchBuilder;
class SkinnedVertexBuffer;
class Transform;
struct BoneMatrixRequest;
struct BufferWriteEntry;
struct SkinJob;

class SkinnedMeshRenderer : public Renderer {
public:
    static constexpr int32_t PersistentId = 137;
    static constexpr uint32_t RendererKind = 2;
    static constexpr int32_t ClassVersion = 2;
    static constexpr int32_t AnimatorClassId = 95;
    // The binding kind under which the class registers with the animation binding registry.
    static constexpr int32_t AnimationBindingKind = 20;
    static constexpr uint32_t DirtyLocalBoundsMetaFlags = 1;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    SkinnedMeshRenderer(MemoryLabel label, CreateMode mode);
    ~SkinnedMeshRenderer() override;

    // ---- Mesh -------------------------------------------------------------------------------
    Mesh* GetMesh() const;
    void SetMesh(Mesh* mesh);
    // Resolves `mesh`; a new mesh marks the bounds dirty and moves the user link (and gives a
    // cloth its starting pose); the channel count is taken again and the bone cache dropped.
    void RefreshMesh();
    Mesh* GetCachedMesh() const { return cachedMesh; }
    void OnMeshDestroyed();

    // ---- Bones ------------------------------------------------------------------------------
    Transform* GetRootBone() const;
    void SetRootBone(Transform* transform);
    // The root bone when it is in memory (never loaded here), otherwise the render transform.
    Transform* GetActualRootBone() const;
    void SetBones(const ObjectRef* references, uint32_t count);
    const DynamicArray<ObjectRef>& GetBones() const { return bones; }
    bool UsesAnimatorBones() const;
    // count world matrices: from the animator at once (UsesAnimatorBones), else from the bones
    // (identity for a bone that is not found). False when no request could be made, when count
    // passes the bones, or when no bone was found.
    bool GetBoneWorldMatrices(Matrix4x4f* out, uint32_t count);
    // The same, each multiplied by space from the left.
    bool GetBoneMatricesInSpace(const Matrix4x4f& space, Matrix4x4f* out, uint32_t count);
    // out[i] = space x world[i] x bindPose[i].
    bool ComputeSkinMatrices(const Matrix4x4f& space, Matrix4x4f* out, uint32_t count);
    void BuildBoneCache();
    const DynamicArray<uint16_t>& GetBoneCache();
    const DynamicArray<uint16_t>& GetBoneCacheSynced();
    void ClearBoneCache();
    NativeObject* GetBoneCacheAnimator() const { return boneCacheAnimator; }
    // A request for the animator's bone matrices into out (null when there is no cache or no
    // callback); the request is the bone-matrix job's to free.
    BoneMatrixRequest* MakeAnimatorMatrixRequest(Matrix4x4f* out, uint32_t count, bool keepMeshData, uint8_t flag);

    // ---- Blend shapes -----------------------------------------------------------------------
    // An index not below the mesh's channel count reports and stores nothing.
    void SetBlendShapeWeight(uint32_t index, float value);
    float GetBlendShapeWeight(uint32_t index) const;
    // One past the last weight above the threshold among the mesh's channels; 0 for none.
    uint32_t CountActiveBlendShapes() const;
    const DynamicArray<float>& GetBlendShapeWeights() const { return blendShapeWeights; }

    // ---- Options ----------------------------------------------------------------------------
    void SetQuality(int32_t value) { quality = value; }
    int32_t GetQuality() const { return quality; }
    void SetUpdateWhenOffscreen(bool value);
    bool GetUpdateWhenOffscreen() const { return updateWhenOffscreen != 0; }
    void SetSkinnedMotionVectors(bool value);
    bool GetSkinnedMotionVectors() const { return skinnedMotionVectors != 0; }

    // ---- Lifecycle --------------------------------------------------------------------------
    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    void Deactivate(DeactivateMode mode) override;
    void WillDestroy() override;
    void UpdateRenderer() override;
    void OnBecameVisible();
    void OnBecameInvisible();
    // In the skin list exactly while seen (or kept seen), enabled and active.
    void UpdateSkinListMembership();
    bool IsInSkinList() const { return skinListLink.IsInList(); }
    // The renderer of a skin-list link.
    static SkinnedMeshRenderer* FromSkinListLink(ListNode* link);
    // The head of the skin list (renderers enter right after it; the frame step walks from the
    // other end, earliest first).
    static ListNode& SkinList();

    // ---- Render-node interface --------------------------------------------------------------
    // The root's position and rotation (its full matrix for an undeformed mesh under scale),
    // and the bounds (skinned_mesh_bounds.cpp).
    void UpdateBounds() override;
    // The node drawing this frame's deformed buffer; skinned at once when the frame step has not
    // (or the buffer was lost). -1 without a mesh or when the skin cannot be made.
    int32_t PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context) override;
    // The node's end of frame: with skinnedMotionVectors this frame's buffer becomes the
    // previous one.
    void EndFrame();

    // ---- Skinning (skinned_mesh_update.cpp) --------------------------------------------------
    struct PrepareSkinFlags {
        static constexpr uint32_t KeepDeviceBuffers = 1;  // the bake and the cloth's starting pose
        static constexpr uint32_t IntoStaging = 2;        // the destination is stagingVertices
        static constexpr uint32_t DeviceAllowed = 8;
    };
    // Whether renderers may be skinned by devices that can (a project option; on by default).
    static bool deviceSkinningAllowed;
    bool CanUseDeviceSkinning() const;
    // The job of this frame's deformation, or null (reported for bone weights that name more
    // bones than the mesh has bind poses): blend shapes, then the bone matrices (computed now,
    // or an animator matrix job added to batch), the source stream and, unless kept, this
    // frame's device buffer.
    SkinJob* PrepareSkin(uint32_t flags, JobBatchBuilder* batch);
    // Ends the previous CPU write, then skins on the device (freeing the job), or appends the
    // job's entry for the device's buffer write jobs.
    void ExecuteSkin(SkinJob* job, bool isLastDeviceJob, GraphicsDevice& device, BufferWriteEntry* entries,
                     uint32_t& entryCount);
    // Prepares and runs this renderer's job at once; false when none could be prepared.
    bool SkinNow();
    // A cloth-driving renderer gives its cloth the starting pose.
    void PrepareCloth();
    // Uploads what the cloth wrote into stagingVertices and takes the cloth's world box as the
    // local bounds.
    void UploadClothResults(const AABB& clothWorldBounds);
    // A job with the matrices in space and the blend-shape weights, for sampling single
    // vertices (no source, destination or buffer); the caller frees it with SkinJob::Free.
    // Bones that cannot be resolved give boneCount 0. Null for bone indices out of range.
    SkinJob* PrepareSkinForSampling(const Matrix4x4f& space);

    // ---- Bounds and bake (skinned_mesh_bounds.cpp) ------------------------------------------
    // The box of the bones' boxes carried through matrices (bones no vertex uses left out).
    bool ComputeBoneBounds(const Matrix4x4f* matrices, uint32_t count, MinMaxAABB& out);
    bool ComputeRootLocalBounds(MinMaxAABB& out);
    AABB GetLocalBounds();
    void SetLocalBounds(const AABB& box);
    // The deformed shape in the renderer's own space into target, with the source's submeshes,
    // indices and unskinned channels; nothing without a mesh or into the renderer's own mesh.
    void BakeMesh(Mesh& target);

    // ---- Stored form ------------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        Renderer::Fields(visitor);
        visitor.Int32("quality", quality);
        visitor.Bool("updateWhenOffscreen", updateWhenOffscreen);
        visitor.Bool("skinnedMotionVectors", skinnedMotionVectors);
        visitor.Align();
        visitor.Ref("mesh", "PPtr<Mesh>", mesh);
        visitor.RefArray("bones", bones, "the bones of a skinned mesh renderer", Label68);
        visitor.Align();
        visitor.Value("blendShapeWeights", blendShapeWeights, FieldList::ValueForm<WordArrayForm<FloatWordElement>>{});
        visitor.Ref("rootBone", "PPtr<Transform>", rootBone);
        visitor.Record("localBounds", localBounds);
        visitor.Bool("dirtyLocalBounds", dirtyLocalBounds, DirtyLocalBoundsMetaFlags);
        visitor.Align();
    }

    // ---- State (the frame step and the bounds read and write it) ----------------------------
    JobFence matrixJobFence;
    uint32_t pendingUpdateHandle = 0;
    ObjectRef mesh;
    Mesh* cachedMesh = nullptr;
    DynamicArray<ObjectRef> bones{Label68};
    ObjectRef rootBone;
    DynamicArray<uint16_t> boneCache{Label68};
    uint16_t boneCacheRootIndex = 0;
    NativeObject* boneCacheAnimator = nullptr;
    uint32_t cachedChannelCount = 0;
    DynamicArray<float> blendShapeWeights;  // under the renderer's label
    AABB localBounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    int32_t quality = 0;
    uint8_t updateWhenOffscreen = 0;
    uint8_t skinnedMotionVectors = 1;
    uint8_t dirtyLocalBounds = 1;
    uint8_t visibleByte = 0;
    SkinnedVertexBuffer* skinnedBuffer = nullptr;
    SkinnedVertexBuffer* previousSkinnedBuffer = nullptr;
    DynamicArray<uint8_t> stagingVertices{Label68};
    uint32_t skinnedChannelMask = 0;
    uint8_t needsSkinByte = 0;
    void* clothLink = nullptr;
    void* deviceSkinState = nullptr;
    MeshUserNode meshUserLink;
    struct SkinListLink : ListNode {
        SkinnedMeshRenderer* owner = nullptr;
    } skinListLink;

private:
    static void InitializeClass();
    static void CleanupClass();
    static void OnAnimatorEvent(void* userData, NativeObject* object, int32_t eventCode);
    void ReleaseSkinnedBuffers();
    bool ScheduleAnimatorMatrices(SkinJob& job, uint32_t count, const Matrix4x4f& space, JobBatchBuilder* batch);
    bool PrepareSkinnedBuffer(bool device, uint32_t bytes);
    int32_t BuildSkinnedNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context);
};
