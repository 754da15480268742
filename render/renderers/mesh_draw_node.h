#pragma once
// MeshDrawNode: the renderer a script's Graphics.DrawMesh queues for one frame. It draws one
// submesh of a mesh at a matrix with one material, and cameras cull, sort and light it as they
// do a mesh renderer. Nodes come from one BlockPool of renderer-sized elements (Label72), made at
// the render library's start (CreatePool) and destroyed at its stop (DestroyPool); they live in a
// one-frame renderer list (a camera's own, or the renderer scene's that every camera culls),
// which deletes them, and the class's operator delete gives the element back to the pool. They
// have no stored form and are not objects of the object system (instance id 0).
// Main thread; the node's draws run on the device's thread.

#include <cstdint>

#include "graphics/mesh/mesh.h"
#include "math/matrix4x4.h"
#include "render/instanced_mesh_renderer.h"
#include "render/renderers/renderer.h"

class Camera;

class MeshDrawNode final : public Renderer {
public:
    // The kind of the renderers immediate draws make.
    static constexpr uint32_t RendererKind = InstancedMeshRenderer::RendererKind;
    static inline TypeRecord typeRecord{&Renderer::typeRecord, nullptr, "MeshDrawNode", ""};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    static void CreatePool();
    // Every node taken from the pool must be gone first.
    static void DestroyPool();
    static void operator delete(void* element);

    // Unlinks from the mesh.
    ~MeshDrawNode() override;

    // Null without a mesh, or once the mesh has gone (it unlinks its users).
    Mesh* GetMesh() const { return meshUser.IsInList() ? mesh : nullptr; }
    int32_t GetSubmesh() const { return submesh; }
    // The layer the node is culled and drawn on (the renderer's own GetLayer reads an entity).
    int32_t GetNodeLayer() const { return layer; }

    // No node (-1) without a mesh. Else the mesh's buffers brought up to date and the standard
    // node of a mesh renderer drawing the submesh.
    int32_t PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context) override;

private:
    friend MeshDrawNode* CreateMeshDrawNode(const Matrix4x4f& localToWorld, Mesh* mesh, int32_t material,
                                            int32_t layer, uint32_t shadowCastingMode, bool receiveShadows,
                                            int32_t submesh, Camera* camera);
    MeshDrawNode(const Matrix4x4f& localToWorld, Mesh* mesh, int32_t material, int32_t layer, int32_t submesh);

    Mesh* mesh = nullptr;
    MeshUserNode meshUser;
    int32_t submesh = 0;
    int32_t layer = 0;
};

// A node from the pool drawing the submesh of the mesh (0 when below 0 or not below its submesh
// count) with the material (an instance id) at the matrix, queued on the camera's one-frame list
// or, without a camera, the renderer scene's. Its local bounds are the mesh's, or a zero box
// without a mesh; a layer outside 0 to 31 becomes 0. Null, with nothing queued, without the pool,
// the list or memory.
MeshDrawNode* CreateMeshDrawNode(const Matrix4x4f& localToWorld, Mesh* mesh, int32_t material, int32_t layer,
                                 uint32_t shadowCastingMode, bool receiveShadows, int32_t submesh, Camera* camera);
