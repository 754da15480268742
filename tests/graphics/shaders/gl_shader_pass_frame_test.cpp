// Four quads bound through runtime passes on the OpenGL device: a pass whose programs come from
// compiled blobs of GLSL (a plain variant and one that multiplies by a tint from a uniform block),
// chosen by the global keyword, with a sheet texture or the default white one, blended one /
// one-minus-source-alpha with culling off over a cleared colour. The frame equals its golden image.
// And programs whose reflection names a place the linked program lacks come out invalid.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_device_types.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/pass_render_state.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_pass_description.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_program.h"
#include "graphics/shaders/shader_program_set.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/shaders/shader_value_lookup.h"
#include "tests/graphics/shaders/gl_shader_frame_test.h"
#include "tests/support/report_capture.h"
#include "tools/builtin_shader_writer.h"
#include "tools/compiled_program_writer.h"

namespace {

// Draws with programs made from GLSL text and checks both the pixels and the reflection that goes
// with the text. Blob and MovedBlob wrap the text in compiled blobs, which are copied into a
// Shader's program data before a pass or a program is created from it. The first fixture builds a
// two-variant pass, draws four quads and compares the frame with a golden image. The second
// creates programs straight from blobs whose reflection names other places than the GLSL, and
// reads the resulting reports.
const char* const VertexText = BuiltinShaderText::QuadVertex;
const char* const PlainFragment = BuiltinShaderText::QuadFragment;
// The locations and bindings here are repeated by hand in the recipes below: the colour at
// location 1, the texture at unit 0 and the tint block at binding 2. Changing one side alone makes
// the program invalid.
const char* const TintFragment =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D mainTexture;\n"
    "layout(location = 1) uniform vec4 color;\n"
    "layout(std140, binding = 2) uniform TintValues { vec4 padding; vec4 tint; };\n"
    "in vec2 uv;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = texture(mainTexture, uv) * color * tint; }\n";

std::vector<uint8_t> Blob(const char* fragment, bool tinted)
{
    CompiledProgramRecipe recipe;
    recipe.programType = OpenGLProgramType;
    recipe.code = GlslStageCode(VertexText, fragment);
    recipe.channels = {{0, 12}, {3, 15}};
    recipe.constantBuffers = {{"$Globals", 16, {{"_Color", 0, 1, 4, 0, 0, 1}}}};
    recipe.resources = {{"_MainTex", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    if (tinted) {
        // The keyword marks this blob as the variant to choose when TINT is enabled globally; the
        // plain blob carries none.
        recipe.keywords = {"TINT"};
        // Under std140 the padding vec4 fills bytes 0 to 15, so tint starts at 16 and the block is
        // 32 bytes long. For a named block the last number is a byte offset, unlike the location
        // used for $Globals.
        recipe.constantBuffers.push_back({"TintValues", 32, {{"_Tint", 0, 1, 4, 0, 0, 16}}});
        recipe.resources.push_back({"TintValues", CompiledProgramResourceKind::ConstantBufferBinding, 2, 0});
    }
    return WriteCompiledProgram(recipe);
}

// The quad blob with its reflection moved: the colour's location, the tint block's binding or the
// texture's unit.
std::vector<uint8_t> MovedBlob(uint32_t colorLocation, uint32_t tintBinding, uint32_t textureUnit)
{
    // The GLSL is the tint text in each blob and only the reflection moves, so a failure comes
    // from the mismatch and not from compiling. No keyword is needed because the programs are
    // picked by blob index.
    CompiledProgramRecipe recipe;
    recipe.programType = OpenGLProgramType;
    recipe.code = GlslStageCode(VertexText, TintFragment);
    recipe.channels = {{0, 12}, {3, 15}};
    recipe.constantBuffers = {{"$Globals", 16, {{"_Color", 0, 1, 4, 0, 0, colorLocation}}},
                              {"TintValues", 32, {{"_Tint", 0, 1, 4, 0, 0, 16}}}};
    recipe.resources = {
        {"_MainTex", CompiledProgramResourceKind::Texture, textureUnit, CompiledTextureExtra(0, 2)},
        {"TintValues", CompiledProgramResourceKind::ConstantBufferBinding, tintBinding, 0}};
    return WriteCompiledProgram(recipe);
}

class GLShaderPassFrameTest : public GLShaderFrameTest {
protected:
    void SetUp() override
    {
        GLShaderFrameTest::SetUp();
        if (device == nullptr)
            return;
        // The default texture id is global. It is saved before the test puts its own white there,
        // and teardown puts it back.
        savedWhite = DefaultTextures::GetId(2);
    }
    void ReleaseDeviceObjects() override
    {
        // The pass is still null when the test stopped before creating it.
        if (pass != nullptr)
            pass->Release();
        pass = nullptr;
        device->ApplyShaderParameters(nullptr, nullptr, nullptr);
        device->DeleteTexture(CheckerId);
        device->DeleteTexture(WhiteId);
        DefaultTextures::SetId(2, savedWhite);
        ReleaseShaderTables();
    }

    static constexpr uint32_t CheckerId = 0x7FFF1000u;
    static constexpr uint32_t WhiteId = 0x7FFF1001u;
    ShaderPassRuntime* pass = nullptr;
    uint32_t savedWhite = 0;
};

TEST_F(GLShaderPassFrameTest, FourQuadsBoundThroughRuntimePassesMatchTheirGoldenFrame)
{
    Shader shader;
    shader.SetName("FrameShader");
    // The blob order gives the indices, plain at 0 and tinted at 1, and the two blobs match the
    // count given to GlslPassDescription.
    const std::vector<uint8_t> data = WriteProgramData({Blob(PlainFragment, false), Blob(TintFragment, true)});
    shader.GetProgramData().Resize(uint32_t(data.size()));
    std::memcpy(shader.GetProgramData().Data(), data.data(), data.size());

    const ShaderPassDescription description = GlslPassDescription(2, true);

    ReportCapture reports;
    pass = ShaderPassRuntime::CreateFromDescription(description, &shader);
    ASSERT_NE(pass, nullptr);
    ASSERT_TRUE(pass->IsSupported("FrameShader"));
    // Both variants have to be in the set, or the keyword would have nothing to choose between.
    ASSERT_EQ(pass->stageSets[VertexStageSlot]->GetProgramCount(), 2u);
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");

    // A 2 x 2 checker of red and yellow, and the default white.
    const uint8_t checker[16] = {255, 0, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 0, 0, 255};
    device->UploadTexture(CheckerId, 2, checker, sizeof(checker), 2, 2, 4, 1, 1, 0, 0);
    const uint8_t white[4] = {255, 255, 255, 255};
    device->UploadTexture(WhiteId, 2, white, sizeof(white), 1, 1, 4, 1, 1, 0, 0);
    // The two lower quads set no _MainTex and fall back to this default. White leaves their own
    // colour as the result.
    DefaultTextures::SetId(2, WhiteId);

    const float tintColor[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    // The callback runs only for the quads marked as textured, each time with a new material.
    DrawFourShaderQuads(*device, *pass, &shader, tintColor, [](PropertySheet& material) {
        material.SetTextureRaw(ShaderPropertyNameToID("_MainTex"), CheckerId, 2);
    });
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");

    const GoldenFrame frame = Read();
    // The half-transparent quad: half white over half the background.
    const auto pixel = [&](int32_t x, int32_t y) { return &frame.pixels[(size_t(y) * FrameSize + x) * 4]; };
    // Rows count from the top, so (96, 96) lies in the bottom right quad and (96, 32) in the top
    // right one.
    const uint8_t* blended = pixel(96, 96);
    // The quad's colour is already 0.5 and is added at full weight: 0.5 * 255 is about 128. The
    // background keeps half its value, 0.1 * 0.5 * 255 or about 13 for red, and 0.7 * 0.5 * 255 or
    // about 89 for blue.
    EXPECT_NEAR(blended[0], 128 + 13, 2);
    EXPECT_NEAR(blended[2], 128 + 89, 2);
    // The tinted quad shows no blue.
    EXPECT_EQ(pixel(96, 32)[2], 0);
    const std::string mismatch = CompareWithGolden("shader_pass_quads", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

}  // namespace

namespace {

class GLReflectionCheckTest : public GLShaderFrameTest {
protected:
    void ReleaseDeviceObjects() override { ReleaseShaderTables(); }
};

TEST_F(GLReflectionCheckTest, AReflectedPlaceTheLinkedProgramLacksMakesTheProgramInvalidWithOneReport)
{
    struct Case {
        uint32_t colorLocation, tintBinding, textureUnit;
        const char* reported;  // null: valid
    };
    // The first row repeats the places in the GLSL and must be valid. Each other row moves exactly
    // one of them, so its report can name only that place.
    const Case cases[] = {
        {1, 2, 0, nullptr},
        {7, 2, 0, "no uniform at location 7"},
        {1, 5, 0, "no uniform block at binding 5"},
        {1, 2, 3, "no sampler at unit 3"},
    };
    Shader shader;
    shader.SetName("Moved");
    std::vector<std::vector<uint8_t>> blobs;
    for (const Case& test : cases)
        blobs.push_back(MovedBlob(test.colorLocation, test.tintBinding, test.textureUnit));
    const std::vector<uint8_t> data = WriteProgramData(blobs);
    shader.GetProgramData().Resize(uint32_t(data.size()));
    std::memcpy(shader.GetProgramData().Data(), data.data(), data.size());
    for (uint32_t index = 0; index < std::size(cases); ++index) {
        SubProgramDescription description;
        // The description carries no more than the blob's index and type; the index follows the
        // row order in which the blobs were written.
        description.blobIndex = int32_t(index);
        description.programType = OpenGLProgramType;
        ReportCapture reports;
        const std::unique_ptr<ShaderProgram> program(ShaderProgram::Create(description, nullptr, &shader));
        ASSERT_NE(program, nullptr) << index;
        // Creating the program succeeds even for the moved blobs. The reflection is compared with
        // the linked program only here, so validity and reports are read afterwards.
        program->EnsureDeviceProgram();
        const char* reported = cases[index].reported;
        EXPECT_EQ(program->HasValidDeviceProgram(), reported == nullptr) << index;
        ASSERT_EQ(reports.Count(), reported == nullptr ? 0u : 1u) << index;
        if (reported != nullptr) {
            // The single report has to name both the missing place and the shader, so that someone
            // reading it can find the source.
            EXPECT_NE(reports.Reports()[0].text.find(reported), std::string::npos) << reports.Reports()[0].text;
            EXPECT_NE(reports.Reports()[0].text.find("Moved"), std::string::npos) << reports.Reports()[0].text;
        }
    }
}

}  // namespace
