/*
 * Ties a particle renderer to its meshes, its bounds and the particle system on the same entity.
 * Loading runs in steps: the fields are read, AfterFieldsRead repairs the settings, and OnLoaded
 * turns the stored references into cached mesh pointers. ResolveMeshes is the centre of the mesh
 * state: it packs the usable meshes to the front, converts strips to triangle lists and joins each
 * mesh's user list. Mesh messages then clear those pointers until the next resolve, while
 * visibility messages are forwarded to the particle system.
 */
#include "modules/particles/render/particle_renderer.h"

#include <cmath>

#include "math/aabb_transform.h"
#include "modules/particles/particle_system.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

// The type check comes before the cast because a reference may lead to an object of another class,
// which counts as no mesh here.
Mesh* ResolveMeshRef(ObjectRef reference)
{
    NativeObject* object = reference.Dereference();
    return object != nullptr && object->IsDerivedFrom(Mesh::typeRecord) ? static_cast<Mesh*>(object) : nullptr;
}

// Serves both the modified and the deleted message. The message value carries the mesh pointer as
// an integer, and missing data becomes a null mesh, which OnMeshMessage ignores.
void HandleMeshMessage(NativeObject* receiver, int32_t, MessageData* data)
{
    const Mesh* mesh = data != nullptr ? reinterpret_cast<const Mesh*>(data->value) : nullptr;
    static_cast<ParticleRenderer*>(receiver)->OnMeshMessage(mesh);
}

void HandleBecameVisible(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<ParticleRenderer*>(receiver)->OnVisibilityMessage(true);
}

void HandleBecameInvisible(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<ParticleRenderer*>(receiver)->OnVisibilityMessage(false);
}

// Looked up on each call rather than cached, so no pointer to a removed system is kept here. Null
// without an entity or without a system on it.
ParticleSystem* SystemOf(const ParticleRenderer& renderer)
{
    Entity* entity = renderer.GetEntity();
    return entity != nullptr
               ? static_cast<ParticleSystem*>(entity->QueryComponentByTypeRange(ParticleSystem::typeRecord))
               : nullptr;
}

// A channel the kernels read with a fixed shape: absent, or stored in that shape.
bool ChannelHasShape(const VertexData& vertices, int32_t channel, uint8_t format, uint8_t minimumDimension,
                     uint8_t exactDimension)
{
    if (!vertices.HasChannel(channel))
        return true;
    const ChannelInfo& info = vertices.channels[channel];
    if (info.format != format || info.dimension < minimumDimension)
        return false;
    // An exactDimension of 0 means that any dimension from the minimum up will do.
    return exactDimension == 0 || info.dimension == exactDimension;
}

}  // namespace

// ======== Class ========

void ParticleRenderer::RegisterClass()
{
    RegisterNativeClass<ParticleRenderer, Renderer>("ParticleRenderer",
                                                    {.flags = ClassFlags, .initialise = &InitializeClass});
}

void ParticleRenderer::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<ParticleRenderer>::routines);
}

void ParticleRenderer::InitializeClass()
{
    MessageTable& table = MessageTable::Get();
    table.RegisterHandler(typeRecord, MeshModifiedMessage, &HandleMeshMessage, nullptr);
    table.RegisterHandler(typeRecord, MeshDeletedMessage, &HandleMeshMessage, nullptr);
    table.RegisterHandler(typeRecord, BecameVisibleMessage, &HandleBecameVisible, nullptr);
    table.RegisterHandler(typeRecord, BecameInvisibleMessage, &HandleBecameInvisible, nullptr);
}

ParticleRenderer::ParticleRenderer(MemoryLabel label, CreateMode mode) : Renderer(label, mode, RendererKind)
{
    for (MeshUserNode& link : meshUserLinks)
        link.owner = this;
    ResetSettings();
    GetNode().flags &= ~ClearedOptionBits;
}

// The link nodes are members of this object, so they must leave the meshes' lists before its
// memory goes.
ParticleRenderer::~ParticleRenderer() { UnlinkMeshes(); }

void ParticleRenderer::Reset()
{
    Renderer::Reset();
    ResetSettings();
}

void ParticleRenderer::ResetSettings()
{
    settings = ParticleRenderSettings{};
    for (ObjectRef& reference : meshRefs)
        reference = ObjectRef{};
    for (uint32_t slot = 0; slot < MeshSlots; ++slot)
        ClearMeshSlot(slot);
    worldBounds = AABB();
}

void ParticleRenderer::OnLoaded(LoadMode mode)
{
    Renderer::OnLoaded(mode);
    // Raises a shorter material list to two entries and leaves longer ones alone.
    if (GetMaterialCount() < MinimumMaterialCount)
        SetMaterialCount(MinimumMaterialCount);
    ResolveMeshes();
}

void ParticleRenderer::AfterFieldsRead()
{
    Renderer::AfterFieldsRead();
    settings.Validate();
    // Storing the opposite of the requested value (1 gives 0, 0 gives 1) guarantees a mismatch
    // with the applied state, which is what marks the vertex layout as out of date.
    if (settings.renderMode != renderModeBeforeRead)
        settings.appliedCustomStreams = settings.useCustomVertexStreams != 0 ? 0 : 1;
}

void ParticleRenderSettings::Validate()
{
    // Not a number fails both comparisons and takes the bound.
    if (!(minParticleSize > SizeFloor))
        minParticleSize = 0.0f;
    // Runs after the minimum is settled, because the maximum is measured against it: a minimum of
    // 0.7 with a maximum of 0.5 gives 0.7 for both.
    if (!(maxParticleSize > minParticleSize))
        maxParticleSize = minParticleSize;
    if (!(normalDirection >= 0.0f))
        normalDirection = 0.0f;
    else if (normalDirection > NormalDirectionBound)
        normalDirection = NormalDirectionBound;
}

void ParticleRenderer::UpdateRenderer()
{
    // Set before the base call, so that the base's refresh works with the current value.
    drawable = SystemOf(*this) != nullptr ? 1 : 0;
    MarkDirty();
    Renderer::UpdateRenderer();
}

void ParticleRenderer::OnVisibilityMessage(bool visible)
{
    ParticleSystem* system = SystemOf(*this);
    if (system == nullptr)
        return;
    if (visible)
        system->OnRendererVisible();
    else
        system->OnRendererInvisible();
}

void ParticleRenderer::SetBounds(const AABB& worldBox)
{
    worldBounds = worldBox;
    RendererNode& node = GetNode();
    node.worldAABB = worldBox;
    Transform* transform = GetRenderTransform();
    Matrix4x4f worldToLocal;
    // Without a transform, or when its matrix has no inverse (a zero scale, for instance), the
    // world box stands in for the local one.
    if (transform != nullptr && Matrix4x4f::InvertAffine(transform->GetLocalToWorldMatrix(), worldToLocal))
        node.localAABB = TransformAABBByCorners(worldBox, worldToLocal);
    else
        node.localAABB = worldBox;
    SetVisibleListMembership(true);
    MarkDirty();
}

// ======== Meshes ========

bool ParticleRenderer::IsUsableMesh(const Mesh& mesh)
{
    const VertexData& vertices = mesh.GetSharedData().vertexData;
    if (vertices.data == nullptr || vertices.vertexCount == 0 || !vertices.HasChannel(VertexChannel::Position))
        return false;
    // Mended: the kernels read every channel in one fixed shape, so a mesh stored otherwise
    // would be read as garbage or past its buffer.
    constexpr uint8_t Float = VertexChannelFormat::Float32;
    // Position must be present, as checked above. The other channels may be absent, but one that
    // is present must match.
    return ChannelHasShape(vertices, VertexChannel::Position, Float, 3, 0) &&
           ChannelHasShape(vertices, VertexChannel::Normal, Float, 3, 0) &&
           ChannelHasShape(vertices, VertexChannel::Tangent, Float, 4, 0) &&
           ChannelHasShape(vertices, VertexChannel::Color, VertexChannelFormat::UNorm8, 4, 4) &&
           ChannelHasShape(vertices, VertexChannel::TexCoord0, Float, 2, 0) &&
           ChannelHasShape(vertices, VertexChannel::TexCoord1, Float, 2, 0) &&
           ChannelHasShape(vertices, VertexChannel::TexCoord2, Float, 2, 0) &&
           ChannelHasShape(vertices, VertexChannel::TexCoord3, Float, 2, 0);
}

// Also runs on slots that were never linked, as when the constructor resets the settings.
void ParticleRenderer::ClearMeshSlot(uint32_t slot)
{
    meshes[slot] = nullptr;
    ListNode::Unlink(meshUserLinks[slot]);
    meshTriangleIndices[slot].Resize(0);
    ownTriangleList[slot] = 0;
}

void ParticleRenderer::UnlinkMeshes()
{
    for (MeshUserNode& link : meshUserLinks)
        ListNode::Unlink(link);
}

void ParticleRenderer::ResolveMeshes()
{
    settings.maxMeshExtent = 0.0f;
    uint32_t resolved = 0;
    for (uint32_t slot = 0; slot < MeshSlots; ++slot) {
        meshes[slot] = nullptr;
        Mesh* mesh = ResolveMeshRef(meshRefs[slot]);
        if (mesh == nullptr || !IsUsableMesh(*mesh))
            continue;
        // k never exceeds slot, so packing cannot overwrite a slot still to be visited. With
        // usable meshes in references 1 and 3 alone, they land in cached slots 0 and 1.
        const uint32_t k = resolved++;
        meshes[k] = mesh;
        // Mended: the flag marks a list made from this slot's own strip, so a list left from
        // an earlier strip mesh is never drawn with a mesh that has indices of its own.
        meshTriangleIndices[k].Resize(0);
        ownTriangleList[k] = 0;
        const SharedMeshData& shared = mesh->GetSharedData();
        const SubMesh* first = shared.GetSubMeshClamped(0);
        const uint16_t* strip = shared.GetSubMeshIndexData(0);
        if (first != nullptr && strip != nullptr && first->topology == int32_t(MeshTopology::TriangleStrip)) {
            DynamicArray<uint16_t>& list = meshTriangleIndices[k];
            // Written as i + 2 < indexCount so that a strip of fewer than three indices gives no
            // triangles; indexCount - 2 would wrap around in unsigned arithmetic.
            for (uint32_t i = 0; i + 2 < first->indexCount; ++i) {
                const uint16_t a = strip[i];
                const uint16_t b = strip[i + 1];
                const uint16_t c = strip[i + 2];
                // Triangles with a repeated index have no area; strips use them to join pieces.
                // The winding below follows i, so skipping one does not disturb the later
                // triangles.
                if (a == b || b == c || a == c)
                    continue;
                // Every second strip triangle has reversed winding, so its first two indices are
                // swapped. The strip 0, 1, 2, 3 becomes 0, 1, 2 and 2, 1, 3.
                list.PushBack((i & 1u) != 0 ? b : a);
                list.PushBack((i & 1u) != 0 ? a : b);
                list.PushBack(c);
            }
            ownTriangleList[k] = 1;
        }
        // A mesh referenced from several slots is joined once, through the first slot that holds
        // it. One message is then enough, since OnMeshMessage goes through all slots.
        bool alreadyUser = false;
        for (uint32_t earlier = 0; earlier < k; ++earlier)
            alreadyUser = alreadyUser || meshes[earlier] == mesh;
        if (alreadyUser)
            ListNode::Unlink(meshUserLinks[k]);
        else
            mesh->AddUser(meshUserLinks[k]);
        const Vector3f& extents = mesh->GetBounds().extents;
        // The length of the extents vector, not its largest component: extents of (1, 2, 2) count
        // as 3.
        settings.maxMeshExtent =
            std::fmax(settings.maxMeshExtent, std::sqrt(extents.x * extents.x + extents.y * extents.y + extents.z * extents.z));
    }
    // Mended: every slot beyond the resolved ones is unlinked and emptied, so links of an
    // earlier resolve do not stay in their meshes' lists.
    for (uint32_t slot = resolved; slot < MeshSlots; ++slot)
        ClearMeshSlot(slot);
}

// Counts references to any object, without the type and channel checks of ResolveMeshes, so the
// result can exceed the number of cached meshes.
int32_t ParticleRenderer::GetMeshCount() const
{
    int32_t count = 0;
    for (const ObjectRef& reference : meshRefs)
        if (reference.Dereference() != nullptr)
            ++count;
    return count;
}

void ParticleRenderer::SetMeshRef(uint32_t slot, ObjectRef reference)
{
    if (slot >= MeshSlots)
        return;
    meshRefs[slot] = reference;
    // All slots are resolved again, because one changed reference can shift the packed position of
    // the others.
    ResolveMeshes();
}

// The pointer is compared and not followed. The remaining meshes keep their slots, so a gap can
// stand before a live mesh until ResolveMeshes packs them again.
void ParticleRenderer::OnMeshMessage(const Mesh* mesh)
{
    if (mesh == nullptr)
        return;
    for (uint32_t slot = 0; slot < MeshSlots; ++slot)
        if (meshes[slot] == mesh) {
            meshes[slot] = nullptr;
            ListNode::Unlink(meshUserLinks[slot]);
        }
}
