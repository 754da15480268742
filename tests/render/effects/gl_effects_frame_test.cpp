// A whole frame of the camera's effects on the OpenGL device, 160 x 90: a lit floor and a cube
// standing on it, two flare sources (one behind the cube, which a physics box there hides) after
// 20 fade steps, a point light drawing a halo, a sprite's tight mesh drawn through its geometry
// with an unlit material, two textured screen elements (one nine-sliced) and a
// Graphics::DrawTexture call after the camera. The frame equals its golden image under
// tests/render/golden/, and pixels of each part are checked against the clear or by value. The
// test skips, naming the step, only when no OpenGL context can be made.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/services/module_interface_slots.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/texture/render_texture_pool.h"
#include "graphics/texture/texture2d.h"
#include "objects/global_manager_table.h"
#include "render/camera/camera_frame_render.h"
#include "render/effects/builtin_shader_settings.h"
#include "render/effects/flare_drawing.h"
#include "render/effects/flare_source.h"
#include "render/effects/halo_drawing.h"
#include "render/flare_list.h"
#include "render/lighting/light.h"
#include "render/render_settings.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "render/renderers/sprite.h"
#include "render/screen/immediate_texture_drawing.h"
#include "render/screen/screen_element_layer.h"
#include "render/screen/textured_screen_element.h"
#include "tests/graphics/golden_image.h"
#include "tests/render/camera/camera_test_support.h"
#include "tests/render/effects/fake_box_physics.h"
#include "tests/support/report_capture.h"
#include "tools/builtin_shader_writer.h"
#include "tools/lit_scene.h"

namespace {

// Builds a small scene in code, renders it once through the registered camera and judges the one
// frame read back, by chosen pixels and by a stored image. The fixture puts an OpenGL device and
// its own global managers in place of the current ones, notes which shared systems were already
// running, and in TearDown undoes only what it started. Programs are packed at run time from the
// GLSL below. Order matters in the test: flare fades settle before the frame, pending renderer
// changes are taken in before the cameras draw, and the extra texture draw follows them.
constexpr int32_t FrameWidth = 160;
constexpr int32_t FrameHeight = 90;
constexpr int32_t ForwardRenderingPath = 1;
constexpr int32_t FadeSteps = 20;
constexpr int32_t Rgba32Format = 4;
const ColorRGBAf Background{0.10f, 0.12f, 0.16f, 1.0f};

// Over the 24-byte vertex of the immediate draws, the flares and the halos (the built-in
// tinted, textured vertex stage): the screen elements and texture draws, the main texture times
// the vertex colour.
const char* const TextureFragment =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D mainTexture;\n"
    "in vec2 uv;\n"
    "in vec4 tint;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = texture(mainTexture, uv) * tint; }\n";
// Flares: the same, added to what is there (alpha 0 under the one / one-minus-alpha blend).
const char* const FlareFragment =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D mainTexture;\n"
    "in vec2 uv;\n"
    "in vec4 tint;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = vec4((texture(mainTexture, uv) * tint).rgb, 0.0); }\n";
// Halos: the vertex colour falling off from the centre of the fan, added.
const char* const HaloFragment =
    "#version 450 core\n"
    "in vec2 uv;\n"
    "in vec4 tint;\n"
    "out vec4 fragment;\n"
    "void main() { float f = max(0.0, 1.0 - 2.0 * length(uv - vec2(0.5))); fragment = vec4(tint.rgb * f * f, 0.0); }\n";
// The sprite's unlit material: its texture where it is opaque.
const char* const SpriteVertexText =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 3) in vec2 inTexCoord;\n"
    "out vec2 uv;\n"
    "void main() { uv = inTexCoord; gl_Position = modelViewProjection * vec4(inPosition, 1.0); }\n";
// A discarded texel writes neither colour nor depth, so the scene shows through around the
// diamond. Its texture has only alpha 0 and 255, so the 0.5 limit has no borderline texels.
const char* const SpriteFragmentText =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D mainTexture;\n"
    "in vec2 uv;\n"
    "out vec4 fragment;\n"
    "void main() { vec4 c = texture(mainTexture, uv); if (c.a < 0.5) discard; fragment = c; }\n";

// Packs both GLSL stages as the only program in a shader's program data. The flags must agree with
// the text: tinted adds the channel pair for the vertex colour, and textured declares the _MainTex
// binding, which the halo program goes without because it samples nothing.
std::vector<uint8_t> ProgramData(const char* vertex, const char* fragment, bool tinted, bool textured)
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(vertex, fragment);
    using Channels = std::vector<std::pair<int32_t, int32_t>>;
    // The first number of each pair follows the attribute locations of the sprite's vertex stage,
    // 0 for position and 3 for texture coordinates.
    program.channels = tinted ? Channels{{0, 12}, {2, 14}, {3, 15}} : Channels{{0, 12}, {3, 15}};
    // The matrix is entered at 0, matching the explicit uniform location of modelViewProjection in
    // the sprite's vertex stage.
    program.constantBuffers = {{"$Globals", 0, {LitScene::Matrix("eg_MatrixMVP", 0)}}};
    if (textured)
        program.resources = {{"_MainTex", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

// The sprite's pass: drawn in the forward pass, depth tested and written, culling off.
ShaderDescription SpriteShaderDescription()
{
    // Starts from the lit scene's pass, so any state not set below keeps the value it has there.
    ShaderPassDescription pass = LitScene::BlobPass(0);
    pass.state.name = "FORWARD";
    // NoShaderPropertyId makes the number a constant of the pass instead of a value looked up in
    // the material.
    pass.state.cullMode = ShaderStateValue{0.0f, NoShaderPropertyId};
    pass.state.depthCompare = ShaderStateValue{LitScene::CompareLessEqual, NoShaderPropertyId};
    pass.state.depthWrite = ShaderStateValue{1.0f, NoShaderPropertyId};
    pass.state.tags.tags[ShaderTagWord::PassType] = ShaderNameToIndex(PassTypeNames[LitScene::MainForwardPassType]);
    SubShaderDescription subShader;
    subShader.passes.push_back(pass);
    ShaderDescription description;
    description.name = "Test/UnlitSprite";
    description.subShaders.push_back(subShader);
    return description;
}

// The type for positions in the frame that was read back. Heights given from the bottom, such as
// the screen elements' insets, must be turned over first: 74 from the bottom is row 89 - 74 = 15.
struct Pixel {
    int32_t x;
    int32_t y;  // from the top row
};

// Owns the device swap and the builders the test uses. SetUp may stop early without a device; gl
// then stays null, and TearDown uses that to skip everything that was not set up.
class GLEffectsFrameTest : public CameraTest {
protected:
    void SetUp() override
    {
        // Comes before the base SetUp so that a screen of the frame's size is already there. A
        // screen made elsewhere is kept, but it has to be 160 x 90 or the assertion below ends the
        // test.
        ownsFrameScreen = ScreenManager::Get() == nullptr;
        if (ownsFrameScreen)
            ScreenManager::Create(FrameWidth, FrameHeight);
        CameraTest::SetUp();
        ASSERT_EQ(ScreenManager::Get()->GetWidth(), FrameWidth);
        PrepareOpenGLTestEnvironment();
        // Noted before the device and the shader system are made, so that ids started on their
        // behalf count as this fixture's to clean up.
        hadPropertyIds = ShaderPropertyIdsStarted();
        gl = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        if (gl == nullptr)
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        // Both device pointers must lead to the OpenGL device before any shader, texture or mesh
        // is made, as those are created through the current device.
        SetRealGraphicsDevice(gl);
        SetThreadGraphicsDevice(gl);
        // Gives the back buffer the size that is later read back and compared.
        ResizeOpenGLBackBuffer(gl, FrameWidth, FrameHeight);
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
        hadGlobals = GlobalShaderProperties::Get() != nullptr;
        if (!hadGlobals)
            GlobalShaderProperties::Create();
        RenderTexturePool::CreateGlobal();
        InstallCameraRenderSteps();

        settings = Make<RenderSettings>();
        settings->Reset();
        // Flat ambient light is one colour from every direction, so the lit surfaces vary only
        // with the lights.
        settings->ambientMode = RenderSettings::AmbientFlat;
        settings->ambientSkyColor = LitScene::SampleAmbientSky;
        SetGlobalManager(RenderSettings::Slot, settings);
        settings->Apply();

        names = Make<ShaderNameRegistry>();
        SetGlobalManager(ShaderNameRegistry::Slot, names);
        Shader* texture =
            MakeShader(BuiltinShaderDescription(DefaultTextureShaderName, true),
                       ProgramData(BuiltinShaderText::TintedTexturedVertex, TextureFragment, true, true));
        // The default texture shader is looked up by name, so it must be in the registry before
        // the first draw that passes no material.
        names->Add(texture->GetInstanceId(), DefaultTextureShaderName);
        builtins = Make<BuiltinShaderSettings>();
        SetGlobalManager(BuiltinShaderSettings::Slot, builtins);
        // Flares and halos take their shaders from settings slots by instance id, so these two
        // need no entry in the name registry.
        builtins->GetSlot(FlareShaderSlot)->shader.instanceId =
            MakeShader(BuiltinShaderDescription("Test/Flare", true),
                       ProgramData(BuiltinShaderText::TintedTexturedVertex, FlareFragment, true, true))
                ->GetInstanceId();
        builtins->GetSlot(HaloShaderSlot)->shader.instanceId =
            MakeShader(BuiltinShaderDescription("Test/Halo", true),
                       ProgramData(BuiltinShaderText::TintedTexturedVertex, HaloFragment, true, false))
                ->GetInstanceId();
        Set3DPhysicsQueryInterface(&physics);
        // Drops whatever was reported during set-up, so the count checked at the end of the test
        // covers the test body alone.
        reports.Clear();
    }
    void TearDown() override
    {
        // Takes things down roughly from users to what they use: global slots, then objects, then
        // pools and caches, then the device. GPU resources have to go while the device that made
        // them still exists.
        if (gl != nullptr) {
            Set3DPhysicsQueryInterface(nullptr);
            // The cached material uses the default texture shader, so it is released before the
            // loop below destroys that shader.
            ReleaseDefaultTextureMaterial();
            SetGlobalManager(BuiltinShaderSettings::Slot, nullptr);
            SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
            SetGlobalManager(RenderSettings::Slot, nullptr);
            GetCameraRegistry()->Clear();
            // Newest first, so a material goes before the shader it was given and an entity before
            // the mesh it shows. The managers are in this list too, which is why their slots are
            // emptied first.
            for (auto object = made.rbegin(); object != made.rend(); ++object)
                NativeObject::Destroy(*object);
            made.clear();
            // Waits until the entities with their flare sources are gone, since the sources refer
            // to this list by index.
            FlareList::Destroy();
            RenderTexturePool::Get()->DestroyAll();
            RenderTexturePool::DestroyGlobal();
            gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
            DestroyVertexFormatCache();
            if (!hadGlobals)
                GlobalShaderProperties::Destroy();
            if (!hadTables)
                CleanupShaderSystem();
            // Neither pointer may still lead to the OpenGL device when it is destroyed; the thread
            // goes back to the base fixture's device.
            SetRealGraphicsDevice(nullptr);
            SetThreadGraphicsDevice(device);
            DestroyGraphicsDevice(gl);
            gl = nullptr;
            if (!hadPropertyIds)
                CleanupShaderPropertyIds();
            // Puts back the copy taken when the fixture was constructed, before an OpenGL device
            // could change the shared caps.
            GetGraphicsCaps() = savedCaps;
        }
        CameraTest::TearDown();
        // After the base TearDown, the reverse of the order in SetUp.
        if (ownsFrameScreen)
            ScreenManager::Destroy();
    }

    // Produces an object and lists it for destruction in TearDown. Components are made with
    // Produce directly and so are not in the list; the loop there does not destroy them itself.
    template <class T>
    T* Make()
    {
        T* object = Produce<T>();
        made.push_back(object);
        return object;
    }
    // Makes a ready shader from a description and its program bytes. Both must be in place before
    // EnsurePrepared, which builds from them. An unsupported shader fails the test but is still
    // returned, so callers need no null check.
    Shader* MakeShader(ShaderDescription description, const std::vector<uint8_t>& programData)
    {
        auto* shader = Make<Shader>();
        // Reads the name before the next line moves the description away.
        shader->SetName(description.name.c_str());
        shader->EditDescription() = std::move(description);
        shader->GetProgramData().Resize(uint32_t(programData.size()));
        std::memcpy(shader->GetProgramData().Data(), programData.data(), programData.size());
        shader->EnsurePrepared();
        EXPECT_TRUE(shader->IsSupported()) << shader->GetName();
        return shader;
    }
    // Makes an active entity with just a transform. It has no parent, so the local scale is also
    // its full scale.
    Entity* MakeEntity(const Vector3f& position, const Quaternionf& rotation = Quaternionf::Identity(),
                       const Vector3f& scale = Vector3f(1, 1, 1))
    {
        auto* entity = Make<Entity>();
        entity->SetActive(true);
        auto* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        transform->SetPosition(position);
        transform->SetRotation(rotation);
        transform->SetLocalScale(scale);
        return entity;
    }
    // A square texture of size x size, each texel the colour the function gives.
    template <class Texel>
    Texture2D* MakeTexture(int32_t size, Texel texel)
    {
        auto* texture = Make<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(size, size, Rgba32Format, 0, 1, 1));
        // Point filtering keeps texel colours unmixed when a texture is stretched, which the exact
        // pixel comparisons rely on.
        texture->GetSettings().filterMode = TextureSettings::FilterPoint;
        std::vector<ColorRGBA32> pixels(size_t(size) * size_t(size));
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
                pixels[size_t(y * size + x)] = texel(x, y);
        texture->SetPixels32(0, pixels.data(), int32_t(pixels.size()));
        texture->Apply(false, false);
        return texture;
    }
    // An 8 x 8 texture with an edge two texels wide around a 4 x 4 middle: columns 0, 1, 6 and 7
    // are edge, and 2 to 5 are middle in rows 2 to 5. Passing one colour twice gives a plain
    // texture.
    Texture2D* MakeFramedTexture(ColorRGBA32 edge, ColorRGBA32 middle)
    {
        return MakeTexture(8, [&](int32_t x, int32_t y) {
            return (x < 2 || x >= 6 || y < 2 || y >= 6) ? edge : middle;
        });
    }
    // Makes a one-part triangle mesh from interleaved floats. The layout's byte offsets must match
    // how the floats are packed, and the vertex count is passed separately because it depends on
    // the floats per vertex.
    Mesh* MakeMesh(const ChannelInfo (&layout)[VertexChannel::Count], const std::vector<float>& vertices,
                   uint32_t vertexCount, const std::vector<uint16_t>& indices)
    {
        auto* mesh = Make<Mesh>();
        EXPECT_TRUE(mesh->SetVertexData(layout, vertices.data(), vertexCount));
        EXPECT_TRUE(mesh->AddSubMesh(GeometryTopology::Triangles, indices.data(), uint32_t(indices.size())));
        // The bounds come from the positions just set, and visibility tests go by them.
        mesh->RecalculateBounds();
        return mesh;
    }
    void MakeRenderer(Mesh& mesh, Material& material, Entity& entity)
    {
        auto* holder = Produce<MeshHolder>();
        entity.AddComponentInternal(holder);
        auto* renderer = Produce<MeshRenderer>();
        renderer->Reset();
        // One material slot for the single sub-mesh MakeMesh adds.
        renderer->SetMaterialCount(1);
        renderer->SetMaterialRefAt(material.GetInstanceId(), 0);
        entity.AddComponentInternal(renderer);
        // Set last, when both components are on the entity, so the renderer is there to take up
        // the mesh.
        holder->SetMeshObject(&mesh);
    }
    Material* MakeMaterial(Shader& shader)
    {
        auto* material = Make<Material>();
        material->Reset();
        material->SetShader(&shader);
        return material;
    }
    // The lit cube mesh, placed, turned and scaled, with the sample's material of the albedo.
    void MakeLitBox(Mesh& cube, Shader& lit, const ColorRGBAf& albedo, const Vector3f& position,
                    const Quaternionf& rotation, const Vector3f& scale)
    {
        Material* material = MakeMaterial(lit);
        material->SetColor(ShaderPropertyNameToID(LitScene::AlbedoProperty), albedo);
        MakeRenderer(cube, *material, *MakeEntity(position, rotation, scale));
    }
    FlareSource* MakeFlareSource(const Vector3f& position, FlareAsset& asset, const ColorRGBAf& color)
    {
        auto* source = Produce<FlareSource>();
        source->Reset();
        source->SetFlare(&asset);
        source->SetColor(color);
        MakeEntity(position)->AddComponentInternal(source);
        return source;
    }
    // Makes a screen element whose rectangle is the inset alone: position 0 and an x and y scale
    // of 0 add nothing from the entity. Insets are pixels from the lower left, and one border
    // width serves all four sides, 0 meaning no slicing.
    TexturedScreenElement* MakeElement(const Rectf& inset, Texture2D& texture, int32_t border)
    {
        auto* element = Produce<TexturedScreenElement>();
        element->Reset();
        MakeEntity(Vector3f(0, 0, 0), Quaternionf::Identity(), Vector3f(0, 0, 1))->AddComponentInternal(element);
        element->pixelInset = inset;
        element->leftBorder = element->rightBorder = element->topBorder = element->bottomBorder = border;
        element->SetColor(ColorRGBAf{1, 1, 1, 1});
        element->SetTexture(&texture);
        return element;
    }
    // Four bytes per pixel and the top row first: {80, 2} starts at byte (2 * 160 + 80) * 4 =
    // 1600. Nothing checks the range, so the pixel must lie inside the frame.
    static const uint8_t* At(const GoldenFrame& frame, Pixel pixel)
    {
        return &frame.pixels[(size_t(pixel.y) * size_t(frame.width) + size_t(pixel.x)) * 4];
    }
    // The sum of red, green and blue, from 0 to 765; alpha is left out.
    static int32_t Brightness(const GoldenFrame& frame, Pixel pixel)
    {
        const uint8_t* got = At(frame, pixel);
        return int32_t(got[0]) + int32_t(got[1]) + int32_t(got[2]);
    }
    // Compares exactly, without tolerance, so it suits flat areas and unmixed texels only. Using
    // vectors lets one failure print all three channels.
    static void ExpectPixel(const GoldenFrame& frame, Pixel pixel, ColorRGBA32 expected, const char* what)
    {
        const uint8_t* got = At(frame, pixel);
        EXPECT_EQ((std::vector<int32_t>{got[0], got[1], got[2]}),
                  (std::vector<int32_t>{expected.r, expected.g, expected.b}))
            << what << " at (" << pixel.x << ", " << pixel.y << ")";
    }
    // Finds where a world point lands in the frame. Screen space counts y from the bottom, so the
    // row is turned over: a screen y of 45.3 becomes 89 - 45 = 44.
    static Pixel PixelOf(Camera& camera, const Vector3f& world)
    {
        bool ok = false;
        const Vector3f screen = camera.WorldToScreenPoint(world, &ok);
        EXPECT_TRUE(ok);
        return Pixel{int32_t(std::floor(screen.x)), FrameHeight - 1 - int32_t(std::floor(screen.y))};
    }

    ReportCapture reports;
    FakeBoxPhysics physics;
    GraphicsDevice* gl = nullptr;
    // Copied at construction, before SetUp runs, because making the device writes to the shared
    // caps.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    // This flag and the three after it record what existed before SetUp; TearDown shuts down a
    // system only where its flag shows that this fixture started it.
    bool hadTables = false;
    bool hadPropertyIds = false;
    bool hadGlobals = false;
    bool ownsFrameScreen = false;
    std::vector<NativeObject*> made;
    RenderSettings* settings = nullptr;
    ShaderNameRegistry* names = nullptr;
    BuiltinShaderSettings* builtins = nullptr;
};

// Each part of the scene has at least one pixel check, so when the whole picture differs the
// failing check tells which effect is wrong.
TEST_F(GLEffectsFrameTest, FlaresHalosASpriteAndScreenElementsDrawOverTheLitScene)
{
    // The light comes from above, turned towards -x: it lights the floor's top and the cube.
    auto* sun = Produce<Light>();
    sun->Reset();
    // The right-hand rotation applies first: the light tips 50 degrees down and then turns -70
    // degrees about y, which sends +z to about (-0.60, -0.77, 0.22).
    MakeEntity(Vector3f(0, 0, 0),
               LitScene::AxisAngle(Vector3f(0, 1, 0), -70.0f) * LitScene::AxisAngle(Vector3f(1, 0, 0), 50.0f))
        ->AddComponentInternal(sun);
    sun->SetType(int32_t(LightType::Directional));
    sun->SetColor(ColorRGBAf{1, 1, 1, 1});
    sun->SetIntensity(1.0f);
    // Called by hand once the type is set, so that the light takes in the placement of its entity.
    sun->OnTransformChanged();

    Shader* lit = MakeShader(LitScene::LitShaderDescription(), LitScene::LitProgramData());
    const LitScene::CubeGeometry cubeGeometry = LitScene::MakeCubeGeometry();
    // Six floats per vertex, position and then normal at byte 12, hence the division by 6 for the
    // vertex count. Channels left zeroed are absent from the mesh.
    ChannelInfo litLayout[VertexChannel::Count] = {};
    litLayout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    litLayout[VertexChannel::Normal] = {0, 12, VertexChannelFormat::Float32, 3};
    Mesh* cube = MakeMesh(litLayout, cubeGeometry.vertices, uint32_t(cubeGeometry.vertices.size() / 6),
                          cubeGeometry.indices);
    // The floor's top at y = -1.15; the unit cube standing on it, turned 30 degrees.
    const Vector3f cubeAt(0, -0.65f, 0.5f);
    // The floor is the same cube mesh flattened. Its top is -1.2 + 0.05 = -1.15, exactly where the
    // standing cube's bottom is, -0.65 - 0.5.
    MakeLitBox(*cube, *lit, ColorRGBAf{0.45f, 0.55f, 0.40f, 1}, Vector3f(0, -1.2f, 3.0f), Quaternionf::Identity(),
               Vector3f(9, 0.1f, 9));
    MakeLitBox(*cube, *lit, LitScene::SampleAlbedo, cubeAt, LitScene::CubeRotation(), Vector3f(1, 1, 1));
    // What the flares' rays meet: the turned cube's bounds.
    const float halfWidth = 0.5f * (std::cos(float(M_PI) / 6) + std::sin(float(M_PI) / 6));
    // Half the width is 0.5 * (0.866 + 0.5), about 0.683, so the box runs from about (-0.68,
    // -1.15, -0.18) to (0.68, -0.15, 1.18). It has to follow cubeAt and the cube's turn, or the
    // rays would disagree with the picture.
    physics.boxes.push_back({cubeAt - Vector3f(halfWidth, 0.5f, halfWidth), cubeAt + Vector3f(halfWidth, 0.5f, halfWidth),
                             1u});

    // The camera, 3 units before the cube, with the flare and screen element layers.
    Entity* cameraEntity = MakeEntity(LitScene::CameraPosition);
    auto* camera = Produce<Camera>();
    camera->Reset();
    camera->SetClearFlags(CameraDefaults::ClearWithSolidColour);
    camera->SetBackgroundColor(Background);
    camera->SetRenderingPath(ForwardRenderingPath);
    cameraEntity->AddComponentInternal(camera);
    auto* flareLayer = Produce<FlareLayer>();
    cameraEntity->AddComponentInternal(flareLayer);
    auto* screenLayer = Produce<ScreenElementLayer>();
    screenLayer->Reset();
    cameraEntity->AddComponentInternal(screenLayer);

    // Flares: a soft white spot, drawn as three elements along the line through the centre.
    Texture2D* spot = MakeTexture(16, [](int32_t x, int32_t y) {
        // Maps texel centres to -1 to 1, so column 0 gives -0.9375 and the spot is symmetric.
        const float dx = (float(x) + 0.5f - 8.0f) / 8.0f;
        const float dy = (float(y) + 0.5f - 8.0f) / 8.0f;
        // Falls off with the squared distance: about 0.992, or 253, at the four middle texels. In
        // the corners the sum is about 1.76, and without the clamp the negative result would not
        // fit the byte.
        const float f = std::max(0.0f, 1.0f - (dx * dx + dy * dy));
        const uint8_t v = uint8_t(std::lround(255.0f * f));
        return ColorRGBA32{v, v, v, 255};
    });
    auto* asset = Make<FlareAsset>();
    asset->Reset();
    asset->texture.instanceId = spot->GetInstanceId();
    asset->layout = 2;  // the whole texture is image 0
    // Makes the three elements below the whole list, whatever Reset left in it.
    asset->elements.clear();
    // The second number places an element along the line. This one, at 0, sits on the source
    // itself, which is why the shown flare is later checked at its own position.
    asset->elements.push_back(FlareElement{0, 0.0f, 1.0f, ColorRGBAf{1, 1, 1, 1}, 1, 0, 0, 1});
    asset->elements.push_back(FlareElement{0, 0.5f, 0.4f, ColorRGBAf{0.6f, 0.8f, 1, 1}, 1, 0, 0, 1});
    asset->elements.push_back(FlareElement{0, 1.2f, 0.6f, ColorRGBAf{1, 0.6f, 0.3f, 1}, 1, 0, 0, 1});
    // Has the cube's x and y but lies 5.5 units beyond it, so the ray from the camera meets the
    // box. The shown source is equally deep but well to the side.
    const Vector3f hiddenAt(0, -0.65f, 6);
    const Vector3f shownAt(2.2f, 1.1f, 6);
    FlareSource* hidden = MakeFlareSource(hiddenAt, *asset, ColorRGBAf{1, 0.9f, 0.7f, 1});
    FlareSource* shown = MakeFlareSource(shownAt, *asset, ColorRGBAf{1, 0.9f, 0.7f, 1});

    // A point light whose halo shows left of the cube.
    auto* lamp = Produce<Light>();
    lamp->Reset();
    const Vector3f lampAt(-2.0f, 0.6f, 2.0f);
    MakeEntity(lampAt)->AddComponentInternal(lamp);
    lamp->SetType(int32_t(LightType::Point));
    lamp->SetColor(ColorRGBAf{1.0f, 0.7f, 0.3f, 1});
    // At this range the lamp lights neither solid: the floor's top is 1.75 below it and the cube's
    // bounds are about 1.72 away. What it adds to the picture is the halo.
    lamp->SetRange(1.6f);
    lamp->SetDrawHalo(true);
    lamp->OnTransformChanged();

    // The sprite: the tight mesh of a 32-texel diamond, one unit wide, drawn by its geometry.
    Texture2D* diamondTexture = MakeTexture(32, [](int32_t x, int32_t y) {
        // A texel is inside when its horizontal and vertical distances from the centre sum to less
        // than 14. In row 16 that is columns 3 to 28, so a clear margin stays around the diamond
        // for the tight mesh to cut off.
        const bool inside = std::abs(float(x) + 0.5f - 16.0f) + std::abs(float(y) + 0.5f - 16.0f) < 14.0f;
        // The byte casts stay in range over all 32 texels: red runs from 120 to 244 and blue from
        // 200 down to 76.
        return inside ? ColorRGBA32{uint8_t(120 + 4 * x), 60, uint8_t(200 - 4 * y), 255} : ColorRGBA32{0, 0, 0, 0};
    });
    auto* sprite = Make<Sprite>();
    sprite->Initialize(diamondTexture, Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 32.0f, 1, Sprite::MeshType::Tight,
                       Vector4f(), 0.0f, false, nullptr);
    // Without a tight mesh the sprite would be a plain rectangle and this part would not exercise
    // the outline.
    ASSERT_TRUE(sprite->IsTightMesh());
    // The texture coordinates are copied out of the geometry below, so they have to be current
    // before that.
    sprite->RefreshUVsIfDirty();
    const SpriteGeometry* geometry = sprite->RenderDataRef().PeekGeometry();
    ASSERT_NE(geometry, nullptr);
    ASSERT_GE(geometry->indices.Size(), 3u);
    std::vector<float> spriteVertices;
    // Packs five floats per vertex, which puts the texture coordinates at byte 12 as the layout
    // below says.
    for (const SpriteVertex& vertex : geometry->vertices)
        spriteVertices.insert(spriteVertices.end(),
                              {vertex.position.x, vertex.position.y, vertex.position.z, vertex.uv.x, vertex.uv.y});
    ChannelInfo spriteLayout[VertexChannel::Count] = {};
    spriteLayout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    spriteLayout[VertexChannel::TexCoord0] = {0, 12, VertexChannelFormat::Float32, 2};
    Mesh* spriteMesh = MakeMesh(spriteLayout, spriteVertices, geometry->vertices.Size(),
                                std::vector<uint16_t>(geometry->indices.begin(), geometry->indices.end()));
    Material* unlit = MakeMaterial(*MakeShader(SpriteShaderDescription(),
                                               ProgramData(SpriteVertexText, SpriteFragmentText, false, true)));
    unlit->SetTexture(ShaderPropertyNameToID("_MainTex"), diamondTexture);
    const Vector3f spriteAt(-1.4f, -0.5f, -0.5f);
    MakeRenderer(*spriteMesh, *unlit, *MakeEntity(spriteAt));

    // Screen elements: a plain one at the lower left, a nine-sliced one at the upper left.
    const ColorRGBA32 red{230, 40, 40, 255};
    const ColorRGBA32 yellow{240, 220, 60, 255};
    const ColorRGBA32 blue{40, 90, 230, 255};
    Texture2D* framed = MakeFramedTexture(red, yellow);
    MakeElement(Rectf(4, 4, 20, 12), *MakeFramedTexture(blue, blue), 0);
    // The border of 2 equals the texture's edge width, so the red frame stays 2 pixels wide while
    // the yellow middle stretches to 36 x 20.
    MakeElement(Rectf(4, 62, 40, 24), *framed, 2);

    // 20 fade steps (one unit of time each outside the running engine), then the frame.
    for (int32_t step = 0; step < FadeSteps; ++step)
        UpdateFlareFades(*FlareList::Get(), *camera);
    // Brightness is kept per camera and indexed by a source's place in the list. A null result
    // would mean that no fade ran for this camera.
    const FlareList::Brightness* brightness = FlareList::Get()->FindBrightness(camera->GetInstanceId());
    ASSERT_NE(brightness, nullptr);
    // Exact comparison works because the fades have reached their ends by now, 0 for hidden and 1
    // for shown.
    EXPECT_EQ((*brightness)[uint32_t(hidden->GetListIndex())], 0.0f) << "the cube hides the flare behind it";
    EXPECT_EQ((*brightness)[uint32_t(shown->GetListIndex())], 1.0f);

    // Takes in the renderer changes made above, so the camera's pass sees the new meshes and
    // places.
    Renderer::ProcessPendingUpdates(true);
    gl->BeginFrameRendering();
    GetCameraRegistry()->RenderDisplayCameras(0);
    // After the camera: a 16 x 16 texture draw at the upper right in a y-down pixel projection.
    Matrix4x4f projection;
    // Bottom is 90 and top is 0, so y grows downwards and one unit is one pixel.
    projection.SetOrtho(0.0f, float(FrameWidth), float(FrameHeight), 0.0f, -1.0f, 100.0f);
    gl->SetProjectionMatrix(projection);
    // The camera's own view and world matrices would otherwise still apply to this draw.
    gl->SetViewMatrix(Matrix4x4f());
    gl->SetWorldMatrix(Matrix4x4f());
    // Eight texels over 16 pixels make two pixels each, so the middle covers x 144 to 152 and y 8
    // to 16, with the checked pixel (148, 12) at its centre. The null material selects the default
    // one, and a white tint leaves the texture's colours exact.
    Graphics::DrawTexture(Rectf(140, 4, 16, 16), framed, ColorRGBA32{255, 255, 255, 255}, nullptr, -1);
    gl->PresentFrame();
    GoldenFrame frame;
    ASSERT_TRUE(ReadGoldenFrame(*gl, FrameWidth, FrameHeight, frame));

    // The background in bytes: 0.10, 0.12 and 0.16 times 255 are 25.5, 30.6 and 40.8, rounded to
    // nearest.
    const ColorRGBA32 clear{26, 31, 41, 255};
    ExpectPixel(frame, {80, 2}, clear, "the clear above the scene");
    EXPECT_GT(Brightness(frame, PixelOf(*camera, shownAt)), 600) << "the shown flare's spot";
    // The cube covers this point, so the limit of 600 only says that no bright spot was added over
    // it.
    EXPECT_LT(Brightness(frame, PixelOf(*camera, hiddenAt)), 600) << "no flare where the hidden one would be";
    // The clear sums to 26 + 31 + 41 = 98, so the lamp's pixel has to exceed 158.
    EXPECT_GT(Brightness(frame, PixelOf(*camera, lampAt)), Brightness(frame, {80, 2}) + 60) << "the halo";
    const uint8_t* spriteCentre = At(frame, PixelOf(*camera, spriteAt));
    // Near the diamond's centre the texture has red about 184 against green 60, well over the
    // margin of 40.
    EXPECT_GT(int32_t(spriteCentre[0]), int32_t(spriteCentre[1]) + 40) << "the sprite's texture";
    ExpectPixel(frame, {14, FrameHeight - 1 - 10}, blue, "the plain element");
    // The element spans x 4 to 44, so pixel 5 is in its 2-pixel frame; 74 is halfway up its span
    // of 62 to 86.
    ExpectPixel(frame, {5, FrameHeight - 1 - 74}, red, "the sliced element's left frame");
    ExpectPixel(frame, {24, FrameHeight - 1 - 74}, yellow, "the sliced element's middle");
    ExpectPixel(frame, {148, 12}, yellow, "the texture draw's middle");
    // The comparison returns an empty string on a match and otherwise a message, which the failure
    // then prints.
    EXPECT_EQ(CompareWithGoldenIn(ENGINE_RENDER_GOLDEN_IMAGE_DIR, "effects_frame", frame), "");
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
}

}  // namespace
