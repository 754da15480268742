// A real upload, drawn: six textures read through the object store from two object files
// (one in each byte order), uploaded by their OnLoaded on the OpenGL device and drawn as quads
// by a program of the shared back end whose texture parameter comes from a property sheet
// through the value buffer's texture section. The frame equals its golden image. The test skips,
// naming the failed step, only when no OpenGL context can be made.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/log/report_once.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_caps.h"
#include "graphics/parameter_value_buffer.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/vertex_format.h"
#include "math/half_float.h"
#include "tests/graphics/golden_image.h"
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

StoredTexture Cell(const char* name, int32_t size, TextureFormatCode format, int32_t filter, int32_t unit)
{
    StoredTexture stored;
    stored.name = name;
    stored.width = size;
    stored.height = size;
    stored.format = format;
    stored.filterMode = filter;
    stored.anisoLevel = 1;
    stored.mipMapBias = 0.0f;
    stored.wrapMode = 1;
    stored.colorSpace = 0;
    stored.imageSize = int32_t(TextureFormat::LevelSizeInBytes(size, size, format));
    stored.pixelUnit = unit;
    return stored;
}

void Append16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

using GLTextureFrameTest = GLTextureDeviceTest<TextureStoreTest, 96, 64>;

}  // namespace

TEST_F(GLTextureFrameTest, SixTexturesReadFromObjectFilesMatchTheirGoldenFrame)
{
    // 1: sixteen distinct colours, point sampling.
    StoredTexture rgba = Cell("rgba", 4, 4, 0, 0);
    for (int32_t index = 0; index < 16; ++index) {
        rgba.pixels.push_back(uint8_t(index * 16));
        rgba.pixels.push_back(uint8_t(255 - index * 16));
        rgba.pixels.push_back(uint8_t((index * 53) % 256));
        rgba.pixels.push_back(255);
    }
    // 2: 2 x 2 of bytes A, R, G, B, bilinear.
    StoredTexture argb = Cell("argb", 2, 5, 1, 0);
    argb.pixels = {255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255};
    // 3: 16-bit 5-6-5 pixels, stored big-endian.
    StoredTexture rgb565 = Cell("rgb565", 4, 7, 0, 2);
    for (int32_t index = 0; index < 16; ++index)
        Append16(rgb565.pixels, uint16_t((index * 4099 + 31) & 0xFFFF));
    // 4: one DXT1 block between red and blue, with every index.
    StoredTexture dxt1 = Cell("dxt1", 4, 10, 0, 0);
    Append16(dxt1.pixels, 0xF800);
    Append16(dxt1.pixels, 0x001F);
    for (const uint8_t row : {0xE4, 0x1B, 0x4E, 0xB1})
        dxt1.pixels.push_back(row);
    // 5: mipmapped, level 0 red and level 1 green; the global mip limit of 1 skips level 0.
    StoredTexture mips = Cell("mips", 16, 4, 0, 0);
    mips.mipCount = 5;
    mips.imageSize = int32_t(TextureFormat::FullChainSizeInBytes(16, 16, 4));
    for (int32_t level = 0; level < 5; ++level) {
        const uint8_t colour[4] = {uint8_t(level == 0 ? 255 : 0), uint8_t(level == 1 ? 255 : 0),
                                   uint8_t(level > 1 ? 255 : 0), 255};
        const int32_t side = 16 >> level;
        for (int32_t pixel = 0; pixel < side * side; ++pixel)
            mips.pixels.insert(mips.pixels.end(), colour, colour + 4);
    }
    // 6: half-precision RGBA.
    StoredTexture half = Cell("half", 4, 17, 0, 2);
    for (int32_t index = 0; index < 16; ++index) {
        for (const float channel : {float(index) / 15.0f, 1.0f - float(index) / 15.0f, 0.5f, 1.0f})
            Append16(half.pixels, FloatToHalf(channel));
    }

    Texture::SetGlobalMipLimit(1, false);
    ReportCapture reports;
    const std::string little = WriteTextureFile("little.bin", {rgba, argb, dxt1, mips, half}, false);
    const std::string big = WriteTextureFile("big.bin", {rgb565}, true);
    std::vector<Texture2D*> cells = {Load(little, 1), Load(little, 2), Load(big, 1),
                                     Load(little, 3), Load(little, 4), Load(little, 5)};
    for (Texture2D* texture : cells) {
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(texture->IsUploaded()) << texture->GetName();
        EXPECT_NE(gl->GetNativeTexture(texture->GetTextureId()), nullptr) << texture->GetName();
    }
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");

    GpuProgram* program = gl->CreateGpuProgram(OpenGLProgramType, ProgramBlob, sizeof(ProgramBlob), nullptr);
    ASSERT_NE(program, nullptr);
    ShaderProgramParameters parameters;
    ASSERT_TRUE(parameters.AddTexture("_MainTex", 0, 0, static_cast<int32_t>(TextureDimension::Tex2D), nullptr));
    parameters.Finalize();

    gl->BeginFrameRendering();
    const ColorRGBAf background{0, 0, 0, 1};
    gl->Clear(ClearFlag::Color | ClearFlag::Depth, &background, 1.0f, 0);
    for (size_t index = 0; index < cells.size(); ++index) {
        PropertySheet sheet;
        sheet.SetTexture(ShaderPropertyNameToID("_MainTex"), cells[index]->GetTextureId(),
                         static_cast<int32_t>(TextureDimension::Tex2D));
        DynamicArray<uint8_t> values(Label68);
        ASSERT_TRUE(WriteSheetParameterValues(parameters, sheet, values));
        gl->ApplyShaderParameters(program, &parameters, nullptr);
        gl->ApplyShaderParameterBuffer(values.Data(), values.Size(), nullptr);
        // Columns left to right, the first row on top; NDC from the cell's pixel rectangle.
        const float left = -1.0f + 2.0f * float(int32_t(index % 3) * CellSize) / FrameWidth;
        const float right = left + 2.0f * CellSize / FrameWidth;
        const float top = 1.0f - 2.0f * float(int32_t(index / 3) * CellSize) / FrameHeight;
        const float bottom = top - 2.0f * CellSize / FrameHeight;
        gl->ImmediateBegin(GeometryTopology::Quads, 0);
        gl->ImmediateTexCoordAll(0, 0, 0);
        gl->ImmediateVertex(left, bottom, 0);
        gl->ImmediateTexCoordAll(1, 0, 0);
        gl->ImmediateVertex(right, bottom, 0);
        gl->ImmediateTexCoordAll(1, 1, 0);
        gl->ImmediateVertex(right, top, 0);
        gl->ImmediateTexCoordAll(0, 1, 0);
        gl->ImmediateVertex(left, top, 0);
        gl->ImmediateEnd();
    }
    gl->PresentFrame();
    gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
    gl->DestroyGpuProgram(program);

    GoldenFrame frame;
    frame.width = FrameWidth;
    frame.height = FrameHeight;
    frame.pixels.assign(size_t(FrameWidth) * FrameHeight * 4, 0);
    ASSERT_TRUE(gl->ReadPixels(0, 0, FrameWidth, FrameHeight, frame.pixels.data()));
    // The mipmapped cell shows its second level only; the first cell's bottom-left texel is
    // the first colour.
    const auto pixel = [&](int32_t x, int32_t y) { return &frame.pixels[(size_t(y) * FrameWidth + x) * 4]; };
    EXPECT_EQ(std::vector<uint8_t>(pixel(32 + 16, 48), pixel(32 + 16, 48) + 4), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(pixel(2, 29), pixel(2, 29) + 4), (std::vector<uint8_t>{0, 255, 0, 255}));
    const std::string mismatch = CompareWithGolden("texture_cells", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

TEST_F(GLTextureFrameTest, NativeTexturesMustBeLive2DTexturesOfTheContextAndUnknownFormatsGetNoStorage)
{
    Texture2D* texture = MakeTexture();
    {
        ReportCapture reports;
        ASSERT_TRUE(texture->InitTexture(4, 4, 4, 0, 1, 1, 0xDEADBEEF));
        EXPECT_EQ(reports.Count(), 1u) << "an address or a stray name is refused";
        EXPECT_EQ(texture->GetNativeTexturePtr(), 0u);
    }
    // A name the test makes in the device's context is accepted and handed back as the name.
    uint8_t pixels[64] = {};
    gl->UploadTexture(0x7FFFFF00u, 2, pixels, sizeof(pixels), 4, 4, 4, 1, 1, 0, 0);
    const uintptr_t name = reinterpret_cast<uintptr_t>(gl->GetNativeTexture(0x7FFFFF00u));
    ASSERT_NE(name, 0u);
    ReportCapture reports;
    Texture2D* wrapped = MakeTexture();
    ASSERT_TRUE(wrapped->InitTexture(4, 4, 4, 0, 1, 1, name));
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(wrapped->GetNativeTexturePtr(), name);
    NativeObject::Destroy(wrapped);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(gl->GetNativeTexture(0x7FFFFF00u)), name) << "the owner's object stays";

    // Format 9 has no GL form here: one report however often it comes, and no storage.
    gl->UploadTexture(0x7FFFFF01u, 2, pixels, sizeof(pixels), 4, 4, 9, 1, 1, 0, 0);
    gl->UploadTexture(0x7FFFFF01u, 2, pixels, sizeof(pixels), 4, 4, 9, 1, 1, 0, 0);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(gl->GetNativeTexture(0x7FFFFF01u), nullptr);
    EXPECT_FALSE(GetGraphicsCaps().SupportsTextureFormat(9));
    EXPECT_TRUE(GetGraphicsCaps().SupportsTextureFormat(17));
    gl->DeleteTexture(0x7FFFFF00u);
    EXPECT_EQ(gl->GetNativeTexture(0x7FFFFF00u), nullptr);
}
