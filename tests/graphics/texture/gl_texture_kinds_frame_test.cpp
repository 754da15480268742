// The other texture kinds drawn as a user sees them on the OpenGL device: a cube map of six
// solid faces sampled along the six axis directions, slice 1 of a 2D array, the middle slice
// of a 3D texture, face 3 of cube 1 of a cube array, a device copy of a region of a 2D
// texture, a texture streamed through the upload queue from a resource file, one loaded from
// a PNG, one from a JPEG and a copy of a region of the PNG texture, each a 32 x 32 cell of one
// 256 x 64 frame compared with its golden image. Beside the frame, each cell's centre is
// checked against the colour it must show (the JPEG's within a tolerance). The test skips,
// naming the failed step, only when no OpenGL context can be made.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/image/image_reference.h"
#include "graphics/parameter_value_buffer.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/texture/cubemap.h"
#include "graphics/texture/cubemap_array.h"
#include "graphics/texture/texture2d_array.h"
#include "graphics/texture/texture3d.h"
#include "graphics/texture/texture_copy.h"
#include "graphics/texture/texture_image_data.h"
#include "graphics/texture/texture_upload_queue.h"
#include "graphics/vertex_format.h"
#include "tests/graphics/image/image_file_writer.h"
#include "tests/graphics/texture/gl_texture_device_test.h"
#include "tests/support/report_capture.h"

namespace {

constexpr int32_t CellSize = 32;
constexpr int32_t CellsPerRow = 8;

// One program per sampler kind: the texture coordinate carries what the kind samples with
// (a direction, or a position and a layer).
std::string ProgramFor(const char* samplerType, const char* lookup)
{
    std::string blob =
        "#version 450 core\n"
        "layout(location = 0) in vec3 inPosition;\n"
        "layout(location = 3) in vec3 inTexCoord;\n"
        "out vec3 coord;\n"
        "void main() { coord = inTexCoord; gl_Position = vec4(inPosition, 1.0); }\n";
    blob.push_back('\0');
    blob += std::string("#version 450 core\nlayout(binding = 0) uniform ") + samplerType +
            " mainTexture;\nin vec3 coord;\nout vec4 fragment;\nvoid main() { fragment = " + lookup + "; }\n";
    return blob;
}

const ColorRGBA32 FaceColours[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                    {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
const float FaceDirections[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

std::vector<ColorRGBA32> Solid(int32_t count, ColorRGBA32 colour) { return std::vector<ColorRGBA32>(size_t(count), colour); }

// Four 2 x 2 quadrants, file rows top first: red and green above, blue and white below.
const ColorRGBA32 QuadrantColours[2][2] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, {255, 255, 255, 255}}};

std::vector<uint8_t> QuadrantPng()
{
    ImageFileWriter::PngShape shape;
    shape.width = shape.height = 4;
    std::vector<std::vector<uint8_t>> rows;
    for (int32_t y = 0; y < 4; ++y) {
        std::vector<uint8_t> row;
        for (int32_t x = 0; x < 4; ++x) {
            const ColorRGBA32 colour = QuadrantColours[y / 2][x / 2];
            row.insert(row.end(), {colour.r, colour.g, colour.b, colour.a});
        }
        rows.push_back(row);
    }
    return ImageFileWriter::WritePng(shape, rows);
}

// 32 x 32 in 16 x 16 quadrants, whole coding blocks each: orange, teal, purple and yellow.
const uint8_t JpegQuadrants[2][2][3] = {{{255, 128, 0}, {0, 128, 128}}, {{128, 0, 128}, {255, 255, 0}}};

std::vector<uint8_t> QuadrantJpeg()
{
    std::vector<uint8_t> rgb;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const uint8_t* colour = JpegQuadrants[y / 16][x / 16];
            rgb.insert(rgb.end(), colour, colour + 3);
        }
    return ImageFileWriter::WriteJpeg(32, 32, rgb, 95, false);
}

class GLTextureKindsFrameTest : public GLTextureDeviceTest<TextureStoreTest, 256, 64> {
protected:
    void BeforeStartup() override
    {
        GLTextureDeviceTest::BeforeStartup();
        TextureUploadQueue::CreateGlobal();
    }
    void BeforeStop() override
    {
        GLTextureDeviceTest::BeforeStop();
        TextureUploadQueue::DestroyGlobal();
    }

    // A non-readable 4 x 4 texture of format 4, point filtered, whose pixels the upload queue
    // reads from offset 16 of a resource file: texel (x, y) is (64 x, 64 y, 200, 255).
    Texture2D* LoadStreamed()
    {
        std::vector<uint8_t> resource(16, 0);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                resource.insert(resource.end(), {uint8_t(64 * x), uint8_t(64 * y), 200, 255});
        EXPECT_TRUE(FileSystem::WriteAllBytes(resource.data(), resource.size(), (folder + "/kinds.resource").c_str()));
        StoredTexture stored;
        stored.readable = 0;
        stored.filterMode = TextureSettings::FilterPoint;
        stored.anisoLevel = 0;
        stored.mipMapBias = 0.0f;
        stored.streamOffset = 16;
        stored.streamSize = 64;
        stored.path = "kinds.resource";
        return Load(WriteTextureFile("kinds.assets", {stored}, false), 1);
    }
    struct Cell {
        Texture* texture;
        TextureDimension dimension;
        GpuProgram* program;
        float coord[3];  // constant over the cell, or (u, v) spanning it when spansUV
        bool spansUV;
    };

    GpuProgram* MakeProgram(const char* samplerType, const char* lookup)
    {
        const std::string blob = ProgramFor(samplerType, lookup);
        GpuProgram* program = gl->CreateGpuProgram(OpenGLProgramType, blob.data(), uint32_t(blob.size()), nullptr);
        EXPECT_NE(program, nullptr) << samplerType;
        programs.push_back(program);
        return program;
    }
    void ReleaseDeviceObjects() override
    {
        gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
        for (GpuProgram* program : programs)
            gl->DestroyGpuProgram(program);
        for (NativeObject* object : objects)
            NativeObject::Destroy(object);
    }
    template <class T>
    T* Make()
    {
        T* object = static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        object->SetFilterMode(TextureSettings::FilterPoint);
        object->SetWrapMode(TextureSettings::WrapClamp);
        objects.push_back(object);
        return object;
    }
    void Draw(const Cell& cell, int32_t index)
    {
        ShaderProgramParameters parameters;
        ASSERT_TRUE(parameters.AddTexture("_MainTex", 0, 0, static_cast<int32_t>(cell.dimension), nullptr));
        parameters.Finalize();
        PropertySheet sheet;
        sheet.SetTexture(ShaderPropertyNameToID("_MainTex"), cell.texture->GetTextureId(),
                         static_cast<int32_t>(cell.dimension));
        DynamicArray<uint8_t> values(Label68);
        ASSERT_TRUE(WriteSheetParameterValues(parameters, sheet, values));
        gl->ApplyShaderParameters(cell.program, &parameters, nullptr);
        gl->ApplyShaderParameterBuffer(values.Data(), values.Size(), nullptr);
        const float left = -1.0f + 2.0f * float((index % CellsPerRow) * CellSize) / FrameWidth;
        const float right = left + 2.0f * CellSize / FrameWidth;
        const float top = 1.0f - 2.0f * float((index / CellsPerRow) * CellSize) / FrameHeight;
        const float bottom = top - 2.0f * CellSize / FrameHeight;
        const float corners[4][4] = {{left, bottom, 0, 0}, {right, bottom, 1, 0}, {right, top, 1, 1}, {left, top, 0, 1}};
        gl->ImmediateBegin(GeometryTopology::Quads, 0);
        for (const auto& corner : corners) {
            if (cell.spansUV)
                gl->ImmediateTexCoordAll(corner[2], corner[3], cell.coord[2]);
            else
                gl->ImmediateTexCoordAll(cell.coord[0], cell.coord[1], cell.coord[2]);
            gl->ImmediateVertex(corner[0], corner[1], 0);
        }
        gl->ImmediateEnd();
    }

    std::vector<GpuProgram*> programs;
    std::vector<NativeObject*> objects;
};

}  // namespace

TEST_F(GLTextureKindsFrameTest, EveryKindIsDrawnWithTheColoursItHolds)
{
    ReportCapture reports;
    // A cube of six solid faces.
    Cubemap* cube = Make<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(4, 4, 4, 0, 6, 1));
    for (int32_t face = 0; face < 6; ++face) {
        ImageReference image;
        ASSERT_TRUE(cube->GetWritableImage(image, face, 0));
        const std::vector<ColorRGBA32> colours = Solid(16, FaceColours[face]);
        std::memcpy(image.data, colours.data(), 64);
    }
    cube->UploadTexture();
    // A 2D array whose slice 1 is a gradient.
    Texture2DArray* array = Make<Texture2DArray>();
    ASSERT_TRUE(array->Create(4, 4, 3, 4, false));
    std::vector<ColorRGBA32> gradient(16);
    for (int32_t index = 0; index < 16; ++index)
        gradient[size_t(index)] = ColorRGBA32{uint8_t(index * 16), uint8_t(255 - index * 16), 128, 255};
    for (int32_t slice = 0; slice < 3; ++slice)
        ASSERT_TRUE(array->SetPixels32(16, slice == 1 ? gradient.data() : Solid(16, {0, 0, 0, 255}).data(), slice, 0));
    array->Apply(false);
    // A 4 x 4 x 4 volume whose slices are red, green, blue and white: the middle samples blue.
    Texture3D* volume = Make<Texture3D>();
    ASSERT_TRUE(volume->Create(4, 4, 4, 4, false));
    std::vector<ColorRGBA32> slices;
    for (int32_t slice = 0; slice < 4; ++slice) {
        const ColorRGBA32 colour = slice < 3 ? FaceColours[slice] : ColorRGBA32{255, 255, 255, 255};
        const std::vector<ColorRGBA32> solid = Solid(16, colour);
        slices.insert(slices.end(), solid.begin(), solid.end());
    }
    ASSERT_TRUE(volume->SetPixels32(64, slices.data(), 0));
    volume->Apply(false);
    // Two cubes; face 3 of cube 1 is orange, everything else grey.
    CubemapArray* cubes = Make<CubemapArray>();
    ASSERT_TRUE(cubes->Init(4, 4, 2, 4, false));
    for (int32_t element = 0; element < 2; ++element)
        for (int32_t face = 0; face < 6; ++face)
            ASSERT_TRUE(cubes->SetPixels32(16,
                                           Solid(16, element == 1 && face == 3 ? ColorRGBA32{255, 128, 0, 255}
                                                                               : ColorRGBA32{64, 64, 64, 255})
                                               .data(),
                                           face, element, 0));
    cubes->Apply(false);
    // A region of a 2D texture copied on the device into a black one.
    Texture2D* source = Make<Texture2D>();
    ASSERT_TRUE(source->InitTexture(4, 4, 4, 0, 1, 1));
    std::memcpy(source->GetPixelData()->GetData(), gradient.data(), 64);
    source->UploadTexture();
    Texture2D* copy = Make<Texture2D>();
    ASSERT_TRUE(copy->InitTexture(4, 4, 4, 0, 1, 1));
    const std::vector<ColorRGBA32> black = Solid(16, ColorRGBA32{0, 0, 0, 255});
    std::memcpy(copy->GetPixelData()->GetData(), black.data(), 64);
    copy->UploadTexture();
    ASSERT_TRUE(CopyTextureRegion(source, 0, 0, 0, 0, 2, 2, copy, 0, 0, 2, 2));
    // Streamed through the queue from a resource file.
    Texture2D* streamed = LoadStreamed();
    ASSERT_NE(streamed, nullptr);
    EXPECT_TRUE(TextureUploadQueue::IsDone(streamed->GetAsyncUpload()));
    EXPECT_EQ(streamed->GetPixelData(), nullptr) << "the queue uploaded it and the block is dropped";
    // Loaded from a small PNG and from a JPEG.
    const std::vector<uint8_t> pngBytes = QuadrantPng();
    Texture2D* png = Make<Texture2D>();
    ASSERT_TRUE(png->LoadImageAndApply(pngBytes.data(), uint32_t(pngBytes.size()), 0, false));
    const std::vector<uint8_t> jpegBytes = QuadrantJpeg();
    Texture2D* jpeg = Make<Texture2D>();
    ASSERT_TRUE(jpeg->LoadImageAndApply(jpegBytes.data(), uint32_t(jpegBytes.size()), 0, false));
    ASSERT_EQ(jpeg->GetDataWidth(), 32);
    // The PNG's lower-left quadrant (blue, engine rows 0 and 1) copied to the right half of the
    // lower rows of a black texture of the PNG texture's format (the device copies bytes).
    Texture2D* pngCopy = Make<Texture2D>();
    ASSERT_EQ(png->GetPixelData()->GetFormat(), Texture2D::PngDefaultFormat);
    ASSERT_TRUE(pngCopy->InitTexture(4, 4, Texture2D::PngDefaultFormat, 0, 1, 1));
    for (int32_t texel = 0; texel < 16; ++texel)
        std::memcpy(pngCopy->GetPixelData()->GetData() + texel * 4, "\xff\0\0\0", 4);  // alpha first
    pngCopy->UploadTexture();
    ASSERT_TRUE(CopyTextureRegion(png, 0, 0, 0, 0, 2, 2, pngCopy, 0, 0, 2, 0));
    for (Texture* texture :
         std::initializer_list<Texture*>{cube, array, volume, cubes, source, copy, streamed, png, jpeg, pngCopy})
        EXPECT_NE(gl->GetNativeTexture(texture->GetTextureId()), nullptr) << texture->GetName();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");

    GpuProgram* cubeProgram = MakeProgram("samplerCube", "texture(mainTexture, coord)");
    GpuProgram* arrayProgram = MakeProgram("sampler2DArray", "texture(mainTexture, vec3(coord.xy, 1.0))");
    GpuProgram* volumeProgram = MakeProgram("sampler3D", "texture(mainTexture, vec3(coord.xy, 0.625))");
    GpuProgram* cubeArrayProgram = MakeProgram("samplerCubeArray", "texture(mainTexture, vec4(coord, 1.0))");
    GpuProgram* flatProgram = MakeProgram("sampler2D", "texture(mainTexture, coord.xy)");
    std::vector<Cell> cells;
    for (const auto& direction : FaceDirections)
        cells.push_back({cube, TextureDimension::Cube, cubeProgram, {direction[0], direction[1], direction[2]}, false});
    cells.push_back({array, TextureDimension::Tex2DArray, arrayProgram, {0, 0, 0}, true});
    cells.push_back({volume, TextureDimension::Tex3D, volumeProgram, {0, 0, 0}, true});
    cells.push_back({cubes, TextureDimension::CubeArray, cubeArrayProgram, {0, -1, 0}, false});
    cells.push_back({copy, TextureDimension::Tex2D, flatProgram, {0, 0, 0}, true});
    for (Texture* flat : std::initializer_list<Texture*>{streamed, png, jpeg, pngCopy})
        cells.push_back({flat, TextureDimension::Tex2D, flatProgram, {0, 0, 0}, true});

    gl->BeginFrameRendering();
    const ColorRGBAf background{0, 0, 0, 1};
    gl->Clear(ClearFlag::Color | ClearFlag::Depth, &background, 1.0f, 0);
    for (size_t index = 0; index < cells.size(); ++index)
        Draw(cells[index], int32_t(index));
    gl->PresentFrame();

    const GoldenFrame frame = ReadFrame();
    const auto centre = [&](int32_t cell) {
        const int32_t x = (cell % CellsPerRow) * CellSize + CellSize / 2 + 4;
        const int32_t y = (cell / CellsPerRow) * CellSize + CellSize / 2 + 4;
        const uint8_t* pixel = &frame.pixels[(size_t(y) * FrameWidth + size_t(x)) * 4];
        return ColorRGBA32{pixel[0], pixel[1], pixel[2], pixel[3]};
    };
    for (int32_t face = 0; face < 6; ++face) {
        EXPECT_EQ(centre(face).r, FaceColours[face].r) << "face " << face;
        EXPECT_EQ(centre(face).g, FaceColours[face].g) << "face " << face;
        EXPECT_EQ(centre(face).b, FaceColours[face].b) << "face " << face;
    }
    EXPECT_EQ(centre(7).r, 0) << "the middle slice of the volume is blue";
    EXPECT_EQ(centre(7).b, 255);
    EXPECT_EQ(centre(8).r, 255) << "face 3 of cube 1";
    EXPECT_EQ(centre(8).g, 128);
    // The centre samples texel (2, 1), counted from the bottom-left of a 4 x 4 texture: of the
    // streamed texture (128, 64, 200); of the PNG its lower-right quadrant, white; of the
    // 32 x 32 JPEG texel (20, 11), yellow; of the PNG copy the blue quadrant copied there.
    const ColorRGBA32 expected[4] = {{128, 64, 200, 255}, {255, 255, 255, 255}, {255, 255, 0, 255}, {0, 0, 255, 255}};
    const int32_t tolerance[4] = {0, 0, 8, 0};
    for (int32_t index = 0; index < 4; ++index) {
        const ColorRGBA32 seen = centre(10 + index);
        SCOPED_TRACE(10 + index);
        EXPECT_LE(std::abs(seen.r - expected[index].r), tolerance[index]);
        EXPECT_LE(std::abs(seen.g - expected[index].g), tolerance[index]);
        EXPECT_LE(std::abs(seen.b - expected[index].b), tolerance[index]);
    }
    const std::string mismatch = CompareWithGolden("texture_kinds_cells", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}
