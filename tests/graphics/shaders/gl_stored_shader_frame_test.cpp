// A shader and a texture read through the object store from one object file and drawn on the
// OpenGL device: the shader's first sub-shader is written for level-60 devices (its programs are
// of a type this level-50 device does not list) and is dropped; the second has one blended pass
// whose programs come from the OpenGL entry of the shader's archive, a plain variant and one with
// the keyword TINT that multiplies by a colour from a uniform block. Four quads: the keyword off
// and on over the 4 x 4 texture, the default white, and half-transparent over the cleared colour.
// The frame equals its golden image; the test skips, naming the step, only without a context.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/log/report_once.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_program.h"
#include "graphics/shaders/shader_program_archive.h"
#include "graphics/shaders/shader_program_set.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/shaders/shader_shared_state.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/shaders/shader_value_lookup.h"
#include "serialize/object_copy.h"
#include "tests/graphics/golden_image.h"
#include "tests/graphics/shaders/gl_shader_frame_test.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/support/environment_snapshot.h"
#include "tests/support/report_capture.h"
#include "tools/builtin_shader_writer.h"
#include "tools/compiled_program_writer.h"

namespace {

constexpr int32_t FrameSize = 128;
// The program type of level-60 devices, which this device does not list.
constexpr int32_t LevelSixtyProgramType = 3;

const char* const TintFragment =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D mainTexture;\n"
    "layout(location = 1) uniform vec4 color;\n"
    "layout(std140, binding = 2) uniform TintValues { vec4 padding; vec4 tint; };\n"
    "in vec2 uv;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = texture(mainTexture, uv) * color * tint; }\n";

std::vector<uint8_t> Blob(bool tinted)
{
    CompiledProgramRecipe recipe;
    recipe.programType = OpenGLProgramType;
    recipe.code =
        GlslStageCode(BuiltinShaderText::QuadVertex, tinted ? TintFragment : BuiltinShaderText::QuadFragment);
    recipe.channels = {{0, 12}, {3, 15}};
    recipe.constantBuffers = {{"$Globals", 16, {{"_Color", 0, 1, 4, 0, 0, 1}}}};
    recipe.resources = {{"_MainTex", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    if (tinted) {
        recipe.keywords = {"TINT"};
        recipe.constantBuffers.push_back({"TintValues", 32, {{"_Tint", 0, 1, 4, 0, 0, 16}}});
        recipe.resources.push_back({"TintValues", CompiledProgramResourceKind::ConstantBufferBinding, 2, 0});
    }
    return WriteCompiledProgram(recipe);
}

ShaderDescription TwoSubShaders()
{
    ShaderPassDescription levelSixty = GlslPassDescription(2, true);
    for (int32_t slot : {VertexStageSlot, FragmentStageSlot})
        for (SubProgramDescription& variant : levelSixty.programs[slot].subPrograms)
            variant.programType = LevelSixtyProgramType;
    SubShaderDescription first;
    first.passes.push_back(levelSixty);
    SubShaderDescription second;
    second.passes.push_back(GlslPassDescription(2, true));
    ShaderDescription description;
    description.name = "Stored/Tinted";
    description.subShaders = {first, second};
    return description;
}

class GLStoredShaderFrameTest : public TextureStoreTest {
protected:
    void SetUp() override
    {
        TextureStoreTest::SetUp();
        DestroyDevice();
        setenv("MESA_SHADER_CACHE_DIR", ENGINE_SHADER_CACHE_DIR, 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        gl = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        if (gl == nullptr)
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        SetRealGraphicsDevice(gl);
        ResizeOpenGLBackBuffer(gl, FrameSize, FrameSize);
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
        savedWhite = DefaultTextures::GetId(2);
    }
    void BeforeStop() override
    {
        if (gl != nullptr) {
            gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
            gl->DeleteTexture(WhiteId);
            DefaultTextures::SetId(2, savedWhite);
        }
        TextureStoreTest::BeforeStop();
        DestroySharedShaderRuntime();
        GetShaderRuntimeServices() = ShaderRuntimeServices{};
        GetShaderPassServices() = ShaderPassServices{};
        if (gl == nullptr)
            return;
        if (!hadTables)
            CleanupShaderSystem();
        SetRealGraphicsDevice(nullptr);
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(gl);
        gl = nullptr;
        CleanupShaderPropertyIds();
        ReportOnce::Clear();
        GetGraphicsCaps() = savedCaps;
    }

    // The object file: the 4 x 4 texture (local id 1) and the shader (local id 2).
    std::string WriteObjectFile()
    {
        StoredTexture texture;
        texture.name = "Checker";
        texture.width = 4;
        texture.height = 4;
        texture.imageSize = 64;
        texture.format = 4;
        texture.filterMode = 0;
        texture.anisoLevel = 1;
        texture.mipMapBias = 0.0f;
        texture.wrapMode = 1;
        texture.colorSpace = 0;
        for (int32_t index = 0; index < 16; ++index) {
            const bool red = ((index % 4) + (index / 4)) % 2 == 0;
            texture.pixels.insert(texture.pixels.end(), {255, uint8_t(red ? 0 : 255), 0, 255});
        }

        auto* source =
            static_cast<Shader*>(ProduceObject(&Shader::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        source->SetName("Stored/Tinted");
        source->EditDescription() = TwoSubShaders();
        DynamicArray<uint8_t> written(LabelTempThread);
        EXPECT_TRUE(WriteObjectToBuffer(written, *source, 0));
        NativeObject::Destroy(source);
        const std::vector<uint8_t> head(written.begin(), written.end() - StoredShaderEmptyTailSize);
        const std::vector<uint8_t> programData = WriteProgramData({Blob(false), Blob(true)});
        const std::vector<uint8_t> shaderBytes =
            WriteStoredShader(head, {{OpenGLShaderPlatformCode, programData}}, 1);

        ObjectFileLayout layout(17, false);
        layout.fieldTrees = false;
        ObjectFileType textureType;
        textureType.classId = Texture2D::PersistentId;
        ObjectFileType shaderType;
        shaderType.classId = Shader::PersistentId;
        layout.types = {textureType, shaderType};
        layout.AddObject(1, 0, texture.Build(false));
        layout.AddObject(2, 1, shaderBytes);
        const std::vector<uint8_t> bytes = layout.Build();
        const std::string path = folder + "/stored_shader.bin";
        EXPECT_TRUE(FileSystem::WriteAllBytes(bytes.data(), bytes.size(), path.c_str()));
        return path;
    }

    static constexpr uint32_t WhiteId = 0x7FFF1101u;
    GraphicsDevice* gl = nullptr;
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    const EnvironmentSnapshot environment{"MESA_SHADER_CACHE_DIR", "LIBGL_ALWAYS_SOFTWARE"};
    bool hadTables = false;
    uint32_t savedWhite = 0;
};

TEST_F(GLStoredShaderFrameTest, AShaderReadThroughTheObjectStoreDrawsItsGoldenFrame)
{
    ReportCapture reports;
    const std::string path = WriteObjectFile();
    Texture2D* checker = Load(path, 1);
    ASSERT_NE(checker, nullptr);
    EXPECT_TRUE(checker->IsUploaded());
    NativeObject* object = store->LoadByInstanceId(store->InstanceIdOf(path, 2));
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->IsDerivedFrom(Shader::typeRecord));
    auto* shader = static_cast<Shader*>(object);
    shader->EnsurePrepared();
    ASSERT_NE(shader->GetRuntime(), nullptr);
    EXPECT_TRUE(shader->IsSupported());
    // The level-60 sub-shader is gone; the kept one has the pass with both variants.
    ASSERT_EQ(shader->GetRuntime()->subShaders.size(), 1u);
    const SubShaderRuntime* subShader = shader->GetRuntime()->GetActiveSubShader();
    ASSERT_NE(subShader, nullptr);
    ASSERT_EQ(subShader->passes.size(), 1u);
    ShaderPassRuntime& pass = *subShader->passes[0];
    ASSERT_EQ(pass.stageSets[VertexStageSlot]->GetProgramCount(), 2u);

    const uint8_t white[4] = {255, 255, 255, 255};
    gl->UploadTexture(WhiteId, 2, white, sizeof(white), 1, 1, 4, 1, 1, 0, 0);
    DefaultTextures::SetId(2, WhiteId);

    const float tintColor[4] = {0.0f, 0.5f, 1.0f, 1.0f};
    DrawFourShaderQuads(*gl, pass, shader, tintColor, [&](PropertySheet& material) {
        material.SetTexture(ShaderPropertyNameToID("_MainTex"), checker);
    });
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");

    GoldenFrame frame;
    ASSERT_TRUE(ReadGoldenFrame(*gl, FrameSize, FrameSize, frame));
    const auto pixel = [&](int32_t x, int32_t y) { return &frame.pixels[(size_t(y) * FrameSize + x) * 4]; };
    // The tinted quad shows no red; the half-transparent one is half white over the background.
    EXPECT_EQ(pixel(96, 32)[0], 0);
    EXPECT_NEAR(pixel(96, 96)[2], 128 + 89, 2);
    const std::string mismatch = CompareWithGolden("stored_shader_quads", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

}  // namespace
