// The OpenGL 4.5 core device on headless Mesa: it serves device types 8, 11 and 17 through the
// shared back end's entry, and two frames equal their golden images: immediate-mode drawing under
// a view and projection, and a quad drawn with a program object whose colour comes from a value
// buffer written from a property sheet. Each test pays for a context and a first draw, so they
// stay few. A test skips, naming the failed step, only when no context can be made.

#include <gtest/gtest.h>

#include "graphics/gpu_program.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/containers/dynamic_array.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/gpu_program_types.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/immediate_state.h"
#include "graphics/mesh/vertex_channel_layout.h"
#include "graphics/null_graphics_device.h"
#include "graphics/parameter_value_buffer.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shader_program_parameters.h"
#include "tests/graphics/golden_image.h"
#include "tests/graphics/opengl_frame_test.h"
#include "tests/support/report_capture.h"

namespace {

using OpenGLDeviceTest = OpenGLFrameTest;

// A device's creation fills the process's capability record: each test puts back the record
// it found.
class OpenGLDevice : public ::testing::Test {
protected:
    void TearDown() override { GetGraphicsCaps() = savedCaps; }
    const GraphicsCaps savedCaps = GetGraphicsCaps();
};

TEST_F(OpenGLDevice, ServesTheSharedDeviceTypesAndReportsItsOwn)
{
    PrepareOpenGLTestEnvironment();
    for (GraphicsDeviceType type :
         {GraphicsDeviceType::OpenGLFamilyLevel1, GraphicsDeviceType::OpenGLFamilyLevel2, GraphicsDeviceType::OpenGLCore}) {
        GraphicsDevice* device = CreateGraphicsDeviceOfType(type, 0);
        if (device == nullptr)
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        EXPECT_EQ(device->GetDeviceType(), type);
        const GraphicsCaps& caps = GetGraphicsCaps();
        EXPECT_GE(caps.maxTextureSize, 1024);
        EXPECT_EQ(caps.supportsNativeQuads, 0);
        EXPECT_EQ(caps.needsSwappedVertexColors, 0);
        EXPECT_TRUE(caps.SupportsProgramType(OpenGLProgramType));
        // Core profile has no quads, and strips draw as they are: no submesh takes its
        // triangle list for a strip, every quads submesh does.
        EXPECT_FALSE(device->QueryDeviceFeature(4));
        EXPECT_FALSE(device->QueryDeviceFeature(5));
        // One default stream per channel group, each growing to the vertices asked for.
        const DefaultVertexStream groupA = device->GetDefaultVertexStream(VertexChannel::Color, 0, 3);
        const DefaultVertexStream groupB = device->GetDefaultVertexStream(VertexChannel::Normal, 1, 100);
        ASSERT_NE(groupA.buffer, nullptr);
        ASSERT_NE(groupB.buffer, nullptr);
        EXPECT_NE(groupA.buffer, groupB.buffer);
        EXPECT_EQ(groupA.stride, 8u);
        EXPECT_GE(groupB.buffer->byteSize, 800u);
        EXPECT_EQ(device->GetDefaultVertexStream(VertexChannel::TexCoord0, 0, 2).buffer, groupA.buffer);
        DestroyGraphicsDevice(device);
    }
    EXPECT_EQ(CreateGraphicsDeviceOfType(GraphicsDeviceType::Type2, 0), nullptr);
}

// The capability record and the program maker are process-wide: the creation path publishes
// them for the first OpenGL device only, and the maker goes with the last one.
TEST_F(OpenGLDevice, ASecondDeviceLeavesTheFirstOnesProcessStateAlone)
{
    PrepareOpenGLTestEnvironment();
    GraphicsDevice* first = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
    if (first == nullptr)
        GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
    SetRealGraphicsDevice(first);
    GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t measured = caps.maxTextureSize;
    caps.maxTextureSize = 77;  // what only the first device's record holds

    GraphicsDevice* second = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLFamilyLevel1, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(caps.maxTextureSize, 77);
    DestroyGraphicsDevice(second);
    {
        // The maker still answers for the first device: an empty blob reaches it and is refused.
        ReportCapture reports;
        EXPECT_EQ(CreateGpuProgramObject(OpenGLProgramType, nullptr, 0), nullptr);
        EXPECT_EQ(reports.CountContaining({"GPU program blob"}), 1u);
    }
    caps.maxTextureSize = measured;
    SetRealGraphicsDevice(nullptr);
    SetThreadGraphicsDevice(nullptr);
    DestroyGraphicsDevice(first);

    // With no OpenGL device left the maker is gone: a device of the shared type gets no program.
    RecordingGraphicsDevice* stand = CreateRecordingGraphicsDevice(GraphicsDeviceType::OpenGLCore);
    SetRealGraphicsDevice(stand);
    {
        ReportCapture reports;
        EXPECT_EQ(CreateGpuProgramObject(OpenGLProgramType, nullptr, 0), nullptr);
        EXPECT_EQ(reports.CountContaining({"GPU program blob"}), 0u);
    }
    SetRealGraphicsDevice(nullptr);
    SetThreadGraphicsDevice(nullptr);
    DestroyGraphicsDevice(stand);
}

TEST_F(OpenGLDeviceTest, ImmediateStripAndCubeMatchTheirGoldenImage)
{
    device->BeginFrameRendering();
    const ColorRGBAf background{0.1f, 0.1f, 0.2f, 1.0f};
    device->Clear(ClearFlag::Color | ClearFlag::Depth, &background, 1.0f, 0);
    DepthStateDescriptor depth;
    depth.depthWrite = 1;
    depth.compareFunction = 4;  // less or equal
    device->SetDepthState(device->CreateDepthState(&depth));
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -5));
    device->SetViewMatrix(view);
    Matrix4x4f projection;
    projection.SetPerspective(45.0f, 1.0f, 0.5f, 50.0f);
    device->SetProjectionMatrix(projection);

    // A band of 1000 strip vertices across the lower half, its colour running from red to blue,
    // across the chunk split at 768 vertices.
    device->ImmediateBegin(GeometryTopology::TriangleStrip, 0);
    for (int32_t index = 0; index < 1000; ++index) {
        const float t = float(index / 2) / 499.0f;
        device->ImmediateColor(1.0f - t, 0.3f, t, 1.0f);
        device->ImmediateVertex(-1.8f + 3.6f * t, index % 2 == 0 ? -1.6f : -0.9f, 0.0f);
    }
    device->ImmediateEnd();

    Matrix4x4f turned;
    turned.SetIdentity();
    const float c = 0.8660254f;  // 30 degrees about y, then 20 about x, by hand
    const float s = 0.5f;
    turned.Get(0, 0) = c;
    turned.Get(0, 2) = s;
    turned.Get(2, 0) = -s;
    turned.Get(2, 2) = c;
    turned.Get(1, 3) = 0.6f;
    device->SetWorldMatrix(turned);
    device->DrawImmediateShape(0, 0, 0, 0.6f, ImmediateShape::Cube);
    device->PresentFrame();

    const std::string mismatch = CompareWithGolden("immediate_strip_and_cube", Read());
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

TEST_F(OpenGLDeviceTest, AProgramQuadWithASheetColourMatchesItsGoldenImage)
{
    static const char Blob[] =
        "#version 450 core\n"
        "layout(location = 0) in vec3 inPosition;\n"
        "void main() { gl_Position = vec4(inPosition, 1.0); }\n"
        "\0"
        "#version 450 core\n"
        "layout(location = 1) uniform vec4 quadColor;\n"
        "out vec4 fragment;\n"
        "void main() { fragment = quadColor; }\n";
    GpuProgram* program = device->CreateGpuProgram(OpenGLProgramType, Blob, sizeof(Blob), nullptr);
    ASSERT_NE(program, nullptr);

    ShaderProgramParameters parameters;
    ASSERT_TRUE(parameters.AddValue("_QuadColor", 1, 0, 0, 4, -1, nullptr));
    parameters.Finalize();
    PropertySheet sheet;
    sheet.SetVector(ShaderPropertyNameToID("_QuadColor"), {0.2f, 0.8f, 0.3f, 1.0f});
    DynamicArray<uint8_t> values(Label68);
    ASSERT_TRUE(WriteSheetParameterValues(parameters, sheet, values));

    device->BeginFrameRendering();
    const ColorRGBAf background{0, 0, 0, 1};
    device->Clear(ClearFlag::Color | ClearFlag::Depth, &background, 1.0f, 0);
    device->ApplyShaderParameters(program, &parameters, nullptr);
    device->ApplyShaderParameterBuffer(values.Data(), values.Size(), nullptr);
    device->ImmediateBegin(GeometryTopology::Quads, 0);
    device->ImmediateVertex(-0.5f, -0.5f, 0);
    device->ImmediateVertex(0.5f, -0.5f, 0);
    device->ImmediateVertex(0.5f, 0.5f, 0);
    device->ImmediateVertex(-0.5f, 0.5f, 0);
    device->ImmediateEnd();
    device->PresentFrame();
    const GoldenFrame frame = Read();
    const uint8_t* centre = &frame.pixels[(size_t(FrameSize / 2) * size_t(FrameSize) + FrameSize / 2) * 4];
    EXPECT_EQ(centre[1], 204);  // 0.8 of the green channel
    const std::string mismatch = CompareWithGolden("program_quad", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
    device->ApplyShaderParameters(nullptr, nullptr, nullptr);
    device->DestroyGpuProgram(program);

    // Blobs are outside data: each bad one gives one report; a blob without two stage texts gives
    // no object, texts that do not build give an invalid one, which program sets mark failed.
    static const char NoSecondStage[] = "#version 450 core\nvoid main() {}";
    static const char DoesNotCompile[] = "#version 450 core\nvoid main() { nonsense; }\n\0#version 450 core\nvoid main() {}";
    static const char DoesNotLink[] =
        "#version 450 core\nout vec4 v;\nvoid main() { v = vec4(1); gl_Position = vec4(0); }\n\0"
        "#version 450 core\nin vec3 v;\nout vec4 f;\nvoid main() { f = vec4(v, 1); }";
    struct Case {
        const char* blob;
        uint32_t size;
        const char* name;
        bool object;
    };
    for (const Case c : {Case{nullptr, 0, "empty", false}, Case{NoSecondStage, sizeof(NoSecondStage) - 1, "cut short", false},
                         Case{DoesNotCompile, sizeof(DoesNotCompile), "does not compile", true},
                         Case{DoesNotLink, sizeof(DoesNotLink), "does not link", true}}) {
        ReportCapture capture;
        GpuProgram* made = device->CreateGpuProgram(OpenGLProgramType, c.blob, c.size, nullptr);
        EXPECT_EQ(made != nullptr, c.object) << c.name;
        if (made != nullptr) {
            EXPECT_FALSE(made->IsValid()) << c.name;
            device->DestroyGpuProgram(made);
        }
        EXPECT_EQ(capture.Count(), 1u) << c.name;
    }
}

}  // namespace
