#pragma once
// Cameras rendering whole frames on the OpenGL device through the frame loop's camera step: the
// device made at the frame's size with the shader system, the global shader values, the render
// texture pool and the camera steps; render settings with a flat ambient; the forward-lit shader
// of the sample's lit scene, a cube turned 30 degrees about y with its material and one
// directional light. Everything made goes, with the device, in the tear-down, and the process is
// left as it was. A frame is read back for golden images under tests/render/golden/.


#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/texture/render_texture_pool.h"
#include "objects/global_manager_table.h"
#include "render/camera/camera_frame_render.h"
#include "render/lighting/light.h"
#include "render/render_settings.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "render/sky/skybox.h"
#include "runtime/quality_settings.h"
#include "tests/graphics/golden_image.h"
#include "tests/render/camera/camera_test_support.h"
#include "tests/support/report_capture.h"
#include "tools/lit_scene.h"


inline constexpr int32_t ForwardRenderingPath = 1;

inline const ColorRGBAf Background{0.10f, 0.12f, 0.16f, 1.0f};
inline const ColorRGBAf CubeAlbedo = LitScene::SampleAlbedo;
inline const ColorRGBAf Ambient = LitScene::SampleAmbientSky;
inline const ColorRGBAf LightColor{1.0f, 1.0f, 1.0f, 1.0f};
// The light travels along its forward axis turned -70 degrees about y: towards -x and a little
// away from the camera, so of the cube's two faces the camera sees, the one turned to +x is lit
// and the other faces away from the light; the quad facing the camera catches some of it.
inline constexpr float LightTurnDegrees = -70.0f;

struct Pixel {
    int32_t x;
    int32_t y;  // from the top row
};

inline bool Inside(const GoldenFrame& frame, Pixel pixel)
{
    return pixel.x >= 0 && pixel.y >= 0 && pixel.x < frame.width && pixel.y < frame.height &&
           frame.pixels.size() == size_t(frame.width) * size_t(frame.height) * 4;
}

inline const uint8_t* At(const GoldenFrame& frame, Pixel pixel)
{
    return &frame.pixels[(size_t(pixel.y) * size_t(frame.width) + size_t(pixel.x)) * 4];
}

// The 8-bit value a colour channel of the frame buffer takes.
inline int32_t ToByte(float value) { return int32_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

// The pixel's colour channels each within one step of the expected ones (the rasteriser's
// rounding of its interpolated normal).
inline void ExpectColor(const GoldenFrame& frame, Pixel pixel, const int32_t (&expected)[3], const char* what)
{
    ASSERT_TRUE(Inside(frame, pixel)) << what << " at (" << pixel.x << ", " << pixel.y << ") is outside the frame";
    const uint8_t* got = At(frame, pixel);
    for (int32_t channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(int32_t(got[channel]), expected[channel], 1)
            << what << " at (" << pixel.x << ", " << pixel.y << "), channel " << channel;
}

inline void ExpectColor(const GoldenFrame& frame, Pixel pixel, const ColorRGBAf& color, const char* what)
{
    const int32_t expected[3] = {ToByte(color.r), ToByte(color.g), ToByte(color.b)};
    ExpectColor(frame, pixel, expected, what);
}

inline float Brightness(const GoldenFrame& frame, Pixel pixel)
{
    if (!Inside(frame, pixel))
        return -1.0f;
    const uint8_t* got = At(frame, pixel);
    return float(got[0]) + float(got[1]) + float(got[2]);
}

class GLCameraFrameTest : public CameraTest {
protected:
    void SetUp() override
    {
        // The cameras' target is the screen, which takes the frame's size only when made.
        ownsFrameScreen = ScreenManager::Get() == nullptr;
        if (ownsFrameScreen)
            ScreenManager::Create(frameWidth, frameHeight);
        CameraTest::SetUp();
        ASSERT_EQ(ScreenManager::Get()->GetWidth(), frameWidth);
        ASSERT_EQ(ScreenManager::Get()->GetHeight(), frameHeight);
        PrepareOpenGLTestEnvironment();
        hadPropertyIds = ShaderPropertyIdsStarted();
        gl = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        if (gl == nullptr)
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        SetRealGraphicsDevice(gl);
        SetThreadGraphicsDevice(gl);
        ResizeOpenGLBackBuffer(gl, frameWidth, frameHeight);
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
        hadGlobals = GlobalShaderProperties::Get() != nullptr;
        if (!hadGlobals)
            GlobalShaderProperties::Create();
        RenderTexturePool::CreateGlobal();
        InstallCameraRenderSteps();

        // Render settings are the scene's: nothing has made any in this process.
        settings = Make<RenderSettings>();
        settings->Reset();
        settings->ambientMode = RenderSettings::AmbientFlat;
        settings->ambientSkyColor = Ambient;
        SetGlobalManager(RenderSettings::Slot, settings);
        settings->Apply();

        litShader = MakeShader(LitScene::LitShaderDescription(), LitScene::LitProgramData());
        cubeMesh = MakeMesh(LitScene::MakeCubeGeometry());
        cubeMaterial = MakeLitMaterial(*litShader, CubeAlbedo);
        cube = MakeRenderer(*cubeMesh, *cubeMaterial, Vector3f(0, 0, 0), LitScene::CubeRotation());
        MakeDirectionalLight();
        reports.Clear();
    }

    void TearDown() override
    {
        if (gl != nullptr) {
            // What the frames made on the device goes while the device exists.
            SetGlobalManager(RenderSettings::Slot, nullptr);
            GetCameraRegistry()->Clear();
            for (auto object = made.rbegin(); object != made.rend(); ++object)
                NativeObject::Destroy(*object);
            made.clear();
            ReleaseSkyboxMeshes();
            RenderTexturePool::Get()->DestroyAll();
            RenderTexturePool::DestroyGlobal();
            gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
            DestroyVertexFormatCache();
            if (!hadGlobals)
                GlobalShaderProperties::Destroy();
            if (!hadTables)
                CleanupShaderSystem();
            SetRealGraphicsDevice(nullptr);
            SetThreadGraphicsDevice(device);
            DestroyGraphicsDevice(gl);
            gl = nullptr;
            if (!hadPropertyIds)
                CleanupShaderPropertyIds();
            // Creating the device filled the process's capability record; it goes back as it was.
            GetGraphicsCaps() = savedCaps;
        }
        CameraTest::TearDown();
        if (ownsFrameScreen)
            ScreenManager::Destroy();
    }

    template <class T>
    T* Make()
    {
        T* object = Produce<T>();
        made.push_back(object);
        return object;
    }

    Shader* MakeShader(ShaderDescription description, const std::vector<uint8_t>& programData,
                       bool supported = true)
    {
        auto* shader = Make<Shader>();
        shader->SetName(description.name.c_str());
        shader->EditDescription() = std::move(description);
        shader->GetProgramData().Resize(uint32_t(programData.size()));
        std::memcpy(shader->GetProgramData().Data(), programData.data(), programData.size());
        // What its load does: it lets go of the shared runtime it starts on once a default shader
        // exists, then builds its own runtime and the sub-shader of each slot.
        shader->DetachSharedRuntime();
        shader->EnsurePrepared();
        EXPECT_EQ(shader->IsSupported(), supported) << shader->GetName();
        return shader;
    }

    Material* MakeLitMaterial(Shader& shader, const ColorRGBAf& albedo)
    {
        auto* material = Make<Material>();
        material->Reset();
        material->SetShader(&shader);
        material->SetColor(ShaderPropertyNameToID(LitScene::AlbedoProperty), albedo);
        return material;
    }

    Mesh* MakeMesh(const LitScene::CubeGeometry& geometry)
    {
        auto* mesh = Make<Mesh>();
        ChannelInfo layout[VertexChannel::Count] = {};
        layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
        layout[VertexChannel::Normal] = {0, 12, VertexChannelFormat::Float32, 3};
        EXPECT_TRUE(mesh->SetVertexData(layout, geometry.vertices.data(), uint32_t(geometry.vertices.size() / 6)));
        EXPECT_TRUE(mesh->AddSubMesh(GeometryTopology::Triangles, geometry.indices.data(),
                                     uint32_t(geometry.indices.size())));
        mesh->RecalculateBounds();
        return mesh;
    }

    // An active entity at the placement; its transform.
    Entity* MakeEntity(const Vector3f& position, const Quaternionf& rotation)
    {
        auto* entity = Make<Entity>();
        entity->SetActive(true);
        auto* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        transform->SetPosition(position);
        transform->SetRotation(rotation);
        return entity;
    }

    MeshRenderer* MakeRenderer(Mesh& mesh, Material& material, const Vector3f& position, const Quaternionf& rotation)
    {
        Entity* entity = MakeEntity(position, rotation);
        auto* holder = Produce<MeshHolder>();
        entity->AddComponentInternal(holder);
        auto* renderer = Produce<MeshRenderer>();
        renderer->Reset();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialRefAt(material.GetInstanceId(), 0);
        entity->AddComponentInternal(renderer);
        holder->SetMeshObject(&mesh);
        return renderer;
    }

    void MakeDirectionalLight()
    {
        Entity* entity = MakeEntity(Vector3f(0, 0, 0), LitScene::AxisAngle(Vector3f(0, 1, 0), LightTurnDegrees));
        auto* light = Produce<Light>();
        light->Reset();
        entity->AddComponentInternal(light);
        light->SetType(int32_t(LightType::Directional));
        light->SetColor(LightColor);
        light->SetIntensity(1.0f);
        light->OnTransformChanged();
        sceneLight = light;
    }

    // The sample's camera: 3 units before the cube, looking along +z.
    Camera* MakeSceneCamera(uint32_t clearFlags, float depth = 0.0f)
    {
        Entity* entity = MakeEntity(LitScene::CameraPosition, Quaternionf::Identity());
        auto* camera = Produce<Camera>();
        camera->Reset();
        camera->SetDepth(depth);
        camera->SetClearFlags(clearFlags);
        camera->SetBackgroundColor(Background);
        // The forward path: no built-in shader settings name a tier's path here.
        camera->SetRenderingPath(ForwardRenderingPath);
        entity->AddComponentInternal(camera);
        return camera;
    }

    Material* MakeSkyboxMaterial()
    {
        Shader* shader = MakeShader(LitScene::SkyboxShaderDescription(), LitScene::SkyboxProgramData());
        auto* material = Make<Material>();
        material->Reset();
        material->SetShader(shader);
        return material;
    }

    // One frame through the frame loop's camera step, read back.
    GoldenFrame RenderFrame()
    {
        Renderer::ProcessPendingUpdates(true);
        gl->BeginFrameRendering();
        GetCameraRegistry()->RenderDisplayCameras(0);
        gl->PresentFrame();
        GoldenFrame frame;
        EXPECT_TRUE(ReadGoldenFrame(*gl, frameWidth, frameHeight, frame));
        return frame;
    }

    // Where a world point lands in the camera's frame (rows from the top).
    Pixel PixelOf(Camera& camera, const Vector3f& world) const
    {
        bool ok = false;
        const Vector3f screen = camera.WorldToScreenPoint(world, &ok);
        EXPECT_TRUE(ok);
        return Pixel{int32_t(std::floor(screen.x)), frameHeight - 1 - int32_t(std::floor(screen.y))};
    }

    // The centre of the cube's face whose unturned outward normal is the axis, in the world.
    static Vector3f CubeFaceCentre(const Vector3f& axis)
    {
        return Quaternionf::RotateVector(LitScene::CubeRotation(), axis * 0.5f);
    }

    // albedo x (ambient + light x n.l) for a face of the cube with its unturned outward normal.
    static ColorRGBAf LitColor(const ColorRGBAf& albedo, const Vector3f& worldNormal)
    {
        const Vector3f toLight =
            -Quaternionf::RotateVector(LitScene::AxisAngle(Vector3f(0, 1, 0), LightTurnDegrees), Vector3f(0, 0, 1));
        const float facing = std::max(0.0f, Dot(worldNormal, toLight));
        return ColorRGBAf{albedo.r * (Ambient.r + LightColor.r * facing), albedo.g * (Ambient.g + LightColor.g * facing),
                          albedo.b * (Ambient.b + LightColor.b * facing), albedo.a};
    }

    std::string Compare(const char* name, const GoldenFrame& frame)
    {
        return CompareWithGoldenIn(ENGINE_RENDER_GOLDEN_IMAGE_DIR, name, frame);
    }

    void ExpectNoReport() const
    {
        EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
    }

    // The frame's size: the screen's and the back buffer's; a derived fixture may change it
    // in its constructor.
    int32_t frameWidth = 160;
    int32_t frameHeight = 120;
    // Every report from the end of the set-up on.
    ReportCapture reports;
    GraphicsDevice* gl = nullptr;
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    bool hadTables = false;
    bool hadPropertyIds = false;
    bool hadGlobals = false;
    bool ownsFrameScreen = false;
    std::vector<NativeObject*> made;
    RenderSettings* settings = nullptr;
    Shader* litShader = nullptr;
    Mesh* cubeMesh = nullptr;
    Material* cubeMaterial = nullptr;
    MeshRenderer* cube = nullptr;
    Light* sceneLight = nullptr;
};
