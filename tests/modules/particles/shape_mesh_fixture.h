#pragma once
// The fixture of the mesh shape tests: small meshes made in the test (any vertex layout,
// lists and strips), a system whose shape emits from one, a skinned renderer over one, and
// one emission pass into a store of particles at the origin.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/mesh/mesh.h"
#include "graphics/mesh/vertex_channel_layout.h"
#include "render/renderers/renderer.h"
#include "render/renderers/skinned_mesh_renderer.h"
#include "tests/modules/particles/particle_system_test_support.h"

namespace ShapeMeshTesting {

struct Vertex {
    float position[3];
    float normal[3];
    uint8_t color[4];
};

struct SubMeshSpec {
    MeshTopology topology;
    std::vector<uint16_t> indices;
};

inline Vertex At(float x, float y, float z) { return Vertex{{x, y, z}, {0, 0, 1}, {255, 255, 255, 255}}; }

// Two triangles in the xy plane: (0..3) of area 3 at x < 0 and one of area 1 at x > 10.
inline std::vector<Vertex> TwoTriangles()
{
    return {At(-3, 0, 0), At(-1, 0, 0), At(-3, 3, 0), At(10, 0, 0), At(12, 0, 0), At(10, 1, 0)};
}

// A UV sphere of radius r with radial unit normals.
inline std::vector<Vertex> SphereVertices(float r, uint32_t rings, uint32_t segments)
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

inline std::vector<uint16_t> SphereIndices(uint32_t rings, uint32_t segments)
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

}  // namespace ShapeMeshTesting

class ShapeMeshTest : public ParticleSystemTest {
protected:
    using Vertex = ShapeMeshTesting::Vertex;
    using SubMeshSpec = ShapeMeshTesting::SubMeshSpec;

    // A mesh of the vertex bytes in the layout, and the submeshes.
    static Mesh* MakeMeshWithLayout(const ChannelInfo (&layout)[VertexChannel::Count], const std::vector<uint8_t>& bytes,
                                    uint32_t vertexCount, const std::vector<SubMeshSpec>& subMeshes)
    {
        auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label68, CreateMode::Normal));
        EXPECT_TRUE(mesh->SetVertexData(layout, bytes.data(), vertexCount));
        for (const SubMeshSpec& s : subMeshes)
            EXPECT_TRUE(mesh->AddSubMesh(int32_t(s.topology), s.indices.data(), uint32_t(s.indices.size())));
        return mesh;
    }
    // A mesh of the vertices (normals and colours only when asked) and submeshes.
    static Mesh* MakeMesh(const std::vector<Vertex>& vertices, const std::vector<SubMeshSpec>& subMeshes,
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
        return MakeMeshWithLayout(layout, bytes, uint32_t(vertices.size()), subMeshes);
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
    // A skinned renderer over the mesh with one bone, a new entity; every vertex weighs fully
    // on bone index `boneIndex` and the bind pose is the identity.
    static SkinnedMeshRenderer* MakeSkinned(Mesh* mesh, int32_t boneIndex, Entity*& bone)
    {
        std::vector<BoneWeights4> weights(mesh->GetVertexCount());
        for (BoneWeights4& w : weights) {
            w.weight[0] = 1.0f;
            w.boneIndex[0] = boneIndex;
        }
        EXPECT_TRUE(mesh->SetBoneWeights(weights.data(), uint32_t(weights.size())));
        const Matrix4x4f bindPose;
        mesh->SetBindPoses(&bindPose, 1);
        Entity* body = Entity::CreateWithComponents("body", {"Transform", "SkinnedMeshRenderer"});
        auto* renderer =
            static_cast<SkinnedMeshRenderer*>(body->QueryComponentByTypeRange(SkinnedMeshRenderer::typeRecord));
        EXPECT_NE(renderer, nullptr);
        renderer->SetQuality(1);
        renderer->SetMesh(mesh);
        bone = Entity::CreateWithComponents("bone", {"Transform"});
        const ObjectRef bones[1] = {{bone->GetTransform()->GetInstanceId()}};
        renderer->SetBones(bones, 1);
        Renderer::ProcessPendingUpdates(true);
        return renderer;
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
