#pragma once
// A terrain scene as a user sees it, drawn through the frame loop's camera step on the OpenGL
// device: the terrain drawing world, started with the libraries, with the OpenGL device in place
// of the recording one, a screen and back buffer of 160 x 120, the render texture pool, the
// camera steps, the patch node pool, render settings with a flat ambient, the project's terrain shaders registered
// under their names, and one directional light. The scene itself: a 129 x 129 terrain of size
// (64, 8, 64) with a hill in its middle, a red and white checker layer on the left half and a
// plain green one on the right, far patches drawn with the base map, pyramids of one mesh
// detail layer in the two middle detail patches of the second row, and the camera at (32, 10, -10)
// looking at the terrain's centre. Everything made goes in the tear-down while the device
// exists, and the process is left as it was. Tests skip only when no OpenGL context can be made.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_caps.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/texture/render_texture_pool.h"
#include "graphics/texture/screen_manager.h"
#include "modules/terrain/drawing/terrain_patch_node.h"
#include "objects/object_destruction.h"
#include "render/camera/camera_frame_render.h"
#include "render/camera/camera_registry.h"
#include "render/instancing_batch.h"
#include "render/lighting/light.h"
#include "render/render_settings.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "tests/graphics/golden_image.h"
#include "tests/modules/terrain/drawing/terrain_drawing_test_support.h"
#include "tests/support/report_capture.h"
#include "tools/terrain_shaders.h"

class GLTerrainFrameTest : public TerrainDrawingTest {
protected:
    static constexpr int32_t FrameWidth = 160;
    static constexpr int32_t FrameHeight = 120;
    static constexpr int32_t Samples = 129;
    static constexpr int32_t AlphamapSize = 16;
    // A base-map texel spans 8 units, two checker squares, so far patches show whole texels.
    static constexpr int32_t BaseMapSize = 8;
    // Detail cells: four patches of 16 cells a side, one cell a unit.
    static constexpr int32_t DetailPatches = 4;
    static constexpr int32_t DetailPatchCells = 16;
    static constexpr TextureFormatCode RGBA32 = 4;
    static constexpr float BaseMapDistance = 40.0f;
    static constexpr float PixelError = 0.25f;
    static constexpr uint32_t ClearToColor = 2;
    static constexpr int32_t ForwardRenderingPath = 1;
    // The light comes from above, a little from the left and from behind the camera.
    static constexpr float LightTiltDegrees = 50.0f;
    static constexpr float LightTurnDegrees = 20.0f;

    inline static const Vector3f TerrainSize{64.0f, 8.0f, 64.0f};
    inline static const Vector3f CameraPosition{32.0f, 10.0f, -10.0f};
    inline static const ColorRGBAf Background{0.10f, 0.12f, 0.16f, 1.0f};
    inline static const ColorRGBAf Ambient{0.20f, 0.22f, 0.28f, 1.0f};
    inline static const ColorRGBAf LightColor{1.0f, 1.0f, 1.0f, 1.0f};
    inline static const ColorRGBA32 Red{255, 0, 0, 255};
    inline static const ColorRGBA32 White{255, 255, 255, 255};
    inline static const ColorRGBA32 Green{0, 255, 0, 255};
    // Both noise colours one yellow, so that every pyramid takes the same tint.
    inline static const ColorRGBAf PyramidTint{1.0f, 0.8f, 0.0f, 1.0f};

    GLTerrainFrameTest() { startStage = EngineTestStage::MessageMatrix; }

    void SetUp() override
    {
        ownsScreen = ScreenManager::Get() == nullptr;
        if (ownsScreen)
            ScreenManager::Create(FrameWidth, FrameHeight);
        TerrainDrawingTest::SetUp();
        ASSERT_EQ(ScreenManager::Get()->GetWidth(), FrameWidth);
        ASSERT_EQ(ScreenManager::Get()->GetHeight(), FrameHeight);
        GetCameraRegistry()->Clear();
        PrepareOpenGLTestEnvironment();
        gl = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        if (gl == nullptr)
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        SetRealGraphicsDevice(gl);
        SetThreadGraphicsDevice(gl);
        ResizeOpenGLBackBuffer(gl, FrameWidth, FrameHeight);
        UpdateInstancingSupport();
        RenderTexturePool::CreateGlobal();
        InstallCameraRenderSteps();
        ownsPool = TerrainPatchNode::Pool() == nullptr;
        TerrainPatchNode::CreatePool();

        settings = Make<RenderSettings>();
        settings->Reset();
        settings->ambientMode = RenderSettings::AmbientFlat;
        settings->ambientSkyColor = Ambient;
        SetGlobalManager(RenderSettings::Slot, settings);
        settings->Apply();
        MakeTerrainShaders();
        MakeLight();
    }

    void TearDown() override
    {
        if (gl != nullptr) {
            SetGlobalManager(RenderSettings::Slot, nullptr);
            GetCameraRegistry()->ClearOneFrameRenderers();
            GetCameraRegistry()->Clear();
            // The terrain's patch buffers and the detail meshes are the OpenGL device's.
            for (auto entity = entities.rbegin(); entity != entities.rend(); ++entity)
                DestroyEntityHierarchy(*entity);
            entities.clear();
            for (auto object = made.rbegin(); object != made.rend(); ++object)
                NativeObject::Destroy(*object);
            made.clear();
            if (ownsPool)
                TerrainPatchNode::DestroyPool();
            RenderTexturePool::Get()->DestroyAll();
            RenderTexturePool::DestroyGlobal();
            gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
            DestroyVertexFormatCache();
            SetRealGraphicsDevice(device);
            SetThreadGraphicsDevice(nullptr);
            DestroyGraphicsDevice(gl);
            gl = nullptr;
            GetGraphicsCaps() = savedCaps;
            UpdateInstancingSupport();
        }
        TerrainDrawingTest::TearDown();
        if (ownsScreen)
            ScreenManager::Destroy();
    }

    template <class T>
    T* Make()
    {
        T* object = static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        made.push_back(object);
        return object;
    }

    // A shader built from its description and program data as its load builds it, registered
    // under its name.
    Shader* MakeGLShader(ShaderDescription description, const std::vector<uint8_t>& programData)
    {
        auto* shader = Make<Shader>();
        shader->SetName(description.name.c_str());
        shader->EditDescription() = std::move(description);
        shader->GetProgramData().Resize(uint32_t(programData.size()));
        std::memcpy(shader->GetProgramData().Data(), programData.data(), programData.size());
        shader->DetachSharedRuntime();
        shader->EnsurePrepared();
        EXPECT_TRUE(shader->IsSupported()) << shader->GetName();
        names->Add(shader->GetInstanceId(), shader->GetName());
        return shader;
    }

    void MakeTerrainShaders()
    {
        MakeGLShader(TerrainShaders::FirstPassDescription(), TerrainShaders::SplatProgramData());
        MakeGLShader(TerrainShaders::AddPassDescription(), TerrainShaders::SplatProgramData());
        MakeGLShader(TerrainShaders::BaseMapDescription(), TerrainShaders::BaseMapProgramData());
        MakeGLShader(TerrainShaders::DetailDescription(DetailRendererNames::QuadShader),
                     TerrainShaders::DetailQuadProgramData());
        for (const char* name : {DetailRendererNames::OwnNormalsShader, DetailRendererNames::TerrainNormalsShader})
            MakeGLShader(TerrainShaders::DetailDescription(name), TerrainShaders::DetailMeshProgramData());
    }

    Entity* MakeEntity(const Vector3f& position, const Quaternionf& rotation)
    {
        auto* entity = static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        entities.push_back(entity);
        entity->SetActive(true);
        auto* transform = static_cast<Transform*>(ProduceObject(&Transform::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        transform->Reset();
        entity->AddComponentInternal(transform);
        transform->SetPosition(position);
        transform->SetRotation(rotation);
        return entity;
    }

    static Quaternionf AxisAngle(const Vector3f& axis, float degrees)
    {
        const float half = degrees * 3.14159265f / 360.0f;
        const float sine = std::sin(half);
        return Quaternionf(axis.x * sine, axis.y * sine, axis.z * sine, std::cos(half));
    }
    static Quaternionf LightRotation()
    {
        return AxisAngle(Vector3f(0, 1, 0), LightTurnDegrees) * AxisAngle(Vector3f(1, 0, 0), LightTiltDegrees);
    }
    // The unit direction towards the light.
    static Vector3f ToLight() { return -Quaternionf::RotateVector(LightRotation(), Vector3f(0, 0, 1)); }

    void MakeLight()
    {
        Entity* entity = MakeEntity(Vector3f(), LightRotation());
        auto* light = static_cast<Light*>(ProduceObject(&Light::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        light->Reset();
        entity->AddComponentInternal(light);
        light->SetType(int32_t(LightType::Directional));
        light->SetColor(LightColor);
        light->SetIntensity(1.0f);
        light->OnTransformChanged();
    }

    Texture2D* MakePixels(int32_t width, int32_t height, const std::vector<ColorRGBA32>& pixels)
    {
        auto* texture = Make<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, RGBA32, 0, 1, 1));
        texture->SetPixels32(0, pixels.data(), int32_t(pixels.size()));
        texture->Apply(false, false);
        return texture;
    }
    // Two by two texels of red and white, tiled every 8 units, sampled at the nearest texel.
    Texture2D* MakeChecker()
    {
        Texture2D* texture = MakePixels(2, 2, {Red, White, White, Red});
        texture->SetFilterMode(0);
        return texture;
    }

    // A square pyramid of base 1 and height 1 standing on its base's centre, each face with its
    // own normal, in white.
    Mesh* MakePyramid()
    {
        const Vector3f apex(0, 1, 0);
        const Vector3f base[4] = {{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}};
        std::vector<Vector3f> positions;
        std::vector<Vector3f> normals;
        std::vector<uint16_t> indices;
        for (int32_t side = 0; side < 4; ++side) {
            const Vector3f& a = base[side];
            const Vector3f& b = base[(side + 1) % 4];
            const Vector3f normal = Normalize(Cross(b - a, apex - a));
            const uint16_t first = uint16_t(positions.size());
            for (const Vector3f& corner : {a, b, apex}) {
                positions.push_back(corner);
                normals.push_back(normal);
            }
            indices.insert(indices.end(), {first, uint16_t(first + 1), uint16_t(first + 2)});
        }
        auto* mesh = Make<Mesh>();
        EXPECT_TRUE(mesh->SetVertices(positions.data(), uint32_t(positions.size())));
        EXPECT_TRUE(mesh->SetNormals(normals.data(), uint32_t(normals.size())));
        const std::vector<ColorRGBA32> colours(positions.size(), White);
        EXPECT_TRUE(mesh->SetColors32(colours.data(), uint32_t(colours.size())));
        const std::vector<float> uvs(positions.size() * 2, 0.5f);
        EXPECT_TRUE(mesh->SetUVs(0, uvs.data(), 2, uint32_t(positions.size())));
        EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, MeshTopology::Triangles,
                                     Mesh::SetIndicesOptions::Indices16));
        mesh->RecalculateBounds();
        return mesh;
    }
    // The pyramid on an inactive entity of its own with one material, as a detail prototype
    // names its mesh.
    DetailPrototype PyramidPrototype()
    {
        Entity* entity = MakeEntity(Vector3f(0, -100, 0), Quaternionf::Identity());
        entity->SetActive(false);
        auto* holder = static_cast<MeshHolder*>(ProduceObject(&MeshHolder::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        entity->AddComponentInternal(holder);
        auto* renderer = static_cast<MeshRenderer*>(ProduceObject(&MeshRenderer::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        renderer->Reset();
        auto* material = Make<Material>();
        material->Reset();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialRefAt(material->GetInstanceId(), 0);
        entity->AddComponentInternal(renderer);
        holder->SetMeshObject(MakePyramid());
        DetailPrototype prototype;
        prototype.prototypeObject = Ref(entity);
        prototype.usePrototypeMesh = 1;
        prototype.renderMode = int32_t(DetailRenderMode::MeshOwnNormals);
        prototype.minWidth = prototype.maxWidth = 1.0f;
        prototype.minHeight = prototype.maxHeight = 1.5f;
        prototype.noiseHighColor = prototype.noiseLowColor = PyramidTint;
        return prototype;
    }

    // Heights 0 at the borders rising to half the terrain's height in the middle.
    static float Hill(int32_t x, int32_t z)
    {
        const float dx = float(x - Samples / 2) / float(Samples / 6);
        const float dz = float(z - Samples / 2) / float(Samples / 6);
        return 0.5f * std::exp(-(dx * dx + dz * dz));
    }

    TerrainData* MakeSceneData()
    {
        auto* data = Make<TerrainData>();
        data->heightmap.SetResolution(Samples);
        data->heightmap.SetSize(TerrainSize);
        std::vector<float> heights(size_t(Samples) * Samples);
        for (int32_t z = 0; z < Samples; ++z)
            for (int32_t x = 0; x < Samples; ++x)
                heights[size_t(z) * Samples + size_t(x)] = Hill(x, z);
        data->heightmap.SetHeights(0, 0, Samples, Samples, heights.data(), false);

        SplatPrototype layers[2];
        layers[0].texture = Ref(MakeChecker());
        layers[1].texture = Ref(MakePixels(1, 1, {Green}));
        for (SplatPrototype& layer : layers)
            layer.tileSize = Vector2f(8.0f, 8.0f);
        data->splatMaps.SetPrototypes(layers, 2);
        data->splatMaps.SetAlphamapResolution(AlphamapSize);
        data->splatMaps.SetBaseMapResolution(BaseMapSize);
        std::vector<float> weights(size_t(AlphamapSize) * AlphamapSize * 2);
        for (int32_t y = 0; y < AlphamapSize; ++y)
            for (int32_t x = 0; x < AlphamapSize; ++x)
                weights[(size_t(y) * AlphamapSize + size_t(x)) * 2 + (x < AlphamapSize / 2 ? 0 : 1)] = 1.0f;
        data->splatMaps.SetAlphamaps(0, 0, AlphamapSize, AlphamapSize, weights.data());

        DetailDatabase& details = data->detailDatabase;
        details.SetResolution(DetailPatches, DetailPatchCells);
        const DetailPrototype pyramid = PyramidPrototype();
        details.SetPrototypes(&pyramid, 1);
        // One or two pyramids (as the dither gives) every fourth cell of the two middle patches
        // of the second row.
        std::vector<int32_t> densities(size_t(DetailPatchCells) * 2 * DetailPatchCells, 0);
        for (int32_t y = 1; y < DetailPatchCells; y += 4)
            for (int32_t x = 1; x < DetailPatchCells * 2; x += 4)
                densities[size_t(y) * DetailPatchCells * 2 + size_t(x)] = 2;
        details.SetDensities(DetailPatchCells, DetailPatchCells, DetailPatchCells * 2, DetailPatchCells, 0,
                             densities.data());
        return data;
    }

    Terrain* MakeSceneTerrain()
    {
        TerrainData* data = MakeSceneData();
        Terrain* terrain = MakeTerrain(data);
        entities.push_back(terrain->GetEntity());
        terrain->baseMapDistance = BaseMapDistance;
        // Patches split finely enough that those beyond the base-map distance are leaves.
        terrain->screenErrorTolerance = PixelError;
        return terrain;
    }

    Camera* MakeSceneCamera()
    {
        Quaternionf rotation;
        const Vector3f centre(TerrainSize.x * 0.5f, Hill(Samples / 2, Samples / 2) * TerrainSize.y, TerrainSize.z * 0.5f);
        EXPECT_TRUE(Quaternionf::LookRotation(centre - CameraPosition, Vector3f(0, 1, 0), rotation));
        Entity* entity = MakeEntity(CameraPosition, rotation);
        auto* camera = static_cast<Camera*>(ProduceObject(&Camera::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        camera->Reset();
        camera->SetClearFlags(ClearToColor);
        camera->SetBackgroundColor(Background);
        camera->SetRenderingPath(ForwardRenderingPath);
        entity->AddComponentInternal(camera);
        return camera;
    }

    GoldenFrame RenderFrame()
    {
        Renderer::ProcessPendingUpdates(true);
        gl->BeginFrameRendering();
        GetCameraRegistry()->RenderDisplayCameras(0);
        gl->PresentFrame();
        GetCameraRegistry()->ClearOneFrameRenderers();
        GoldenFrame frame;
        EXPECT_TRUE(ReadGoldenFrame(*gl, FrameWidth, FrameHeight, frame));
        return frame;
    }

    ReportCapture reports;
    GraphicsDevice* gl = nullptr;
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    bool ownsScreen = false;
    bool ownsPool = false;
    std::vector<NativeObject*> made;
    std::vector<Entity*> entities;
    RenderSettings* settings = nullptr;
};
