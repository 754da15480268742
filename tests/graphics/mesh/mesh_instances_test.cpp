// A component's own mesh: the instance of a shared mesh, a packed mesh's instance with its full
// vertices, the reuse of a mesh without vertex data, and the blend-shape queries.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/startup/global_run_flag.h"
#include "tests/graphics/mesh/mesh_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// The flag is raised after the base set-up and lowered before the base tear-down, so each test
// body starts in the running state and none leaves the flag set for the next.
class MeshInstancesTest : public MeshStoredTest {
protected:
    void SetUp() override
    {
        MeshStoredTest::SetUp();
        SetGlobalFlag(true);
    }
    void TearDown() override
    {
        SetGlobalFlag(false);
        MeshStoredTest::TearDown();
    }
    Mesh* Shared()
    {
        Mesh* mesh = MakeMesh();
        mesh->SetName("shared");
        SetLayout(*mesh, {{VertexChannel::Position, VertexChannelFormat::Float32, 3}}, 3);
        FillFloats(*mesh, VertexChannel::Position, 0.0f);
        return mesh;
    }
    // Adds a mesh returned by GetInstanceForOwner to the fixture's list. Null is left out, and so
    // is a mesh already listed, since the call can return the mesh it was given. The pointer is
    // passed through, so the call can be wrapped in place.
    Mesh* Track(Mesh* mesh)
    {
        if (mesh != nullptr && std::find(made.begin(), made.end(), mesh) == made.end())
            made.push_back(mesh);
        return mesh;
    }
};

}  // namespace

TEST_F(MeshInstancesTest, AnOwnerGetsOneCopyOfTheSharedMesh)
{
    Mesh* shared = Shared();
    Mesh* owner = MakeMesh();
    owner->SetName("owner");
    ReportCapture reports;
    Mesh* instance = Track(Mesh::GetInstanceForOwner(shared, *owner));
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance, shared);
    EXPECT_EQ(instance->instanceOwner, owner);
    EXPECT_STREQ(instance->GetName(), "shared (Instance)");
    EXPECT_EQ(Floats(*instance, VertexChannel::Position), Floats(*shared, VertexChannel::Position));
    // The instance already belongs to this owner, so passing it back must not produce a copy of a
    // copy.
    EXPECT_EQ(Mesh::GetInstanceForOwner(instance, *owner), instance) << "the second call answers the same mesh";
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(MeshInstancesTest, APackedMeshsInstanceHoldsItsFullVertices)
{
    Mesh* shared = Shared();
    // Set directly on a mesh whose vertices are plain floats. The instance must carry the same
    // level and still hold equal positions.
    shared->compressionLevel = 3;
    Mesh* owner = MakeMesh();
    Mesh* instance = Track(Mesh::GetInstanceForOwner(shared, *owner));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->compressionLevel, 3);
    EXPECT_EQ(Floats(*instance, VertexChannel::Position), Floats(*shared, VertexChannel::Position))
        << "copied raw, not through the packed form";
}

TEST_F(MeshInstancesTest, ASharedMeshWithoutVerticesIsResetAndReusedInPlace)
{
    Mesh* shared = MakeMesh();
    shared->SetName("empty");
    shared->compressionLevel = 2;
    // Three submeshes and level 2 are set so that the reset to one submesh and level 0 can be
    // seen.
    shared->SetSubMeshCount(3, false);
    Mesh* owner = MakeMesh();
    owner->SetName("owner");
    // There are no vertices to copy, so the shared mesh itself becomes the owner's and takes the
    // owner's name without the "(Instance)" ending.
    EXPECT_EQ(Mesh::GetInstanceForOwner(shared, *owner), shared);
    EXPECT_STREQ(shared->GetName(), "owner");
    EXPECT_EQ(shared->instanceOwner, owner);
    EXPECT_EQ(shared->compressionLevel, 0);
    EXPECT_EQ(shared->GetSubMeshCount(), 1u);

    // With no shared mesh at all a new one is made, also named after the owner.
    Mesh* fresh = Track(Mesh::GetInstanceForOwner(nullptr, *owner));
    ASSERT_NE(fresh, nullptr);
    EXPECT_STREQ(fresh->GetName(), "owner");
}

TEST_F(MeshInstancesTest, OutsideTheRunningStateTheInstanceIsReportedAndStillMade)
{
    // Undoes what SetUp did and must come before the call. The report is only a notice: the
    // instance still has its three vertices.
    SetGlobalFlag(false);
    Mesh* shared = Shared();
    Mesh* owner = MakeMesh();
    ReportCapture reports;
    Mesh* instance = Track(Mesh::GetInstanceForOwner(shared, *owner));
    EXPECT_EQ(reports.CountContaining({"outside the running state"}), 1u);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetVertexCount(), 3u);
}

TEST_F(MeshInstancesTest, BlendShapeNamesAndFrameDeltas)
{
    Mesh* mesh = Shared();
    BlendShapeChannel channel;
    channel.name.Assign("smile", Label66);
    channel.frameCount = 2;
    mesh->blendShapes.channels.push_back(channel);
    EXPECT_STREQ(mesh->GetBlendShapeName(0), "smile");
    // One channel exists, so 0 is the only valid index. Both 1 and -1 give an empty string, not
    // null.
    EXPECT_STREQ(mesh->GetBlendShapeName(1), "") << "the channel count";
    EXPECT_STREQ(mesh->GetBlendShapeName(-1), "");

    // Frame 0 moves vertex 2 without normals; frame 1 moves vertex 0 with both, and names a
    // vertex past the array, which is skipped.
    auto delta = [](uint32_t index, float value) {
        // The value goes into x for the position, y for the normal and z for the tangent, so a
        // delta that lands in the wrong array shows up.
        BlendShapeVertex vertex;
        vertex.vertexIndex = index;
        vertex.positionDelta = Vector3f(value, 0, 0);
        vertex.normalDelta = Vector3f(0, value, 0);
        vertex.tangentDelta = Vector3f(0, 0, value);
        return vertex;
    };
    mesh->blendShapes.deltaVertices.PushBack(delta(2, 1.0f));
    mesh->blendShapes.deltaVertices.PushBack(delta(0, 2.0f));
    mesh->blendShapes.deltaVertices.PushBack(delta(3, 3.0f));
    // The first two numbers select the deltas: frame 0 takes one from position 0, frame 1 takes
    // two from position 1. The last two say whether the frame has normals and tangents.
    mesh->blendShapes.frames.PushBack(BlendShapeFrame{0, 1, 0, 0});
    mesh->blendShapes.frames.PushBack(BlendShapeFrame{1, 2, 1, 1});

    // Filled with 9 so that an entry the call leaves alone cannot pass for the expected zero.
    std::vector<Vector3f> positions(3, Vector3f(9, 9, 9));
    std::vector<Vector3f> normals(3, Vector3f(9, 9, 9));
    std::vector<Vector3f> tangents(3, Vector3f(9, 9, 9));
    mesh->GetBlendShapeFrameDeltas(positions.data(), normals.data(), tangents.data(), 0, 3);
    EXPECT_EQ(positions[2].x, 1.0f);
    EXPECT_EQ(positions[0].x, 0.0f);
    // The stored delta does have a normal of (0, 1, 0), but the frame is marked as having none, so
    // zeros come out.
    for (const Vector3f& normal : normals)
        EXPECT_EQ(normal.x + normal.y + normal.z, 0.0f) << "a frame without normals";

    // The tangent array may be null. Vertex 2 was at 1 after frame 0 and must be back at 0, so
    // deltas do not add up over calls. The delta for vertex 3 falls outside the three vertices.
    mesh->GetBlendShapeFrameDeltas(positions.data(), normals.data(), nullptr, 1, 3);
    EXPECT_EQ(positions[0].x, 2.0f);
    EXPECT_EQ(normals[0].y, 2.0f);
    EXPECT_EQ(positions[2].x, 0.0f);

    // Only frames 0 and 1 exist. The arrays still hold the values of frame 1, so the zeros show
    // that an invalid frame clears the output and does not leave it as it was.
    mesh->GetBlendShapeFrameDeltas(positions.data(), normals.data(), tangents.data(), 5, 3);
    for (uint32_t index = 0; index < 3; ++index)
        EXPECT_EQ(positions[index].x + normals[index].y + tangents[index].z, 0.0f) << "a frame outside the set";
}
