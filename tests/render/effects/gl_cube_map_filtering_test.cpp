// The cube-map passes on the OpenGL device with the project's built-in blend, convolution and
// copy shaders (tools/cube_filter_shaders.h), found by name: a blend of two cube maps read back
// face by face, and a mip chain convolved and resolved from level 0 alone into every level. The
// tests skip, naming the step, only when no OpenGL context can be made.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

#include "graphics/image/image_reference.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/texture/cubemap.h"
#include "graphics/texture/render_texture.h"
#include "render/effects/cube_map_filtering.h"
#include "tests/render/camera/gl_camera_frame_fixture.h"
#include "tools/cube_filter_shaders.h"

namespace {

// Bakes flat-coloured cube maps on the CPU, or clears render-target cubes level by level, runs the
// blend and convolution passes over them, and judges the result from one pixel at the centre of a
// face. SetUp makes the three shaders and puts a filled name registry in its global slot, which
// has to happen before a pass looks a shader up; TearDown empties the slot before the base fixture
// tears down. Since each input face or level is one flat colour, the expected values follow from
// the inputs and no stored picture is needed.
constexpr int32_t FaceSize = 16;
constexpr int32_t RGBA32Format = 4;
constexpr int32_t FaceCount = CubeMapFiltering::FaceCount;
// No two faces share a colour, so with a tolerance of 1 a face drawn or read at the wrong index
// fails.
const ColorRGBA32 FacesA[FaceCount] = {{230, 60, 50, 255},  {60, 200, 80, 255},  {110, 160, 250, 255},
                                       {130, 90, 50, 255},  {240, 220, 60, 255}, {210, 80, 210, 255}};
// Differs from every face of A in each channel, the closest being blue 200 against 210 on the last
// face. The half blend's strict between test needs that gap: with equal channels no value could
// pass.
const ColorRGBA32 FlatB{20, 40, 200, 255};
constexpr uint32_t ClearColorOnly = 1;

// Signed and wider than a byte, so differences in either direction are plain arithmetic. Alpha is
// dropped because the tests compare colour alone.
struct Rgb {
    int32_t r, g, b;
};

class GLCubeMapFilteringTest : public GLCameraFrameTest {
protected:
    void SetUp() override
    {
        GLCameraFrameTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so this one
        // has to stop by itself when there is no device.
        if (gl == nullptr)
            return;
        names = Make<ShaderNameRegistry>();
        const std::pair<ShaderDescription, std::vector<uint8_t>> shaders[] = {
            {CubeFilterShaders::BlendShaderDescription(), CubeFilterShaders::BlendProgramData()},
            {CubeFilterShaders::ConvolutionShaderDescription(), CubeFilterShaders::ConvolutionProgramData()},
            {CubeFilterShaders::CopyShaderDescription(), CubeFilterShaders::CopyProgramData()}};
        for (const auto& [description, programData] : shaders) {
            Shader* shader = MakeShader(description, programData);
            // The registry is filled by hand, tying each shader's instance id to the name taken
            // from its description.
            names->Add(shader->GetInstanceId(), shader->GetName());
        }
        SetGlobalManager(ShaderNameRegistry::Slot, names);
    }

    void TearDown() override
    {
        // Mirrors the early return in SetUp: without a device the slot was not filled here, so it
        // is left alone.
        if (gl != nullptr)
            SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
        GLCameraFrameTest::TearDown();
    }

    // Makes a cube whose faces are each one flat colour. The array reference fixes the count at
    // compile time, so a list of another length does not build.
    Cubemap* BakedCube(const ColorRGBA32 (&faces)[FaceCount])
    {
        Cubemap* cube = Make<Cubemap>();
        EXPECT_TRUE(cube->InitTexture(FaceSize, FaceSize, RGBA32Format, 0, FaceCount, 1));
        for (int32_t face = 0; face < FaceCount; ++face) {
            ImageReference image;
            EXPECT_TRUE(cube->GetWritableImage(image, face, 0));
            auto* pixels = reinterpret_cast<ColorRGBA32*>(image.data);
            // Writes 16 x 16 = 256 pixels in one run, which relies on the rows following each
            // other without padding.
            std::fill(pixels, pixels + FaceSize * FaceSize, faces[face]);
        }
        // One upload after the loop carries all six faces; the fills before it only touch the CPU
        // image.
        cube->UploadTexture();
        return cube;
    }

    // Makes an empty cube target, with a mip chain on request. The settings come before Create,
    // which allocates from them.
    RenderTexture* CubeTarget(bool mips)
    {
        auto* texture = Make<RenderTexture>();
        texture->Reset();
        texture->SetDimension(int32_t(TextureDimension::Cube));
        texture->SetWidth(FaceSize);
        texture->SetHeight(FaceSize);
        texture->SetMipMap(mips);
        // With automatic mips off, the levels above 0 hold just what a clear or a pass drew there,
        // so a level that was left out cannot be hidden by a generated one.
        texture->SetAutoGenerateMips(false);
        EXPECT_TRUE(texture->Create());
        return texture;
    }

    // The colour at the centre of a face's level.
    Rgb CentreOf(RenderTexture& target, int32_t level, int32_t face)
    {
        // Makes this face and level the active target, which is what glReadPixels then reads from.
        EXPECT_TRUE(RenderTexture::SetActive(&target, level, face, 0, 0));
        // The side halves per level: 16 at level 0, so pixel (8, 8) is read, and 1 at level 4, so
        // pixel (0, 0) is. The lower bound of 1 keeps deeper levels from giving a size of 0.
        const int32_t size = std::max(FaceSize >> level, 1);
        uint8_t pixel[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(size / 2, size / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // Lets go of the cube, so it is not still the render target when a later pass samples it.
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        return Rgb{pixel[0], pixel[1], pixel[2]};
    }

    static void ExpectNear(const Rgb& got, const Rgb& expected, int32_t tolerance, const char* what)
    {
        EXPECT_NEAR(got.r, expected.r, tolerance) << what;
        EXPECT_NEAR(got.g, expected.g, tolerance) << what;
        EXPECT_NEAR(got.b, expected.b, tolerance) << what;
    }

    ShaderNameRegistry* names = nullptr;
};

Rgb ToRgb(const ColorRGBA32& color) { return Rgb{color.r, color.g, color.b}; }

// Factor 0 gives A face by face, 1 (and anything above, clamped) gives B, and a half lies
// between the two on every channel where they differ.
TEST_F(GLCubeMapFilteringTest, TheBlendMixesTheFacesOfTwoCubesByTheFactor)
{
    ColorRGBA32 flatB[FaceCount];
    std::fill(flatB, flatB + FaceCount, FlatB);
    Cubemap* a = BakedCube(FacesA);
    Cubemap* b = BakedCube(flatB);
    RenderTexture* target = CubeTarget(false);
    struct Case {
        float factor;
        const char* what;
    };
    // All three blends draw into the same target, so each case also has to overwrite the one
    // before it.
    for (const Case& test : {Case{0.0f, "factor 0"}, Case{7.0f, "factor 7, clamped to 1"}, Case{0.5f, "half"}}) {
        SCOPED_TRACE(test.what);
        ASSERT_TRUE(BlendCubeMaps(a, b, test.factor, *target)) << "the blend shader is found by name";
        for (int32_t face = 0; face < FaceCount; ++face) {
            SCOPED_TRACE(face);
            const Rgb got = CentreOf(*target, 0, face);
            const Rgb from = ToRgb(FacesA[face]);
            const Rgb to = ToRgb(FlatB);
            if (test.factor == 0.0f) {
                ExpectNear(got, from, 1, "A");
            } else if (test.factor > 1.0f) {
                ExpectNear(got, to, 1, "B");
            } else {
                // The half blend is only held strictly between its ends, not to a midpoint: red of
                // face 0 may be 21 to 229, between 20 and 230. Min and max are needed because A is
                // the larger on some channels and B on others.
                for (const auto& [value, low, high] : {std::tuple{got.r, from.r, to.r}, std::tuple{got.g, from.g, to.g},
                                                       std::tuple{got.b, from.b, to.b}}) {
                    EXPECT_GT(value, std::min(low, high));
                    EXPECT_LT(value, std::max(low, high));
                }
            }
        }
    }
}

// Level 0 holds one colour on every face and every other level starts black: convolving and
// resolving the chain draws every level, and blurs of one colour keep that colour.
TEST_F(GLCubeMapFilteringTest, AConvolvedChainCarriesLevelZeroIntoEveryLevel)
{
    RenderTexture* t0 = CubeTarget(true);
    RenderTexture* t1 = CubeTarget(true);
    const ColorRGBAf color{0.8f, 0.45f, 0.2f, 1.0f};
    const ColorRGBAf black{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t levels = 0;
    // Counts 16, 8, 4, 2 and 1, giving five levels.
    for (int32_t size = FaceSize; size > 0; size /= 2)
        ++levels;
    for (RenderTexture* texture : {t0, t1})
        for (int32_t level = 0; level < levels; ++level)
            for (int32_t face = 0; face < FaceCount; ++face) {
                ASSERT_TRUE(RenderTexture::SetActive(texture, level, face, 0, 0));
                // Only level 0 of t0 gets the colour. The scratch cube t1 starts black as well, so
                // any colour found later above level 0 can only have come from level 0 of t0.
                gl->Clear(ClearColorOnly, texture == t0 && level == 0 ? &color : &black, 1.0f, 0);
            }
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    // The reference is read back instead of worked out from the float colour, so the comparison
    // does not depend on how the target stores it.
    const Rgb levelZero = CentreOf(*t0, 0, 0);
    // Guards the final loop: if the clear had failed and everything were black, each level would
    // match a black reference.
    ASSERT_GT(levelZero.r, 100);
    ASSERT_EQ(CentreOf(*t0, 2, 3).r, 0) << "a level above 0 starts black";

    EXPECT_EQ(ConvolveCubeMapMips(t0, t1, false, CubeMapFiltering::AllFaces, 1, CubeMapFiltering::ThroughLastLevel, true),
              1);
    // The finished chain has to be in t0, the cube that is read here, and level 0 is included, so
    // the passes must also leave their source as it was.
    for (int32_t level = 0; level < levels; ++level)
        for (int32_t face = 0; face < FaceCount; ++face) {
            SCOPED_TRACE(testing::Message() << "level " << level << " face " << face);
            ExpectNear(CentreOf(*t0, level, face), levelZero, 2, "the colour of level 0");
        }
}

}  // namespace
