// Render textures on the OpenGL device, drawn as a user sees them. First: two 64 x 64 targets (one with
// 4 samples, resolved when it stops being bound; one single-sampled whose depth is a texture
// under its second id) are cleared natively to blue, then on their left half by the clear
// shader's quad in red, and a green triangle with a depth slope is drawn into each through a
// program of the shared back end. The back buffer then shows the resolved texture unflipped and
// flipped side by side, and the other target's depth in a third cell. The frame equals its
// golden image. Then a grab of the back buffer into a mipmapped texture, shown at its first and
// its smallest level, and a texture whose mips follow by themselves once it is no longer drawn
// into. Last, each face and level of a cube target is drawn into on its own.

#include <gtest/gtest.h>

#include <vector>

#include "graphics/gpu_program.h"
#include "graphics/graphics_utilities.h"
#include "graphics/shader.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_format.h"
#include "graphics/texture/texture_settings.h"
#include "objects/global_manager_table.h"
#include "tests/graphics/golden_image.h"
#include "tests/graphics/texture/gl_texture_device_test.h"
#include "tests/support/report_capture.h"

namespace {

constexpr int32_t CellSize = 64;
constexpr int32_t CubeSize = 16;

// Positions are clip coordinates; the colour is the vertex colour.
const char ColorProgramBlob[] =
    "#version 450 core\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 2) in vec4 inColor;\n"
    "out vec4 color;\n"
    "void main() { color = inColor; gl_Position = vec4(inPosition, 1.0); }\n"
    "\0"
    "#version 450 core\n"
    "in vec4 color;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = color; }\n";

// The textured quad's unit square over the whole viewport; the texture's first channel as grey
// for depth.
#define TEXTURED_QUAD_VERTEX_STAGE                                             \
    "#version 450 core\n"                                                      \
    "layout(location = 0) in vec3 inPosition;\n"                               \
    "layout(location = 3) in vec3 inTexCoord;\n"                               \
    "out vec2 uv;\n"                                                           \
    "void main() { uv = inTexCoord.xy; gl_Position = vec4(inPosition.xy * 2.0 - 1.0, 0.0, 1.0); }\n"
const char TextureProgramBlob[] = TEXTURED_QUAD_VERTEX_STAGE
    "\0"
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D mainTexture;\n"
    "in vec2 uv;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = texture(mainTexture, uv); }\n";
const char DepthProgramBlob[] = TEXTURED_QUAD_VERTEX_STAGE
    "\0"
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D depthTexture;\n"
    "in vec2 uv;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = vec4(vec3(texture(depthTexture, uv).r), 1.0); }\n";
// The smallest level only: the average of the whole texture.
const char SmallestLevelProgramBlob[] = TEXTURED_QUAD_VERTEX_STAGE
    "\0"
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D mainTexture;\n"
    "in vec2 uv;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = textureLod(mainTexture, uv, 6.0); }\n";
#undef TEXTURED_QUAD_VERTEX_STAGE

class GLRenderTextureFrameTest : public GLTextureDeviceTest<TextureTest, 3 * CellSize, CellSize> {
protected:
    template <class T>
    T* Make()
    {
        made.push_back(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        return static_cast<T*>(made.back());
    }
    RenderTexture* MakeTarget(int32_t antiAliasing)
    {
        auto* texture = Make<RenderTexture>();
        texture->SetWidth(CellSize);
        texture->SetHeight(CellSize);
        texture->SetAntiAliasing(antiAliasing);
        return texture;
    }
    // The clear shader of eight plain passes, known by its name.
    void RegisterClearShader()
    {
        stage.Finalize();
        auto* shader = Make<Shader>();
        shader->SetName(ClearShaderName);
        for (ShaderPass& pass : passes) {
            pass.stages[0] = &stage;
            shader->AddPass(&pass);
        }
        auto* registry = Make<ShaderNameRegistry>();
        SetGlobalManager(ShaderNameRegistry::Slot, registry);
        registry->Add(shader->GetInstanceId(), ClearShaderName);
    }
    GpuProgram* Program(const char* blob, size_t size)
    {
        programs.push_back(gl->CreateGpuProgram(OpenGLProgramType, blob, uint32_t(size), nullptr));
        return programs.back();
    }
    void ReleaseDeviceObjects() override
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
        for (auto object = made.rbegin(); object != made.rend(); ++object)
            NativeObject::Destroy(*object);
        made.clear();
        gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
        for (GpuProgram* program : programs)
            gl->DestroyGpuProgram(program);
    }

    // The target as a user draws it: cleared natively, its left half by the quad, then the triangle.
    void DrawInto(RenderTexture* target, GpuProgram* colorProgram, DeviceStateHandle depthTest,
                  DeviceStateHandle noDepthTest)
    {
        RenderTextureCaps& caps = GetGraphicsCaps().renderTextures;
        ASSERT_TRUE(RenderTexture::SetActive(target, 0, -1, 0, 0));
        caps.clearsPartialViewport = 1;
        Graphics::ClearTarget(ClearFlag::Color | ClearFlag::Depth, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0,
                              nullptr);
        // The quad draws with the device's own program.
        gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
        caps.clearsPartialViewport = 0;
        gl->SetViewport(RectInt{0, 0, CellSize / 2, CellSize});
        Graphics::ClearTarget(ClearFlag::Color, ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0, nullptr);
        caps.clearsPartialViewport = 1;
        gl->SetViewport(RectInt{0, 0, CellSize, CellSize});
        gl->SetDepthState(depthTest);
        gl->ApplyShaderParameters(colorProgram, nullptr, nullptr);
        gl->ImmediateBegin(GeometryTopology::Triangles, 0);
        gl->ImmediateColor(0.0f, 1.0f, 0.0f, 1.0f);
        gl->ImmediateVertex(-0.75f, -0.75f, 0.1f);
        gl->ImmediateVertex(0.75f, -0.75f, 0.5f);
        gl->ImmediateVertex(0.0f, 0.75f, 0.9f);
        gl->ImmediateEnd();
        gl->SetDepthState(noDepthTest);
    }
    void DrawCell(int32_t cell, GpuProgram* program, uint32_t textureId, bool flip)
    {
        gl->SetViewport(RectInt{cell * CellSize, 0, CellSize, CellSize});
        gl->ApplyShaderParameters(program, nullptr, nullptr);
        const DeviceTextureBinding binding{textureId, 0, 0};
        gl->BindTextures(0, 0, 1, &binding);
        Graphics::DrawTexturedQuad(*gl, flip, Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    }

    std::vector<NativeObject*> made;
    std::vector<GpuProgram*> programs;
    ShaderProgramParameters stage;
    ShaderPass passes[ClearShaderPassCount];
};

}  // namespace

TEST_F(GLRenderTextureFrameTest, ResolvedFlippedAndDepthCellsMatchTheirGoldenFrame)
{
    ReportCapture reports;
    RegisterClearShader();
    GpuProgram* colorProgram = Program(ColorProgramBlob, sizeof(ColorProgramBlob));
    GpuProgram* textureProgram = Program(TextureProgramBlob, sizeof(TextureProgramBlob));
    GpuProgram* depthProgram = Program(DepthProgramBlob, sizeof(DepthProgramBlob));
    for (const GpuProgram* program : programs)
        ASSERT_TRUE(program != nullptr && program->IsValid());
    const DepthStateDescriptor less{1, 2};
    const DepthStateDescriptor always{1, 0};
    const DeviceStateHandle depthTest = gl->CreateDepthState(&less);
    const DeviceStateHandle noDepthTest = gl->CreateDepthState(&always);

    RenderTexture* multisampled = MakeTarget(4);
    RenderTexture* single = MakeTarget(1);
    ASSERT_TRUE(multisampled->Create());
    ASSERT_TRUE(single->Create());
    ASSERT_NE(multisampled->GetResolvedSurface(), nullptr) << "GL samples no multisampled surface as it is";
    EXPECT_EQ(multisampled->GetColorSurface()->sampleCount, 4);
    EXPECT_FALSE(multisampled->IsDepthTextureBound());
    EXPECT_TRUE(single->IsDepthTextureBound());

    gl->BeginFrameRendering();
    DrawInto(multisampled, colorProgram, depthTest, noDepthTest);
    DrawInto(single, colorProgram, depthTest, noDepthTest);
    // Leaving the targets resolves the multisampled one.
    ASSERT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, 0, 0));
    Graphics::ClearTarget(ClearFlag::Color | ClearFlag::Depth, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0, nullptr);
    DrawCell(0, textureProgram, multisampled->GetTextureId(), false);
    DrawCell(1, textureProgram, multisampled->GetTextureId(), true);
    DrawCell(2, depthProgram, single->GetSecondTextureId(), false);
    gl->PresentFrame();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");

    const GoldenFrame frame = ReadFrame();
    const auto pixel = [&](int32_t x, int32_t y) {
        const uint8_t* at = &frame.pixels[(size_t(y) * FrameWidth + x) * 4];
        return std::vector<uint8_t>(at, at + 4);
    };
    // Unflipped: the triangle's apex up, red on the left, blue on the right.
    EXPECT_EQ(pixel(2, 2), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(61, 2), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(32, 20), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(pixel(32, 58), (std::vector<uint8_t>{0, 0, 255, 255})) << "below the triangle's base";
    // The triangle is narrow near its apex and wide near its base; flipped, the other way round.
    EXPECT_EQ(pixel(42, 20), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(42, 43), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(pixel(CellSize + 42, 20), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(pixel(CellSize + 42, 43), (std::vector<uint8_t>{0, 0, 255, 255}));
    // Depth: the cleared far plane white, the triangle nearer and so darker.
    EXPECT_EQ(pixel(2 * CellSize + 2, 2), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_LT(pixel(2 * CellSize + 32, 40)[0], 200);
    const std::string mismatch = CompareWithGolden("render_texture_cells", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

TEST_F(GLRenderTextureFrameTest, AGrabOfTheBackBufferLandsInTheTextureAndItsMipsFollow)
{
    ReportCapture reports;
    RegisterClearShader();
    GpuProgram* textureProgram = Program(TextureProgramBlob, sizeof(TextureProgramBlob));
    GpuProgram* levelProgram = Program(SmallestLevelProgramBlob, sizeof(SmallestLevelProgramBlob));
    RenderTexture* grabbed = MakeTarget(1);
    grabbed->SetMipMap(true);
    grabbed->SetAutoGenerateMips(false);
    ASSERT_TRUE(grabbed->Create());

    gl->BeginFrameRendering();
    ASSERT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, 0, 0));
    Graphics::ClearTarget(ClearFlag::Color | ClearFlag::Depth, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0, nullptr);
    gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
    GetGraphicsCaps().renderTextures.clearsPartialViewport = 0;
    gl->SetViewport(RectInt{0, 0, CellSize / 2, FrameHeight});
    Graphics::ClearTarget(ClearFlag::Color, ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0, nullptr);
    // The rectangle starts left of the screen and passes the texture: it is clamped to 64 x 64
    // from the origin.
    grabbed->GrabScreenRect(-8, 0, 400, 400);
    grabbed->GenerateMips();
    // A texture that makes its mips itself has them once it stops being the target.
    RenderTexture* automatic = MakeTarget(1);
    automatic->SetMipMap(true);
    ASSERT_TRUE(RenderTexture::SetActive(automatic, 0, -1, 0, 0));
    Graphics::ClearTarget(ClearFlag::Color, ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, 0, nullptr);
    gl->SetViewport(RectInt{0, 0, CellSize / 4, CellSize});
    Graphics::ClearTarget(ClearFlag::Color, ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0, nullptr);
    ASSERT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, 0, 0));
    DrawCell(0, levelProgram, automatic->GetTextureId(), false);
    DrawCell(1, textureProgram, grabbed->GetTextureId(), false);
    DrawCell(2, levelProgram, grabbed->GetTextureId(), false);
    gl->PresentFrame();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");

    const GoldenFrame frame = ReadFrame();
    const auto pixel = [&](int32_t x, int32_t y) {
        const uint8_t* at = &frame.pixels[(size_t(y) * FrameWidth + x) * 4];
        return std::vector<int32_t>(at, at + 4);
    };
    // The screen's first 64 columns: red, then blue.
    EXPECT_EQ(pixel(CellSize + 2, 30), (std::vector<int32_t>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(CellSize + 40, 30), (std::vector<int32_t>{0, 0, 255, 255}));
    // The 1 x 1 level holds the average of 32 red and 32 blue columns.
    const std::vector<int32_t> smallest = pixel(2 * CellSize + 32, 32);
    EXPECT_NEAR(smallest[0], 128, 2);
    EXPECT_EQ(smallest[1], 0);
    EXPECT_NEAR(smallest[2], 128, 2);
    // A quarter white over green.
    const std::vector<int32_t> automaticSmallest = pixel(32, 32);
    EXPECT_NEAR(automaticSmallest[0], 64, 2);
    EXPECT_EQ(automaticSmallest[1], 255);
}

TEST_F(GLRenderTextureFrameTest, ACopyOfTheCurrentDepthSamplesAsTheTargetsOwnDepth)
{
    ReportCapture reports;
    RegisterClearShader();
    GpuProgram* colorProgram = Program(ColorProgramBlob, sizeof(ColorProgramBlob));
    GpuProgram* depthProgram = Program(DepthProgramBlob, sizeof(DepthProgramBlob));
    for (const GpuProgram* program : programs)
        ASSERT_TRUE(program != nullptr && program->IsValid());
    const DepthStateDescriptor less{1, 2};
    const DepthStateDescriptor always{1, 0};
    const DeviceStateHandle depthTest = gl->CreateDepthState(&less);
    const DeviceStateHandle noDepthTest = gl->CreateDepthState(&always);
    RenderTexture* drawn = MakeTarget(1);
    // A depth texture of its own, as the deferred passes take one.
    RenderTexture* copy = MakeTarget(1);
    copy->SetColorFormat(int32_t(RenderTextureFormat::Depth));
    ASSERT_TRUE(drawn->Create());
    ASSERT_TRUE(copy->Create());
    ASSERT_TRUE(copy->IsDepthFormat());

    gl->BeginFrameRendering();
    DrawInto(drawn, colorProgram, depthTest, noDepthTest);
    gl->CopyCurrentDepth(copy->GetColorSurface(), copy->GetDepthSurface());
    ASSERT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, 0, 0));
    Graphics::ClearTarget(ClearFlag::Color | ClearFlag::Depth, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0, nullptr);
    DrawCell(0, depthProgram, drawn->GetSecondTextureId(), false);
    DrawCell(1, depthProgram, copy->GetTextureId(), false);
    gl->PresentFrame();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");

    const GoldenFrame frame = ReadFrame();
    const auto grey = [&](int32_t x, int32_t y) { return int32_t(frame.pixels[(size_t(y) * FrameWidth + x) * 4]); };
    // The far plane white, the sloped triangle nearer and darker, texel for texel the same.
    EXPECT_EQ(grey(CellSize + 2, 2), 255);
    EXPECT_LT(grey(CellSize + 32, 40), 200);
    int32_t differing = 0;
    for (int32_t y = 0; y < CellSize; ++y)
        for (int32_t x = 0; x < CellSize; ++x)
            differing += grey(x, y) != grey(CellSize + x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

TEST_F(GLRenderTextureFrameTest, EachFaceAndLevelOfACubeTargetIsDrawnOnItsOwn)
{
    ReportCapture reports;
    RenderTexture* cube = MakeTarget(1);
    cube->SetWidth(CubeSize);
    cube->SetHeight(CubeSize);
    cube->SetDimension(int32_t(TextureDimension::Cube));
    cube->SetMipMap(true);
    cube->SetAutoGenerateMips(false);
    ASSERT_TRUE(cube->Create());
    struct Target {
        int32_t face;
        int32_t mip;
        ColorRGBAf color;
    };
    const Target targets[] = {
        {0, 0, {1.0f, 0.0f, 0.0f, 1.0f}}, {3, 0, {0.0f, 1.0f, 0.0f, 1.0f}},
        {3, 1, {0.0f, 0.0f, 1.0f, 1.0f}}, {5, 2, {1.0f, 1.0f, 0.0f, 1.0f}},
    };
    gl->BeginFrameRendering();
    for (const Target& target : targets) {
        ASSERT_TRUE(RenderTexture::SetActive(cube, target.mip, target.face, 0, 0));
        Graphics::ClearTarget(ClearFlag::Color, target.color, 1.0f, 0, nullptr);
    }
    // Each one read back through its own binding still holds its colour: no clear reached another
    // face or level.
    for (const Target& target : targets) {
        SCOPED_TRACE(testing::Message() << "face " << target.face << " mip " << target.mip);
        ASSERT_TRUE(RenderTexture::SetActive(cube, target.mip, target.face, 0, 0));
        uint8_t pixel[4] = {};
        ASSERT_TRUE(gl->ReadPixels(0, 0, 1, 1, pixel));
        EXPECT_EQ(std::vector<int32_t>(pixel, pixel + 4),
                  (std::vector<int32_t>{int32_t(target.color.r * 255), int32_t(target.color.g * 255),
                                        int32_t(target.color.b * 255), 255}));
    }
    ASSERT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, 0, 0));
    gl->PresentFrame();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
}

// Binding a target again leaves the framebuffer's attachments as they are when they already hold
// its surfaces. A target made after the last bound one was released takes the GL names that one
// freed: what is drawn into it must reach its own texture.
TEST_F(GLRenderTextureFrameTest, ATargetMadeAfterTheLastBoundOneIsReleasedIsDrawnInto)
{
    ReportCapture reports;
    GpuProgram* textureProgram = Program(TextureProgramBlob, sizeof(TextureProgramBlob));
    ASSERT_TRUE(textureProgram != nullptr && textureProgram->IsValid());
    // A new target, drawn into by a clear to colour, then left for the back buffer.
    const auto clearedTarget = [this](const ColorRGBAf& colour) {
        RenderTexture* target = MakeTarget(1);
        EXPECT_TRUE(target->Create());
        EXPECT_TRUE(RenderTexture::SetActive(target, 0, -1, 0, 0));
        Graphics::ClearTarget(ClearFlag::Color | ClearFlag::Depth, colour, 1.0f, 0, nullptr);
        EXPECT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, 0, 0));
        return target;
    };
    gl->BeginFrameRendering();
    for (int32_t round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        clearedTarget(ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f})->Release();
        RenderTexture* made = clearedTarget(ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f});
        Graphics::ClearTarget(ClearFlag::Color, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0, nullptr);
        DrawCell(0, textureProgram, made->GetTextureId(), false);
        uint8_t pixel[4] = {};
        ASSERT_TRUE(gl->ReadPixels(CellSize / 2, CellSize / 2, 1, 1, pixel));
        EXPECT_EQ(std::vector<int32_t>(pixel, pixel + 4), (std::vector<int32_t>{0, 255, 0, 255}));
        made->Release();
    }
    gl->PresentFrame();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
}

// A half-float pair target (the motion vectors') keeps red and green only: blue reads 0 and alpha 1.
TEST_F(GLRenderTextureFrameTest, AHalfFloatPairTargetHoldsTwoChannels)
{
    ReportCapture reports;
    EXPECT_NE(GetGraphicsCaps().renderTextures.supportsFormat[int32_t(RenderTextureFormat::RGHalf)], 0);
    RenderTexture* target = MakeTarget(1);
    target->SetColorFormat(int32_t(RenderTextureFormat::RGHalf));
    ASSERT_TRUE(target->Create());
    gl->BeginFrameRendering();
    ASSERT_TRUE(RenderTexture::SetActive(target, 0, -1, 0, 0));
    Graphics::ClearTarget(ClearFlag::Color, ColorRGBAf{0.25f, 0.75f, 0.5f, 0.5f}, 1.0f, 0, nullptr);
    uint8_t pixel[4] = {};
    ASSERT_TRUE(gl->ReadPixels(0, 0, 1, 1, pixel));
    const int32_t expected[4] = {64, 191, 0, 255};
    for (int32_t channel = 0; channel < 4; ++channel)
        EXPECT_NEAR(pixel[channel], expected[channel], 1) << channel;
    ASSERT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, 0, 0));
    gl->PresentFrame();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
}
