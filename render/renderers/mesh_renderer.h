#pragma once
// MeshRenderer (persistent id 23, base Renderer, renderer kind 1): draws the mesh its entity's
// MeshHolder names, optionally with the vertex streams of a second mesh appended. It follows
// both meshes through their user lists (a link of its own in each) and the three mesh
// messages: content or bounds changes mark its bounds dirty, the mesh's end clears both cached
// pointers (the references stay, and RefreshMeshes resolves them again).
//
// Each frame node preparation hands runs of kind-1 renderers to the builders registered for
// the kind (mesh_renderer_nodes.cpp): CollectRenderNodesOffThread on job workers, which never
// uploads, updates world data or loads a material and so defers such renderers, and
// CollectRenderNodes on the main thread for what was deferred. Every node holds a
// MeshRenderData snapshot of both meshes' blocks from the frame's allocator until its clean-up.
//
// Threads: everything but the job builder runs on the main thread; the job builder only reads
// the renderer and the meshes' flags and takes block references.
//
// Stored form after the Renderer fields (MeshRenderer::Fields): `extraStreamsMesh` (an object
// reference, meta flag 1, so the remap pass visits it with remap flag 1). `meshRef` comes from
// the holder and is never stored.

#include <cstdint>

#include "graphics/mesh/mesh.h"
#include "objects/object_ref.h"
#include "render/renderers/renderer.h"

struct NodePreparationChunk;

class MeshRenderer : public Renderer {
public:
    static constexpr int32_t PersistentId = 23;
    static constexpr uint32_t RendererKind = 1;
    static constexpr uint32_t ClassFlags = 256;
    static constexpr const char* ExtraStreamsMeshFieldName = "extraStreamsMesh";
    static constexpr uint32_t ExtraStreamsMeshMetaFlags = 1;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    MeshRenderer(MemoryLabel label, CreateMode mode);
    // Leaves both user lists, then the base.
    ~MeshRenderer() override;

    // ---- Meshes ------------------------------------------------------------------------------
    void SetMeshRef(ObjectRef reference);
    ObjectRef GetMeshRef() const { return meshRef; }
    void SetExtraStreamsMesh(Mesh* mesh);
    Mesh* GetExtraStreamsMesh() const;
    // Resolves both references (which may load the meshes). A change of the mesh leaves the
    // static batch when there was a mesh before (its ranges named the old one), marks the
    // transform and bounds dirty and moves the user link; a change of the extra mesh only moves
    // its link. A reference to an object that is no mesh resolves as none.
    void RefreshMeshes();
    Mesh* GetCachedMesh() const { return cachedMesh; }
    Mesh* GetCachedExtraStreamsMesh() const { return cachedExtraStreamsMesh; }

    // ---- Mesh messages -------------------------------------------------------------------------
    void OnMeshChanged();
    void OnMeshDestroyed();

    // ---- Component behaviour ---------------------------------------------------------------
    void OnLoaded(LoadMode mode) override;
    // The pre-destroy step: out of both user lists.
    void WillDestroy() override;

    // ---- Render-node interface -------------------------------------------------------------
    // The local box: without a mesh the zero box; otherwise by the static batch's submesh
    // count: 0 the mesh's box, 1 that submesh's box, more the union of the range's boxes
    // (submeshes the mesh does not have are left out).
    void UpdateLocalBounds();
    // The world matrix of the render transform when it moved, the local box, and the world box.
    void UpdateBounds() override;
    // The mesh's instance id while statically batched with a mesh, else 0.
    int32_t GetStaticBatchMeshId() const;
    // The node of a single renderer (AddRenderNode): the mesh's lost or dirty buffers uploaded
    // first (not the extra mesh's); -1 without a mesh or when the frame allocator is full.
    int32_t PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context) override;

    // ---- Node builders of kind 1 (mesh_renderer_nodes.cpp) -----------------------------------
    static void CollectRenderNodes(NodePreparationChunk& chunk);
    static void CollectRenderNodesOffThread(NodePreparationChunk& chunk);
    // The word a node's batchWord takes: batchable unless external properties were applied,
    // instanceable outside a static batch.
    uint32_t NodeBatchWord() const;
    // Fills node's mesh fields (batching key, snapshot, callbacks) after its block and
    // materials; false, with the node left without a snapshot, when allocator is full.
    bool FillMeshNode(RenderNode& node, BlockBumpBuffer& allocator) const;

    // ---- Stored form -------------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Renderer::Fields(visitor);
        visitor.Ref(ExtraStreamsMeshFieldName, "PPtr<Mesh>", extraStreamsMesh, ExtraStreamsMeshMetaFlags);
    }

    Mesh* cachedMesh = nullptr;
    Mesh* cachedExtraStreamsMesh = nullptr;
    // Written by the vegetation wind updater when it applied per-renderer values; nodes of a
    // renderer with the flag set do not batch.
    uint8_t externalPropertiesFlag = 0;
    MeshUserNode meshUserLink;
    MeshUserNode extraMeshUserLink;
    ObjectRef meshRef;
    ObjectRef extraStreamsMesh;

private:
    static void InitializeClass();
    static void CleanupClass();
    void UnlinkMeshes();
};

// The mesh of a reference: null for 0, for an object not in memory that cannot be loaded, and
// for an object that is no mesh.
Mesh* ResolveMeshRef(ObjectRef reference);
