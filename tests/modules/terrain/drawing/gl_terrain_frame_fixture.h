/*
 * Builds a small scene in code, renders it on a real OpenGL device and hands the frame's pixels
 * back for comparison. Set-up layers the OpenGL device, pools, render settings, shaders and light
 * over what the base fixture starts. A test then makes the scene's terrain and camera and asks for
 * a frame, which runs the registered cameras and reads the result. What the helpers make is
 * recorded in one of two lists, one for entities and one for other objects. Tear-down empties
 * both, newest first, before the base fixture's device is put back.
 */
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
#include "tools/terrain_scene.h"
#include "tools/terrain_shaders.h"

class GLTerrainFrameTest : public TerrainDrawingTest {
protected:
    // The scene's numbers (tools/terrain_scene.h), which the sample writer's copy shares.
    static constexpr int32_t FrameWidth = TerrainScene::FrameWidth;
    static constexpr int32_t FrameHeight = TerrainScene::FrameHeight;
    static constexpr int32_t Samples = TerrainScene::Samples;
    static constexpr int32_t AlphamapSize = TerrainScene::AlphamapSize;
    static constexpr int32_t BaseMapSize = TerrainScene::BaseMapSize;
    static constexpr int32_t DetailPatches = TerrainScene::DetailPatches;
    static constexpr int32_t DetailPatchCells = TerrainScene::DetailPatchCells;
    static constexpr TextureFormatCode RGBA32 = 4;
    static constexpr float BaseMapDistance = TerrainScene::BaseMapDistance;
    static constexpr float PixelError = TerrainScene::PixelError;
    static constexpr uint32_t ClearToColor = TerrainScene::ClearToColor;
    static constexpr int32_t ForwardRenderingPath = TerrainScene::ForwardRenderingPath;

    inline static const Vector3f TerrainSize = TerrainScene::TerrainSize;
    inline static const Vector3f CameraPosition = TerrainScene::CameraPosition;
    inline static const ColorRGBAf Background = TerrainScene::Background;
    inline static const ColorRGBAf Ambient = TerrainScene::Ambient;
    inline static const ColorRGBAf LightColor = TerrainScene::LightColor;
    inline static const ColorRGBA32 Red = TerrainScene::Red;
    inline static const ColorRGBA32 White = TerrainScene::White;
    inline static const ColorRGBA32 Green = TerrainScene::Green;
    inline static const ColorRGBAf PyramidTint = TerrainScene::PyramidTint;

    // Set in the constructor because the test framework constructs the fixture before it calls
    // SetUp, so the stage is in place when the base set-up runs.
    GLTerrainFrameTest() { startStage = EngineTestStage::MessageMatrix; }

    void SetUp() override
    {
        // Remembered before anything is created: a screen that already exists is used as it is and
        // left alone at the end. The two size assertions below then catch an existing screen of
        // another size, which would not match the frame that RenderFrame reads.
        ownsScreen = ScreenManager::Get() == nullptr;
        if (ownsScreen)
            ScreenManager::Create(FrameWidth, FrameHeight);
        TerrainDrawingTest::SetUp();
        ASSERT_EQ(ScreenManager::Get()->GetWidth(), FrameWidth);
        ASSERT_EQ(ScreenManager::Get()->GetHeight(), FrameHeight);
        // Cameras left in the registry would be drawn by RenderFrame too, since it renders the
        // registry's cameras for display 0 and not one particular camera.
        GetCameraRegistry()->Clear();
        PrepareOpenGLTestEnvironment();
        gl = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        // The skip returns from SetUp at once, but TearDown still runs. Since gl is still null
        // there, the OpenGL part of the tear-down is passed over and only the base fixture and the
        // screen are undone.
        if (gl == nullptr)
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        // The device is set in two places, the real one and this thread's. TearDown resets both,
        // to the base fixture's device and to null.
        SetRealGraphicsDevice(gl);
        SetThreadGraphicsDevice(gl);
        ResizeOpenGLBackBuffer(gl, FrameWidth, FrameHeight);
        // Worked out again because the device has just changed; TearDown repeats the call once the
        // saved caps are back.
        UpdateInstancingSupport();
        RenderTexturePool::CreateGlobal();
        InstallCameraRenderSteps();
        // Has to be read before CreatePool: afterwards the pool exists in either case, and
        // TearDown could not tell its own pool from one that was there before.
        ownsPool = TerrainPatchNode::Pool() == nullptr;
        TerrainPatchNode::CreatePool();

        settings = Make<RenderSettings>();
        settings->Reset();
        settings->ambientMode = RenderSettings::AmbientFlat;
        settings->ambientSkyColor = Ambient;
        SetGlobalManager(RenderSettings::Slot, settings);
        // Applied only after the ambient fields are filled in and the object sits in its manager
        // slot. A test that changes the settings later has to call Apply again.
        settings->Apply();
        // The shaders come before any terrain, because a detail renderer looks its shaders up by
        // name when it is constructed and reports an error if they are not registered.
        MakeTerrainShaders();
        MakeLight();
    }

    void TearDown() override
    {
        // A null device means SetUp stopped before it installed anything of OpenGL, so there is
        // nothing here to undo.
        if (gl != nullptr) {
            // The slot is emptied first because the settings object is in the made list and is
            // destroyed below; the slot would otherwise keep a pointer to a destroyed object.
            SetGlobalManager(RenderSettings::Slot, nullptr);
            // Queued one-frame draws are dropped before the entities and meshes they were made
            // from.
            GetCameraRegistry()->ClearOneFrameRenderers();
            GetCameraRegistry()->Clear();
            // The terrain's patch buffers and the detail meshes are the OpenGL device's.
            for (auto entity = entities.rbegin(); entity != entities.rend(); ++entity)
                DestroyEntityHierarchy(*entity);
            // The entities have gone before the made list is walked, so terrain and renderers are
            // destroyed ahead of the terrain data, materials, meshes and textures they refer to.
            entities.clear();
            for (auto object = made.rbegin(); object != made.rend(); ++object)
                NativeObject::Destroy(*object);
            made.clear();
            if (ownsPool)
                TerrainPatchNode::DestroyPool();
            RenderTexturePool::Get()->DestroyAll();
            RenderTexturePool::DestroyGlobal();
            gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
            // Done while the OpenGL device is still the current one; the base device takes over on
            // the next line, and the OpenGL device is destroyed last.
            DestroyVertexFormatCache();
            SetRealGraphicsDevice(device);
            SetThreadGraphicsDevice(nullptr);
            DestroyGraphicsDevice(gl);
            gl = nullptr;
            // GetGraphicsCaps returns a reference, so this assignment overwrites the global caps
            // with the copy taken when the fixture was constructed.
            GetGraphicsCaps() = savedCaps;
            UpdateInstancingSupport();
        }
        TerrainDrawingTest::TearDown();
        // The screen was created before the base set-up, so it is destroyed after the base
        // tear-down.
        if (ownsScreen)
            ScreenManager::Destroy();
    }

    template <class T>
    T* Make()
    {
        // Only produces and records the object; callers that need default values call Reset
        // themselves. Entities and components do not come through here: entities have their own
        // list, and components are recorded only through the entity they are added to.
        T* object = static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        made.push_back(object);
        return object;
    }

    // A shader built from its description and program data as its load builds it, registered
    // under its name.
    Shader* MakeGLShader(ShaderDescription description, const std::vector<uint8_t>& programData)
    {
        auto* shader = Make<Shader>();
        // The name is taken before the next line moves the description away; after the move its
        // name could no longer be relied on.
        shader->SetName(description.name.c_str());
        shader->EditDescription() = std::move(description);
        shader->GetProgramData().Resize(uint32_t(programData.size()));
        std::memcpy(shader->GetProgramData().Data(), programData.data(), programData.size());
        // A shader made without programs shares the default shader's runtime. Detaching comes
        // after the description and program bytes are in place and before EnsurePrepared, so that
        // the preparation works on this shader's own data.
        shader->DetachSharedRuntime();
        shader->EnsurePrepared();
        // Fails the test here, by name, when the device does not support the shader; without this
        // check the fault would show up only as wrong pixels.
        EXPECT_TRUE(shader->IsSupported()) << shader->GetName();
        names->Add(shader->GetInstanceId(), shader->GetName());
        return shader;
    }

    void MakeTerrainShaders()
    {
        // The first pass and the add pass run the same splat programs and differ in their
        // descriptions alone. The two mesh detail shaders below share both program data and
        // description, apart from the name.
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
        // Recorded before any component is added, so tear-down finds the entity even if a later
        // step fails.
        entities.push_back(entity);
        entity->SetActive(true);
        auto* transform = static_cast<Transform*>(ProduceObject(&Transform::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        transform->Reset();
        entity->AddComponentInternal(transform);
        transform->SetPosition(position);
        transform->SetRotation(rotation);
        return entity;
    }

    static Quaternionf LightRotation() { return TerrainScene::LightRotation(); }
    // The unit direction towards the light.
    static Vector3f ToLight() { return TerrainScene::ToLight(); }

    void MakeLight()
    {
        Entity* entity = MakeEntity(Vector3f(), LightRotation());
        auto* light = static_cast<Light*>(ProduceObject(&Light::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        light->Reset();
        entity->AddComponentInternal(light);
        light->SetType(int32_t(LightType::Directional));
        light->SetColor(LightColor);
        light->SetIntensity(1.0f);
        // Called by hand because MakeEntity set the rotation before the light was attached, so the
        // light was not there to see that change.
        light->OnTransformChanged();
    }

    Texture2D* MakePixels(int32_t width, int32_t height, const std::vector<ColorRGBA32>& pixels)
    {
        // The pixel list must hold width times height entries: four for the 2 x 2 checker, one for
        // the plain green layer.
        auto* texture = Make<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, RGBA32, 0, 1, 1));
        texture->SetPixels32(0, pixels.data(), int32_t(pixels.size()));
        texture->Apply(false, false);
        return texture;
    }
    // Two by two texels of red and white, tiled every 8 units, sampled at the nearest texel.
    Texture2D* MakeChecker()
    {
        // With 2 texels across a tile of 8 units, each checker square is 4 units wide on the
        // terrain.
        Texture2D* texture = MakePixels(2, 2, TerrainScene::CheckerPixels());
        texture->SetFilterMode(0);
        return texture;
    }

    // A square pyramid of base 1 and height 1 standing on its base's centre, each face with its
    // own normal, in white.
    Mesh* MakePyramid()
    {
        // Kept in a local because the three references below point into it.
        const TerrainScene::PyramidGeometry pyramid = TerrainScene::MakePyramidGeometry();
        const std::vector<Vector3f>& positions = pyramid.positions;
        const std::vector<Vector3f>& normals = pyramid.normals;
        const std::vector<uint16_t>& indices = pyramid.indices;
        auto* mesh = Make<Mesh>();
        EXPECT_TRUE(mesh->SetVertices(positions.data(), uint32_t(positions.size())));
        EXPECT_TRUE(mesh->SetNormals(normals.data(), uint32_t(normals.size())));
        const std::vector<ColorRGBA32> colours(positions.size(), White);
        EXPECT_TRUE(mesh->SetColors32(colours.data(), uint32_t(colours.size())));
        // Two floats for each vertex, all 0.5, so every vertex has the same texture coordinate,
        // the middle of the texture.
        const std::vector<float> uvs(positions.size() * 2, 0.5f);
        EXPECT_TRUE(mesh->SetUVs(0, uvs.data(), 2, uint32_t(positions.size())));
        EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, MeshTopology::Triangles,
                                     Mesh::SetIndicesOptions::Indices16));
        // Comes after the positions are set, since the bounds are computed from them.
        mesh->RecalculateBounds();
        return mesh;
    }
    // The pyramid on an inactive entity of its own with one material, as a detail prototype
    // names its mesh.
    DetailPrototype PyramidPrototype()
    {
        Entity* entity = MakeEntity(TerrainScene::PrototypePosition, Quaternionf::Identity());
        // MakeEntity returns an active entity. It is switched off before the mesh holder and
        // renderer are added, so the prototype itself does not appear in the frame as an extra
        // pyramid.
        entity->SetActive(false);
        auto* holder = static_cast<MeshHolder*>(ProduceObject(&MeshHolder::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        entity->AddComponentInternal(holder);
        auto* renderer = static_cast<MeshRenderer*>(ProduceObject(&MeshRenderer::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        renderer->Reset();
        auto* material = Make<Material>();
        material->Reset();
        // The count comes first, to make the slot that the next line fills at index 0.
        renderer->SetMaterialCount(1);
        renderer->SetMaterialRefAt(material->GetInstanceId(), 0);
        entity->AddComponentInternal(renderer);
        holder->SetMeshObject(MakePyramid());
        DetailPrototype prototype;
        prototype.prototypeObject = Ref(entity);
        prototype.usePrototypeMesh = 1;
        prototype.renderMode = int32_t(DetailRenderMode::MeshOwnNormals);
        // Equal minimum and maximum leave no range for size to vary in, and equal noise colours
        // below do the same for the tint, so the pyramids come out alike from run to run.
        prototype.minWidth = prototype.maxWidth = TerrainScene::PyramidWidth;
        prototype.minHeight = prototype.maxHeight = TerrainScene::PyramidHeight;
        prototype.noiseHighColor = prototype.noiseLowColor = PyramidTint;
        return prototype;
    }

    TerrainData* MakeSceneData()
    {
        auto* data = Make<TerrainData>();
        // The resolution is set before the heights, whose block starts at 0, 0 and covers the
        // whole grid. With 129 samples over 64 units there are 128 steps of half a unit each.
        data->heightmap.SetResolution(Samples);
        data->heightmap.SetSize(TerrainSize);
        const std::vector<float> heights = TerrainScene::Heights();
        data->heightmap.SetHeights(0, 0, Samples, Samples, heights.data(), false);

        SplatPrototype layers[2];
        // The alphamap weights refer to layers by position, so this order puts the checker on the
        // left half and green on the right; swapping the two would swap the halves.
        layers[0].texture = Ref(MakeChecker());
        layers[1].texture = Ref(MakePixels(1, 1, {Green}));
        for (SplatPrototype& layer : layers)
            layer.tileSize = Vector2f(TerrainScene::LayerTileSize, TerrainScene::LayerTileSize);
        data->splatMaps.SetPrototypes(layers, 2);
        data->splatMaps.SetAlphamapResolution(AlphamapSize);
        data->splatMaps.SetBaseMapResolution(BaseMapSize);
        const std::vector<float> weights = TerrainScene::AlphamapWeights();
        data->splatMaps.SetAlphamaps(0, 0, AlphamapSize, AlphamapSize, weights.data());

        DetailDatabase& details = data->detailDatabase;
        // Grid first, then the prototype list, then densities, which are given for layer 0, the
        // only prototype, and for cells of that grid. The density list holds region width times
        // region height values.
        details.SetResolution(DetailPatches, DetailPatchCells);
        const DetailPrototype pyramid = PyramidPrototype();
        details.SetPrototypes(&pyramid, 1);
        const std::vector<int32_t> densities = TerrainScene::PyramidDensities();
        const TerrainScene::DensityRegion& region = TerrainScene::PyramidRegion;
        details.SetDensities(region.x, region.y, region.width, region.height, 0, densities.data());
        return data;
    }

    Terrain* MakeSceneTerrain()
    {
        TerrainData* data = MakeSceneData();
        Terrain* terrain = MakeTerrain(data);
        // Listing the terrain's entity here makes it go with the other entities while the OpenGL
        // device still exists.
        entities.push_back(terrain->GetEntity());
        terrain->baseMapDistance = BaseMapDistance;
        terrain->screenErrorTolerance = PixelError;
        return terrain;
    }

    Camera* MakeSceneCamera()
    {
        Quaternionf rotation;
        // LookRotation wants a direction, hence target minus position. From z = -10 to the centre
        // at z = 32 it runs 42 units along z, so it is not parallel to the up vector, which would
        // leave the rotation undefined.
        EXPECT_TRUE(Quaternionf::LookRotation(TerrainScene::LookTarget() - CameraPosition, Vector3f(0, 1, 0), rotation));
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
        // Brings renderers up to date with changes made since the last frame, before the cameras
        // draw them.
        Renderer::ProcessPendingUpdates(true);
        gl->BeginFrameRendering();
        GetCameraRegistry()->RenderDisplayCameras(0);
        gl->PresentFrame();
        // Detail draws are queued on the camera for one frame. Without this, a second RenderFrame
        // in the same test would draw the first frame's queue as well as its own.
        GetCameraRegistry()->ClearOneFrameRenderers();
        GoldenFrame frame;
        // A failed read marks the test as failed but does not stop it, so the caller still
        // receives the frame object.
        EXPECT_TRUE(ReadGoldenFrame(*gl, FrameWidth, FrameHeight, frame));
        return frame;
    }

    // A member, so it is already capturing when SetUp builds the shaders and still is when
    // TearDown runs.
    ReportCapture reports;
    GraphicsDevice* gl = nullptr;
    // Copied while the fixture is constructed, before SetUp creates the OpenGL device.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    bool ownsScreen = false;
    bool ownsPool = false;
    std::vector<NativeObject*> made;
    std::vector<Entity*> entities;
    RenderSettings* settings = nullptr;
};
