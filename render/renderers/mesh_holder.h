#pragma once
// MeshHolder (persistent id 33, base Component): names the mesh its entity draws. It owns
// nothing but that reference; whenever either side is added, loaded or the mesh changes it
// pushes the mesh into the entity's MeshRenderer (mesh_renderer.h) and sends
// MeshChangedMessage to the entity. A holder about to be destroyed takes the mesh back from
// the renderer (WillBeDestroyed). Main thread.
//
// Stored form (MeshHolder::Fields): the Component fields, then `mesh` (an object reference,
// meta flags 0). By name, data that stores the reference under its older name `meshReference`
// is read from that name: the class registers it as a former name when it is initialised.

#include <cstdint>

#include "objects/component.h"
#include "objects/object_ref.h"

class Mesh;
class MeshRenderer;

class MeshHolder : public Component {
public:
    static constexpr int32_t PersistentId = 33;
    static constexpr const char* MeshFieldName = "mesh";
    static constexpr const char* OlderMeshFieldName = "meshReference";
    static constexpr const char* MeshReferenceType = "PPtr<Mesh>";

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    MeshHolder(MemoryLabel label, CreateMode mode) : Component(label, mode) {}

    ObjectRef GetFirstObjectRef() const { return mesh; }
    ObjectRef GetMesh() const { return mesh; }
    // Stores the reference, hands it to the entity's renderer and sends the message, even when
    // the value is the one already held (a repeated set repeats both).
    void SetMesh(ObjectRef reference);
    void SetMeshObject(Mesh* target);
    // The mesh that belongs to this holder alone (Mesh::GetInstanceForOwner); a new instance
    // replaces the reference and is pushed to the renderer. Null without a mesh.
    Mesh* GetMeshInstance();

    // Gives the renderer the mesh when its reference differs, then the message; nothing while
    // detached.
    void PushMeshToRenderer();
    // Takes the mesh back from the renderer, then the message; nothing while detached.
    void ClearRendererMesh();

    void OnLoaded(LoadMode mode) override;
    // The holder goes: the renderer draws nothing it gave it.
    void WillBeDestroyed() override { ClearRendererMesh(); }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Component::Fields(visitor);
        visitor.Ref(MeshFieldName, MeshReferenceType, mesh);
    }

    ObjectRef mesh;

private:
    static void InitializeClass();
    MeshRenderer* FindRenderer() const;
    void SendChanged();
};
