// A frame drawn by a C# script on the OpenGL device, as a user sees it: the lit scene (the
// sample's forward-lit cube under one directional light and a flat ambient) made natively, and a
// script (FrameUser.cs) that points the camera at it through a 128 x 96 render texture with its
// background colour and field of view, renders it, draws two lines and a sprite over it, reads
// the pixels back into a 2D texture and encodes them to PNG. The PNG, decoded with libpng,
// equals the golden image beside this file; the overlay recorded into a command buffer and
// executed gives the same image. The cases skip, naming the step, only when no OpenGL context
// can be made.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "graphics/bindings/graphics_bindings.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_caps.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/null_graphics_device.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/texture/render_texture_pool.h"
#include "graphics/texture/screen_manager.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture_settings.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/transform/transform.h"
#include "render/bindings/render_bindings.h"
#include "render/camera/camera.h"
#include "render/camera/camera_frame_render.h"
#include "render/camera/camera_registry.h"
#include "render/lighting/light.h"
#include "render/render_settings.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "render/sky/skybox.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_invocation.h"
#include "scripting/script_wrapper.h"
#include "tests/graphics/golden_image.h"
#include "tests/platform/mono/mono_script_world_fixture.h"
#include "tools/builtin_shader_writer.h"
#include "tools/lit_scene.h"

namespace {

constexpr int32_t FrameWidth = 128;
constexpr int32_t FrameHeight = 96;
constexpr int32_t Rgba32Format = 4;
constexpr int32_t ForwardRenderingPath = 1;
constexpr int32_t SpriteSide = 16;
constexpr const char* GoldenName = "script_frame";

// The lines: the vertex colour, in the device's projection.
const char* const ColorVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 2) in vec4 inColor;\n"
    "out vec4 tint;\n"
    "void main() { tint = inColor; gl_Position = modelViewProjection * vec4(inPosition, 1.0); }\n";
const char* const ColorFragment =
    "#version 450 core\n"
    "in vec4 tint;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = tint; }\n";
// The sprite: its texture times the vertex colour.
const char* const TextureFragment =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D mainTexture;\n"
    "in vec2 uv;\n"
    "in vec4 tint;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = texture(mainTexture, uv) * tint; }\n";

std::vector<uint8_t> OverlayProgramData(bool textured)
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    if (textured) {
        program.code = GlslStageCode(BuiltinShaderText::TintedTexturedVertex, TextureFragment);
        program.channels = {{0, 12}, {2, 14}, {3, 15}};
        program.resources = {{"_MainTex", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    } else {
        program.code = GlslStageCode(ColorVertex, ColorFragment);
        program.channels = {{0, 12}, {2, 14}};
    }
    program.constantBuffers = {{"$Globals", 0, {LitScene::Matrix("eg_MatrixMVP", 0)}}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

template <class T>
T* Produce()
{
    return static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}

class ScriptFrameMonoTest : public MonoScriptWorldTest {
protected:
    ScriptFrameMonoTest() : MonoScriptWorldTest("EngineTestGraphics.dll", "EngineTests.Graphics") {}

    void ExtendStartup(EngineTestStartupOptions& options) override
    {
        options.libraries.push_back(RenderTestLibrary());
    }

    void SetUp() override
    {
        // The shell adds both tables to the native-binding list at every start.
        GraphicsBindings::AddToNativeBindingList();
        RenderBindings::AddToNativeBindingList();
        MonoScriptWorldTest::SetUp();
        if (HasFatalFailure())
            return;
        ownsScreen = ScreenManager::Get() == nullptr;
        if (ownsScreen)
            ScreenManager::Create(FrameWidth, FrameHeight);
        PrepareOpenGLTestEnvironment();
        hadPropertyIds = ShaderPropertyIdsStarted();
        gl = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        if (gl == nullptr)
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        SetRealGraphicsDevice(gl);
        SetThreadGraphicsDevice(gl);
        ResizeOpenGLBackBuffer(gl, FrameWidth, FrameHeight);
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
        hadGlobals = GlobalShaderProperties::Get() != nullptr;
        if (!hadGlobals)
            GlobalShaderProperties::Create();
        RenderTexturePool::CreateGlobal();
        InstallCameraRenderSteps();
        MakeLitScene();
        MakeOverlayMaterials();
        // Made after the world's own loading capture, whose end lets go of the report hooks.
        reports.emplace();
    }

    void TearDown() override
    {
        if (reports) {
            for (const ReportCapture::Entry& entry : reports->Reports())
                std::printf("report: %s\n", entry.text.c_str());
            reports.reset();
        }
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
            SetThreadGraphicsDevice(nullptr);
            DestroyGraphicsDevice(gl);
            gl = nullptr;
            if (!hadPropertyIds)
                CleanupShaderPropertyIds();
            // Creating the device filled the process's capability record; it goes back as it was.
            GetGraphicsCaps() = savedCaps;
        }
        MonoScriptWorldTest::TearDown();
        if (ownsScreen)
            ScreenManager::Destroy();
    }

    template <class T>
    T* Make()
    {
        T* object = Produce<T>();
        made.push_back(object);
        return object;
    }

    Shader* MakeShader(ShaderDescription description, const std::vector<uint8_t>& programData)
    {
        auto* shader = Make<Shader>();
        shader->SetName(description.name.c_str());
        shader->EditDescription() = std::move(description);
        shader->GetProgramData().Resize(uint32_t(programData.size()));
        std::memcpy(shader->GetProgramData().Data(), programData.data(), programData.size());
        shader->DetachSharedRuntime();
        shader->EnsurePrepared();
        EXPECT_TRUE(shader->IsSupported()) << shader->GetName();
        return shader;
    }

    Material* MakeMaterial(Shader& shader)
    {
        auto* material = Make<Material>();
        material->Reset();
        material->SetShader(&shader);
        return material;
    }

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

    // The first lit frame's scene: flat ambient, the lit cube turned about y, one directional
    // light, and the camera before the cube on the forward path, clearing to a solid colour.
    void MakeLitScene()
    {
        settings = Make<RenderSettings>();
        settings->Reset();
        settings->ambientMode = RenderSettings::AmbientFlat;
        settings->ambientSkyColor = LitScene::SampleAmbientSky;
        SetGlobalManager(RenderSettings::Slot, settings);
        settings->Apply();

        Shader* lit = MakeShader(LitScene::LitShaderDescription(), LitScene::LitProgramData());
        Material* cubeMaterial = MakeMaterial(*lit);
        cubeMaterial->SetColor(ShaderPropertyNameToID(LitScene::AlbedoProperty), LitScene::SampleAlbedo);
        const LitScene::CubeGeometry geometry = LitScene::MakeCubeGeometry();
        auto* cubeMesh = Make<Mesh>();
        ChannelInfo layout[VertexChannel::Count] = {};
        layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
        layout[VertexChannel::Normal] = {0, 12, VertexChannelFormat::Float32, 3};
        ASSERT_TRUE(cubeMesh->SetVertexData(layout, geometry.vertices.data(), uint32_t(geometry.vertices.size() / 6)));
        ASSERT_TRUE(cubeMesh->AddSubMesh(GeometryTopology::Triangles, geometry.indices.data(),
                                         uint32_t(geometry.indices.size())));
        cubeMesh->RecalculateBounds();
        Entity* cube = MakeEntity(Vector3f(0, 0, 0), LitScene::CubeRotation());
        auto* holder = Produce<MeshHolder>();
        cube->AddComponentInternal(holder);
        auto* renderer = Produce<MeshRenderer>();
        renderer->Reset();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialRefAt(cubeMaterial->GetInstanceId(), 0);
        cube->AddComponentInternal(renderer);
        holder->SetMeshObject(cubeMesh);

        Entity* sun = MakeEntity(Vector3f(0, 0, 0), LitScene::SunRotation());
        auto* light = Produce<Light>();
        light->Reset();
        sun->AddComponentInternal(light);
        light->SetType(int32_t(LightType::Directional));
        light->SetColor(LitScene::SunColor);
        light->SetIntensity(1.0f);
        light->OnTransformChanged();

        Entity* eye = MakeEntity(LitScene::CameraPosition, Quaternionf::Identity());
        camera = Produce<Camera>();
        camera->Reset();
        camera->SetClearFlags(CameraDefaults::ClearWithSolidColour);
        camera->SetRenderingPath(ForwardRenderingPath);
        eye->AddComponentInternal(camera);
        // The frame's step that lets the new renderers join the scene.
        Renderer::ProcessPendingUpdates(true);
    }

    // The lines' colour material, and the sprite's texture (a 16 x 16 red disc with a white ring
    // on clear green, point-sampled) and its textured material.
    void MakeOverlayMaterials()
    {
        lineMaterial = MakeMaterial(*MakeShader(BuiltinShaderDescription("Tests/Lines", false), OverlayProgramData(false)));
        spriteTexture = Make<Texture2D>();
        spriteTexture->Reset();
        ASSERT_TRUE(spriteTexture->InitTexture(SpriteSide, SpriteSide, Rgba32Format, 0, 1, 1));
        spriteTexture->GetSettings().filterMode = TextureSettings::FilterPoint;
        std::vector<ColorRGBA32> pixels(size_t(SpriteSide * SpriteSide));
        for (int32_t y = 0; y < SpriteSide; ++y)
            for (int32_t x = 0; x < SpriteSide; ++x) {
                const int32_t dx = 2 * x + 1 - SpriteSide, dy = 2 * y + 1 - SpriteSide;
                const int32_t distance = dx * dx + dy * dy;
                pixels[size_t(y * SpriteSide + x)] = distance < 100   ? ColorRGBA32{220, 40, 40, 255}
                                                     : distance < 196 ? ColorRGBA32{255, 255, 255, 255}
                                                                      : ColorRGBA32{40, 160, 60, 255};
            }
        spriteTexture->SetPixels32(0, pixels.data(), int32_t(pixels.size()));
        spriteTexture->Apply(false, false);
        spriteMaterial =
            MakeMaterial(*MakeShader(BuiltinShaderDescription("Tests/Sprite", false), OverlayProgramData(true)));
        spriteMaterial->SetTexture(ShaderPropertyNameToID("_MainTex"), spriteTexture);
    }

    // The frame the case method draws, decoded from the PNG it answers; empty when it raised or
    // answered no image.
    GoldenFrame RunFrame(const char* method)
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(UserClass("FrameCases"), method));
        for (NativeObject* argument : std::vector<NativeObject*>{camera, lineMaterial, spriteMaterial, spriteTexture})
            invocation.PushObject(ScriptObject::GetOrCreateWrapper(argument));
        ScriptObjectPtr exception = nullptr;
        auto* png = static_cast<ScriptArrayPtr>(invocation.Invoke(&exception));
        GoldenFrame frame;
        if (exception != nullptr) {
            ScriptExceptionInfo info;
            ScriptException::ExtractInfo(static_cast<ScriptExceptionPtr>(exception), info);
            ADD_FAILURE() << method << " threw: " << info.message;
            return frame;
        }
        const uint32_t size = png != nullptr ? ScriptArray::Length(png) : 0;
        EXPECT_NE(size, 0u) << method << " answered no PNG";
        if (size != 0) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(ScriptArray::ElementAddress(png, 0, 1));
            EXPECT_TRUE(ReadPngBytes(bytes, size, frame)) << method << " answered bytes libpng does not read";
        }
        return frame;
    }

    void ExpectGolden(const GoldenFrame& frame)
    {
        ASSERT_EQ(frame.width, FrameWidth);
        ASSERT_EQ(frame.height, FrameHeight);
        const std::string mismatch = CompareWithGolden(GoldenName, frame);
        EXPECT_TRUE(mismatch.empty()) << mismatch;
        EXPECT_EQ(reports->Count(), 0u) << (reports->Count() != 0 ? reports->Reports()[0].text : "");
    }

    std::optional<ReportCapture> reports;
    GraphicsDevice* gl = nullptr;
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    bool hadTables = false;
    bool hadPropertyIds = false;
    bool hadGlobals = false;
    bool ownsScreen = false;
    std::vector<NativeObject*> made;
    RenderSettings* settings = nullptr;
    Camera* camera = nullptr;
    Material* lineMaterial = nullptr;
    Material* spriteMaterial = nullptr;
    Texture2D* spriteTexture = nullptr;
};

}  // namespace

TEST_F(ScriptFrameMonoTest, AScriptsCameraLinesAndSpriteDrawTheGoldenFrame)
{
    ExpectGolden(RunFrame("DirectFrame"));
}

TEST_F(ScriptFrameMonoTest, TheOverlayRecordedInACommandBufferDrawsTheSameFrame)
{
    ExpectGolden(RunFrame("RecordedFrame"));
}
