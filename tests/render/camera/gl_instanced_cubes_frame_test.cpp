// A 10 x 10 grid of cubes drawn by one DrawMeshInstancedNow through the frame loop's camera
// step on the OpenGL device: the forward pass binds a lit shader compiled for instancing, whose
// vertex program reads each instance's world matrix from a per-instance array, and draws the
// grid in one instanced draw. The 160 x 120 frame equals its golden image under tests/render/golden/. The
// test skips, naming the step, only when no OpenGL context can be made.

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>

#include "graphics/shaders/shader_keyword_set.h"
#include "graphics/shaders/shader_name_table.h"
#include "render/instanced_mesh_renderer.h"
#include "render/instancing_batch.h"
#include "tests/render/camera/gl_camera_frame_fixture.h"

namespace {

// Where a matrix puts the origin.
Vector3f Translation(const Matrix4x4f& matrix) { return {matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3)}; }

constexpr int32_t GridSide = 10;
constexpr uint32_t MaxInstances = 128;
constexpr float Spacing = 1.25f;
constexpr float GridDepth = 12.0f;

// The lit program with each instance's world matrix from the per-instance array; the fragment
// program is the lit shader's own.
const char* const InstancedLitVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 viewProjection;\n"
    "layout(location = 4) uniform float instanceOffset;\n"
    "layout(std140, binding = 1) uniform InstancedValues { mat4 instanceWorldMatrices[128]; };\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 1) in vec3 inNormal;\n"
    "out vec3 worldNormal;\n"
    "void main() {\n"
    "    mat4 world = instanceWorldMatrices[gl_InstanceID + int(instanceOffset)];\n"
    "    worldNormal = mat3(world) * inNormal;\n"
    "    gl_Position = viewProjection * world * vec4(inPosition, 1.0);\n"
    "}\n";

// One blob, compiled with the instancing keyword only: a frame drawn without instancing would
// read no world matrices and could not match the golden image.
std::vector<uint8_t> InstancedLitProgramData()
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(InstancedLitVertex, LitScene::LitFragment);
    program.keywords = {BuiltinShaderKeywords[std::countr_zero(InstancingKeywordBit)]};
    program.channels = {{0, 12}, {1, 13}};
    program.constantBuffers = {
        {"$Globals",
         0,
         {LitScene::Matrix("eg_MatrixVP", 0), CompiledParameterRecipe{"instanceOffset", 0, 1, 1, 0, 0, 4},
          LitScene::Vector("eg_MainLightPosition", 8), LitScene::Vector("eg_MainLightColor", 9),
          LitScene::Vector("eg_AmbientSky", 10), LitScene::Vector(LitScene::AlbedoProperty, 11)}},
        {"InstancedValues", MaxInstances * 64, {{"instanceWorldMatrices", 0, 4, 4, 1, MaxInstances, 0}}}};
    program.resources = {{"InstancedValues", CompiledProgramResourceKind::ConstantBufferBinding, 1, 0}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

class GLInstancedCubesFrameTest : public GLCameraFrameTest {
protected:
    // The support flag follows the capability record the device filled, and what the record
    // holds again afterwards.
    void SetUp() override
    {
        GLCameraFrameTest::SetUp();
        UpdateInstancingSupport();
    }
    void TearDown() override
    {
        GLCameraFrameTest::TearDown();
        UpdateInstancingSupport();
    }

    // Rows from the top, each cube turned a little further about y than the one before.
    std::vector<Matrix4x4f> GridMatrices() const
    {
        std::vector<Matrix4x4f> matrices;
        const float half = (GridSide - 1) * Spacing * 0.5f;
        for (int32_t row = 0; row < GridSide; ++row) {
            for (int32_t column = 0; column < GridSide; ++column) {
                Matrix4x4f matrix;
                const Vector3f position(column * Spacing - half, half - row * Spacing, GridDepth);
                const Quaternionf turn =
                    LitScene::AxisAngle(Vector3f(0, 1, 0), LitScene::CubeTurnDegrees + float(row * GridSide + column) * 3.0f);
                matrix.SetTRS(position, turn, Vector3f(0.7f, 0.7f, 0.7f));
                matrices.push_back(matrix);
            }
        }
        return matrices;
    }
};

TEST_F(GLInstancedCubesFrameTest, OneInstancedDrawOfAHundredCubesMatchesItsGoldenFrame)
{
    ASSERT_TRUE(IsInstancingSupported()) << "the OpenGL device reports instancing";
    cube->SetEnabled(false);
    ShaderDescription description = LitScene::LitShaderDescription();
    description.name = "Test/ForwardLitInstanced";
    Shader* shader = MakeShader(std::move(description), InstancedLitProgramData());
    Material* material = MakeLitMaterial(*shader, CubeAlbedo);
    Camera* camera = MakeSceneCamera(2);
    const std::vector<Matrix4x4f> matrices = GridMatrices();
    ASSERT_TRUE(DrawMeshInstancedNow(cubeMesh, material, matrices.data(), int32_t(matrices.size()), {}));
    const GoldenFrame frame = RenderFrame();
    ExpectNoReport();
    EXPECT_EQ(RendererScene::Get()->GetOneFrameRenderers().Count(), 1u) << "kept until the frame's end";

    ExpectColor(frame, {2, 2}, Background, "the background in a corner");
    // Every cube of the grid shows at its centre, the corners' too, lit or turned away.
    const auto differsFromBackground = [&](Pixel pixel) {
        const uint8_t* got = At(frame, pixel);
        const int32_t background[3] = {ToByte(Background.r), ToByte(Background.g), ToByte(Background.b)};
        for (int32_t channel = 0; channel < 3; ++channel)
            if (std::abs(int32_t(got[channel]) - background[channel]) > 10)
                return true;
        return false;
    };
    for (int32_t instance : {0, GridSide - 1, GridSide * GridSide / 2 + 3, GridSide * (GridSide - 1), GridSide * GridSide - 1}) {
        const Pixel centre = PixelOf(*camera, Translation(matrices[size_t(instance)]));
        ASSERT_TRUE(Inside(frame, centre)) << "cube " << instance;
        EXPECT_TRUE(differsFromBackground(centre)) << "cube " << instance;
    }
    // Between two cubes of a row the background shows.
    const Vector3f gap = (Translation(matrices[0]) + Translation(matrices[1])) * 0.5f;
    ExpectColor(frame, PixelOf(*camera, gap), Background, "the gap between two cubes");
    const std::string mismatch = Compare("instanced_cubes", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
    GetCameraRegistry()->ClearOneFrameRenderers();
}

}  // namespace
