// As a user sees it: a sphere mesh read from an object file through the object store, emitted
// from by vertices and by triangles, played through the frame loop, and its skinned copy
// posed by its one bone (a snapshot whose bone indices pass the renderer's bones places
// nothing).

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/file_read_thread.h"
#include "files/file_system.h"
#include "serialize/object_store.h"
#include "tests/modules/particles/shape_mesh_fixture.h"
#include "tests/support/report_capture.h"
#include "tools/object_file_image.h"

namespace {

using namespace ShapeMeshTesting;

// The store exists before the engine core starts, as in start-up.
class ShapeSphereTest : public ShapeMeshTest {
protected:
    void SetUp() override
    {
        ASSERT_NE(mkdtemp(folderBuffer), nullptr);
        folder = folderBuffer;
        FileSystem::Create();
        FileSystem::SetDataFolder(folder.c_str());
        FileReadThread::Create();
        store = ObjectStore::Create();
        ShapeMeshTest::SetUp();
    }
    void TearDown() override
    {
        if (loadedId != 0)
            DestroyObjectById(loadedId);
        ObjectStore::Destroy();
        ShapeMeshTest::TearDown();
        FileSystem::Destroy();
        FileSystem::DeleteRecursive(folder.c_str());
    }
    // The mesh written by its own stored form into a version-17 object file, then read
    // back from that file by the store.
    Mesh* LoadThroughTheStore(Mesh* written)
    {
        const std::vector<uint8_t> bytes = Write(*written);
        NativeObject::Destroy(written);
        ObjectFileLayout layout(17, false);
        layout.fieldTrees = false;
        ObjectFileType type;
        type.classId = Mesh::PersistentId;
        layout.types.push_back(type);
        layout.AddObject(1, 0, bytes);
        const std::vector<uint8_t> file = layout.Build();
        const std::string path = folder + "/sphere.bin";
        EXPECT_TRUE(FileSystem::WriteAllBytes(file.data(), file.size(), path.c_str()));
        loadedId = store->InstanceIdOf(path, 1);
        NativeObject* object = ObjectRef::Dereference(loadedId);
        return object != nullptr && object->IsDerivedFrom(Mesh::typeRecord) ? static_cast<Mesh*>(object) : nullptr;
    }

    char folderBuffer[64] = "/tmp/shape_sphere_test_XXXXXX";
    std::string folder;
    ObjectStore* store = nullptr;
    int32_t loadedId = 0;
};

Vector3f Corner(const Vertex& v, float scale, float offset)
{
    return Vector3f(scale * v.position[0] + offset * v.normal[0], scale * v.position[1] + offset * v.normal[1],
                    scale * v.position[2] + offset * v.normal[2]);
}

// Whether p lies (within tolerance) on one of the triangles whose corners are the scaled
// vertices moved by offset times their normals: a point of a scaled triangle moved by the
// interpolated normal lies on that triangle, with the same weights.
bool OnAnOffsetTriangle(const Vector3f& p, const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices,
                        float scale, float offset, float tolerance)
{
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const Vector3f a = Corner(vertices[indices[t]], scale, offset);
        const Vector3f b = Corner(vertices[indices[t + 1]], scale, offset);
        const Vector3f c = Corner(vertices[indices[t + 2]], scale, offset);
        const Vector3f u = b - a;
        const Vector3f v = c - a;
        const Vector3f w = p - a;
        const float uu = Dot(u, u), uv = Dot(u, v), vv = Dot(v, v), wu = Dot(w, u), wv = Dot(w, v);
        const float determinant = uu * vv - uv * uv;
        if (determinant <= 1e-12f)
            continue;
        const float s = (vv * wu - uv * wv) / determinant;
        const float r = (uu * wv - uv * wu) / determinant;
        if (s < -1e-3f || r < -1e-3f || s + r > 1.0f + 1e-3f)
            continue;
        if (Magnitude(a + s * u + r * v - p) <= tolerance)
            return true;
    }
    return false;
}

TEST_F(ShapeSphereTest, ASphereFromAnObjectFileEmitsFromItsScaledSurfacePushedOutAlongItsNormals)
{
    const float r = 1.5f;
    const std::vector<Vertex> vertices = SphereVertices(r, 8, 12);
    const std::vector<uint16_t> indices = SphereIndices(8, 12);
    Mesh* mesh = LoadThroughTheStore(MakeMesh(vertices, {{MeshTopology::Triangles, indices}}));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetVertexCount(), uint32_t(vertices.size()));
    ParticleSystem* system = SystemOn(mesh);
    ParticleShape& shape = system->shape;
    ASSERT_EQ(shape.resolvedMesh, mesh);
    shape.meshScale = 2.0f;
    shape.normalOffset = 0.1f;
    EmitInto(shape, 1000, 3.0f);
    for (uint32_t i = 0; i < 1000; ++i) {
        const Vector3f p = Position(i);
        EXPECT_NEAR(Magnitude(p), 2.0f * r + 0.1f, 1e-4f) << i;
        const Vector3f v = Velocity(i);
        EXPECT_NEAR(Magnitude(v), 3.0f, 1e-4f);
        EXPECT_GT(Dot(v, p), 0.0f);
    }

    shape.meshMode = int32_t(MeshEmissionMode::Triangle);
    EmitInto(shape, 1000, 3.0f);
    for (uint32_t i = 0; i < 1000; ++i)
        EXPECT_TRUE(OnAnOffsetTriangle(Position(i), vertices, indices, 2.0f, 0.1f, 1e-4f)) << i;
}

TEST_F(ShapeSphereTest, PlayedThroughTheFrameLoopParticlesStartOnTheScaledSurface)
{
    const float r = 1.0f;
    Mesh* mesh = MakeMesh(SphereVertices(r, 8, 12), {{MeshTopology::Triangles, SphereIndices(8, 12)}});
    ParticleSystem* system = SystemOn(mesh);
    ParticleShape& shape = system->shape;
    shape.meshScale = 2.0f;
    shape.normalOffset = 0.1f;
    system->initial->speed.SetScalar(0.0f);
    system->initial->gravityScale.SetScalar(0.0f);
    system->Play();
    for (int frame = 0; frame < 10; ++frame) {
        AdvanceFrame(60);
        ParticleManager::Get()->FrameUpdate();
        ParticleManager::Get()->EndFrame();
    }
    const ParticleData& live = system->GetData();
    ASSERT_GT(live.ParticleCount(), 0u);
    for (uint32_t i = 0; i < live.ParticleCount(); ++i) {
        const float p[3] = {live.position[0].Floats()[i], live.position[1].Floats()[i], live.position[2].Floats()[i]};
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 2.0f * r + 0.1f, 1e-4f) << i;
    }
    // The pass gave its reference back.
    EXPECT_EQ(shape.sharedData, nullptr);
}

TEST_F(ShapeSphereTest, ASkinnedSphereEmitsFromItsPoseOfThisFrame)
{
    Mesh* mesh = MakeMesh(SphereVertices(1.0f, 6, 8), {{MeshTopology::Triangles, SphereIndices(6, 8)}});
    // The unskinned run: the mesh itself, the same seed.
    ParticleSystem* plain = SystemOn(mesh);
    plain->shape.meshScale = 2.0f;
    plain->shape.Reseed(9u);
    EmitInto(plain->shape, 64);
    std::vector<Vector3f> unskinned;
    for (uint32_t i = 0; i < 64; ++i)
        unskinned.push_back(Position(i));

    // One bone moves every vertex; its bind pose is the identity.
    Entity* bone = nullptr;
    SkinnedMeshRenderer* renderer = MakeSkinned(mesh, 0, bone);
    ASSERT_NE(renderer, nullptr);
    ParticleSystem* system = MakeSystem();
    ParticleShape& shape = system->shape;
    shape.type = int32_t(ParticleShapeType::SkinnedMeshSurface);
    shape.skinnedMeshRenderer.instanceId = renderer->GetInstanceId();
    shape.meshScale = 2.0f;
    shape.Attach(*system, 9u);
    ASSERT_EQ(shape.resolvedMesh, mesh);
    bone->GetTransform()->SetPosition(Vector3f(0, 5, 0));
    EmitInto(shape, 64);
    for (uint32_t i = 0; i < 64; ++i) {
        EXPECT_NEAR(Position(i).x, unskinned[i].x, 1e-4f) << i;
        EXPECT_NEAR(Position(i).y, unskinned[i].y + 10.0f, 1e-4f) << i;
        EXPECT_NEAR(Position(i).z, unskinned[i].z, 1e-4f) << i;
    }
    EXPECT_EQ(shape.skinning, nullptr);
}

TEST_F(ShapeSphereTest, ASnapshotRefusedForBoneIndicesPastTheBonesPlacesNothing)
{
    Mesh* mesh = MakeMesh(SphereVertices(1.0f, 4, 6), {{MeshTopology::Triangles, SphereIndices(4, 6)}});
    // Every vertex names bone 3 of a renderer with one bone.
    Entity* bone = nullptr;
    SkinnedMeshRenderer* renderer = MakeSkinned(mesh, 3, bone);
    ASSERT_NE(renderer, nullptr);
    ParticleSystem* system = MakeSystem();
    ParticleShape& shape = system->shape;
    shape.type = int32_t(ParticleShapeType::SkinnedMeshSurface);
    shape.skinnedMeshRenderer.instanceId = renderer->GetInstanceId();
    shape.Attach(*system, 9u);
    ASSERT_EQ(shape.resolvedMesh, mesh);
    ReportCapture reports;
    EmitInto(shape, 16);
    EXPECT_EQ(reports.CountContaining({"bone weights reference more bones"}), 1u);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(Magnitude(Position(i)), 0.0f) << i;
}

}  // namespace
