/*
 * Keeps an entity's MeshRenderer drawing the mesh that the holder refers to. Setting, instancing,
 * loading and component-added messages all end in the same two steps: the reference goes to the
 * renderer, then the changed message goes out, so receivers find the renderer already up to date.
 * The holder's own reference is the lasting one; the renderer has only a copy that can be pushed
 * again.
 */
#include "render/renderers/mesh_holder.h"

#include "graphics/mesh/mesh.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/unreferenced_object_collector.h"
#include "render/renderers/mesh_renderer.h"
#include "serialize/transfer_rename.h"

namespace {

void HandleComponentAdded(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<MeshHolder*>(receiver)->PushMeshToRenderer();
}

// The collector's own walk of a holder: its entity when persistent, and its mesh.
void VisitHolderReferences(NativeObject& object, bool persistent, MarkingContext& context)
{
    const auto& holder = static_cast<const MeshHolder&>(object);
    if (persistent)
        context.MarkById(NativeObject::InstanceIdOrZero(holder.GetEntity()));
    // Marked by id alone, so the walk does not resolve the reference.
    context.MarkById(holder.GetMesh().instanceId);
}

void CleanupHolderClass() { UnreferencedObjectCollector::SetClassVisitor(MeshHolder::PersistentId, nullptr); }

}  // namespace

void MeshHolder::RegisterClass()
{
    RegisterNativeClass<MeshHolder, Component>("MeshHolder",
                                               {.initialise = &InitializeClass, .cleanup = &CleanupHolderClass});
}

void MeshHolder::InitializeClass()
{
    // Registered with the class, so the older field name is known before any holder is read by
    // name.
    TransferRename::RegisterRenamedFieldForClassTree(typeRecord.name, OlderMeshFieldName, MeshFieldName);
    MessageTable::Get().RegisterHandler(typeRecord, ComponentAddedMessage, &HandleComponentAdded, nullptr);
    UnreferencedObjectCollector::SetClassVisitor(PersistentId, &VisitHolderReferences);
}

MeshRenderer* MeshHolder::FindRenderer() const
{
    Entity* entity = GetEntity();
    if (entity == nullptr)
        return nullptr;
    return static_cast<MeshRenderer*>(entity->QueryComponentByTypeRange(MeshRenderer::typeRecord));
}

// The holder's message carries no value: receivers read the holder's mesh themselves.
void MeshHolder::SendChanged()
{
    MessageData data;
    SendMessage(MeshChangedMessage, &data);
}

void MeshHolder::SetMesh(ObjectRef reference)
{
    mesh = reference;
    // Without an entity or renderer the reference is still stored, and PushMeshToRenderer delivers
    // it later.
    if (MeshRenderer* renderer = FindRenderer())
        renderer->SetMeshRef(reference);
    SendChanged();
}

void MeshHolder::SetMeshObject(Mesh* target) { SetMesh(ObjectRef{NativeObject::InstanceIdOrZero(target)}); }

Mesh* MeshHolder::GetMeshInstance()
{
    Mesh* instance = Mesh::GetInstanceForOwner(ResolveMeshRef(mesh), *this);
    // The holder already has its own instance, or there is no mesh: nothing is pushed or sent. If
    // the reference was 40 and the instance is 52, the code below stores 52 and pushes it.
    if (instance == nullptr || instance->GetInstanceId() == mesh.instanceId)
        return instance;
    mesh.instanceId = instance->GetInstanceId();
    if (MeshRenderer* renderer = FindRenderer())
        renderer->SetMeshRef(mesh);
    SendChanged();
    return instance;
}

void MeshHolder::PushMeshToRenderer()
{
    if (GetEntity() == nullptr)
        return;
    MeshRenderer* renderer = FindRenderer();
    // An equal id skips only the set; the message below is sent either way.
    if (renderer != nullptr && renderer->GetMeshRef().instanceId != mesh.instanceId)
        renderer->SetMeshRef(mesh);
    SendChanged();
}

void MeshHolder::ClearRendererMesh()
{
    if (GetEntity() == nullptr)
        return;
    MeshRenderer* renderer = FindRenderer();
    // Only the renderer's copy is cleared. The holder keeps its reference, so a later
    // PushMeshToRenderer can restore it.
    if (renderer != nullptr && renderer->GetMeshRef().instanceId != 0)
        renderer->SetMeshRef(ObjectRef{});
    SendChanged();
}

void MeshHolder::OnLoaded(LoadMode mode)
{
    Component::OnLoaded(mode);
    // The renderer does not store its mesh reference, so it has to be given again after each load.
    PushMeshToRenderer();
}
