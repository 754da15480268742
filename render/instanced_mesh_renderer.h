#pragma once
// InstancedMeshRenderer: the renderer DrawMeshInstancedNow makes for one frame. It draws its
// mesh once for every world matrix of its instance sheet (built by BuildInstancedSheet), placed
// at the centre of the instances' bounds. Renderers come from one BlockPool of renderer-sized
// elements (Label72), made at the render library's start (CreatePool) and destroyed at its stop
// (DestroyPool); they live in a one-frame renderer list, which deletes them, and the class's
// operator delete gives the element back to the pool. The class has a type record of its own
// and no stored form; its renderers are not objects of the object system (instance id 0).
// Main thread; the node's draws run on the device's thread.

#include <cstdint>

#include "graphics/mesh/mesh.h"
#include "math/aabb.h"
#include "render/renderers/renderer.h"

class Camera;
class Material;
class PropertySheet;
struct InstancedPassState;
struct RenderNode;
struct RenderNodeRun;
struct ShaderPassBoundState;

class InstancedMeshRenderer final : public Renderer {
public:
    static constexpr uint32_t RendererKind = 4;
    static inline TypeRecord typeRecord{&Renderer::typeRecord, nullptr, "InstancedMeshRenderer", ""};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    static void CreatePool();
    // Every renderer taken from the pool must be gone first.
    static void DestroyPool();
    // A renderer from the pool drawing the mesh (linked into its user list) with the material;
    // null without the pool or when memory runs out.
    static InstancedMeshRenderer* Create(Mesh& mesh, Material& material);
    static void operator delete(void* element);

    // Unlinks from the mesh and releases the instance sheet.
    ~InstancedMeshRenderer() override;

    // The placement: a translation to the centre of the instances' world bounds and local bounds
    // of their extents about the origin; the submesh and shadow settings. The layer goes with
    // the renderer's entry in its one-frame list.
    void Setup(const AABB& worldBounds, int32_t submesh, uint32_t shadowCastingMode, bool receiveShadows);
    // The one pass of the material's shader that draws the instances, or -1 for every pass.
    void SetShaderPass(int16_t pass) { shaderPass = pass; }
    int16_t GetShaderPass() const { return shaderPass; }
    // Takes over one reference of the sheet.
    void SetInstanceSheet(PropertySheet* sheet);
    PropertySheet* GetInstanceSheet() const { return instanceSheet; }
    // Null once the mesh has gone (it unlinks its users).
    Mesh* GetMesh() const { return meshUser.IsInList() ? mesh : nullptr; }
    int32_t GetSubmesh() const { return submesh; }

    // No node (-1) without a mesh or a sheet. Else the mesh's buffers brought up to date and the
    // standard node with the mesh key, a mesh draw record and the sheet (one more reference) in
    // the queue's frame memory: instanceable, drawn by DrawBatch (DrawEachInstance when its pass
    // is not instanced), cleaned by ReleaseNode.
    int32_t PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context) override;

    // Per item, every instance of the node's sheet in instanced draws of the run's batch; a run
    // without one draws each instance by itself.
    static void DrawBatch(const RenderNode* nodes, const RenderNodeRun& run, const InstancedPassState& pass);
    // One draw per world matrix of the sheet at that matrix: a pass that cannot be instanced
    // still draws every instance.
    static void DrawEachInstance(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* pass,
                                 uint32_t submesh);
    // Releases the node's mesh draw record and its sheet reference.
    static void ReleaseNode(RenderNode& node);

private:
    InstancedMeshRenderer(Mesh& mesh, Material& material);

    Mesh* mesh = nullptr;
    MeshUserNode meshUser;
    PropertySheet* instanceSheet = nullptr;
    int32_t submesh = 0;
    int16_t shaderPass = -1;
};

// What DrawMeshInstancedNow draws with beside the mesh, the material and the matrices.
struct InstancedDrawOptions {
    int32_t submesh = 0;
    // The one pass of the material's shader that draws, or -1 for every pass.
    int32_t shaderPass = -1;
    int32_t layer = 0;
    uint32_t shadowCastingMode = 1;
    bool receiveShadows = true;
    Camera* camera = nullptr;  // null: every camera
    const PropertySheet* properties = nullptr;
};

// Submits one pooled renderer drawing count instances of the mesh this frame, to the camera's
// one-frame list or the renderer scene's. A count of 0 or below draws nothing and takes no
// renderer; a null mesh or material, or a shader pass the material's shader does not have, draws
// nothing and is reported once. False when nothing was submitted.
bool DrawMeshInstancedNow(Mesh* mesh, Material* material, const Matrix4x4f* matrices, int32_t count,
                          const InstancedDrawOptions& options);
