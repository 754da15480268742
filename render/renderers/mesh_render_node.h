#pragma once
// MeshRenderNode: a standalone node that draws one submesh of a mesh's shared geometry
// (instanced and scripted mesh draws). It holds one reference on the shared data, so the
// geometry outlives a mesh destroyed while the node still draws it; pooled (Create, Destroy).
// Main thread.

#include <cstdint>

#include "render/renderers/standalone_render_node.h"

class SharedMeshData;

class MeshRenderNode : public StandaloneRenderNode {
public:
    // A node from the pool; null without the pools or when they run out of memory.
    static MeshRenderNode* Create();
    static void Destroy(MeshRenderNode* node);

    ~MeshRenderNode() override;

    // Holds the mesh data (the previous released), clamps the submesh to 0 when it is negative
    // or not below the mesh's submesh count, then the base setup.
    void Setup(const Matrix4x4f& matrix, SharedMeshData* mesh, const AABB& localBounds, Material* material,
               int32_t layer, uint32_t shadowMode, uint8_t receiveShadows, int32_t submesh);

    SharedMeshData* GetMeshData() const { return meshData; }
    int32_t GetSubmesh() const { return submesh; }

private:
    SharedMeshData* meshData = nullptr;
    int32_t submesh = 0;
};
