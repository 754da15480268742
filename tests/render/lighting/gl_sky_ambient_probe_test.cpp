// The sky ambient probe captured on the OpenGL device from one-pass sky materials drawn on the
// sky sphere: a constant colour, and a sky that is red above the horizon, blue below it and
// green toward +x. The skips happen only when no OpenGL context can be made.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/log/report_once.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/shaders/shader_system.h"
#include "math/color_space.h"
#include "math/math_constants.h"
#include "render/lighting/realtime/gi_environment_capture.h"
#include "render/lighting/sky_ambient_probe.h"
#include "tests/graphics/golden_image.h"
#include "tests/render/sky/sky_test_support.h"
#include "tests/support/report_capture.h"
#include "tools/builtin_shader_writer.h"
#include "tools/compiled_program_writer.h"

namespace {

using namespace SkyAmbientProbe;

// Builds small sky shaders from GLSL text, draws them through a real OpenGL device and compares
// the projected harmonics or the raw face texels with values worked out by hand. The fixture swaps
// in the OpenGL device before a test, and MakeSky wraps a colour snippet into a shader and a
// material. Afterwards these are released while the OpenGL device is still current, and the base
// fixture's device is put back. The active colour space is shared state that some tests change, so
// the fixture saves and restores it.
constexpr uint32_t MvpLocation = 0;

// The untransformed position serves as the direction, so the colour depends on where a point lies
// on the sphere and not on the camera of the face being drawn.
const char* const SkyVertex =
    "#version 450 core\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "out vec3 direction;\n"
    "void main() {\n"
    "    direction = inPosition;\n"
    "    gl_Position = modelViewProjection * vec4(inPosition, 1.0);\n"
    "}\n";

// The fragment stage's body writes colour from the normalised direction d.
std::vector<uint8_t> SkyProgramData(const std::string& body)
{
    // Interpolation across a triangle shortens the direction, hence the normalize per fragment.
    // The body has to assign colour on every path, since it is declared without a value.
    const std::string fragment = "#version 450 core\n"
                                 "in vec3 direction;\n"
                                 "out vec4 fragment;\n"
                                 "void main() {\n"
                                 "    vec3 d = normalize(direction);\n"
                                 "    vec3 colour;\n" +
                                 body + "    fragment = vec4(colour, 1.0);\n}\n";
    CompiledProgramRecipe recipe;
    recipe.programType = OpenGLProgramType;
    recipe.code = GlslStageCode(SkyVertex, fragment);
    recipe.channels = {{0, 12}};
    CompiledParameterRecipe mvp;
    mvp.name = "eg_MatrixMVP";
    mvp.rows = 4;
    mvp.columns = 4;
    mvp.isMatrix = 1;
    // Has to agree with the layout location written in SkyVertex, which is plain text and does not
    // follow the constant.
    mvp.index = MvpLocation;
    // The buffer's 64 bytes are exactly the one matrix it holds: 4 rows of 4 floats of 4 bytes.
    recipe.constantBuffers = {{"$Globals", 64, {mvp}}};
    return WriteProgramData({WriteCompiledProgram(recipe)});
}

class GLSkyAmbientProbeTest : public SkyTest {
protected:
    void SetUp() override
    {
        SkyTest::SetUp();
        PrepareOpenGLTestEnvironment();
        // Noted before the device is made, so that TearDown cleans up the property ids only if
        // they were not started before this test.
        hadPropertyIds = ShaderPropertyIdsStarted();
        gl = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        // The skip returns from SetUp with gl still null, and TearDown relies on that to leave out
        // everything the steps below would have set up.
        if (gl == nullptr)
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        SetRealGraphicsDevice(gl);
        SetThreadGraphicsDevice(gl);
        ResizeOpenGLBackBuffer(gl, 16, 16);
        // A shader system that already runs is used as it is and left running; only one started
        // here is cleaned up again.
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
        // Tests start in linear space, and those about gamma switch over themselves.
        savedColorSpace = ColorSpace::GetActive();
        ColorSpace::SetActive(ColorSpace::Linear);
    }
    // Materials go before the shaders they point at, then the sky meshes and pooled textures, all
    // while gl is still the current device. The device itself is destroyed only after that.
    void TearDown() override
    {
        if (gl != nullptr) {
            ColorSpace::SetActive(savedColorSpace);
            for (Material* material : materials)
                NativeObject::Destroy(material);
            for (Shader* shader : shaders)
                NativeObject::Destroy(shader);
            ReleaseSkyboxMeshes();
            RenderTexturePool::Get()->DestroyAll();
            gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
            if (!hadTables)
                CleanupShaderSystem();
            SetRealGraphicsDevice(nullptr);
            // The thread gets the base fixture's device again before gl is destroyed, so
            // SkyTest::TearDown does not run on a destroyed device.
            SetThreadGraphicsDevice(device);
            DestroyGraphicsDevice(gl);
            if (!hadPropertyIds)
                CleanupShaderPropertyIds();
            ReportOnce::Clear();
        }
        SkyTest::TearDown();
    }

    // Both the shader and the material are recorded in the fixture's lists and destroyed by
    // TearDown, so a test must not destroy them itself.
    Material* MakeSky(const std::string& body)
    {
        Shader* shader = Produce<Shader>();
        shaders.push_back(shader);
        SubShaderDescription subShader;
        subShader.passes.push_back(GlslPassDescription(1, false));
        ShaderDescription& description = shader->EditDescription();
        description.name = "Test/Sky";
        description.subShaders = {subShader};
        const std::vector<uint8_t> data = SkyProgramData(body);
        shader->GetProgramData().Resize(uint32_t(data.size()));
        std::memcpy(shader->GetProgramData().Data(), data.data(), data.size());
        // Called by hand because the shader is filled in memory and not read from storage. The
        // description and the program bytes have to be in place before it.
        shader->OnLoaded(LoadMode::AfterRead);
        Material* material = Produce<Material>();
        materials.push_back(material);
        material->SetShader(shader);
        return material;
    }

    GraphicsDevice* gl = nullptr;
    bool hadTables = false;
    bool hadPropertyIds = false;
    int32_t savedColorSpace = ColorSpace::NoProjectSettings;
    std::vector<Shader*> shaders;
    std::vector<Material*> materials;
};

}  // namespace

// A constant sky favours no direction, so the eight higher basis functions integrate to zero over
// the sphere and only coefficient 0 is left.
TEST_F(GLSkyAmbientProbeTest, AConstantSkyGivesItsColourInTheConstantTermOnly)
{
    ReportCapture reports;
    Material* sky = MakeSky("    colour = vec3(0.2, 0.4, 0.8);\n");
    ASSERT_TRUE(sky->GetShader()->IsSupported());
    SphericalHarmonicsL2 probe;
    bool usedFloat = false;
    probe.Clear();
    ASSERT_TRUE(RenderSkyToSH(*sky, DefaultFaceSize, probe, &usedFloat));
    // The device renders no half floats: the faces come as bytes, which hold these channels exactly.
    EXPECT_FALSE(usedFloat);
    // These are 51, 102 and 204 of 255, so the byte faces add no rounding error and the tolerance
    // can be one part in ten thousand.
    const float colour[3] = {0.2f, 0.4f, 0.8f};
    for (int32_t channel = 0; channel < 3; ++channel) {
        // A constant c against the constant basis value K0 integrates to c * K0 times the sphere's
        // area of 4 pi; the band factor then scales the result.
        const float expected = colour[channel] * K0 * BandFactors[0] * 4.0f * Maths::Pi;
        EXPECT_NEAR(probe.Coefficient(channel, 0), expected, expected * 1.0e-4f) << channel;
        for (int32_t k = 1; k < 9; ++k)
            EXPECT_NEAR(probe.Coefficient(channel, k), 0.0f, 1.0e-5f) << channel << " " << k;
    }
    // The condition keeps Reports()[0] from being read when there is no report to print.
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
}

// Each channel lights one half of the sphere, so the sign of its linear term shows how the faces
// were oriented: a flipped y would swap the signs of red and blue.
TEST_F(GLSkyAmbientProbeTest, RedAboveBlueBelowAndGreenTowardPlusXTurnTheLinearTerms)
{
    ReportCapture reports;
    Material* sky = MakeSky(
        "    colour = vec3(d.y > 0.0 ? 1.0 : 0.0, d.x > 0.0 ? 1.0 : 0.0, d.y < 0.0 ? 1.0 : 0.0);\n");
    SphericalHarmonicsL2 probe;
    ASSERT_TRUE(ComputeSkyAmbientProbe(sky, probe));
    // Coefficient 1 is -k1 y, coefficient 3 is -k1 x.
    EXPECT_LT(probe.Coefficient(0, 1), -0.1f);
    // Blue fills y < 0, where -k1 y is positive, so its term comes out above zero while red's
    // comes out below.
    EXPECT_GT(probe.Coefficient(2, 1), 0.1f);
    EXPECT_LT(probe.Coefficient(1, 3), -0.1f);
    // Red and blue each fill half the sphere.
    EXPECT_NEAR(probe.Coefficient(0, 0), probe.Coefficient(2, 0), 1.0e-3f);
    // Half the sphere lit gives half the constant term. The wider tolerance leaves room for the
    // finite number of texels along the horizon.
    EXPECT_NEAR(probe.Coefficient(0, 0), 0.5f * K0 * 4.0f * Maths::Pi, 0.02f);
    // No channel leans along z.
    for (int32_t channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(probe.Coefficient(channel, 2), 0.0f, 0.02f) << channel;
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
}

// The bytes read back count as encoded here, so 0.2 has to reach the probe as GammaToLinear(0.2)
// and not as 0.2.
TEST_F(GLSkyAmbientProbeTest, InGammaSpaceTheReadBackIsDecodedToLinear)
{
    ColorSpace::SetActive(ColorSpace::Gamma);
    Material* sky = MakeSky("    colour = vec3(0.2, 0.4, 0.8);\n");
    SphericalHarmonicsL2 probe;
    ASSERT_TRUE(ComputeSkyAmbientProbe(sky, probe));
    const float colour[3] = {0.2f, 0.4f, 0.8f};
    for (int32_t channel = 0; channel < 3; ++channel) {
        const float expected = GammaToLinear(colour[channel]) * K0 * 4.0f * Maths::Pi;
        EXPECT_NEAR(probe.Coefficient(channel, 0), expected, expected * 1.0e-4f) << channel;
    }
}

// The sky material is set before the first call, so the refusal can come only from the flat mode
// and not from a lack of sky.
TEST_F(GLSkyAmbientProbeTest, TheRenderSettingsTakeTheSkysProbeOnlyInTheSkyboxMode)
{
    Material* sky = MakeSky("    colour = vec3(0.2, 0.4, 0.8);\n");
    settings->SetAmbientMode(RenderSettings::AmbientFlat);
    settings->SetSkyboxMaterial(sky->GetInstanceId());
    EXPECT_FALSE(settings->UpdateAmbientProbeFromSky());
    settings->SetAmbientMode(RenderSettings::AmbientSkybox);
    // An intensity of 1 leaves the probe unscaled, so blue's plain constant term can be expected
    // below.
    settings->SetAmbientIntensity(1.0f);
    ASSERT_TRUE(settings->UpdateAmbientProbeFromSky());
    const float expected = 0.8f * K0 * 4.0f * Maths::Pi;
    EXPECT_NEAR(settings->GetAmbientProbeInUse().Coefficient(2, 0), expected, expected * 1.0e-4f);
}

TEST_F(GLSkyAmbientProbeTest, TheRealtimeEnvironmentTakesEachFaceOfTheSkyDecodedWithTheIntensity)
{
    ReportCapture reports;
    Material* sky = MakeSky(
        "    colour = vec3(d.y > 0.0 ? 1.0 : 0.0, d.x > 0.0 ? 1.0 : 0.0, d.y < 0.0 ? 1.0 : 0.0);\n");
    constexpr int32_t N = EnvironmentFaceSize;
    // Faces follow one another, each with N rows of N texels of four floats. With N = 8, face 2, x
    // 3, y 1 would start at (128 + 8 + 3) * 4 = 556.
    const auto texelOf = [](const std::vector<float>& buffer, int32_t face, int32_t x, int32_t y) {
        return &buffer[(size_t(face) * N * N + size_t(y) * N + size_t(x)) * 4];
    };
    // The sky cannot produce -1, so a texel that was left unwritten fails the checks.
    std::vector<float> buffer(size_t(EnvironmentBufferBytes) / sizeof(float), -1.0f);
    ASSERT_TRUE(RenderSkyboxFaces(*sky, N, buffer.data(), 1.0f));
    // Face order +X, -X, +Y, -Y, +Z, -Z; every texel of +Y looks up, of -Y down, of +X toward +x.
    for (int32_t y = 0; y < N; ++y) {
        for (int32_t x = 0; x < N; ++x) {
            EXPECT_EQ(texelOf(buffer, 2, x, y)[0], 1.0f) << x << "," << y;
            EXPECT_EQ(texelOf(buffer, 2, x, y)[2], 0.0f) << x << "," << y;
            EXPECT_EQ(texelOf(buffer, 3, x, y)[2], 1.0f) << x << "," << y;
            EXPECT_EQ(texelOf(buffer, 0, x, y)[1], 1.0f) << x << "," << y;
            EXPECT_EQ(texelOf(buffer, 1, x, y)[1], 0.0f) << x << "," << y;
            for (int32_t face = 0; face < EnvironmentFaceCount; ++face)
                EXPECT_EQ(texelOf(buffer, face, x, y)[3], 1.0f) << face;
        }
    }
    // The side faces are red above their middle row and blue below it.
    EXPECT_EQ(texelOf(buffer, 4, 3, 0)[0] + texelOf(buffer, 4, 3, N - 1)[0], 1.0f);

    // In gamma space the read-back is encoded: the intensity scales it before the decode.
    ColorSpace::SetActive(ColorSpace::Gamma);
    ASSERT_TRUE(RenderSkyboxFaces(*sky, N, buffer.data(), 0.5f));
    // Red is 1 on the +Y face: scaled first it is 0.5, which the sRGB curve decodes to about
    // 0.214. Decoding before scaling would leave 0.5.
    EXPECT_NEAR(texelOf(buffer, 2, 4, 4)[0], GammaToLinear(0.5f), 1.0e-6f);
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
}
