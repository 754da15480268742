/*
 * Follows a renderer's two meshes and derives its bounds from the main one. References are
 * resolved into cached pointers by RefreshMeshes, which also moves the user links through which
 * the meshes reach the renderer. Mesh messages then either mark the bounds dirty or drop the
 * cached pointers. UpdateBounds later reads the cached mesh and the static batch range to rebuild
 * the local box, and from that the world box.
 */
#include "render/renderers/mesh_renderer.h"

#include "math/aabb_transform.h"
#include "math/minmax_aabb.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "objects/unreferenced_object_collector.h"
#include "render/pipeline/render_node_kind_table.h"

namespace {

void HandleMeshChanged(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshChanged();
}

void HandleMeshDestroyed(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshDestroyed();
}

// The collector's own walk of a mesh renderer: its entity when persistent, each material, and
// the further references it stores (the extra-streams mesh, the static batch root, the probe
// anchor and the probe volume override), so that it marks what the generic walk marks.
void VisitMeshRendererReferences(NativeObject& object, bool persistent, MarkingContext& context)
{
    const auto& renderer = static_cast<const MeshRenderer&>(object);
    if (persistent)
        context.MarkById(NativeObject::InstanceIdOrZero(renderer.GetEntity()));
    for (uint32_t index = 0; index < renderer.GetMaterialCount(); ++index)
        context.MarkById(renderer.GetMaterialRefAt(index).instanceId);
    // The main mesh reference is not marked here: it is not a stored field, and the holder's own
    // visitor marks the mesh it names.
    context.MarkById(renderer.extraStreamsMesh.instanceId);
    context.MarkById(renderer.staticBatchRoot.instanceId);
    context.MarkById(renderer.GetNode().probeAnchor.instanceId);
    context.MarkById(renderer.GetNode().lightProbeVolumeOverride.instanceId);
}

}  // namespace

Mesh* ResolveMeshRef(ObjectRef reference)
{
    NativeObject* object = reference.Dereference();
    // The type check comes before the cast because a stored id may name an object of another
    // class.
    return object != nullptr && object->IsDerivedFrom(Mesh::typeRecord) ? static_cast<Mesh*>(object) : nullptr;
}

// ======== Class ========

void MeshRenderer::RegisterClass()
{
    RegisterNativeClass<MeshRenderer, Renderer>(
        "MeshRenderer", {.flags = ClassFlags, .initialise = &InitializeClass, .cleanup = &CleanupClass});
}

void MeshRenderer::InitializeClass()
{
    MessageTable& table = MessageTable::Get();
    table.RegisterHandler(typeRecord, MeshBoundsChangedMessage, &HandleMeshChanged, nullptr);
    // New content and new bounds need the same answer, so both messages share one handler.
    table.RegisterHandler(typeRecord, MeshModifiedMessage, &HandleMeshChanged, nullptr);
    table.RegisterHandler(typeRecord, MeshDeletedMessage, &HandleMeshDestroyed, nullptr);
    RegisterRenderNodeKind(RendererKind, &CollectRenderNodes, &CollectRenderNodesOffThread, nullptr, nullptr);
    UnreferencedObjectCollector::SetClassVisitor(PersistentId, &VisitMeshRendererReferences);
}

void MeshRenderer::CleanupClass()
{
    // An empty entry takes the place of both builders, so the table keeps no pointer to them once
    // the class is gone.
    SetRenderNodeKindEntry(RendererKind, RenderNodeKindEntry{});
    UnreferencedObjectCollector::SetClassVisitor(PersistentId, nullptr);
}

MeshRenderer::MeshRenderer(MemoryLabel label, CreateMode mode) : Renderer(label, mode, RendererKind)
{
    meshUserLink.owner = this;
    extraMeshUserLink.owner = this;
}

MeshRenderer::~MeshRenderer() { UnlinkMeshes(); }

void MeshRenderer::UnlinkMeshes()
{
    ListNode::Unlink(meshUserLink);
    ListNode::Unlink(extraMeshUserLink);
}

void MeshRenderer::WillDestroy()
{
    // The links go first, so the meshes no longer list this renderer while the base tears down.
    UnlinkMeshes();
    Renderer::WillDestroy();
}

void MeshRenderer::OnLoaded(LoadMode mode)
{
    Renderer::OnLoaded(mode);
    // Runs after the base has loaded, when the extra mesh's stored reference can be resolved.
    RefreshMeshes();
}

// ======== Meshes ========

void MeshRenderer::SetMeshRef(ObjectRef reference)
{
    meshRef = reference;
    RefreshMeshes();
}

void MeshRenderer::SetExtraStreamsMesh(Mesh* mesh)
{
    extraStreamsMesh.instanceId = NativeObject::InstanceIdOrZero(mesh);
    RefreshMeshes();
}

Mesh* MeshRenderer::GetExtraStreamsMesh() const { return ResolveMeshRef(extraStreamsMesh); }

void MeshRenderer::RefreshMeshes()
{
    Mesh* mesh = ResolveMeshRef(meshRef);
    // Compares the resolved objects, not the ids, so setting the same mesh again costs only the
    // lookup and keeps the static batch.
    if (mesh != cachedMesh) {
        // The batch's ranges named submeshes of the old mesh; a first mesh joins no batch.
        if (cachedMesh != nullptr)
            ClearStaticBatchRange();
        cachedMesh = mesh;
        GetNode().transformDirty = 1;
        MarkDirty();
        // One link sits in one user list at a time, so it leaves the old mesh before joining the
        // new one.
        ListNode::Unlink(meshUserLink);
        if (mesh != nullptr)
            mesh->AddUser(meshUserLink);
    }
    Mesh* extra = ResolveMeshRef(extraStreamsMesh);
    if (extra != cachedExtraStreamsMesh) {
        cachedExtraStreamsMesh = extra;
        ListNode::Unlink(extraMeshUserLink);
        if (extra != nullptr)
            extra->AddUser(extraMeshUserLink);
    }
}

void MeshRenderer::OnMeshChanged()
{
    // The dirty transform makes the next UpdateBounds read the matrix again as well as the boxes.
    GetNode().transformDirty = 1;
    MarkDirty();
}

void MeshRenderer::OnMeshDestroyed()
{
    // Both pointers are dropped whichever mesh ended. A survivor then differs from null at the
    // next RefreshMeshes, which caches and links it again.
    cachedMesh = nullptr;
    cachedExtraStreamsMesh = nullptr;
}

// ======== Bounds ========

void MeshRenderer::UpdateLocalBounds()
{
    RendererNode& node = GetNode();
    if (cachedMesh == nullptr) {
        node.localAABB = AABB();
        return;
    }
    const uint32_t first = node.staticBatch.firstSubmesh;
    const uint32_t count = node.staticBatch.submeshCount;
    const uint32_t available = cachedMesh->GetSubMeshCount();
    if (count == 0) {
        node.localAABB = cachedMesh->GetBounds();
    } else if (count == 1) {
        // A stored range may name a submesh the mesh no longer has.
        node.localAABB = first < available ? cachedMesh->GetSubMesh(first).localAABB : AABB();
    } else {
        // Starts inside out, minimum at plus infinity and maximum at minus infinity, so the first
        // box added sets both corners.
        MinMaxAABB box(Maths::InfinityVector, -Maths::InfinityVector);
        bool any = false;
        // With first 2, count 3 and 4 submeshes available, the union takes 2 and 3 and stops
        // before 4.
        for (uint32_t index = first; index < first + count && index < available; ++index) {
            box.EncapsulateAABB(cachedMesh->GetSubMesh(index).localAABB);
            any = true;
        }
        // If the whole range lies past the mesh's submeshes, the inside-out box must not get out,
        // so the zero box is used.
        node.localAABB = any ? box.ToAABB() : AABB();
    }
}

void MeshRenderer::UpdateBounds()
{
    RendererNode& node = GetNode();
    Transform* transform = GetRenderTransform();
    // A clean transform, or none at all, keeps the matrix stored earlier.
    if (node.transformDirty != 0 && transform != nullptr) {
        node.worldScaleFlags = transform->GetWorldScaleFlags();
        node.worldMatrix = transform->GetLocalToWorldMatrix();
    }
    // Rebuilt even when the matrix was kept, since the mesh or the batch range may have changed.
    // It must come before the world box, which is made from it.
    UpdateLocalBounds();
    node.worldAABB = TransformAABB(node.localAABB, node.worldMatrix);
}

int32_t MeshRenderer::GetStaticBatchMeshId() const
{
    // A batch range can outlast the cached pointer, as after OnMeshDestroyed, so the pointer is
    // tested first and the answer is then 0.
    return cachedMesh != nullptr && GetStaticBatchSubmeshCount() != 0 ? cachedMesh->GetInstanceId() : 0;
}
