// Two screen texts drawn on the OpenGL device through the font's material: a white one placed in
// viewport units near the top left, and a rich-text one placed in whole pixels, its colour tags
// tinting its words, near the bottom. The material's shader reads the device's model-view-
// projection built-in and the font texture bound as its main texture, and blends one over
// one-minus-source-alpha over a dark clear. The frame equals its golden image. The test skips
// only when no OpenGL context can be made.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/log/report_once.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/materials/material.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/shaders/shader_system.h"
#include "modules/text/screen_text.h"
#include "modules/text/text_generator.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "runtime/time_manager.h"
#include "tests/graphics/golden_image.h"
#include "tests/modules/text/font_test_support.h"
#include "tests/support/environment_snapshot.h"
#include "tests/support/report_capture.h"
#include "tools/builtin_shader_writer.h"
#include "tools/compiled_program_writer.h"

namespace {

constexpr int32_t FrameWidth = 128;
constexpr int32_t FrameHeight = 64;
constexpr uint32_t MvpLocation = 4;

const char* const TextVertex =
    "#version 450 core\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 2) in vec4 inColor;\n"
    "layout(location = 3) in vec3 inTexCoord;\n"
    "layout(location = 4) uniform mat4 modelViewProjection;\n"
    "out vec2 uv;\n"
    "out vec4 tint;\n"
    "void main() {\n"
    "    uv = inTexCoord.xy;\n"
    "    tint = inColor;\n"
    "    gl_Position = modelViewProjection * vec4(inPosition, 1.0);\n"
    "}\n";
const char* const TextFragment =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D mainTexture;\n"
    "in vec2 uv;\n"
    "in vec4 tint;\n"
    "out vec4 fragment;\n"
    "void main() {\n"
    "    float alpha = texture(mainTexture, uv).a * tint.a;\n"
    "    fragment = vec4(tint.rgb * alpha, alpha);\n"
    "}\n";

std::vector<uint8_t> TextProgramData()
{
    CompiledProgramRecipe recipe;
    recipe.programType = OpenGLProgramType;
    recipe.code = GlslStageCode(TextVertex, TextFragment);
    recipe.channels = {{0, 12}, {2, 14}, {3, 15}};
    CompiledParameterRecipe mvp;
    mvp.name = "eg_MatrixMVP";
    mvp.rows = 4;
    mvp.columns = 4;
    mvp.isMatrix = 1;
    mvp.index = MvpLocation;
    recipe.constantBuffers = {{"$Globals", 64, {mvp}}};
    recipe.resources = {{"_MainTex", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    return WriteProgramData({WriteCompiledProgram(recipe)});
}

class GLScreenTextFrameTest : public FontTest {
protected:
    bool UsesRenderClasses() const override { return true; }
    std::vector<std::string> FixtureFaces() const override { return {"DejaVuSans.ttf"}; }
    GraphicsDevice* CreateDevice() override
    {
        PrepareOpenGLTestEnvironment();
        gl = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        if (gl == nullptr)
            return nullptr;
        ResizeOpenGLBackBuffer(gl, FrameWidth, FrameHeight);
        return gl;
    }

    void SetUp() override
    {
        FontTest::SetUp();
        if (gl == nullptr)
            return;
        SetThreadGraphicsDevice(gl);
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
        time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        time->Reset(true);
        previousTime = GetGlobalManager(TimeManager::GlobalManagerSlot);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
    }
    void TearDown() override
    {
        if (gl != nullptr) {
            for (Entity* entity : entities)
                DestroyEntityHierarchy(entity);
            TextGeneratorCache::Clear();
            SetGlobalManager(TimeManager::GlobalManagerSlot, previousTime);
            NativeObject::Destroy(time);
            if (material != nullptr)
                NativeObject::Destroy(material);
            if (shader != nullptr)
                NativeObject::Destroy(shader);
            if (font != nullptr)
                NativeObject::Destroy(font);
            gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
            if (!hadTables)
                CleanupShaderSystem();
        }
        FontTest::TearDown();
        CleanupShaderPropertyIds();
        // What the device reported once is forgotten, so that the next test's device reports it.
        ReportOnce::Clear();
    }

    // The text shader prepared from its description and program data, as after a read.
    void MakeTextMaterial()
    {
        shader = static_cast<Shader*>(ProduceObject(&Shader::typeRecord, 0, Label50, CreateMode::Normal));
        SubShaderDescription subShader;
        subShader.passes.push_back(GlslPassDescription(1, true));
        ShaderDescription& description = shader->EditDescription();
        description.name = "Text/Screen";
        ShaderPropertyDeclaration mainTexture;
        mainTexture.name = "_MainTex";
        mainTexture.type = ShaderPropertyType::Texture;
        mainTexture.defaultTexture.name = "white";
        description.propertyBlock.properties = {mainTexture};
        description.subShaders = {subShader};
        const std::vector<uint8_t> data = TextProgramData();
        shader->GetProgramData().Resize(uint32_t(data.size()));
        std::memcpy(shader->GetProgramData().Data(), data.data(), data.size());
        shader->OnLoaded(LoadMode::AfterRead);
        material = static_cast<Material*>(ProduceObject(&Material::typeRecord, 0, Label50, CreateMode::Normal));
        material->SetShader(shader);
    }

    ScreenText* MakeText(const std::string& text, const Vector3f& position)
    {
        Entity* entity = Entity::CreateWithComponents("screen text", {"Transform", "ScreenText"});
        entities.push_back(entity);
        entity->GetTransform()->SetPosition(position);
        auto* screen = static_cast<ScreenText*>(entity->QueryComponentByTypeRange(ScreenText::typeRecord));
        screen->SetFont(font->GetInstanceId());
        screen->SetText(text);
        return screen;
    }

    GraphicsDevice* gl = nullptr;
    const EnvironmentSnapshot environment{"MESA_SHADER_CACHE_DIR", "LIBGL_ALWAYS_SOFTWARE"};
    bool hadTables = false;
    TimeManager* time = nullptr;
    NativeObject* previousTime = nullptr;
    Font* font = nullptr;
    Shader* shader = nullptr;
    Material* material = nullptr;
    std::vector<Entity*> entities;
    GlobalShaderProperties globals;
};

TEST_F(GLScreenTextFrameTest, AViewportTextAndARichPixelTextMatchTheirGoldenFrame)
{
    if (gl == nullptr)
        GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
    ReportCapture reports;
    font = MakeDynamicFont({"DejaVu Sans"}, 16);
    MakeTextMaterial();
    ASSERT_NE(shader->GetRuntime(), nullptr);
    ASSERT_TRUE(shader->IsSupported());
    font->SetMaterialReference(material->GetInstanceId());

    // Viewport units: the top left corner of the text at a tenth from the left and the top, the
    // entity's scale making its font pixels four times as large.
    ScreenText* title = MakeText("Engine", Vector3f(0.1f, 0.9f, 0.0f));
    title->SetPixelCorrect(false);
    title->GetEntity()->GetTransform()->SetLocalScale(Vector3f(4.0f, 4.0f, 1.0f));
    // Whole pixels: the point (0.2, 0.15) of the frame, nudged by the pixel offset.
    ScreenText* status = MakeText("<color=#ff8000ff>warm</color> <color=#40c0ffff>cool</color>",
                                  Vector3f(0.2f, 0.15f, 0.0f));
    status->SetRichText(true);
    status->SetFontSize(12);
    status->SetPixelOffset(Vector2f(0.4f, 0.0f));

    gl->BeginFrameRendering();
    const ColorRGBAf background{0.05f, 0.05f, 0.15f, 1.0f};
    gl->Clear(ClearFlag::Color | ClearFlag::Depth, &background, 1.0f, 0);
    const Rectf screen(0.0f, 0.0f, float(FrameWidth), float(FrameHeight));
    title->Draw(screen, globals);
    status->Draw(screen, globals);
    gl->PresentFrame();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");

    GoldenFrame frame;
    ASSERT_TRUE(ReadGoldenFrame(*gl, FrameWidth, FrameHeight, frame));
    // Both texts left ink: some pixel of each half differs from the clear colour.
    const auto inked = [&](int32_t top, int32_t bottom) {
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = 0; x < FrameWidth; ++x)
                if (frame.pixels[(size_t(y) * FrameWidth + x) * 4] > 64)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(0, FrameHeight / 2)) << "the viewport text";
    EXPECT_TRUE(inked(FrameHeight / 2, FrameHeight)) << "the pixel text";
    const std::string mismatch = CompareWithGolden("screen_texts", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

}  // namespace
