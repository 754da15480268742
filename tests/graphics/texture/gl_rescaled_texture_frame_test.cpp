// Textures that do not fit the device, drawn: a 100 x 60 gradient on a device whose
// non-power-of-two level the test sets to 0 (its rescaled upload and its unscaled
// companion), a 64 x 64 texture compressed to DXT5 by the engine, and a crunched DXT1 texture
// of the crunch layer's test container read from an object file. The frame equals its golden
// image. The test skips, naming the failed step, only when no OpenGL context can be made.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/log/report_once.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_caps.h"
#include "graphics/parameter_value_buffer.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/texture/texture_block_codecs.h"
#include "tests/graphics/golden_image.h"
#include "tests/graphics/texture/crunch_test_container.h"
#include "tests/graphics/texture/gl_texture_device_test.h"
#include "tests/support/environment_snapshot.h"
#include "tests/support/report_capture.h"

namespace {

constexpr int32_t CellSize = 32;

const char ProgramBlob[] =
    "#version 450 core\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 3) in vec3 inTexCoord;\n"
    "out vec2 uv;\n"
    "void main() { uv = inTexCoord.xy; gl_Position = vec4(inPosition, 1.0); }\n"
    "\0"
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D mainTexture;\n"
    "in vec2 uv;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = texture(mainTexture, uv); }\n";

using GLRescaledTextureFrameTest = GLTextureDeviceTest<TextureStoreTest, 128, 32>;

}  // namespace

TEST_F(GLRescaledTextureFrameTest, RescaledCompanionCompressedAndCrunchedTexturesMatchTheirGoldenFrame)
{
    ReportCapture reports;
    // 1 and 2: a gradient that needs a rescaled upload once non-power-of-two sizes are off.
    GetGraphicsCaps().npotLevel = 0;
    Texture2D* gradient = MakeTexture();
    ASSERT_TRUE(gradient->InitTexture(100, 60, 4, 0, 1, 1));
    uint8_t* pixels = gradient->GetPixelData()->GetData();
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            uint8_t* pixel = pixels + 4 * (y * 100 + x);
            pixel[0] = uint8_t(x * 255 / 99);
            pixel[1] = uint8_t(y * 255 / 59);
            pixel[2] = uint8_t((x + y) % 2 == 0 ? 40 : 200);
            pixel[3] = 255;
        }
    gradient->UploadTexture();
    ASSERT_TRUE(gradient->IsUploaded());
    ASSERT_NE(gradient->GetUnscaledTextureId(), gradient->GetTextureId());

    // 3: a known image compressed to DXT5 by the engine.
    Texture2D* compressed = MakeTexture();
    ASSERT_TRUE(compressed->InitTexture(64, 64, 12, 0, 1, 1));
    std::vector<uint8_t> image(64 * 64 * 4);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            uint8_t* pixel = &image[size_t(4 * (y * 64 + x))];
            const bool ring = ((x - 32) * (x - 32) + (y - 32) * (y - 32)) / 100 % 2 == 0;
            pixel[0] = ring ? 250 : 20;
            pixel[1] = uint8_t(x * 4);
            pixel[2] = ring ? 30 : 220;
            pixel[3] = 255;
        }
    CompressImageDXT(64, 64, image.data(), compressed->GetPixelData()->GetData(), true, false);
    compressed->UploadTexture();
    ASSERT_TRUE(compressed->IsUploaded());

    // 4: a crunched DXT1 texture read from an object file: blocks alternating red and blue.
    CrunchTestContainer container;
    container.format = 0;
    container.width = container.height = 16;
    std::vector<uint8_t> blocks;
    for (int32_t block = 0; block < 16; ++block) {
        const uint16_t colour = (block + block / 4) % 2 == 0 ? 0xF800 : 0x001F;
        blocks.insert(blocks.end(), {uint8_t(colour), uint8_t(colour >> 8), 0, 0, 0, 0, 0, 0});
    }
    StoredTexture crunched;
    crunched.name = "crunched";
    crunched.width = crunched.height = 16;
    crunched.format = 28;
    crunched.filterMode = 0;
    crunched.anisoLevel = 1;
    crunched.mipMapBias = 0.0f;
    crunched.colorSpace = 0;
    crunched.pixels = container.Build(&blocks);
    crunched.imageSize = int32_t(crunched.pixels.size());
    const std::string path = WriteTextureFile("crunched.bin", {crunched}, false);
    Texture2D* loaded = Load(path, 1);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->IsUploaded());
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");

    const uint32_t cells[4] = {gradient->GetTextureId(), gradient->GetUnscaledTextureId(), compressed->GetTextureId(),
                               loaded->GetTextureId()};
    GpuProgram* program = gl->CreateGpuProgram(OpenGLProgramType, ProgramBlob, sizeof(ProgramBlob), nullptr);
    ASSERT_NE(program, nullptr);
    ShaderProgramParameters parameters;
    ASSERT_TRUE(parameters.AddTexture("_MainTex", 0, 0, static_cast<int32_t>(TextureDimension::Tex2D), nullptr));
    parameters.Finalize();
    gl->BeginFrameRendering();
    const ColorRGBAf background{0, 0, 0, 1};
    gl->Clear(ClearFlag::Color | ClearFlag::Depth, &background, 1.0f, 0);
    for (int32_t index = 0; index < 4; ++index) {
        PropertySheet sheet;
        sheet.SetTexture(ShaderPropertyNameToID("_MainTex"), cells[index], static_cast<int32_t>(TextureDimension::Tex2D));
        DynamicArray<uint8_t> values(Label68);
        ASSERT_TRUE(WriteSheetParameterValues(parameters, sheet, values));
        gl->ApplyShaderParameters(program, &parameters, nullptr);
        gl->ApplyShaderParameterBuffer(values.Data(), values.Size(), nullptr);
        const float left = -1.0f + 2.0f * float(index * CellSize) / FrameWidth;
        const float right = left + 2.0f * CellSize / FrameWidth;
        // The companion holds the image in its top-left 100 x 60 of 128 x 64: drawn that part.
        const float u = index == 1 ? 100.0f / 128.0f : 1.0f, v = index == 1 ? 60.0f / 64.0f : 1.0f;
        gl->ImmediateBegin(GeometryTopology::Quads, 0);
        gl->ImmediateTexCoordAll(0, 0, 0);
        gl->ImmediateVertex(left, -1.0f, 0);
        gl->ImmediateTexCoordAll(u, 0, 0);
        gl->ImmediateVertex(right, -1.0f, 0);
        gl->ImmediateTexCoordAll(u, v, 0);
        gl->ImmediateVertex(right, 1.0f, 0);
        gl->ImmediateTexCoordAll(0, v, 0);
        gl->ImmediateVertex(left, 1.0f, 0);
        gl->ImmediateEnd();
    }
    gl->PresentFrame();
    gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
    gl->DestroyGpuProgram(program);

    GoldenFrame frame;
    ASSERT_TRUE(ReadGoldenFrame(*gl, FrameWidth, FrameHeight, frame));
    // The crunched cell's bottom-left block is red, the next one blue.
    const auto pixel = [&](int32_t x, int32_t y) { return &frame.pixels[(size_t(y) * FrameWidth + x) * 4]; };
    EXPECT_EQ(std::vector<uint8_t>(pixel(96 + 2, 30), pixel(96 + 2, 30) + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(pixel(96 + 10, 30), pixel(96 + 10, 30) + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    const std::string mismatch = CompareWithGolden("rescaled_texture_cells", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
    NativeObject::Destroy(gradient);
    NativeObject::Destroy(compressed);
}
