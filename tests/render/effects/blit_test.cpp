// The blits on the recording device: which passes they draw for each eye, the refused pass,
// the flipped and padded sources, the screen copy without a source, the multi-tap corners, the
// built-in materials and their missing shaders, and the keyword set and stereo mode they leave.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/shaders/shader_keyword_set.h"
#include "graphics/pixel_rect.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/texture/texture2d.h"
#include "render/effects/blit.h"
#include "render/effects/blit_stereo_scope.h"
#include "tests/render/sky/sky_test_support.h"
#include "tests/support/report_capture.h"

namespace {

constexpr int32_t SlotImmediateEnd = 153;

struct TexCoord {
    int32_t unit;
    float x;
    float y;
};

class BlitTest : public SkyTest {
protected:
    void SetUp() override
    {
        SkyTest::SetUp();
        savedKeywords = globals->keywords;
        names = Produce<ShaderNameRegistry>();
        SetGlobalManager(ShaderNameRegistry::Slot, names);
    }
    void TearDown() override
    {
        SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
        // The global properties may outlive the test: the keywords the cases set go.
        globals->keywords = savedKeywords;
        SkyTest::TearDown();
    }

    void AddShader(const char* name, int32_t passCount = 1)
    {
        names->Add(MakeShader(passCount, name)->GetInstanceId(), name);
    }

    RenderTexture* MakeTarget(int32_t width, int32_t height)
    {
        auto* texture = Produce<RenderTexture>();
        texture->Reset();
        texture->SetWidth(width);
        texture->SetHeight(height);
        return texture;
    }

    // The passes of the shader bound since the last call, in pass order; forgets them.
    static std::vector<int32_t> BoundPasses(Shader& shader)
    {
        std::vector<int32_t> bound;
        for (uint32_t index = 0; index < shader.GetPassCount(); ++index) {
            ShaderPass* pass = shader.GetPass(index);
            if (pass->boundState.passIndex >= 0)
                bound.push_back(pass->boundState.passIndex);
            pass->boundState.passIndex = -1;
        }
        return bound;
    }

    std::vector<std::string> Arguments(const char* name, size_t from) const
    {
        std::vector<std::string> out;
        for (size_t index = from; index < device->calls.size(); ++index)
            if (std::string(device->calls[index].name) == name)
                out.push_back(device->calls[index].arguments);
        return out;
    }

    // ImmediateTexCoordAll (unit -1) and ImmediateTexCoord calls from index from on.
    std::vector<TexCoord> TexCoords(size_t from) const
    {
        std::vector<TexCoord> out;
        for (size_t index = from; index < device->calls.size(); ++index) {
            const std::string name = device->calls[index].name;
            TexCoord coord{-1, 0.0f, 0.0f};
            float z = 0.0f;
            if (name == "ImmediateTexCoordAll")
                std::sscanf(device->calls[index].arguments.c_str(), "%f, %f, %f", &coord.x, &coord.y, &z);
            else if (name == "ImmediateTexCoord")
                std::sscanf(device->calls[index].arguments.c_str(), "%d, %f, %f, %f", &coord.unit, &coord.x, &coord.y,
                            &z);
            else
                continue;
            out.push_back(coord);
        }
        return out;
    }

    // The value the sheet applied at call index had under name; false when it had none.
    bool AppliedVector(size_t call, const std::string& name, float (&out)[4]) const
    {
        const ShaderPropertyId id = ShaderPropertyNameToID(name);
        for (const RecordingGraphicsDevice::AppliedVector& vector : device->appliedSheetVectors[call])
            if (vector.id == id) {
                std::copy(vector.value, vector.value + 4, out);
                return true;
            }
        return false;
    }

    ShaderNameRegistry* names = nullptr;
    ShaderKeywordSet savedKeywords;
};

// A shader runtime of the test's own that declares texture properties, given back to the shader
// when the test ends.
struct DeclaredTextures {
    Shader& shader;
    ShaderRuntime* previous;
    ShaderRuntime runtime;
    explicit DeclaredTextures(Shader& shader) : shader(shader), previous(shader.GetRuntime())
    {
        runtime.defaultProperties = PropertySheet::Construct(Label20);
    }
    ~DeclaredTextures() { shader.SetRuntime(previous); }
    DeclaredTextures(const DeclaredTextures&) = delete;
    DeclaredTextures& operator=(const DeclaredTextures&) = delete;
};

TEST_F(BlitTest, PassesEyesAndTheRefusedPassFollowTheTable)
{
    Material* material = MakeMaterial(3);
    material->SetName("Triple");
    RenderTexture* source = MakeTarget(16, 16);
    const struct {
        int32_t pass;
        int32_t stereoEyeMode;
        size_t quads;
        std::vector<int32_t> bound;
        std::vector<std::string> eyeMasks;
        size_t errors;
    } cases[] = {
        {-1, 0, 3, {0, 1, 2}, {}, 0},
        {1, 0, 1, {1}, {}, 0},
        {-1, 2, 6, {0, 1, 2}, {"1", "2", "3"}, 0},
        {3, 0, 0, {}, {}, 1},
        {3, 2, 0, {}, {}, 1},
    };
    GetGraphicsCaps().singlePassStereoMode = 2;
    globals->keywords.Enable(3);
    for (const auto& test : cases) {
        RenderTexture* destination = MakeTarget(16, 16);
        destination->stereoEyeMode = test.stereoEyeMode;
        const ShaderKeywordSet keywordsBefore = globals->keywords;
        const size_t draws = device->draws.size();
        const size_t calls = device->calls.size();
        ReportCapture reports;
        Graphics::BlitWithMaterial(*globals, source, destination, material, test.pass, BlitFlag::SetTarget,
                                   BlitAllSlices, BlitDefaultScale, BlitDefaultOffset);
        EXPECT_EQ(device->draws.size() - draws, test.quads) << "pass " << test.pass << " eye mode " << test.stereoEyeMode;
        EXPECT_EQ(BoundPasses(*material->GetShader()), test.bound) << "pass " << test.pass;
        EXPECT_EQ(Arguments("SetStereoEyeMask", calls), test.eyeMasks) << "pass " << test.pass;
        EXPECT_EQ(reports.CountContaining({"pass 3", "'Triple'", "has 3"}), test.errors);
        EXPECT_EQ(globals->keywords, keywordsBefore) << "pass " << test.pass;
        EXPECT_EQ(device->GetStereoRenderingMode(), 0);
        if (test.errors != 0) {
            EXPECT_EQ(device->calls.size(), calls) << "a refused pass touches nothing";
        }
    }
}

TEST_F(BlitTest, StereoSwitchesTheSinglePassModeAndKeywordForTheBlitOnlyAndLeavesAMonoCallerAlone)
{
    Material* material = MakeMaterial(1);
    GetGraphicsCaps().singlePassStereoMode = 1;
    RenderTexture* stereoTarget = MakeTarget(32, 16);
    stereoTarget->stereoEyeMode = StereoEyeModeBothEyes;
    RenderTexture* plainTarget = MakeTarget(32, 16);
    const struct {
        int32_t modeBefore;
        RenderTexture* destination;
        std::vector<std::string> modes;
    } cases[] = {
        {0, stereoTarget, {"1", "0"}},
        {0, plainTarget, {}},
        {2, plainTarget, {"0", "2"}},
        {1, stereoTarget, {}},
    };
    for (const auto& test : cases) {
        device->SetStereoRenderingMode(test.modeBefore);
        if (test.modeBefore != 0)
            globals->keywords.Enable(SinglePassStereoKeyword);
        else
            globals->keywords.Disable(SinglePassStereoKeyword);
        const ShaderKeywordSet before = globals->keywords;
        const size_t calls = device->calls.size();
        Graphics::BlitWithMaterial(*globals, nullptr, test.destination, material, BlitAllPasses, BlitFlag::SetTarget,
                                   BlitAllSlices, BlitDefaultScale, BlitDefaultOffset);
        EXPECT_EQ(Arguments("SetStereoRenderingMode", calls), test.modes) << "mode before " << test.modeBefore;
        EXPECT_EQ(device->GetStereoRenderingMode(), test.modeBefore);
        EXPECT_EQ(globals->keywords, before);
    }
    device->SetStereoRenderingMode(0);
}

TEST_F(BlitTest, FlippedAndPaddedSourcesChangeTheQuadsTextureRectangle)
{
    Material* material = MakeMaterial(1);
    RenderTexture* destination = MakeTarget(16, 16);
    GetGraphicsCaps().renderTextures.needsFlip = 1;
    RenderTexture* flipped = MakeTarget(16, 16);
    flipped->SetTexelHeightSign(false);
    ASSERT_LT(flipped->GetTexelHeight(), 0.0f);
    GetGraphicsCaps().npotLevel = 0;  // a 48 x 20 image sits in 64 x 32 storage
    Texture2D* padded = Produce<Texture2D>();
    padded->Reset();
    ASSERT_TRUE(padded->InitTexture(48, 20, 4, 0, 1, 1));
    ASSERT_EQ(padded->GetGLWidth(), 64);
    const struct {
        Texture* source;
        std::vector<float> corners;  // x, y of the four corners
    } cases[] = {
        {MakeTarget(16, 16), {0, 0, 0, 1, 1, 1, 1, 0}},
        {flipped, {0, 1, 0, 0, 1, 0, 1, 1}},
        {padded, {0, 0, 0, 20.0f / 32.0f, 48.0f / 64.0f, 20.0f / 32.0f, 48.0f / 64.0f, 0}},
    };
    for (const auto& test : cases) {
        const size_t calls = device->calls.size();
        Graphics::BlitWithMaterial(*globals, test.source, destination, material, 0, BlitFlag::SetTarget,
                                   BlitAllSlices, BlitDefaultScale, BlitDefaultOffset);
        const std::vector<TexCoord> coords = TexCoords(calls);
        ASSERT_EQ(coords.size(), 4u);
        for (size_t corner = 0; corner < 4; ++corner) {
            EXPECT_FLOAT_EQ(coords[corner].x, test.corners[corner * 2]) << "corner " << corner;
            EXPECT_FLOAT_EQ(coords[corner].y, test.corners[corner * 2 + 1]) << "corner " << corner;
        }
    }
}

TEST_F(BlitTest, WithoutASourceTheCurrentCamerasPixelRectOfTheScreenIsCopiedAndNoQuadDrawn)
{
    RenderTexture* destination = MakeTarget(64, 32);
    size_t calls = device->calls.size();
    Graphics::Blit(*globals, nullptr, destination);
    EXPECT_EQ(device->CountOf(SlotImmediateEnd), 0u);
    std::vector<std::string> copies = Arguments("CopyScreenRect", calls);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(copies[0].find("{0 0 64 32}"), std::string::npos) << copies[0];

    Camera* camera = MakeEntityCamera();
    camera->SetPixelRect(Rectf(10.4f, 5.6f, 20.2f, 10.0f));
    GetCameraRegistry()->SetCurrentCamera(camera);
    calls = device->calls.size();
    Graphics::Blit(*globals, nullptr, destination);
    copies = Arguments("CopyScreenRect", calls);
    ASSERT_EQ(copies.size(), 1u);
    Rectf pixelRect;
    camera->GetPixelRect(pixelRect);
    const RectInt rounded = RoundRectToPixels(pixelRect);
    const std::string expected = "{" + std::to_string(rounded.x) + " " + std::to_string(rounded.y) + " " +
                                 std::to_string(rounded.width) + " " + std::to_string(rounded.height) + "}";
    EXPECT_NE(copies[0].find(expected), std::string::npos) << copies[0];
    EXPECT_EQ(device->CountOf(SlotImmediateEnd), 0u);
    GetCameraRegistry()->SetCurrentCamera(nullptr);
}

TEST_F(BlitTest, BuiltInMaterialsComeFromTheirShadersAndAMissingShaderIsReportedAndDrawsNothing)
{
    RenderTexture* source = MakeTarget(16, 16);
    RenderTexture* destination = MakeTarget(16, 16);
    {
        ReportCapture reports;
        Graphics::CreateBlitMaterials();
        const std::string copyName = std::string("'") + BlitCopyShaderName + "'";
        const std::string arrayName = std::string("'") + BlitCopyArrayShaderName + "'";
        EXPECT_EQ(reports.CountContaining({copyName.c_str(), "missing"}), 1u);
        EXPECT_EQ(reports.CountContaining({arrayName.c_str(), "missing"}), 1u);
        reports.Clear();
        Graphics::Blit(*globals, source, destination);
        EXPECT_TRUE(device->draws.empty());
        EXPECT_EQ(reports.CountContaining({copyName.c_str(), "missing"}), 1u);
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(Graphics::GetBlitMaterial(), nullptr);
    }
    {
        // Start-up makes the materials before the data folder's registry is loaded: no report
        // then, and the first blit still finds the shader is missing.
        SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
        ReportCapture reports;
        Graphics::CreateBlitMaterials();
        EXPECT_EQ(reports.Count(), 0u);
        Graphics::Blit(*globals, source, destination);
        EXPECT_TRUE(device->draws.empty());
        EXPECT_EQ(reports.CountContaining({BlitCopyShaderName, "missing"}), 1u);
        SetGlobalManager(ShaderNameRegistry::Slot, names);
    }
    AddShader(BlitCopyShaderName, 1);
    AddShader(BlitCopyArrayShaderName, 2);
    ReportCapture reports;
    Graphics::CreateBlitMaterials();
    EXPECT_EQ(reports.Count(), 0u);
    Material* copy = Graphics::GetBlitMaterial();
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetShader()->GetName(), BlitCopyShaderName);
    EXPECT_EQ(Graphics::GetBlitMaterial(), copy) << "made once";

    Graphics::Blit(*globals, source, destination);
    EXPECT_EQ(device->draws.size(), 1u);
    RenderTexture* array = MakeTarget(16, 16);
    array->SetDimension(int32_t(TextureDimension::Tex2DArray));
    array->SetVolumeDepth(2);
    const size_t draws = device->draws.size();
    Graphics::Blit(*globals, array, destination);
    EXPECT_EQ(device->draws.size() - draws, 2u) << "the second material's two passes";
}

TEST_F(BlitTest, MultiTapEmitsFourCornersWithATexCoordPerTapAndKeepsTheMaterialsMainTexture)
{
    // A shader that declares the main texture, so that the blit binds the source to it.
    Shader* shader = MakeShader(1, "Taps");
    DeclaredTextures declaring(*shader);
    declaring.runtime.defaultProperties->AddTextureProperty(BlitMainTextureId(), nullptr);
    shader->SetRuntime(&declaring.runtime);
    Material* material = Produce<Material>();
    material->Reset();
    material->SetShader(shader);
    ASSERT_TRUE(material->HasProperty(BlitMainTextureId()));

    GetGraphicsCaps().renderTextures.needsFlip = 1;
    RenderTexture* source = MakeTarget(8, 4);
    // Made first: creating a texture sets its texel height afresh.
    ASSERT_NE(RenderTexture::EnsureCreated(source), nullptr);
    source->SetTexelHeightSign(false);
    RenderTexture* owners = MakeTarget(2, 2);
    RenderTexture* destination = MakeTarget(8, 4);
    const float offsets[3][2] = {{1.0f, 2.0f}, {-1.0f, 0.0f}, {0.5f, -1.0f}};
    for (Texture* held : {static_cast<Texture*>(owners), static_cast<Texture*>(nullptr)}) {
        material->SetTexture(BlitMainTextureId(), held);
        const size_t calls = device->calls.size();
        Graphics::BlitMultiTap(*globals, source, destination, material, 3, offsets, BlitAllSlices);
        const std::vector<TexCoord> coords = TexCoords(calls);
        ASSERT_EQ(coords.size(), 12u);
        // Flipped: the corners run (0, 1), (0, 0), (1, 0), (1, 1), and the taps' y offsets turn.
        const float corners[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
        for (size_t corner = 0; corner < 4; ++corner)
            for (size_t tap = 0; tap < 3; ++tap) {
                const TexCoord& coord = coords[corner * 3 + tap];
                EXPECT_EQ(coord.unit, int32_t(tap));
                EXPECT_FLOAT_EQ(coord.x, offsets[tap][0] / 8.0f + corners[corner][0]) << corner << " " << tap;
                EXPECT_FLOAT_EQ(coord.y, -offsets[tap][1] / 4.0f + corners[corner][1]) << corner << " " << tap;
            }
        EXPECT_EQ(material->GetTexture(BlitMainTextureId()), held) << "the owner's main texture stays";
    }
    EXPECT_EQ(Arguments("ImmediateBegin", 0).size(), 2u);
}

// In a side-by-side target (single-pass mode 1) each eye reads its half: the source through the
// blit's scale and offset, every other texture of the material that has a scale-offset and the
// camera's four screen textures over their whole width. Other stereo modes and mono blits leave
// them alone, and the material keeps its own values.
TEST_F(BlitTest, SideBySideEyesReadTheirHalfOfTheSourceOfEveryMaterialTextureAndOfTheScreenTextures)
{
    Shader* shader = MakeShader(1, "Eyes");
    DeclaredTextures declaring(*shader);
    PropertySheet& defaults = *declaring.runtime.defaultProperties;
    defaults.AddTextureProperty(BlitMainTextureId(), nullptr);
    defaults.AddTextureProperty(ShaderPropertyNameToID("detailTexture"), nullptr);
    shader->SetRuntime(&declaring.runtime);
    Material* material = Produce<Material>();
    material->Reset();
    material->SetShader(shader);
    ASSERT_TRUE(material->HasProperty(BlitMainTextureId()));

    RenderTexture* source = MakeTarget(32, 16);
    const BlitScaleOffset scale{2.0f, 1.0f};
    const BlitScaleOffset offset{0.25f, 0.0f};
    const float taps[1][2] = {{1.0f, 0.0f}};
    const std::vector<std::string> halfWidthTextures = {"detailTexture_SO", "_SceneDepthTexture_SO",
                                                        "_SceneDepthNormalsTexture_SO",
                                                        "_CameraMotionVectorsTexture_SO", "_GrabTexture_SO"};
    const struct {
        const char* name;
        int32_t capsMode;
        int32_t eyeMode;
        bool multiTap;
        bool perEye;
    } cases[] = {
        {"side by side", SideBySideStereoMode, StereoEyeModeBothEyes, false, true},
        {"side by side, multi-tap", SideBySideStereoMode, StereoEyeModeBothEyes, true, true},
        {"instanced stereo", 2, StereoEyeModeBothEyes, false, false},
        {"mono", SideBySideStereoMode, 0, false, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        GetGraphicsCaps().singlePassStereoMode = test.capsMode;
        RenderTexture* destination = MakeTarget(64, 16);
        destination->stereoEyeMode = test.eyeMode;
        const size_t from = device->appliedSheetVectors.size();
        if (test.multiTap)
            Graphics::BlitMultiTap(*globals, source, destination, material, 1, taps, BlitAllSlices);
        else
            Graphics::BlitWithMaterial(*globals, source, destination, material, BlitAllPasses, BlitFlag::SetTarget,
                                       BlitAllSlices, scale, offset);
        const size_t eyes = test.eyeMode == StereoEyeModeBothEyes ? 2 : 1;
        ASSERT_EQ(device->appliedSheetVectors.size() - from, eyes);
        for (size_t eye = 0; eye < eyes; ++eye) {
            const size_t call = from + eye;
            const float eyeOffset = test.perEye ? 0.5f * float(eye) : 0.0f;
            float value[4] = {};
            ASSERT_TRUE(AppliedVector(call, "mainTexture_SO", value)) << "eye " << eye;
            const float mainScale = test.multiTap ? 1.0f : scale.x;
            const float mainOffset = test.multiTap ? 0.0f : offset.x;
            EXPECT_FLOAT_EQ(value[0], test.perEye ? mainScale * 0.5f : mainScale) << "eye " << eye;
            EXPECT_FLOAT_EQ(value[2], eyeOffset + mainOffset) << "eye " << eye;
            for (const std::string& name : halfWidthTextures) {
                const bool applied = AppliedVector(call, name, value);
                EXPECT_EQ(applied, test.perEye) << name << " eye " << eye;
                if (applied) {
                    EXPECT_FLOAT_EQ(value[0], 0.5f) << name;
                    EXPECT_FLOAT_EQ(value[1], 1.0f) << name;
                    EXPECT_FLOAT_EQ(value[2], eyeOffset) << name;
                    EXPECT_FLOAT_EQ(value[3], 0.0f) << name;
                }
            }
        }
        float own[4] = {};
        material->GetVector(ShaderPropertyNameToID("detailTexture_SO"), own);
        EXPECT_FLOAT_EQ(own[0], 1.0f) << "the material keeps its own scale-offset";
        EXPECT_FLOAT_EQ(own[2], 0.0f);
    }
}

}  // namespace
