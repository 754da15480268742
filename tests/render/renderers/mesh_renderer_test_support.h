#pragma once
// Test fixture of the mesh-drawing components: the render fixture with a probe component that
// counts the mesh holder's change messages to its entity, meshes of triangle submeshes with
// their own boxes, and entities with a transform, a holder and a renderer added as a user adds
// them (so the entity's component-added message runs).

#include <gtest/gtest.h>

#include <vector>

#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_render_data.h"
#include "objects/component_adding.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "tests/render/render_test_support.h"

// Counts MeshChangedMessage on its entity.
class MeshChangeProbe final : public Component {
public:
    static constexpr int32_t PersistentId = 9061;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterNativeClass<MeshChangeProbe, Component>("MeshChangeProbe", {.initialise = [] {
            MessageTable::Get().RegisterHandler(typeRecord, MeshChangedMessage, &Heard, nullptr);
        }});
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    MeshChangeProbe(MemoryLabel label, CreateMode mode) : Component(label, mode) {}

    static void Heard(NativeObject* receiver, int32_t, MessageData*) { ++static_cast<MeshChangeProbe*>(receiver)->heard; }
    int32_t heard = 0;
};

class MeshRendererTest : public RenderTest {
protected:
    void RegisterTestClasses() override { MeshChangeProbe::RegisterClass(); }

    // A mesh of one triangle per corner list, each its own submesh (and box); the mesh's box
    // spans them all.
    static Mesh* MakeMesh(const std::vector<std::vector<Vector3f>>& triangles)
    {
        Mesh* mesh = Produce<Mesh>();
        std::vector<Vector3f> positions;
        for (const std::vector<Vector3f>& triangle : triangles)
            positions.insert(positions.end(), triangle.begin(), triangle.end());
        EXPECT_TRUE(mesh->SetVertices(positions.data(), uint32_t(positions.size())));
        mesh->SetSubMeshCount(uint32_t(triangles.size()), false);
        for (uint32_t index = 0; index < triangles.size(); ++index) {
            const uint16_t corners[3] = {uint16_t(3 * index), uint16_t(3 * index + 1), uint16_t(3 * index + 2)};
            EXPECT_TRUE(mesh->SetIndices(corners, 3, index, MeshTopology::Triangles, Mesh::SetIndicesOptions::Indices16));
        }
        mesh->RecalculateBounds();
        return mesh;
    }
    static Mesh* MakeTriangleMesh(float x = 0.0f) { return MakeMesh({{{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}}}); }

    // An active entity with a transform, a change probe and (when asked) a holder of mesh.
    Entity* MakeEntity(Mesh* mesh, bool withHolder = true)
    {
        Entity* entity = Produce<Entity>();
        entity->SetActive(true);
        Transform* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        probe = static_cast<MeshChangeProbe*>(Add(entity, "MeshChangeProbe"));
        if (withHolder) {
            holder = static_cast<MeshHolder*>(Add(entity, "MeshHolder"));
            holder->SetMeshObject(mesh);
        }
        return entity;
    }
    static Component* Add(Entity* entity, const char* className)
    {
        CoreString error;
        Component* component = AddComponentByName(entity, className, &error);
        EXPECT_NE(component, nullptr) << error.c_str();
        return component;
    }
    static MeshRenderer* AddRenderer(Entity* entity)
    {
        auto* renderer = static_cast<MeshRenderer*>(Add(entity, "MeshRenderer"));
        Renderer::ProcessPendingUpdates(true);
        return renderer;
    }
    // An entity with a holder of mesh and a renderer.
    MeshRenderer* MakeRenderer(Mesh* mesh)
    {
        Entity* entity = MakeEntity(mesh);
        return AddRenderer(entity);
    }

    static bool InUserList(const Mesh& mesh, const MeshUserNode& link)
    {
        for (const ListNode* node = mesh.users.Next(); node != &mesh.users; node = node->Next()) {
            if (node == &link)
                return true;
        }
        return false;
    }

    MeshChangeProbe* probe = nullptr;
    MeshHolder* holder = nullptr;
};
