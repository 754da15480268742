// The mesh scene (mesh_scene_file.h) read from its object file and drawn on the OpenGL device:
// node preparation builds the three renderers' nodes, each node is drawn by its own draw
// callback at its world matrix under a view and projection the test sets, through a program
// object of the shared back end whose GLSL outputs the vertex colour (the cube and the quads
// plane) or the normal (the plane whose normals come from its extra-streams mesh). The 128 x 128
// frame equals its golden image. The test skips, naming the step, only when no OpenGL context
// can be made.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/gl/gl_graphics_device.h"
#include "graphics/shader.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_property_id.h"
#include "tests/graphics/golden_image.h"
#include "tests/render/renderers/gl_frame_device.h"
#include "tests/render/renderers/mesh_scene_fixture.h"
#include "tests/support/report_capture.h"
#include "tools/compiled_program_writer.h"

namespace {

constexpr int32_t FrameSize = 128;

const char* const VertexProgram =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 4) uniform float showNormal;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 1) in vec3 inNormal;\n"
    "layout(location = 2) in vec4 inColor;\n"
    "out vec3 shade;\n"
    "void main() {\n"
    "    shade = showNormal > 0.5 ? inNormal * 0.5 + 0.5 : inColor.rgb;\n"
    "    gl_Position = modelViewProjection * vec4(inPosition, 1.0);\n"
    "}\n";
const char* const FragmentProgram =
    "#version 450 core\n"
    "in vec3 shade;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = vec4(shade, 1.0); }\n";

std::vector<uint8_t> ProgramBlob()
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(VertexProgram, FragmentProgram);
    // Position, normal and colour to the inputs of their channel numbers.
    program.channels = {{0, 12}, {1, 13}, {2, 14}};
    CompiledConstantBufferSpec globals{"$Globals", 0, {}};
    globals.parameters.push_back({"eg_MatrixMVP", 0, 4, 4, 1, 0, 0});
    globals.parameters.push_back({"_ShowNormal", 0, 1, 1, 0, 0, 4});
    program.constantBuffers = {globals};
    return WriteCompiledProgram(program);
}

Quaternionf AxisAngle(Vector3f axis, float degrees)
{
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    const float half = degrees * 3.14159265f / 360.0f;
    const float s = std::sin(half) / length;
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

class GLMeshSceneFrameTest : public MeshSceneTest {
protected:
    void SetUp() override
    {
        MeshSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        if (!frameDevice.Start(FrameSize, FrameSize))
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        gl = frameDevice.gl;
    }
    // The meshes' device buffers and the pass go while the device that made them exists.
    void ReleaseSceneObjects() override
    {
        if (gl == nullptr)
            return;
        queue.Clear();
        std::vector<NativeObject*> meshes;
        for (const auto& [instanceId, object] : InstanceIdMap::Get()->Entries()) {
            if (object->IsDerivedFrom(Mesh::typeRecord))
                meshes.push_back(object);
        }
        for (NativeObject* mesh : meshes)
            NativeObject::DestroyWithoutStore(mesh);
        frameDevice.Stop(device);
        gl = nullptr;
    }

    GLFrameDevice frameDevice;
    GraphicsDevice* gl = nullptr;
    RenderNodeQueue queue;
};

TEST_F(GLMeshSceneFrameTest, ThreeStoredMeshEntitiesMatchTheirGoldenFrame)
{
    const MeshSceneFile::Placement placements[3] = {
        {{-0.75f, 0.45f, -4.0f}, AxisAngle({1, 1, 0}, 40.0f)},
        {{0.8f, 0.5f, -4.0f}, AxisAngle({0, 0, 1}, 10.0f)},
        {{0.0f, -0.75f, -4.0f}, AxisAngle({1, 0, 0}, -20.0f)}};
    const std::vector<MeshRenderer*> renderers = LoadScene(placements);
    ASSERT_EQ(renderers.size(), 3u);

    Shader shader;
    ReportCapture reports;
    ShaderPassRuntime* pass = frameDevice.MakePass(shader, "MeshScene", ProgramBlob());
    ASSERT_NE(pass, nullptr);
    ASSERT_TRUE(pass->IsSupported("MeshScene"));

    // The nodes are built (and the meshes uploaded) through the node builders.
    PrepareNodes(renderers, queue);
    ASSERT_EQ(queue.GetPreparedCount(), 3);

    gl->BeginFrameRendering();
    const ColorRGBAf background{0.08f, 0.08f, 0.12f, 1.0f};
    gl->Clear(ClearFlag::Color | ClearFlag::Depth, &background, 1.0f, 0);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, 0));
    gl->SetViewMatrix(view);
    Matrix4x4f projection;
    projection.SetPerspective(45.0f, 1.0f, 0.5f, 50.0f);
    gl->SetProjectionMatrix(projection);
    ShaderPassBoundState bound;
    bound.channelMask = (1u << VertexChannel::Position) | (1u << VertexChannel::Normal) | (1u << VertexChannel::Color);
    for (uint32_t index = 0; index < 3; ++index) {
        const RenderNode& node = queue.Node(index);
        ASSERT_NE(node.draw, nullptr);
        gl->SetWorldMatrix(node.worldMatrix);
        PropertySheet material;
        material.SetFloat(ShaderPropertyNameToID("_ShowNormal"), index == 2 ? 1.0f : 0.0f);
        ASSERT_TRUE(ShaderParameters::BindPass(*gl, *pass, 0, &material, nullptr, &shader, nullptr, nullptr));
        node.draw(queue.Nodes(), index, &bound, 0);
    }
    gl->PresentFrame();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");

    GoldenFrame frame;
    ASSERT_TRUE(ReadGoldenFrame(*gl, FrameSize, FrameSize, frame));
    const auto pixel = [&](int32_t x, int32_t y) { return &frame.pixels[(size_t(y) * FrameSize + x) * 4]; };
    // Each mesh covers its own part of the frame, and the background shows between them.
    EXPECT_NE(std::memcmp(pixel(32, 40), pixel(64, 4), 3), 0) << "the cube";
    EXPECT_NE(std::memcmp(pixel(96, 38), pixel(64, 4), 3), 0) << "the quads plane";
    EXPECT_GT(pixel(64, 104)[2], 150) << "the bowl's normals face the camera";
    const std::string mismatch = CompareWithGolden("mesh_renderer_scene", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

}  // namespace
