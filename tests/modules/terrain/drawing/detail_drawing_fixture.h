#pragma once
// Terrain data with a sloped 33 x 33 heightmap of size (64, 8, 64) and a detail grid, quad and
// mesh prototypes, cameras on entities of their own, and the vertex-colour order of the device
// given back after each test.

#include <gtest/gtest.h>

#include <vector>

#include "graphics/graphics_caps.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/screen_manager.h"
#include "graphics/texture/texture2d.h"
#include "modules/terrain/data/terrain_data.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"
#include "tests/render/renderers/mesh_renderer_test_support.h"

class DetailDrawingTest : public MeshRendererTest {
protected:
    static constexpr int32_t Samples = 33;
    static constexpr float SizeX = 64.0f;
    static constexpr float SizeY = 8.0f;
    static constexpr float SizeZ = 64.0f;

    void RegisterTestClasses() override
    {
        MeshRendererTest::RegisterTestClasses();
        TerrainData::RegisterClass();
    }
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        ownsScreen = ScreenManager::Get() == nullptr;
        ScreenManager::Create();
        GetCameraRegistry()->Clear();
        savedSwap = GetGraphicsCaps().needsSwappedVertexColors;
        data = Produce<TerrainData>();
        data->heightmap.SetResolution(Samples);
        data->heightmap.SetSize(Vector3f(SizeX, SizeY, SizeZ));
        // Rising along x, so that every root stands at a height of its own.
        std::vector<float> heights(size_t(Samples) * Samples);
        for (int32_t z = 0; z < Samples; ++z)
            for (int32_t x = 0; x < Samples; ++x)
                heights[size_t(z) * Samples + size_t(x)] = float(x) / float(Samples - 1);
        data->heightmap.SetHeights(0, 0, Samples, Samples, heights.data(), false);
    }
    void TearDown() override
    {
        GetGraphicsCaps().needsSwappedVertexColors = savedSwap;
        NativeObject::Destroy(data);
        GetCameraRegistry()->Clear();
        MeshRendererTest::TearDown();
        if (ownsScreen)
            ScreenManager::Destroy();
    }

    DetailDatabase& details() { return data->detailDatabase; }

    static Texture2D* MakeTexture()
    {
        Texture2D* texture = Produce<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(8, 8, 4, 0, 1, 1));
        return texture;
    }
    static DetailPrototype QuadPrototype(DetailRenderMode mode = DetailRenderMode::CameraFacingQuad)
    {
        DetailPrototype prototype;
        prototype.prototypeTexture.instanceId = MakeTexture()->GetInstanceId();
        prototype.renderMode = int32_t(mode);
        return prototype;
    }
    // An entity drawing mesh with one material.
    DetailPrototype MeshPrototype(Mesh* mesh, DetailRenderMode mode)
    {
        Entity* entity = MakeEntity(mesh);
        MeshRenderer* renderer = AddRenderer(entity);
        renderer->SetMaterialCount(1);
        Material* material = Produce<Material>();
        material->Reset();
        renderer->SetMaterialRefAt(material->GetInstanceId(), 0);
        DetailPrototype prototype;
        prototype.prototypeObject.instanceId = entity->GetInstanceId();
        prototype.usePrototypeMesh = 1;
        prototype.renderMode = int32_t(mode);
        return prototype;
    }
    // Seven vertices, four triangles (twelve indices), with texture coordinates.
    static Mesh* SevenVertexMesh()
    {
        Mesh* mesh = Produce<Mesh>();
        const Vector3f corners[7] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
        EXPECT_TRUE(mesh->SetVertices(corners, 7));
        const float uvs[14] = {0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 1};
        EXPECT_TRUE(mesh->SetUVs(0, uvs, 2, 7));
        const uint16_t indices[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 0, 4, 6};
        EXPECT_TRUE(mesh->SetIndices(indices, 12, 0, MeshTopology::Triangles, Mesh::SetIndicesOptions::Indices16));
        return mesh;
    }
    // The cells of the rectangle (in cells of the whole terrain) set to value for prototype.
    void Fill(int32_t prototype, int32_t x, int32_t y, int32_t width, int32_t height, int32_t value)
    {
        std::vector<int32_t> values(size_t(width) * size_t(height), value);
        details().SetDensities(x, y, width, height, prototype, values.data());
    }
    // An active camera entity at position looking along direction.
    Camera* MakeCameraLooking(const Vector3f& position, const Vector3f& direction)
    {
        Entity* entity = MakeEntity(nullptr, false);
        Camera* camera = static_cast<Camera*>(Add(entity, "Camera"));
        camera->Reset();
        camera->SetAspect(1.0f);
        Transform* transform = GetTransformOfObject(camera);
        transform->SetPosition(position);
        Quaternionf rotation;
        EXPECT_TRUE(Quaternionf::LookRotation(direction, Vector3f(0, 1, 0), rotation));
        transform->SetRotation(rotation);
        return camera;
    }

    TerrainData* data = nullptr;
    bool ownsScreen = false;
    uint8_t savedSwap = 0;
};
