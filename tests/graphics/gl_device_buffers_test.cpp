// Device-buffer draws on the OpenGL device: DrawBuffers reads each channel from the stream its
// declaration names (a stream of stride 0 repeating one element, as default streams do), skips
// ranges past the buffers, and the native buffer queries answer GL buffer names.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <vector>

#include "graphics/gpu_program.h"
#include "graphics/gpu_program_types.h"
#include "graphics/mesh/vertex_channel_layout.h"
#include "tests/graphics/opengl_frame_test.h"
#include "tests/support/report_capture.h"

namespace {

// Keeps the buffers and the program a test makes, so that they are released through the device
// even when an assertion ends the test early.
class OpenGLDeviceBuffers : public OpenGLFrameTest {
protected:
    void ReleaseDeviceObjects() override
    {
        for (GraphicsBuffer* buffer : buffers)
            device->DeleteBuffer(buffer);
        if (program != nullptr) {
            // The program is unset before it is destroyed, so the device isn't left with a
            // destroyed program as its current one.
            device->ApplyShaderParameters(nullptr, nullptr, nullptr);
            device->DestroyGpuProgram(program);
        }
    }
    // Makes a buffer, fills it from its start and records it for release; tests must not delete it
    // themselves.
    GraphicsBuffer* Buffer(bool indices, const void* data, uint32_t bytes)
    {
        GraphicsBuffer* buffer = indices ? device->CreateIndexBuffer() : device->CreateVertexBuffer();
        device->UpdateBuffer(buffer, 0, 0, bytes, data, 1);
        buffers.push_back(buffer);
        return buffer;
    }
    const uint8_t* Pixel(const GoldenFrame& frame, int32_t x, int32_t y)
    {
        // Four bytes a pixel and FrameSize pixels a row, with no padding: pixel (2, 2) starts at
        // byte (2 * FrameSize + 2) * 4. Coordinates aren't checked.
        return &frame.pixels[(size_t(y) * size_t(FrameSize) + size_t(x)) * 4];
    }

    std::vector<GraphicsBuffer*> buffers;
    GpuProgram* program = nullptr;
};

TEST_F(OpenGLDeviceBuffers, ChannelsReadTheirOwnStreamsAndAStrideZeroStreamRepeats)
{
    // Vertex and fragment sources sit in one array, split by the zero byte. The size passed must
    // therefore be sizeof, as a string length would stop after the vertex source.
    static const char Blob[] =
        "#version 450 core\n"
        "layout(location = 0) in vec3 inPosition;\n"
        "layout(location = 2) in vec4 inColor;\n"
        "out vec4 colour;\n"
        "void main() { colour = inColor; gl_Position = vec4(inPosition, 1.0); }\n"
        "\0"
        "#version 450 core\n"
        "in vec4 colour;\n"
        "out vec4 fragment;\n"
        "void main() { fragment = colour; }\n";
    program = device->CreateGpuProgram(OpenGLProgramType, Blob, sizeof(Blob), nullptr);
    ASSERT_NE(program, nullptr);

    // A square in stream 0 over the middle half of the frame; one colour element in stream 1.
    const float positions[4][3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    // Only the first four bytes are the colour. The zeros after them would darken the square if
    // the stream wrongly advanced from vertex to vertex.
    const uint8_t colour[8] = {40, 200, 120, 255, 0, 0, 0, 0};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    // Positions advance by 12 bytes, three floats; the colour stream's 0 keeps all four vertices
    // on the same element.
    const VertexStreamSource streams[2] = {{Buffer(false, positions, sizeof(positions)), 12},
                                           {Buffer(false, colour, sizeof(colour)), 0}};
    GraphicsBuffer* indexBuffer = Buffer(true, indices, sizeof(indices));
    ChannelInfo channels[VertexChannel::Count] = {};
    // The first field picks the stream, so position reads stream 0 and colour stream 1.
    channels[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    channels[VertexChannel::Color] = {1, 0, VertexChannelFormat::UNorm8, 4};
    VertexDeclaration* declaration = device->CreateVertexDeclaration(channels);

    device->BeginFrameRendering();
    const ColorRGBAf background{0, 0, 0, 1};
    device->Clear(ClearFlag::Color | ClearFlag::Depth, &background, 1.0f, 0);
    device->ApplyShaderParameters(program, nullptr, nullptr);
    DeviceDrawRange range;
    range.topology = GeometryTopology::Triangles;
    // Exactly what the buffers hold, six indices and four vertices, so a small change to either
    // figure runs past the end.
    range.indexCount = 6;
    range.vertexCount = 4;
    device->DrawBuffers(indexBuffer, streams, 2, &range, 1, declaration, 1);
    device->PresentFrame();
    GoldenFrame frame = Read();
    // The four vertices share one colour, so interpolation can't change it and the bytes can be
    // compared exactly.
    const uint8_t* centre = Pixel(frame, FrameSize / 2, FrameSize / 2);
    EXPECT_EQ(centre[0], 40);
    EXPECT_EQ(centre[1], 200);
    EXPECT_EQ(centre[2], 120);
    EXPECT_EQ(Pixel(frame, 2, 2)[1], 0);  // outside the square

    // Ranges past the indices or past the vertices, and a declaration naming a stream not given,
    // draw nothing.
    DeviceDrawRange pastIndices = range;
    // Starting at byte 4, six 16-bit indices would end at byte 16, but the buffer has 12.
    pastIndices.firstIndexByte = 4;
    DeviceDrawRange pastVertices = range;
    // Five positions of 12 bytes need 60, and the stream holds 48.
    pastVertices.vertexCount = 5;
    device->BeginFrameRendering();
    device->Clear(ClearFlag::Color | ClearFlag::Depth, &background, 1.0f, 0);
    device->DrawBuffers(indexBuffer, streams, 2, &pastIndices, 1, declaration, 1);
    device->DrawBuffers(indexBuffer, streams, 2, &pastVertices, 1, declaration, 1);
    // Passing one stream leaves out stream 1, which the declaration's colour channel names.
    device->DrawBuffers(indexBuffer, streams, 1, &range, 1, declaration, 1);
    device->PresentFrame();
    frame = Read();
    // One check covers the three draws: the square's green is 200 and the clear's is 0, so a draw
    // that landed would show here.
    EXPECT_EQ(Pixel(frame, FrameSize / 2, FrameSize / 2)[1], 0);

    // The native queries answer the GL names: small distinct numbers, not addresses.
    const uintptr_t first = device->GetNativeVertexBuffer(streams[0].buffer);
    const uintptr_t second = device->GetNativeVertexBuffer(streams[1].buffer);
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    EXPECT_LT(first, uintptr_t(1) << 24);
    EXPECT_NE(device->GetNativeIndexBuffer(indexBuffer), 0u);
    EXPECT_EQ(device->GetNativeIndexBuffer(nullptr), 0u);
}

TEST_F(OpenGLDeviceBuffers, ANamedBufferCarriesItsNameAsItsLabelWithoutAReport)
{
    const float vertex[3] = {0, 0, 0};
    GraphicsBuffer* buffer = Buffer(false, vertex, sizeof(vertex));
    // Begins after the buffer is made and filled, so the count covers the naming alone.
    ReportCapture reports;
    device->SetBufferName(buffer, "Mesh 'cube' stream 0");
    EXPECT_EQ(reports.Count(), 0u) << "the OpenGL device names buffers";
    char label[64] = {};
    GLsizei length = 0;
    // Asks GL itself for the label, through the native name, which shows that the name reached the
    // driver's object. The array has room for the 20 characters and their terminator.
    glGetObjectLabel(GL_BUFFER, GLuint(device->GetNativeVertexBuffer(buffer)), GLsizei(sizeof(label)), &length, label);
    EXPECT_STREQ(label, "Mesh 'cube' stream 0");
}

}  // namespace
