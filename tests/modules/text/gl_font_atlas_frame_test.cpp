// A dynamic font over DejaVu Sans, asked for "Hamburgefonstiv 0123" at size 32. Edited on the
// CPU side of its texture and then uploaded whole, the texture's readable pixel copy equals the
// golden atlas and each glyph's cell equals the font library's own rendering of the glyph byte
// for byte (turned back for a glyph stored on its side). The atlas drawn by the OpenGL device as
// a quad covering the frame equals the golden atlas too, both when it was uploaded whole and
// when each glyph went to its rectangle of the device texture. The tests skip only when no
// OpenGL context can be made.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log/report_once.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/parameter_value_buffer.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/texture_image_data.h"
#include "tests/graphics/golden_image.h"
#include "tests/modules/text/font_test_support.h"
#include "tests/support/environment_snapshot.h"
#include "tests/support/report_capture.h"

namespace {

constexpr int32_t AtlasSide = 256;
constexpr int32_t FontSize = 32;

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
    "void main() { float coverage = texture(mainTexture, uv).a; fragment = vec4(coverage, coverage, coverage, 1.0); }\n";

class GLFontAtlasFrameTest : public FontTest {
protected:
    std::vector<std::string> FixtureFaces() const override { return {"DejaVuSans.ttf"}; }
    GraphicsDevice* CreateDevice() override
    {
        PrepareOpenGLTestEnvironment();
        gl = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        if (gl == nullptr)
            return nullptr;
        ResizeOpenGLBackBuffer(gl, AtlasSide, AtlasSide);
        return gl;
    }
    void TearDown() override
    {
        FontTest::TearDown();
        CleanupShaderPropertyIds();
        // What the device reported once is forgotten, so that the next test's device reports it.
        ReportOnce::Clear();
    }

    // The texture drawn as a quad covering the frame, texel for texel: the frame's top row is the
    // texture's first row.
    GoldenFrame DrawTexture(uint32_t textureId)
    {
        GoldenFrame frame;
        GpuProgram* program = gl->CreateGpuProgram(OpenGLProgramType, ProgramBlob, sizeof(ProgramBlob), nullptr);
        EXPECT_NE(program, nullptr);
        if (program == nullptr)
            return frame;
        ShaderProgramParameters parameters;
        EXPECT_TRUE(parameters.AddTexture("_MainTex", 0, 0, static_cast<int32_t>(TextureDimension::Tex2D), nullptr));
        parameters.Finalize();
        PropertySheet sheet;
        sheet.SetTexture(ShaderPropertyNameToID("_MainTex"), textureId, static_cast<int32_t>(TextureDimension::Tex2D));
        DynamicArray<uint8_t> values(Label68);
        EXPECT_TRUE(WriteSheetParameterValues(parameters, sheet, values));
        gl->BeginFrameRendering();
        const ColorRGBAf background{1, 0, 0, 1};
        gl->Clear(ClearFlag::Color | ClearFlag::Depth, &background, 1.0f, 0);
        gl->ApplyShaderParameters(program, &parameters, nullptr);
        gl->ApplyShaderParameterBuffer(values.Data(), values.Size(), nullptr);
        gl->ImmediateBegin(GeometryTopology::Quads, 0);
        gl->ImmediateTexCoordAll(0, 1, 0);
        gl->ImmediateVertex(-1, -1, 0);
        gl->ImmediateTexCoordAll(1, 1, 0);
        gl->ImmediateVertex(1, -1, 0);
        gl->ImmediateTexCoordAll(1, 0, 0);
        gl->ImmediateVertex(1, 1, 0);
        gl->ImmediateTexCoordAll(0, 0, 0);
        gl->ImmediateVertex(-1, 1, 0);
        gl->ImmediateEnd();
        gl->PresentFrame();
        gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
        gl->DestroyGpuProgram(program);
        EXPECT_TRUE(ReadGoldenFrame(*gl, AtlasSide, AtlasSide, frame));
        return frame;
    }

    GraphicsDevice* gl = nullptr;
    const EnvironmentSnapshot environment{"MESA_SHADER_CACHE_DIR", "LIBGL_ALWAYS_SOFTWARE"};
};

// The glyph as the font library renders it alone: the same face, size, flags and render mode.
struct LibraryGlyph {
    int32_t width = 0;
    int32_t rows = 0;
    std::vector<uint8_t> pixels;
};

LibraryGlyph RenderWithTheLibrary(FT_Library library, FT_Face face, uint32_t character)
{
    LibraryGlyph out;
    FT_Set_Transform(face, nullptr, nullptr);
    EXPECT_EQ(FT_Set_Char_Size(face, 0, FontSize * 64, 72, 72), 0);
    EXPECT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, character), FT_LOAD_NO_HINTING), 0);
    EXPECT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    (void)library;
    out.width = int32_t(bitmap.width);
    out.rows = int32_t(bitmap.rows);
    for (int32_t row = 0; row < out.rows; ++row)
        for (int32_t column = 0; column < out.width; ++column)
            out.pixels.push_back(bitmap.buffer[row * bitmap.pitch + column]);
    return out;
}

GoldenFrame AtlasImage(const TextureImageData& pixels)
{
    GoldenFrame frame;
    frame.width = pixels.GetWidth();
    frame.height = pixels.GetHeight();
    for (int32_t index = 0; index < frame.width * frame.height; ++index) {
        const uint8_t coverage = pixels.GetData()[index];
        frame.pixels.insert(frame.pixels.end(), {coverage, coverage, coverage, 255});
    }
    return frame;
}

}  // namespace

TEST_F(GLFontAtlasFrameTest, TheAtlasOfAShortTextMatchesTheLibrarysGlyphsAndItsGoldenImage)
{
    if (gl == nullptr)
        GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
    GetGraphicsCaps().editsTexturesOnCpu = 1;
    ReportCapture reports;
    Font* font = MakeDynamicFont({"DejaVu Sans"}, FontSize);
    const std::u16string text = u"Hamburgefonstiv 0123";
    ASSERT_TRUE(Request(*font, text));
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
    Texture2D* atlas = static_cast<Texture2D*>(ObjectRef::Dereference(font->GetTexture()));
    ASSERT_NE(atlas, nullptr);
    ASSERT_TRUE(atlas->IsUploaded());
    const TextureImageData* pixels = atlas->GetPixelData();
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(pixels->GetWidth(), AtlasSide);
    ASSERT_EQ(pixels->GetHeight(), AtlasSide);

    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, (folder / "DejaVuSans.ttf").c_str(), 0, &face), 0);
    const DynamicFont& data = font->Data();
    int32_t flippedGlyphs = 0;
    for (const char16_t code : text) {
        const GlyphRecord* record = data.FindRecord(data.LookupKey(code, 0, 0, 1.0f, nullptr));
        ASSERT_NE(record, nullptr) << char(code);
        const LibraryGlyph glyph = RenderWithTheLibrary(library, face, code);
        const int32_t cellX = int32_t(record->uv.x * AtlasSide + 0.5f) + 1;
        const int32_t cellY = int32_t((record->uv.y + record->uv.height) * AtlasSide + 0.5f) + 1;
        flippedGlyphs += record->flipped ? 1 : 0;
        for (int32_t row = 0; row < glyph.rows; ++row) {
            for (int32_t column = 0; column < glyph.width; ++column) {
                // A glyph on its side: stored (c, r) is rendered (w - 1 - r, h - 1 - c).
                const int32_t x = record->flipped ? cellX + (glyph.rows - 1 - row) : cellX + column;
                const int32_t y = record->flipped ? cellY + (glyph.width - 1 - column) : cellY + row;
                ASSERT_EQ(pixels->GetData()[y * AtlasSide + x], glyph.pixels[size_t(row * glyph.width + column)])
                    << char(code) << " at " << column << ", " << row;
            }
        }
    }
    EXPECT_GT(flippedGlyphs, 0);  // 'm' is wider than high at this size
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    const GoldenFrame image = AtlasImage(*pixels);
    EXPECT_EQ(CompareWithGolden("font_atlas_hamburgefonstiv", image), "");

    // The device's copy, drawn texel for texel.
    EXPECT_EQ(CompareWithGolden("font_atlas_hamburgefonstiv", DrawTexture(atlas->GetTextureId())), "");
}

TEST_F(GLFontAtlasFrameTest, GlyphsUploadedToRectanglesOfTheDeviceTextureDrawTheSameAtlas)
{
    if (gl == nullptr)
        GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
    ReportCapture reports;
    Font* font = MakeDynamicFont({"DejaVu Sans"}, FontSize);
    ASSERT_TRUE(Request(*font, u"Hamburgefonstiv 0123"));
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
    Texture2D* atlas = static_cast<Texture2D*>(ObjectRef::Dereference(font->GetTexture()));
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(CompareWithGolden("font_atlas_hamburgefonstiv", DrawTexture(atlas->GetTextureId())), "");
}
