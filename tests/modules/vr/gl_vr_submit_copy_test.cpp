// The copy of a double-wide eye picture into the headset's texture per eye, on the OpenGL device:
// where the two textures hold the same texels the device copies the halves as they are and draws
// nothing, and those texels equal what the blit draws; where they differ (format, colour space,
// samples, size or a flipped picture) the blit still draws them. Draws are counted with a
// primitives query. The tests skip, naming the step, only when no OpenGL context can be made.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "graphics/shaders/shader_name_registry.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_format.h"
#include "modules/vr/vr_eye_textures.h"
#include "tests/render/camera/gl_camera_frame_fixture.h"
#include "tools/blit_shaders.h"

namespace {

constexpr int32_t EyeWidth = 48;
constexpr int32_t EyeHeight = 32;

// Puts a device capability back to the value it had when the guard was made.
class CapRestore {
public:
    explicit CapRestore(uint8_t& cap) : cap(cap), saved(cap) {}
    ~CapRestore() { cap = saved; }
    CapRestore(const CapRestore&) = delete;
    CapRestore& operator=(const CapRestore&) = delete;

private:
    uint8_t& cap;
    uint8_t saved;
};

class GLVRSubmitCopyTest : public GLCameraFrameTest {
protected:
    void SetUp() override
    {
        GLCameraFrameTest::SetUp();
        if (gl == nullptr)
            return;
        Shader* copy = MakeShader(BlitShaders::CopyShaderDescription(), BlitShaders::CopyProgramData());
        names = Make<ShaderNameRegistry>();
        names->Add(copy->GetInstanceId(), copy->GetName());
        SetGlobalManager(ShaderNameRegistry::Slot, names);
        glGenQueries(1, &query);
    }
    void TearDown() override
    {
        if (gl != nullptr) {
            glDeleteQueries(1, &query);
            SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
        }
        GLCameraFrameTest::TearDown();
    }

    RenderTexture* MakeTexture(int32_t width, int32_t height, RenderTextureFormat format = RenderTextureFormat::ARGB32,
                               int32_t samples = 1, bool sRGB = false)
    {
        auto* texture = Make<RenderTexture>();
        texture->Reset();
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetColorFormat(int32_t(format));
        texture->SetDepthFormat(0);
        texture->SetAntiAliasing(samples);
        // As a load writes it: the setter grants sRGB only in linear colour space, and never to
        // the device's high-precision format, which is ARGB32 here.
        texture->sRGBWanted = sRGB ? 1 : 0;
        EXPECT_TRUE(texture->Create());
        return texture;
    }

    static GLuint NameOf(const RenderTexture& texture) { return GLuint(texture.GetNativeTexturePtr()); }

    // A picture whose every texel differs from its neighbours, so that a shifted, scaled or
    // flipped copy shows.
    static std::vector<uint8_t> Pattern(int32_t width, int32_t height)
    {
        std::vector<uint8_t> texels(size_t(width) * size_t(height) * 4);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                uint8_t* texel = &texels[(size_t(y) * size_t(width) + size_t(x)) * 4];
                texel[0] = uint8_t(x * 5);
                texel[1] = uint8_t(y * 7);
                texel[2] = uint8_t(x * 3 + y * 11);
                texel[3] = 255;
            }
        return texels;
    }

    static void Upload(const RenderTexture& texture, const std::vector<uint8_t>& texels)
    {
        glTextureSubImage2D(NameOf(texture), 0, 0, 0, texture.GetWidth(), texture.GetHeight(), GL_RGBA,
                            GL_UNSIGNED_BYTE, texels.data());
    }

    static std::vector<uint8_t> ReadBack(const RenderTexture& texture)
    {
        std::vector<uint8_t> texels(size_t(texture.GetWidth()) * size_t(texture.GetHeight()) * 4);
        glGetTextureSubImage(NameOf(texture), 0, 0, 0, 0, texture.GetWidth(), texture.GetHeight(), 1, GL_RGBA,
                             GL_UNSIGNED_BYTE, GLsizei(texels.size()), texels.data());
        return texels;
    }

    // The half of a double-wide picture one eye takes.
    static std::vector<uint8_t> HalfOf(const std::vector<uint8_t>& wide, int32_t eye)
    {
        std::vector<uint8_t> half;
        for (int32_t y = 0; y < EyeHeight; ++y) {
            const auto row = wide.begin() + (ptrdiff_t(y) * EyeWidth * 2 + ptrdiff_t(eye) * EyeWidth) * 4;
            half.insert(half.end(), row, row + EyeWidth * 4);
        }
        return half;
    }

    // The primitives the device drew while the step ran.
    template <class Step>
    GLuint PrimitivesDrawnBy(Step step)
    {
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        step();
        glEndQuery(GL_PRIMITIVES_GENERATED);
        GLuint drawn = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &drawn);
        return drawn;
    }

    ShaderNameRegistry* names = nullptr;
    GLuint query = 0;
};

// The submit copy of a double-wide picture into a texture per eye at the same size copies on
// the device, drawing nothing; the blit of the same halves gives the same texels.
TEST_F(GLVRSubmitCopyTest, ARawCopyOfTheHalvesDrawsNothingAndEqualsTheirBlit)
{
    ASSERT_NE(GetGraphicsCaps().copiesTextureRegions, 0) << "the OpenGL device copies regions itself";
    VREyeTextures textures;
    textures.Configure(VR_LAYOUT_DOUBLE_WIDE, false, 1);
    VRDeviceInterface table{};
    table.textureLayouts = VR_LAYOUT_SEPARATE;
    table.textureSetCount = 1;
    table.eyeTextureWidth = EyeWidth;
    table.eyeTextureHeight = EyeHeight;
    table.keepExactWidth = 1;
    textures.SetSizes(table);
    ASSERT_TRUE(textures.Create(1.0f));
    textures.SelectSet(0);
    ASSERT_TRUE(textures.UsesExtraSet());
    RenderTexture& wide = *textures.ExtraSet().left;
    const VRTextureSet& submit = *textures.SubmitSet();
    ASSERT_EQ(wide.GetWidth(), EyeWidth * 2);
    const std::vector<uint8_t> picture = Pattern(EyeWidth * 2, EyeHeight);
    Upload(wide, picture);

    EXPECT_EQ(PrimitivesDrawnBy([&] { textures.CopyForSubmit(); }), 0u);
    // The blit of the same halves, into textures of their own, with the device's copies taken away.
    RenderTexture* blitted[2] = {MakeTexture(EyeWidth, EyeHeight), MakeTexture(EyeWidth, EyeHeight)};
    {
        const CapRestore restoreCopies(GetGraphicsCaps().copiesTextureRegions);
        GetGraphicsCaps().copiesTextureRegions = 0;
        EXPECT_FALSE(VREyeTextures::CopiesHalfRaw(wide, *blitted[0]));
        EXPECT_GT(PrimitivesDrawnBy([&] { VREyeTextures::CopyHalves(wide, blitted[0], blitted[1]); }), 0u);
    }

    const RenderTexture* copied[2] = {submit.left, submit.right};
    for (int32_t eye = 0; eye < 2; ++eye) {
        const std::vector<uint8_t> half = HalfOf(picture, eye);
        EXPECT_TRUE(ReadBack(*copied[eye]) == half) << "the copy of eye " << eye;
        EXPECT_TRUE(ReadBack(*blitted[eye]) == half) << "the blit of eye " << eye;
    }
}

// An eye texture that would not hold the half's texels as they are gets the blit, which draws
// them in its own form.
TEST_F(GLVRSubmitCopyTest, AHalfThatMustChangeOnItsWayIsBlitted)
{
    RenderTexture* wide = MakeTexture(EyeWidth * 2, EyeHeight);
    const std::vector<uint8_t> picture = Pattern(EyeWidth * 2, EyeHeight);
    Upload(*wide, picture);
    ASSERT_TRUE(VREyeTextures::CopiesHalfRaw(*wide, *MakeTexture(EyeWidth, EyeHeight)));

    struct Case {
        const char* what;
        RenderTextureFormat format;
        bool sRGB;
        int32_t samples;
        int32_t width;
    };
    // Two half floats are as wide as four bytes: the device would copy their bits unconverted.
    const Case cases[] = {
        {"another format", RenderTextureFormat::RGHalf, false, 1, EyeWidth},
        {"another colour space", RenderTextureFormat::ARGB32, true, 1, EyeWidth},
        {"more samples", RenderTextureFormat::ARGB32, false, 4, EyeWidth},
        {"another width", RenderTextureFormat::ARGB32, false, 1, EyeWidth / 2},
    };
    for (const Case& row : cases) {
        RenderTexture* eye = MakeTexture(row.width, EyeHeight, row.format, row.samples, row.sRGB);
        EXPECT_FALSE(VREyeTextures::CopiesHalfRaw(*wide, *eye)) << row.what;
        EXPECT_GT(PrimitivesDrawnBy([&] { VREyeTextures::CopyHalves(*wide, nullptr, eye); }), 0u) << row.what;
        if (row.format != RenderTextureFormat::RGHalf)
            continue;
        // The red and green of the right half arrive converted, each within a step.
        const std::vector<uint8_t> got = ReadBack(*eye);
        const std::vector<uint8_t> half = HalfOf(picture, 1);
        ASSERT_EQ(got.size(), half.size());
        size_t differing = 0;
        for (size_t texel = 0; texel < got.size(); texel += 4)
            for (size_t channel = 0; channel < 2; ++channel)
                differing += std::abs(int32_t(got[texel + channel]) - int32_t(half[texel + channel])) > 1 ? 1 : 0;
        EXPECT_EQ(differing, 0u) << row.what;
    }
    // A flipped picture must be turned upright. Render textures here are never flipped; on a
    // device whose render textures are, the half is not copied as it is.
    RenderTexture* eye = MakeTexture(EyeWidth, EyeHeight);
    const CapRestore restoreFlip(GetGraphicsCaps().renderTextures.needsFlip);
    GetGraphicsCaps().renderTextures.needsFlip = 1;
    wide->SetTexelHeightSign(false);
    EXPECT_FALSE(VREyeTextures::CopiesHalfRaw(*wide, *eye)) << "a flipped source";
    wide->SetTexelHeightSign(true);
}

}  // namespace
