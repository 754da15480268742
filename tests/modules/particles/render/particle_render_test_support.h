/*
 * Builds meshes with a chosen set of channels and hands out renderers for the particle renderer
 * tests. MakeMesh fills the requested channels with fixed, predictable values, which tests repeat
 * as expected numbers, so changing one here changes what they must expect. MakeQuadMesh goes
 * through MakeMesh, and the access struct reads renderer state by mesh slot.
 */
#pragma once
// The fixture of the particle renderer tests: the particle system fixture with meshes made in
// place, the renderer of a system and a friend that reaches the renderer's mesh slots.

#include <gtest/gtest.h>

#include <vector>

#include "graphics/mesh/mesh.h"
#include "modules/particles/render/particle_renderer.h"
#include "tests/modules/particles/particle_system_test_support.h"

struct ParticleRendererTestAccess {
    static const DynamicArray<uint16_t>& TriangleIndices(const ParticleRenderer& renderer, uint32_t slot)
    {
        return renderer.meshTriangleIndices[slot];
    }
    static bool Linked(const ParticleRenderer& renderer, uint32_t slot)
    {
        return renderer.meshUserLinks[slot].IsInList();
    }
};

// Which channels a test mesh has, beside its positions.
struct TestMeshChannels {
    bool normals = false;
    bool tangents = false;
    bool colors = false;
    // Sets are filled from 0 upwards, so 2 gives sets 0 and 1.
    uint32_t uvSets = 0;
};

class ParticleRendererTest : public ParticleSystemTest {
protected:
    static Mesh* MakeMesh(const std::vector<Vector3f>& positions, const std::vector<uint16_t>& indices,
                          MeshTopology topology = MeshTopology::Triangles, TestMeshChannels channels = {})
    {
        auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label68, CreateMode::Normal));
        const uint32_t count = uint32_t(positions.size());
        EXPECT_TRUE(mesh->SetVertices(positions.data(), count));
        // An empty index list leaves the mesh without a submesh.
        if (!indices.empty()) {
            EXPECT_TRUE(mesh->AddSubMesh(int32_t(topology), indices.data(), uint32_t(indices.size())));
        }
        if (channels.normals) {
            std::vector<Vector3f> normals(count, Vector3f(0.0f, 0.0f, 1.0f));
            EXPECT_TRUE(mesh->SetNormals(normals.data(), count));
        }
        if (channels.tangents) {
            std::vector<float> tangents(4 * size_t(count), 0.0f);
            for (uint32_t v = 0; v < count; ++v) {
                // Each tangent is (1, 0, 0, -1): along x, with a negative w.
                tangents[4 * v] = 1.0f;
                tangents[4 * v + 3] = -1.0f;
            }
            EXPECT_TRUE(mesh->SetTangents(tangents.data(), count));
        }
        if (channels.colors) {
            // Full, about half and zero, so a colour product shows each case.
            std::vector<ColorRGBA32> colors(count, ColorRGBA32(255, 128, 0, 255));
            EXPECT_TRUE(mesh->SetColors32(colors.data(), count));
        }
        for (uint32_t set = 0; set < channels.uvSets; ++set) {
            std::vector<float> uvs(2 * size_t(count));
            for (uint32_t v = 0; v < count; ++v) {
                // The value tells both vertex and set: vertex 2 of set 1 gets 0.5 + 1 = 1.5.
                uvs[2 * v] = 0.25f * float(v) + float(set);
                uvs[2 * v + 1] = 0.5f;
            }
            EXPECT_TRUE(mesh->SetUVs(set, uvs.data(), 2, count));
        }
        return mesh;
    }

    // A unit quad of four vertices and two triangles.
    static Mesh* MakeQuadMesh(TestMeshChannels channels = {})
    {
        // Centred on the origin, so a particle of size 2 spans -1 to 1 around its position.
        return MakeMesh({{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}},
                        {0, 1, 2, 0, 2, 3}, MeshTopology::Triangles, channels);
    }

    // The system comes back through the reference parameter, replacing whatever pointer the caller
    // passed in.
    static ParticleRenderer* MakeRenderer(ParticleSystem*& system, const char* name = "particles")
    {
        system = MakeSystem(name);
        return system->GetRenderer();
    }
};
