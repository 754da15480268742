// The mesh holder and the entity's mesh renderer: the holder's mesh reaching a renderer added
// after it, every set pushing and announcing again, the holder taking its mesh back when it is
// destroyed, and the holder's own mesh instance replacing the shared one.

#include <gtest/gtest.h>

#include "objects/object_destruction.h"
#include "tests/support/report_capture.h"
#include "tests/render/renderers/mesh_renderer_test_support.h"

namespace {

using MeshHolderTest = MeshRendererTest;

TEST_F(MeshHolderTest, ARendererAddedAfterTheHolderGetsItsMeshAndTheChangeIsAnnounced)
{
    Mesh* mesh = MakeTriangleMesh();
    Entity* entity = MakeEntity(nullptr);
    const int32_t beforeSet = probe->heard;
    holder->SetMeshObject(mesh);
    EXPECT_EQ(probe->heard, beforeSet + 1) << "the set itself announces";
    MeshRenderer* renderer = AddRenderer(entity);
    EXPECT_EQ(renderer->GetMeshRef().instanceId, mesh->GetInstanceId());
    EXPECT_EQ(renderer->GetCachedMesh(), mesh);
    EXPECT_TRUE(InUserList(*mesh, renderer->meshUserLink));
    EXPECT_EQ(renderer->meshUserLink.owner, renderer);
    EXPECT_EQ(probe->heard, beforeSet + 2) << "the added message pushes and announces";
}

TEST_F(MeshHolderTest, SettingTheSameMeshAgainPushesAndAnnouncesAgain)
{
    Mesh* mesh = MakeTriangleMesh();
    MeshRenderer* renderer = MakeRenderer(mesh);
    const int32_t before = probe->heard;
    // A renderer that lost its reference behind the holder's back gets it again.
    renderer->meshRef = ObjectRef{};
    holder->SetMeshObject(mesh);
    EXPECT_EQ(probe->heard, before + 1);
    EXPECT_EQ(renderer->GetMeshRef().instanceId, mesh->GetInstanceId());
    holder->SetMeshObject(mesh);
    EXPECT_EQ(probe->heard, before + 2);

    holder->SetMeshObject(nullptr);
    EXPECT_EQ(renderer->GetMeshRef().instanceId, 0);
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
    EXPECT_FALSE(InUserList(*mesh, renderer->meshUserLink));
}

TEST_F(MeshHolderTest, ADestroyedHolderTakesItsMeshBackFromTheRenderer)
{
    Mesh* mesh = MakeTriangleMesh();
    MeshRenderer* renderer = MakeRenderer(mesh);
    const int32_t before = probe->heard;
    DestroyObjectChecked(holder, false);
    EXPECT_EQ(renderer->GetMeshRef().instanceId, 0);
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
    EXPECT_EQ(probe->heard, before + 1);
}

TEST_F(MeshHolderTest, ADetachedHolderStoresTheMeshAndAnnouncesNothing)
{
    Mesh* mesh = MakeTriangleMesh();
    auto* detached = Produce<MeshHolder>();
    detached->SetMeshObject(mesh);
    detached->PushMeshToRenderer();
    detached->ClearRendererMesh();
    EXPECT_EQ(detached->GetMesh().instanceId, mesh->GetInstanceId());
    EXPECT_EQ(detached->GetFirstObjectRef().instanceId, mesh->GetInstanceId());
}

TEST_F(MeshHolderTest, TheHoldersOwnInstanceReplacesTheSharedMeshInTheRenderer)
{
    Mesh* shared = MakeTriangleMesh();
    MeshRenderer* renderer = MakeRenderer(shared);
    ReportCapture reports;  // instances made outside the running state are reported
    const int32_t before = probe->heard;
    Mesh* own = holder->GetMeshInstance();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    EXPECT_EQ(holder->GetMesh().instanceId, own->GetInstanceId());
    EXPECT_EQ(renderer->GetCachedMesh(), own);
    EXPECT_EQ(probe->heard, before + 1);
    // Asked again, the holder's instance is already its own: nothing changes or is announced.
    EXPECT_EQ(holder->GetMeshInstance(), own);
    EXPECT_EQ(probe->heard, before + 1);
}

}  // namespace
