// Screen elements and immediate texture draws on the OpenGL device: a camera clearing its
// 160 x 90 frame with a screen element layer on its entity, a plain and a nine-sliced textured
// element drawn by the camera's render, and a Graphics::DrawTexture call after it in a pixel
// projection whose y axis points down. The frame equals its golden image under
// tests/render/golden/, and pixels of each draw are checked by value. The test skips, naming the
// step, only when no OpenGL context can be made.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/texture/render_texture_pool.h"
#include "graphics/texture/texture2d.h"
#include "math/matrix4x4.h"
#include "objects/global_manager_table.h"
#include "render/camera/camera_frame_render.h"
#include "render/screen/immediate_texture_drawing.h"
#include "render/screen/screen_element_layer.h"
#include "render/screen/textured_screen_element.h"
#include "tests/graphics/golden_image.h"
#include "tests/render/camera/camera_test_support.h"
#include "tests/support/report_capture.h"
#include "tools/builtin_shader_writer.h"
#include "tools/lit_scene.h"

namespace {

constexpr int32_t FrameWidth = 160;
constexpr int32_t FrameHeight = 90;
const ColorRGBAf Background{0.10f, 0.12f, 0.16f, 1.0f};

// The main texture times the vertex colour, after the built-in tinted, textured vertex stage.
const char* const TextureFragment =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D mainTexture;\n"
    "in vec2 uv;\n"
    "in vec4 tint;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = texture(mainTexture, uv) * tint; }\n";

// Packs a single program: the built-in vertex stage joined with the fragment text above, and the
// tables naming its inputs. The _MainTex entry ties the sampler to the property under which the
// test later finds the drawn texture in the material's sheet.
std::vector<uint8_t> TextureProgramData()
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(BuiltinShaderText::TintedTexturedVertex, TextureFragment);
    program.channels = {{0, 12}, {2, 14}, {3, 15}};
    program.constantBuffers = {{"$Globals", 0, {LitScene::Matrix("eg_MatrixMVP", 0)}}};
    program.resources = {{"_MainTex", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

// Swaps the base fixture's device for a real OpenGL one while a test runs. Much of what it needs
// is process-wide, so SetUp notes what was already there in the had... and owns... flags, and
// TearDown removes only what SetUp itself started.
class GLScreenFrameTest : public CameraTest {
protected:
    void SetUp() override
    {
        // The screen is made before the base set-up and destroyed after the base tear-down, so it
        // is there for the whole of both.
        ownsFrameScreen = ScreenManager::Get() == nullptr;
        if (ownsFrameScreen)
            ScreenManager::Create(FrameWidth, FrameHeight);
        CameraTest::SetUp();
        PrepareOpenGLTestEnvironment();
        // Read before the device is made, so that ids started from here on count as this fixture's
        // to clean up.
        hadPropertyIds = ShaderPropertyIdsStarted();
        gl = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        // A skip returns from SetUp with gl still null. GoogleTest calls TearDown all the same,
        // which is why the OpenGL part there is guarded by gl while the base tear-down and the
        // screen are not.
        if (gl == nullptr)
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        // Both device pointers have to name the OpenGL device before the shader system, the global
        // properties and the pool are started below.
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

        // A draw without a material uses the default texture material, whose shader is looked up
        // under DefaultTextureShaderName. The registry is put in its manager slot here and the
        // shader entered in it at the end of SetUp.
        names = Make<ShaderNameRegistry>();
        SetGlobalManager(ShaderNameRegistry::Slot, names);
        Shader* shader = Make<Shader>();
        shader->SetName(DefaultTextureShaderName);
        shader->EditDescription() = BuiltinShaderDescription(DefaultTextureShaderName, true);
        const std::vector<uint8_t> data = TextureProgramData();
        // The program bytes must be in place before EnsurePrepared, which readies the shader from
        // them. If the shader is then unsupported, the assertion ends SetUp and the test body does
        // not run.
        shader->GetProgramData().Resize(uint32_t(data.size()));
        std::memcpy(shader->GetProgramData().Data(), data.data(), data.size());
        shader->EnsurePrepared();
        ASSERT_TRUE(shader->IsSupported());
        names->Add(shader->GetInstanceId(), DefaultTextureShaderName);
    }
    void TearDown() override
    {
        // Undoes SetUp from the users down to what they use: first the default material, then the
        // manager slot and the camera list, then the objects, and only then the pool, the shader
        // tables and the device. The slot is emptied before the registry it points to is
        // destroyed.
        if (gl != nullptr) {
            ReleaseDefaultTextureMaterial();
            SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
            GetCameraRegistry()->Clear();
            // Newest first: the entities go before the textures their elements draw, the textures
            // before the shader, and the name registry last.
            for (auto object = made.rbegin(); object != made.rend(); ++object)
                NativeObject::Destroy(*object);
            made.clear();
            RenderTexturePool::Get()->DestroyAll();
            RenderTexturePool::DestroyGlobal();
            // Takes the last draw's parameters off the device while the shader tables still exist.
            gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
            DestroyVertexFormatCache();
            if (!hadGlobals)
                GlobalShaderProperties::Destroy();
            if (!hadTables)
                CleanupShaderSystem();
            SetRealGraphicsDevice(nullptr);
            // The thread's device goes back to the base fixture's one before the OpenGL device is
            // destroyed, so the base tear-down does not run on a dead device.
            SetThreadGraphicsDevice(device);
            DestroyGraphicsDevice(gl);
            gl = nullptr;
            if (!hadPropertyIds)
                CleanupShaderPropertyIds();
            GetGraphicsCaps() = savedCaps;
        }
        CameraTest::TearDown();
        if (ownsFrameScreen)
            ScreenManager::Destroy();
    }

    // Objects made here are destroyed by TearDown. Components are made with Produce alone and
    // attached to an entity, so they are not in that list.
    template <class T>
    T* Make()
    {
        T* object = Produce<T>();
        made.push_back(object);
        return object;
    }
    Entity* MakeEntity(const Vector3f& position, const Vector3f& scale)
    {
        auto* entity = Make<Entity>();
        entity->SetActive(true);
        auto* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        transform->SetLocalPosition(position);
        transform->SetLocalScale(scale);
        return entity;
    }
    // An 8 x 8 texture: a frame of one colour two texels wide around a middle of another.
    Texture2D* MakeFramedTexture(ColorRGBA32 edge, ColorRGBA32 middle)
    {
        auto* texture = Make<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(8, 8, 4, 0, 1, 1));
        // Point filtering gives each pixel exactly one texel's colour. Blended texels at the
        // frame's inner edge would spoil comparisons by exact value.
        texture->GetSettings().filterMode = TextureSettings::FilterPoint;
        std::vector<ColorRGBA32> pixels(64);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                pixels[size_t(y * 8 + x)] = (x < 2 || x >= 6 || y < 2 || y >= 6) ? edge : middle;
        texture->SetPixels32(0, pixels.data(), 64);
        texture->Apply(false, false);
        return texture;
    }
    // The frame holds four bytes a pixel with the top row first: (5, 5) in a frame 160 wide starts
    // at byte (5 x 160 + 5) x 4 = 3220.
    static const uint8_t* At(const GoldenFrame& frame, int32_t x, int32_t rowFromTop)
    {
        return &frame.pixels[(size_t(rowFromTop) * size_t(frame.width) + size_t(x)) * 4];
    }
    // Compares red, green and blue only; the alpha in expected is not looked at.
    static void ExpectPixel(const GoldenFrame& frame, int32_t x, int32_t rowFromTop, ColorRGBA32 expected,
                            const char* what)
    {
        const uint8_t* got = At(frame, x, rowFromTop);
        EXPECT_EQ((std::vector<int32_t>{got[0], got[1], got[2]}),
                  (std::vector<int32_t>{expected.r, expected.g, expected.b}))
            << what << " at (" << x << ", " << rowFromTop << ")";
    }

    GraphicsDevice* gl = nullptr;
    ShaderNameRegistry* names = nullptr;
    std::vector<NativeObject*> made;
    // Copied when the fixture is constructed, so before SetUp makes the OpenGL device; TearDown
    // writes it back once that device is gone.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    bool hadTables = false;
    bool hadPropertyIds = false;
    bool hadGlobals = false;
    bool ownsFrameScreen = false;
};

TEST_F(GLScreenFrameTest, ElementsDrawOverTheCamerasImageAndATextureDrawsAfterIt)
{
    const ColorRGBA32 red{230, 40, 40, 255};
    const ColorRGBA32 yellow{240, 220, 60, 255};
    const ColorRGBA32 blue{40, 90, 230, 255};
    const ColorRGBA32 white{255, 255, 255, 255};
    Texture2D* framed = MakeFramedTexture(red, yellow);
    Texture2D* plain = MakeFramedTexture(blue, blue);

    // The entity stands at z = -3, but the elements do not depend on that: they are placed by
    // fractions of the camera's rect plus a pixel inset.
    Entity* cameraEntity = MakeEntity(Vector3f(0, 0, -3), Vector3f(1, 1, 1));
    auto* camera = Produce<Camera>();
    camera->Reset();
    camera->SetClearFlags(CameraDefaults::ClearWithSolidColour);
    camera->SetBackgroundColor(Background);
    cameraEntity->AddComponentInternal(camera);
    auto* layer = Produce<ScreenElementLayer>();
    layer->Reset();
    cameraEntity->AddComponentInternal(layer);

    // A plain element: 30 x 20 pixels centred at (30, 45) (scale 0, inset around the position).
    auto* square = Produce<TexturedScreenElement>();
    square->Reset();
    // x = 30 / 160 of the width and y = 0.5 of the height give (30, 45). With scale 0 the whole
    // size comes from the inset, so the element covers x 15 to 45 and y 35 to 55, clear of the
    // second one.
    MakeEntity(Vector3f(30.0f / FrameWidth, 0.5f, 0), Vector3f(0, 0, 1))->AddComponentInternal(square);
    square->pixelInset = Rectf(-15, -10, 30, 20);
    square->SetColor(ColorRGBAf{1, 1, 1, 1});
    square->SetTexture(plain);
    // A nine-sliced one over 70 x 50 pixels from (60, 20), its 8-texel image's 2-texel frame
    // kept 2 pixels wide, drawn above the first (deeper).
    auto* sliced = Produce<TexturedScreenElement>();
    sliced->Reset();
    MakeEntity(Vector3f(0, 0, 1), Vector3f(0, 0, 1))->AddComponentInternal(sliced);
    // At position 0 the inset is the rect itself: x 60 to 130 and y 20 to 70, counted from the
    // bottom.
    sliced->pixelInset = Rectf(60, 20, 70, 50);
    sliced->leftBorder = sliced->rightBorder = sliced->topBorder = sliced->bottomBorder = 2;
    sliced->SetColor(ColorRGBAf{1, 1, 1, 1});
    sliced->SetTexture(framed);

    gl->BeginFrameRendering();
    GetCameraRegistry()->RenderDisplayCameras(0);
    // After the camera: a 16 x 16 texture draw at (140, 4) in a y-down pixel projection.
    Matrix4x4f projection;
    // Bottom is 90 and top is 0, so y = 0 is the top row. The matrices are replaced only after the
    // cameras have rendered, and all three are set so that nothing of the camera's view is left in
    // this draw.
    projection.SetOrtho(0.0f, float(FrameWidth), float(FrameHeight), 0.0f, -1.0f, 100.0f);
    gl->SetProjectionMatrix(projection);
    gl->SetViewMatrix(Matrix4x4f());
    gl->SetWorldMatrix(Matrix4x4f());
    // A null material picks the default texture material, which the end of the test inspects, and
    // pass -1 asks for all of its passes.
    Graphics::DrawTexture(Rectf(140, 4, 16, 16), framed, white, nullptr, -1);
    gl->PresentFrame();
    GoldenFrame frame;
    ASSERT_TRUE(ReadGoldenFrame(*gl, FrameWidth, FrameHeight, frame));

    // Rows from the top: the elements' y axis points up, the texture draw's down.
    ExpectPixel(frame, 5, 5, ColorRGBA32{26, 31, 41, 255}, "the clear");
    // Element rows count from the bottom and frame rows from the top, so y = 45 is read at row 90
    // - 1 - 45 = 44.
    ExpectPixel(frame, 30, FrameHeight - 1 - 45, blue, "the plain element");
    ExpectPixel(frame, 61, FrameHeight - 1 - 45, red, "the sliced element's left frame");
    ExpectPixel(frame, 95, FrameHeight - 1 - 45, yellow, "the sliced element's middle");
    // The right frame covers columns 128 and 129 and the bottom one rows 20 and 21, so this is the
    // corner's inner pixel; a frame only one pixel wide would show yellow.
    ExpectPixel(frame, 128, FrameHeight - 1 - 21, red, "the sliced element's corner");
    // Without borders the 8-texel image is simply stretched to 16 pixels, two per texel, so its
    // frame is 4 pixels wide: (148, 12) falls on texel (4, 4) and (141, 5) on texel (0, 0).
    ExpectPixel(frame, 148, 12, yellow, "the texture draw's middle");
    ExpectPixel(frame, 141, 5, red, "the texture draw's corner");
    EXPECT_EQ(CompareWithGoldenIn(ENGINE_RENDER_GOLDEN_IMAGE_DIR, "screen_elements", frame), "");
    // The material drawn with keeps the texture as its main texture.
    const MaterialSharedData* block = GetDefaultTextureMaterial()->PeekSharedData();
    ASSERT_NE(block, nullptr);
    // Find gives a negative position for a missing property, so that is ruled out before the
    // position is used as an index.
    const int32_t position = block->sheet.Find(PropertyKind::Texture, ShaderPropertyNameToID("_MainTex"));
    ASSERT_GE(position, 0);
    EXPECT_EQ(block->sheet.GetTextureAt(position).textureId, framed->GetTextureId());
}

}  // namespace
