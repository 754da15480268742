// A scene of three mesh-drawing entities read from an object file: each renderer has its
// holder's mesh (the holder's reference is stored, the renderer's is not) and the bowl its
// extra-streams mesh, and node preparation gives one node per renderer holding the meshes'
// blocks.

#include <gtest/gtest.h>

#include "graphics/mesh/mesh_render_data.h"
#include "tests/render/renderers/mesh_scene_fixture.h"

namespace {

const MeshSceneFile::Placement Placements[3] = {
    {{-1, 0.6f, -4}, {0, 0, 0, 1}}, {{1, 0.6f, -4}, {0, 0, 0, 1}}, {{0, -0.8f, -4}, {0, 0, 0, 1}}};

TEST_F(MeshSceneTest, EntitiesReadFromAnObjectFileGiveOneNodePerRenderer)
{
    const std::vector<MeshRenderer*> renderers = LoadScene(Placements);
    ASSERT_EQ(renderers.size(), 3u);
    for (MeshRenderer* renderer : renderers) {
        ASSERT_NE(renderer, nullptr);
        ASSERT_NE(renderer->GetCachedMesh(), nullptr) << renderer->GetName();
        EXPECT_EQ(renderer->GetMeshRef().instanceId, renderer->GetCachedMesh()->GetInstanceId());
    }
    EXPECT_EQ(renderers[0]->GetCachedMesh()->GetSubMesh(0).indexCount, 36u);
    EXPECT_EQ(renderers[1]->GetCachedMesh()->GetSubMesh(0).indexCount, 8u);
    EXPECT_EQ(renderers[1]->GetCachedMesh()->GetSubMesh(0).topology, int32_t(MeshTopology::Quads));
    EXPECT_EQ(renderers[0]->GetCachedExtraStreamsMesh(), nullptr);
    Mesh* normals = renderers[2]->GetCachedExtraStreamsMesh();
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(normals->GetChannelMask(), 1u << VertexChannel::Normal);

    RenderNodeQueue queue;
    PrepareNodes(renderers, queue);
    ASSERT_EQ(queue.GetPreparedCount(), 3);
    for (int32_t index = 0; index < 3; ++index) {
        const RenderNode& node = queue.Node(uint32_t(index));
        ASSERT_NE(node.meshDrawRecord, nullptr);
        const Mesh* mesh = renderers[size_t(index)]->GetCachedMesh();
        EXPECT_EQ(node.meshDrawRecord->sharedData, mesh->sharedData);
        EXPECT_EQ(Vector3f(node.worldMatrix.Get(0, 3), node.worldMatrix.Get(1, 3), node.worldMatrix.Get(2, 3)),
                  Placements[index].position);
    }
    EXPECT_EQ(queue.Node(2).meshDrawRecord->extraSharedData, normals->sharedData);
}

}  // namespace
