// The mesh shapes: the triangle cache (submeshes, strips, unusable meshes, sorting, colours,
// the mesh's messages and the held shared data) and the sampling of vertices, edges and
// triangles (area weights, colour blends, normals), on small meshes made in the test.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/mesh/mesh.h"
#include "graphics/mesh/vertex_channel_layout.h"
#include "render/renderers/renderer.h"
#include "render/renderers/skinned_mesh_renderer.h"
#include "tests/modules/particles/particle_system_test_support.h"

namespace {

struct Vertex {
    float position[3];
    float normal[3];
    uint8_t color[4];
};

struct SubMeshSpec {
    MeshTopology topology;
    std::vector<uint16_t> indices;
};

class ShapeMeshTest : public ParticleSystemTest {
protected:
    // A mesh of the vertices (normals and colours only when asked) and submeshes.
    Mesh* MakeMesh(const std::vector<Vertex>& vertices, const std::vector<SubMeshSpec>& subMeshes,
                   bool normals = true, bool colors = false)
    {
        ChannelInfo layout[VertexChannel::Count];
        layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
        if (normals)
            layout[VertexChannel::Normal] = {0, 12, VertexChannelFormat::Float32, 3};
        if (colors)
            layout[VertexChannel::Color] = {0, 24, VertexChannelFormat::UNorm8, 4};
        // The layout packs each stream up to its last channel: copy the vertices that way.
        const uint32_t stride = colors ? 28u : normals ? 24u : 12u;
        std::vector<uint8_t> bytes(vertices.size() * stride);
        for (size_t i = 0; i < vertices.size(); ++i)
            std::memcpy(bytes.data() + i * stride, &vertices[i], stride);
        auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label68, CreateMode::Normal));
        EXPECT_TRUE(mesh->SetVertexData(layout, bytes.data(), uint32_t(vertices.size())));
        for (const SubMeshSpec& s : subMeshes)
            EXPECT_TRUE(mesh->AddSubMesh(int32_t(s.topology), s.indices.data(), uint32_t(s.indices.size())));
        return mesh;
    }
    // A system whose shape emits from the mesh.
    ParticleSystem* SystemOn(Mesh* mesh)
    {
        ParticleSystem* system = MakeSystem();
        ParticleShape& shape = system->shape;
        shape.type = int32_t(ParticleShapeType::MeshSurface);
        shape.mesh.instanceId = mesh->GetInstanceId();
        shape.Attach(*system, 1u);
        return system;
    }
    // n particles at the origin moving at `speed` along +z, white, then placed by the shape
    // in one pass.
    void EmitInto(ParticleShape& shape, uint32_t n, float speed = 1.0f)
    {
        data.Reserve(n);
        data.Resize(n);
        for (uint32_t i = 0; i < ParticleData::Pad4(n); ++i) {
            for (int axis = 0; axis < 3; ++axis) {
                data.position[axis].Floats()[i] = 0.0f;
                data.velocity[axis].Floats()[i] = axis == 2 ? speed : 0.0f;
            }
            data.color.Words()[i] = 0xFFFFFFFFu;
        }
        Matrix4x4f identity;
        identity.SetIdentity();
        shape.PrepareEmission(identity);
        shape.Emit(data, ShapeEmitterFrame{}, 0, n, true);
        shape.EndEmission();
    }
    Vector3f Position(uint32_t i) const
    {
        return Vector3f(data.position[0].Floats()[i], data.position[1].Floats()[i], data.position[2].Floats()[i]);
    }
    Vector3f Velocity(uint32_t i) const
    {
        return Vector3f(data.velocity[0].Floats()[i], data.velocity[1].Floats()[i], data.velocity[2].Floats()[i]);
    }

    ParticleData data;
};

Vertex At(float x, float y, float z) { return Vertex{{x, y, z}, {0, 0, 1}, {255, 255, 255, 255}}; }

// Two triangles in the xy plane: (0..3) of area 3 at x < 0 and one of area 1 at x > 10.
std::vector<Vertex> TwoTriangles()
{
    return {At(-3, 0, 0), At(-1, 0, 0), At(-3, 3, 0), At(10, 0, 0), At(12, 0, 0), At(10, 1, 0)};
}

TEST_F(ShapeMeshTest, ListsAndStripsGiveOneRecordPerTriangleWithTheirSubmeshOrdinal)
{
    // Submesh 0: two triangles of areas 8 and 4.5; submesh 1: a strip of 5 whose middle
    // window repeats an index, two triangles of area 0.5.
    const std::vector<Vertex> vertices = {At(0, 0, 0), At(4, 0, 0), At(0, 4, 0), At(10, 0, 0), At(13, 0, 0),
                                          At(10, 3, 0), At(20, 0, 0), At(21, 0, 0), At(20, 1, 0), At(21, 1, 0)};
    Mesh* mesh = MakeMesh(vertices, {{MeshTopology::Triangles, {0, 1, 2, 3, 4, 5}},
                                     {MeshTopology::TriangleStrip, {6, 7, 8, 7, 9}}});
    ParticleSystem* system = SystemOn(mesh);
    ParticleShape& shape = system->shape;
    ASSERT_EQ(shape.resolvedMesh, mesh);
    ASSERT_EQ(shape.triangles.Size(), 4u);
    const int16_t ordinals[4] = {0, 0, 1, 1};
    for (uint32_t t = 0; t < 4; ++t)
        EXPECT_EQ(shape.triangles[t].submeshOrdinal, ordinals[t]) << t;
    EXPECT_FLOAT_EQ(shape.triangles[0].area, 8.0f);
    EXPECT_FLOAT_EQ(shape.totalArea, 8.0f + 4.5f + 0.5f + 0.5f);
    EXPECT_EQ(shape.submeshColors.Size(), 2u);

    shape.useSingleSubmesh = 1;
    shape.submeshIndex = 1;
    shape.RebuildTriangleCache();
    ASSERT_EQ(shape.triangles.Size(), 2u);
    EXPECT_EQ(shape.triangles[0].submeshOrdinal, 0);
    EXPECT_EQ(shape.submeshColors.Size(), 1u);
    // An index a script stored past the submeshes is clamped at use and kept.
    shape.submeshIndex = 9;
    shape.RebuildTriangleCache();
    EXPECT_EQ(shape.triangles.Size(), 2u);
    EXPECT_EQ(shape.submeshIndex, 9);
}

TEST_F(ShapeMeshTest, AMeshWithALineSubmeshOrAnIndexPastItsVerticesIsUnusable)
{
    const std::vector<Vertex> vertices = TwoTriangles();
    struct Case {
        const char* what;
        std::vector<SubMeshSpec> subMeshes;
    };
    const Case cases[] = {
        {"a line submesh", {{MeshTopology::Triangles, {0, 1, 2}}, {MeshTopology::Lines, {3, 4}}}},
        {"an index past the vertices", {{MeshTopology::Triangles, {0, 1, 2, 3, 4, 60}}}},
    };
    for (const Case& c : cases) {
        Mesh* mesh = MakeMesh(vertices, c.subMeshes);
        ParticleSystem* system = SystemOn(mesh);
        ParticleShape& shape = system->shape;
        EXPECT_EQ(shape.resolvedMesh, nullptr) << c.what;
        EXPECT_EQ(shape.triangles.Size(), 0u) << c.what;
        EXPECT_EQ(shape.totalArea, 0.0f) << c.what;
        EmitInto(shape, 8);
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(Position(i).x, 0.0f) << c.what;
    }
}

TEST_F(ShapeMeshTest, AZeroAreaTriangleStaysAtTheEndAndColoursTurnWhiteWithMeshColoursOff)
{
    Mesh* mesh = MakeMesh({At(0, 0, 0), At(1, 0, 0), At(2, 0, 0), At(0, 1, 0)},
                          {{MeshTopology::Triangles, {0, 1, 2, 0, 1, 3}}});
    ParticleSystem* system = SystemOn(mesh);
    ParticleShape& shape = system->shape;
    ASSERT_EQ(shape.triangles.Size(), 2u);
    EXPECT_EQ(shape.triangles[1].area, 0.0f);
    EXPECT_EQ(shape.triangles[1].index2, 2);
    shape.submeshColors[0] = 0x12345678u;
    shape.useMeshColors = 0;
    shape.RebuildTriangleCache();
    EXPECT_EQ(shape.submeshColors[0], ParticleShape::White);
}

TEST_F(ShapeMeshTest, MeshMessagesRebuildOrForgetAndAPassHoldsOneReference)
{
    Mesh* mesh = MakeMesh(TwoTriangles(), {{MeshTopology::Triangles, {0, 1, 2}}});
    ParticleSystem* system = SystemOn(mesh);
    ParticleShape& shape = system->shape;
    ASSERT_EQ(shape.triangles.Size(), 1u);
    // An edit tells the users: the cache follows.
    const uint16_t both[6] = {0, 1, 2, 3, 4, 5};
    ASSERT_TRUE(mesh->AddSubMesh(int32_t(MeshTopology::Triangles), both, 6));
    mesh->SetDirtyFlags(0, true);
    EXPECT_EQ(shape.triangles.Size(), 3u);

    const int32_t before = mesh->GetSharedData().RefCount();
    Matrix4x4f identity;
    identity.SetIdentity();
    shape.PrepareEmission(identity);
    EXPECT_EQ(mesh->GetSharedData().RefCount(), before + 1);
    shape.PrepareEmission(identity);
    EXPECT_EQ(mesh->GetSharedData().RefCount(), before + 1);
    shape.EndEmission();
    EXPECT_EQ(mesh->GetSharedData().RefCount(), before);

    DestroyObjectById(mesh->GetInstanceId());
    EXPECT_EQ(shape.resolvedMesh, nullptr);
    EXPECT_FALSE(shape.meshUser.IsInList());
    shape.PrepareEmission(identity);
    EXPECT_EQ(shape.resolvedMesh, nullptr);
    EXPECT_EQ(shape.sharedData, nullptr);
}

// ---- Sampling -----------------------------------------------------------------------------------

TEST_F(ShapeMeshTest, CornerColoursBlendByTruncatedWeightBytesWithoutPassing255)
{
    const uint32_t white[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const float weights[3] = {0.34f, 0.33f, 0.33f};
    EXPECT_EQ(ParticleShape::BlendCornerColors(white, weights), 0xFEFEFEFEu);
    const float full[3] = {1.0f, 1.0f, 0.0f};
    EXPECT_EQ(ParticleShape::BlendCornerColors(white, full), 0xFFFFFFFFu);
}

TEST_F(ShapeMeshTest, AreaWeightsSplitTrianglesAndEdgesAsTheModeSays)
{
    Mesh* mesh = MakeMesh(TwoTriangles(), {{MeshTopology::Triangles, {0, 1, 2, 3, 4, 5}}});
    ParticleSystem* system = SystemOn(mesh);
    ParticleShape& shape = system->shape;
    shape.Reseed(2024u);
    const uint32_t n = 100000;
    struct Case {
        MeshEmissionMode mode;
        double largerShare;
    };
    for (const Case& c : {Case{MeshEmissionMode::Triangle, 0.75}, Case{MeshEmissionMode::Edge, 0.75},
                          Case{MeshEmissionMode::Vertex, 0.5}}) {
        shape.meshMode = int32_t(c.mode);
        EmitInto(shape, n);
        uint32_t larger = 0;
        for (uint32_t i = 0; i < n; ++i)
            larger += Position(i).x < 5.0f ? 1u : 0u;
        EXPECT_NEAR(double(larger) / n, c.largerShare, 0.01) << int(c.mode);
    }
}

TEST_F(ShapeMeshTest, EdgeModeGivesEveryEdgeAThirdWhateverItsLength)
{
    // Edges 0-1 (length 100), 1-2 and 2-0.
    Mesh* mesh = MakeMesh({At(0, 0, 0), At(100, 0, 0), At(0, 1, 0)}, {{MeshTopology::Triangles, {0, 1, 2}}});
    ParticleSystem* system = SystemOn(mesh);
    ParticleShape& shape = system->shape;
    shape.meshMode = int32_t(MeshEmissionMode::Edge);
    const uint32_t n = 30000;
    EmitInto(shape, n);
    uint32_t onBase = 0;
    uint32_t onSide = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const Vector3f p = Position(i);
        if (std::fabs(p.y) < 1e-6f)
            ++onBase;
        else if (std::fabs(p.x) < 1e-6f)
            ++onSide;
    }
    EXPECT_NEAR(double(onBase) / n, 1.0 / 3.0, 0.01);
    EXPECT_NEAR(double(onSide) / n, 1.0 / 3.0, 0.01);
}

TEST_F(ShapeMeshTest, WithoutNormalsParticlesTakeTheDefaultNormalAndTheOffsetMovesAlongIt)
{
    Mesh* mesh = MakeMesh(TwoTriangles(), {{MeshTopology::Triangles, {0, 1, 2, 3, 4, 5}}}, false);
    ParticleSystem* system = SystemOn(mesh);
    ParticleShape& shape = system->shape;
    shape.meshMode = int32_t(MeshEmissionMode::Triangle);
    shape.normalOffset = 0.5f;
    EmitInto(shape, 64, 2.0f);
    const float* n = ParticleShape::DefaultNormal;
    for (uint32_t i = 0; i < 64; ++i) {
        EXPECT_NEAR(Position(i).z, 0.5f * n[2], 1e-6f);
        EXPECT_NEAR(Velocity(i).x, 2.0f * n[0], 1e-5f);
        EXPECT_NEAR(Velocity(i).z, 2.0f * n[2], 1e-5f);
    }
}

TEST_F(ShapeMeshTest, VertexColoursTintAndTheColourOrderFlagSwapsRedAndBlue)
{
    std::vector<Vertex> vertices = TwoTriangles();
    for (Vertex& v : vertices) {
        v.color[0] = 255;
        v.color[1] = 0;
        v.color[2] = 0;
        v.color[3] = 255;
    }
    Mesh* mesh = MakeMesh(vertices, {{MeshTopology::Triangles, {0, 1, 2, 3, 4, 5}}}, true, true);
    ParticleSystem* system = SystemOn(mesh);
    ParticleShape& shape = system->shape;
    EmitInto(shape, 8);
    EXPECT_EQ(data.color.Words()[0], 0xFF0000FFu);
    mesh->flags |= MeshFlag::ColorsSwizzled;
    EmitInto(shape, 8);
    EXPECT_EQ(data.color.Words()[0], 0xFFFF0000u);
    shape.useMeshColors = 0;
    shape.RebuildTriangleCache();
    EmitInto(shape, 8);
    EXPECT_EQ(data.color.Words()[0], 0xFFFFFFFFu);
}

// ---- A sphere ----------------------------------------------------------------------------------

// A UV sphere of radius r with radial unit normals.
std::vector<Vertex> SphereVertices(float r, uint32_t rings, uint32_t segments)
{
    std::vector<Vertex> out;
    for (uint32_t i = 0; i <= rings; ++i) {
        const float theta = 3.14159265f * float(i) / float(rings);
        for (uint32_t j = 0; j <= segments; ++j) {
            const float phi = 2.0f * 3.14159265f * float(j) / float(segments);
            const float n[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
            out.push_back(Vertex{{r * n[0], r * n[1], r * n[2]}, {n[0], n[1], n[2]}, {255, 255, 255, 255}});
        }
    }
    return out;
}

std::vector<uint16_t> SphereIndices(uint32_t rings, uint32_t segments)
{
    std::vector<uint16_t> out;
    for (uint32_t i = 0; i < rings; ++i)
        for (uint32_t j = 0; j < segments; ++j) {
            const uint16_t a = uint16_t(i * (segments + 1) + j);
            const uint16_t b = uint16_t(a + segments + 1);
            for (const uint16_t k : {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)})
                out.push_back(k);
        }
    return out;
}

TEST_F(ShapeMeshTest, ASphereEmitsFromItsScaledSurfacePushedOutAlongItsNormals)
{
    const float r = 1.5f;
    const std::vector<Vertex> vertices = SphereVertices(r, 8, 12);
    Mesh* mesh = MakeMesh(vertices, {{MeshTopology::Triangles, SphereIndices(8, 12)}});
    ParticleSystem* system = SystemOn(mesh);
    ParticleShape& shape = system->shape;
    shape.meshScale = 2.0f;
    shape.normalOffset = 0.1f;
    EmitInto(shape, 1000, 3.0f);
    for (uint32_t i = 0; i < 1000; ++i) {
        const Vector3f p = Position(i);
        const float distance = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        EXPECT_NEAR(distance, 2.0f * r + 0.1f, 1e-4f) << i;
        const Vector3f v = Velocity(i);
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 3.0f, 1e-4f);
        EXPECT_GT(v.x * p.x + v.y * p.y + v.z * p.z, 0.0f);
    }
}

TEST_F(ShapeMeshTest, PlayedThroughTheFrameLoopParticlesStartOnTheScaledSurface)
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

TEST_F(ShapeMeshTest, ASkinnedSphereEmitsFromItsPoseOfThisFrame)
{
    const std::vector<Vertex> vertices = SphereVertices(1.0f, 6, 8);
    Mesh* mesh = MakeMesh(vertices, {{MeshTopology::Triangles, SphereIndices(6, 8)}});
    // One bone moves every vertex; its bind pose is the identity.
    std::vector<BoneWeights4> weights(vertices.size());
    for (BoneWeights4& w : weights)
        w.weight[0] = 1.0f;
    ASSERT_TRUE(mesh->SetBoneWeights(weights.data(), uint32_t(weights.size())));
    const Matrix4x4f bindPose;
    mesh->SetBindPoses(&bindPose, 1);
    Entity* body = Entity::CreateWithComponents("body", {"Transform", "SkinnedMeshRenderer"});
    auto* renderer =
        static_cast<SkinnedMeshRenderer*>(body->QueryComponentByTypeRange(SkinnedMeshRenderer::typeRecord));
    ASSERT_NE(renderer, nullptr);
    renderer->SetQuality(1);
    renderer->SetMesh(mesh);
    Entity* bone = Entity::CreateWithComponents("bone", {"Transform"});
    const ObjectRef bones[1] = {{bone->GetTransform()->GetInstanceId()}};
    renderer->SetBones(bones, 1);
    Renderer::ProcessPendingUpdates(true);

    ParticleSystem* system = MakeSystem();
    ParticleShape& shape = system->shape;
    shape.type = int32_t(ParticleShapeType::SkinnedMeshSurface);
    shape.skinnedMeshRenderer.instanceId = renderer->GetInstanceId();
    shape.meshScale = 2.0f;
    shape.Attach(*system, 9u);
    ASSERT_EQ(shape.resolvedMesh, mesh);
    EmitInto(shape, 64);
    std::vector<Vector3f> rest;
    for (uint32_t i = 0; i < 64; ++i)
        rest.push_back(Position(i));

    bone->GetTransform()->SetPosition(Vector3f(0, 5, 0));
    shape.Reseed(9u);
    EmitInto(shape, 64);
    for (uint32_t i = 0; i < 64; ++i) {
        EXPECT_NEAR(Position(i).x, rest[i].x, 1e-4f) << i;
        EXPECT_NEAR(Position(i).y, rest[i].y + 10.0f, 1e-4f) << i;
        EXPECT_NEAR(Position(i).z, rest[i].z, 1e-4f) << i;
    }
    EXPECT_EQ(shape.skinning, nullptr);
}

}  // namespace
