#pragma once
// A scene of three mesh-drawing entities written to a version 17 object file and read back
// through the object store: a Triangles cube with colours, a Quads plane of 8 indices (two
// quads) with colours, and a plane of positions only whose normals come from an extra-streams
// mesh. Each entity has a transform, a MeshHolder and a MeshRenderer. The objects are made in
// memory, written one by one, their references pointed at the file's local ids, and destroyed
// before the file is read.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "files/file_read_thread.h"
#include "files/file_system.h"
#include "graphics/mesh/mesh.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/transform/transform.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "serialize/object_copy.h"
#include "serialize/object_store.h"
#include "tools/object_file_image.h"

namespace MeshSceneFile {

struct ColoredVertex {
    float position[3];
    uint8_t color[4];
};

// The meshes' own vertices and submesh, under the layout given.
inline Mesh* MakeMesh(const ChannelInfo (&layout)[VertexChannel::Count], const void* vertices, uint32_t count,
                      int32_t topology, const std::vector<uint16_t>& indices)
{
    auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    EXPECT_TRUE(mesh->SetVertexData(layout, vertices, count));
    if (!indices.empty()) {
        EXPECT_TRUE(mesh->AddSubMesh(topology, indices.data(), uint32_t(indices.size())));
    }
    mesh->RecalculateBounds();
    return mesh;
}

// A unit cube of 24 vertices, each face its own colour.
inline Mesh* MakeCube()
{
    static const float faces[6][4][3] = {
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},      {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
        {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},      {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
        {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},      {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}};
    static const uint8_t colors[6][3] = {{230, 60, 50}, {60, 200, 80}, {60, 90, 230},
                                         {240, 200, 40}, {200, 80, 220}, {60, 210, 210}};
    std::vector<ColoredVertex> vertices;
    std::vector<uint16_t> indices;
    for (int32_t face = 0; face < 6; ++face) {
        const uint16_t base = uint16_t(vertices.size());
        for (int32_t corner = 0; corner < 4; ++corner) {
            const float* p = faces[face][corner];
            vertices.push_back({{0.5f * p[0], 0.5f * p[1], 0.5f * p[2]},
                                {colors[face][0], colors[face][1], colors[face][2], 255}});
        }
        indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                       uint16_t(base + 3)});
    }
    ChannelInfo layout[VertexChannel::Count] = {};
    layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    layout[VertexChannel::Color] = {0, 12, VertexChannelFormat::UNorm8, 4};
    return MakeMesh(layout, vertices.data(), uint32_t(vertices.size()), GeometryTopology::Triangles, indices);
}

// Two quads side by side in the xy plane, shaded from left to right.
inline Mesh* MakeQuadsPlane()
{
    std::vector<ColoredVertex> vertices;
    for (int32_t column = 0; column < 3; ++column) {
        const float x = -0.6f + 0.6f * float(column);
        const uint8_t shade = uint8_t(60 + 90 * column);
        vertices.push_back({{x, -0.4f, 0}, {shade, 40, uint8_t(250 - shade), 255}});
        vertices.push_back({{x, 0.4f, 0}, {250, shade, 60, 255}});
    }
    ChannelInfo layout[VertexChannel::Count] = {};
    layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    layout[VertexChannel::Color] = {0, 12, VertexChannelFormat::UNorm8, 4};
    return MakeMesh(layout, vertices.data(), uint32_t(vertices.size()), GeometryTopology::Quads,
                    {0, 2, 3, 1, 2, 4, 5, 3});
}

// A plane of 3 x 3 vertices of positions only, and the mesh of its normals: a bowl whose
// normals lean out from the centre.
inline Mesh* MakeBarePlane()
{
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t column = 0; column < 3; ++column)
            positions.insert(positions.end(), {-0.5f + 0.5f * float(column), -0.5f + 0.5f * float(row), 0});
    for (int32_t row = 0; row < 2; ++row) {
        for (int32_t column = 0; column < 2; ++column) {
            const uint16_t at = uint16_t(row * 3 + column);
            indices.insert(indices.end(), {at, uint16_t(at + 1), uint16_t(at + 4), at, uint16_t(at + 4), uint16_t(at + 3)});
        }
    }
    ChannelInfo layout[VertexChannel::Count] = {};
    layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    return MakeMesh(layout, positions.data(), 9, GeometryTopology::Triangles, indices);
}

inline Mesh* MakeNormals()
{
    std::vector<float> normals;
    for (int32_t row = 0; row < 3; ++row) {
        for (int32_t column = 0; column < 3; ++column) {
            const float x = 0.6f * float(column - 1);
            const float y = 0.6f * float(row - 1);
            const float length = std::sqrt(x * x + y * y + 1.0f);
            normals.insert(normals.end(), {x / length, y / length, 1.0f / length});
        }
    }
    ChannelInfo layout[VertexChannel::Count] = {};
    layout[VertexChannel::Normal] = {0, 0, VertexChannelFormat::Float32, 3};
    return MakeMesh(layout, normals.data(), 9, GeometryTopology::Triangles, {});
}

struct Placement {
    Vector3f position;
    Quaternionf rotation;
};

// The scene's objects in memory, in the order the file lists them (local id = index + 1).
struct SceneObjects {
    std::vector<NativeObject*> objects;
    std::vector<int32_t> classIds;
    int64_t entityLocalIds[3] = {};
};

template <class T>
T* Produce()
{
    return static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}

inline void Keep(SceneObjects& scene, NativeObject* object, int32_t classId)
{
    scene.objects.push_back(object);
    scene.classIds.push_back(classId);
}

inline SceneObjects MakeScene(const Placement (&placements)[3])
{
    SceneObjects scene;
    Mesh* meshes[3] = {MakeCube(), MakeQuadsPlane(), MakeBarePlane()};
    Mesh* normals = MakeNormals();
    for (Mesh* mesh : meshes)
        Keep(scene, mesh, Mesh::PersistentId);
    Keep(scene, normals, Mesh::PersistentId);
    const char* names[3] = {"Cube", "Quads", "Bowl"};
    for (int32_t index = 0; index < 3; ++index) {
        auto* entity = Produce<Entity>();
        entity->SetName(names[index]);
        auto* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        transform->SetPosition(placements[index].position);
        transform->SetRotation(placements[index].rotation);
        auto* holder = Produce<MeshHolder>();
        entity->AddComponentInternal(holder);
        holder->mesh.instanceId = meshes[index]->GetInstanceId();
        auto* renderer = Produce<MeshRenderer>();
        entity->AddComponentInternal(renderer);
        if (index == 2)
            renderer->extraStreamsMesh.instanceId = normals->GetInstanceId();
        Keep(scene, entity, Entity::PersistentId);
        scene.entityLocalIds[index] = int64_t(scene.objects.size());
        Keep(scene, transform, Transform::PersistentId);
        Keep(scene, holder, MeshHolder::PersistentId);
        Keep(scene, renderer, MeshRenderer::PersistentId);
    }
    return scene;
}

// Every reference written outside a file (the instance id, then eight zero bytes) to one of
// the scene's objects becomes the file form (file index 0, then the local id).
inline void PointReferencesAtLocalIds(std::vector<uint8_t>& bytes, const SceneObjects& scene)
{
    for (size_t object = 0; object < scene.objects.size(); ++object) {
        const int32_t instanceId = scene.objects[object]->GetInstanceId();
        const int64_t localId = int64_t(object + 1);
        uint8_t memoryForm[12] = {};
        std::memcpy(memoryForm, &instanceId, 4);
        uint8_t fileForm[12] = {};
        std::memcpy(fileForm + 4, &localId, 8);
        for (size_t at = 0; at + 12 <= bytes.size(); at += 4) {
            if (std::memcmp(bytes.data() + at, memoryForm, 12) == 0)
                std::memcpy(bytes.data() + at, fileForm, 12);
        }
    }
}

// The file of the scene at path; the objects made for it are destroyed.
inline void WriteScene(const std::string& path, SceneObjects& scene)
{
    ObjectFileLayout layout(17, false);
    layout.fieldTrees = false;
    std::vector<int32_t> typeClasses;
    for (size_t object = 0; object < scene.objects.size(); ++object) {
        DynamicArray<uint8_t> written(LabelTempThread);
        EXPECT_TRUE(WriteObjectToBuffer(written, *scene.objects[object], 0));
        std::vector<uint8_t> bytes(written.begin(), written.end());
        PointReferencesAtLocalIds(bytes, scene);
        uint32_t typeIndex = 0;
        while (typeIndex < typeClasses.size() && typeClasses[typeIndex] != scene.classIds[object])
            ++typeIndex;
        if (typeIndex == typeClasses.size()) {
            typeClasses.push_back(scene.classIds[object]);
            ObjectFileType type;
            type.classId = scene.classIds[object];
            layout.types.push_back(type);
        }
        layout.AddObject(int64_t(object + 1), typeIndex, bytes);
    }
    const std::vector<uint8_t> bytes = layout.Build();
    EXPECT_TRUE(FileSystem::WriteAllBytes(bytes.data(), bytes.size(), path.c_str()));
    // Entities first: destroying one takes its components along.
    for (size_t object = scene.objects.size(); object-- > 0;) {
        if (scene.classIds[object] == Entity::PersistentId)
            NativeObject::Destroy(scene.objects[object]);
    }
    for (size_t object = 0; object < scene.objects.size(); ++object) {
        if (scene.classIds[object] == Mesh::PersistentId)
            NativeObject::Destroy(scene.objects[object]);
    }
}

// The three renderers of the scene read back from the file, their entities activated.
inline std::vector<MeshRenderer*> ReadScene(ObjectStore& store, const std::string& path, const SceneObjects& scene)
{
    std::vector<MeshRenderer*> renderers;
    for (const int64_t localId : scene.entityLocalIds) {
        NativeObject* object = store.LoadByInstanceId(store.InstanceIdOf(path, localId));
        if (object == nullptr || !object->IsDerivedFrom(Entity::typeRecord))
            return {};
        auto* entity = static_cast<Entity*>(object);
        entity->SetActive(true);
        renderers.push_back(static_cast<MeshRenderer*>(entity->QueryComponentByTypeRange(MeshRenderer::typeRecord)));
    }
    Renderer::ProcessPendingUpdates(true);
    return renderers;
}

}  // namespace MeshSceneFile
