// Four quads on the OpenGL device, each lit by real light components through the forward setup:
// a directional main light and four vertex lights through AssignObjectLights and
// SetupForwardBaseLights, a point light with the attenuation texture and a spot light with its
// cookie through SetupForwardAddLight. A small GLSL program reads the device's built-in light
// position, colour and vertex-light values, the texture the setup put in the device's light
// texture slot, the light matrix the setup made and the setup's keyword bits. The 64 x 64 frame equals its golden image.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/shader.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_pass_description.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_system.h"
#include "render/lighting/light_shader_setup.h"
#include "render/lighting/object_light_assignment.h"
#include "tests/graphics/golden_image.h"
#include "tests/render/lighting/light_test_support.h"
#include "tests/support/report_capture.h"
#include "tools/compiled_program_writer.h"

namespace {

constexpr int32_t FrameSize = 64;

// Both stages declare every uniform at the location the program's table gives it.
const char* const Uniforms =
    "layout(location = 0) uniform vec4 lightPosition;\n"
    "layout(location = 1) uniform vec4 lightColor;\n"
    "layout(location = 2) uniform mat4 lightMatrix;\n"
    "layout(location = 6) uniform float keywords;\n"
    "layout(location = 7) uniform vec4 vertexLightX;\n"
    "layout(location = 8) uniform vec4 vertexLightY;\n"
    "layout(location = 9) uniform vec4 vertexLightZ;\n"
    "layout(location = 10) uniform vec4 vertexLightAttenuation;\n"
    "layout(location = 11) uniform vec4 vertexLightColor0;\n"
    "layout(location = 12) uniform vec4 vertexLightColor1;\n"
    "layout(location = 13) uniform vec4 vertexLightColor2;\n"
    "layout(location = 14) uniform vec4 vertexLightColor3;\n"
    "layout(binding = 0) uniform sampler2D lightTexture;\n"
    "bool HasKeyword(int bit) { return (int(keywords) & bit) != 0; }\n"
    "const vec3 normal = vec3(0.0, 0.0, 1.0);\n";

// The quads lie in the z = 0 plane of world space, drawn straight as clip coordinates, facing +z.
const char* const VertexBody =
    "layout(location = 0) in vec3 inPosition;\n"
    "out vec3 worldPosition;\n"
    "out vec3 vertexLighting;\n"
    "void main() {\n"
    "    worldPosition = inPosition;\n"
    "    vertexLighting = vec3(0.0);\n"
    "    if (HasKeyword(0x80000)) {\n"
    "        vec4 dx = vertexLightX - inPosition.x;\n"
    "        vec4 dy = vertexLightY - inPosition.y;\n"
    "        vec4 dz = vertexLightZ - inPosition.z;\n"
    "        vec4 lengthSquared = dx * dx + dy * dy + dz * dz;\n"
    "        vec4 facing = max(vec4(0.0), dz * normal.z) * inversesqrt(lengthSquared);\n"
    "        vec4 amount = facing / (1.0 + lengthSquared * vertexLightAttenuation);\n"
    "        vertexLighting = vertexLightColor0.rgb * amount.x + vertexLightColor1.rgb * amount.y +\n"
    "                         vertexLightColor2.rgb * amount.z + vertexLightColor3.rgb * amount.w;\n"
    "    }\n"
    "    gl_Position = vec4(inPosition.xy, 0.0, 1.0);\n"
    "}\n";
const char* const FragmentBody =
    "in vec3 worldPosition;\n"
    "in vec3 vertexLighting;\n"
    "out vec4 fragment;\n"
    "void main() {\n"
    "    vec3 color = vertexLighting;\n"
    "    vec3 toLight = normalize(lightPosition.xyz - worldPosition * lightPosition.w);\n"
    "    float facing = max(0.0, dot(normal, toLight));\n"
    "    if (HasKeyword(2)) {\n"
    "        color += lightColor.rgb * facing;\n"
    "    } else if (HasKeyword(8)) {\n"
    "        vec3 lightSpace = (lightMatrix * vec4(worldPosition, 1.0)).xyz;\n"
    "        float attenuation = texture(lightTexture, vec2(dot(lightSpace, lightSpace), 0.5)).r;\n"
    "        color += lightColor.rgb * attenuation * facing;\n"
    "    } else if (HasKeyword(1)) {\n"
    "        vec4 cookieSpace = lightMatrix * vec4(worldPosition, 1.0);\n"
    "        vec2 uv = cookieSpace.xy / cookieSpace.w + 0.5;\n"
    "        bool inside = cookieSpace.w > 0.0 && all(greaterThanEqual(uv, vec2(0.0))) &&\n"
    "                      all(lessThanEqual(uv, vec2(1.0)));\n"
    "        float cookie = inside ? texture(lightTexture, uv).a : 0.0;\n"
    "        color += lightColor.rgb * cookie * facing;\n"
    "    }\n"
    "    fragment = vec4(color, 1.0);\n"
    "}\n";

std::vector<uint8_t> LitProgramBlob()
{
    const std::string header = "#version 450 core\n" + std::string(Uniforms);
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(header + VertexBody, header + FragmentBody);
    program.channels = {{0, 12}};
    CompiledConstantBufferSpec globals{"$Globals", 0, {}};
    const auto vector = [&](const char* name, uint32_t location) {
        globals.parameters.push_back({name, 0, 1, 4, 0, 0, location});
    };
    vector("eg_MainLightPosition", 0);
    vector("eg_MainLightColor", 1);
    globals.parameters.push_back({"_LightMatrix", 0, 4, 4, 1, 0, 2});
    globals.parameters.push_back({"_LightKeywords", 0, 1, 1, 0, 0, 6});
    vector("eg_VertexLightPosX", 7);
    vector("eg_VertexLightPosY", 8);
    vector("eg_VertexLightPosZ", 9);
    vector("eg_VertexLightAtten", 10);
    vector("eg_LightColor0", 11);
    vector("eg_LightColor1", 12);
    vector("eg_LightColor2", 13);
    vector("eg_LightColor3", 14);
    program.constantBuffers = {globals};
    program.resources = {{"_LightTexture", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    return WriteCompiledProgram(program);
}

// A rotation of angle degrees about a unit axis.
Quaternionf AxisAngle(const Vector3f& axis, float degrees)
{
    const float half = degrees * 3.14159265f / 360.0f;
    const float s = std::sin(half);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

class GLLitQuadsFrameTest : public LightTest {
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        PrepareOpenGLTestEnvironment();
        hadPropertyIds = ShaderPropertyIdsStarted();
        gl = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        if (gl == nullptr)
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        SetRealGraphicsDevice(gl);
        SetThreadGraphicsDevice(gl);
        ResizeOpenGLBackBuffer(gl, FrameSize, FrameSize);
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
    }
    void TearDown() override
    {
        if (gl != nullptr) {
            if (pass != nullptr)
                pass->Release();
            pass = nullptr;
            gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
            for (const uint32_t id : {AttenuationId, CookieId})
                gl->DeleteTexture(id);
            if (!hadTables)
                CleanupShaderSystem();
            SetRealGraphicsDevice(nullptr);
            SetThreadGraphicsDevice(device);
            DestroyGraphicsDevice(gl);
            if (!hadPropertyIds)
                CleanupShaderPropertyIds();
            // Creating the device filled the process's capability record; it goes back as it was.
            GetGraphicsCaps() = savedCaps;
        }
        LightTest::TearDown();
    }

    // The attenuation curve as the red channel of a 16 x 1 texture, sampled at the squared
    // distance over the squared range.
    void UploadAttenuationTexture()
    {
        std::vector<uint8_t> texels;
        for (int32_t i = 0; i < 16; ++i) {
            const float x = (float(i) + 0.5f) / 16.0f;
            const uint8_t value = uint8_t(std::lround(LightAttenuation(x) * 255.0f));
            texels.insert(texels.end(), {value, value, value, 255});
        }
        gl->UploadTexture(AttenuationId, 2, texels.data(), uint32_t(texels.size()), 16, 1, 4, 1, 0, 0, 0);
        gl->SetTextureParams(AttenuationId, 2, 1, 1, 1, 0.0f, false, 0, 0);
    }

    // An 8 x 8 cookie: a 3 x 3 checker of open cells in its alpha inside a closed border.
    TestCookie* UploadCookie()
    {
        std::vector<uint8_t> texels;
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                const bool border = x == 0 || y == 0 || x == 7 || y == 7;
                const bool open = !border && ((x - 1) / 2 + (y - 1) / 2) % 2 == 0;
                texels.insert(texels.end(), {255, 255, 255, uint8_t(open ? 255 : 0)});
            }
        }
        gl->UploadTexture(CookieId, 2, texels.data(), uint32_t(texels.size()), 8, 8, 4, 1, 0, 0, 0);
        gl->SetTextureParams(CookieId, 2, 1, 1, 1, 0.0f, false, 0, 0);
        TestCookie* cookie = MakeCookie(8, 8);
        cookie->SetStoredId(CookieId);
        return cookie;
    }

    // The pass binds with the setup's keywords, its light matrix and the texture in the device's
    // light texture slot, each as a property of the material.
    void Bind(const Shader& shader, uint32_t keywords)
    {
        PropertySheet material;
        material.SetFloat(ShaderPropertyNameToID("_LightKeywords"), float(keywords));
        const BuiltinTextureSlot& slot = gl->GetBuiltinValues().textures[LightBuiltins::LightTexture];
        material.SetTextureRaw(ShaderPropertyNameToID("_LightTexture"), uint32_t(slot.words[0]), slot.words[1]);
        float matrix[16];
        std::memcpy(matrix, GetLightPassValues().lightMatrix.data, sizeof(matrix));
        material.SetMatrix(ShaderPropertyNameToID("_LightMatrix"), matrix);
        ASSERT_TRUE(ShaderParameters::BindPass(*gl, *pass, 0, &material, nullptr, &shader, nullptr, nullptr));
    }

    // The quad of the frame's quarter whose top-left corner is (left, top) in clip space.
    void DrawQuad(float left, float top)
    {
        const float right = left + 0.9f;
        const float bottom = top - 0.9f;
        gl->ImmediateBegin(GeometryTopology::Quads, 0);
        gl->ImmediateVertex(left, bottom, 0);
        gl->ImmediateVertex(right, bottom, 0);
        gl->ImmediateVertex(right, top, 0);
        gl->ImmediateVertex(left, top, 0);
        gl->ImmediateEnd();
    }

    static constexpr uint32_t AttenuationId = 0x7FFF2000u;
    static constexpr uint32_t CookieId = 0x7FFF2001u;
    GraphicsDevice* gl = nullptr;
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    ShaderPassRuntime* pass = nullptr;
    bool hadTables = false;
    bool hadPropertyIds = false;
};

TEST_F(GLLitQuadsFrameTest, QuadsLitThroughTheForwardSetupMatchTheirGoldenFrame)
{
    Shader shader;
    shader.SetName("LitQuads");
    const std::vector<uint8_t> data = WriteProgramData({LitProgramBlob()});
    shader.GetProgramData().Resize(uint32_t(data.size()));
    std::memcpy(shader.GetProgramData().Data(), data.data(), data.size());
    ShaderPassDescription description;
    description.programMask = (1u << VertexStageSlot) | (1u << FragmentStageSlot);
    for (int32_t slot : {VertexStageSlot, FragmentStageSlot}) {
        SubProgramDescription variant;
        variant.blobIndex = 0;
        variant.programType = OpenGLProgramType;
        description.programs[slot].subPrograms.push_back(variant);
    }
    description.state.cullMode = ShaderStateValue{0.0f, NoShaderPropertyId};
    description.state.depthCompare = ShaderStateValue{0.0f, NoShaderPropertyId};
    ReportCapture reports;
    pass = ShaderPassRuntime::CreateFromDescription(description, &shader);
    ASSERT_NE(pass, nullptr);
    ASSERT_TRUE(pass->IsSupported("LitQuads"));
    UploadAttenuationTexture();
    TextureBindInfo attenuation;
    attenuation.textureId = AttenuationId;
    attenuation.dimension = 2;
    const TextureBindInfo noSpotTexture;

    // Top left: a warm directional light tilted 30 degrees off the quads' normal, the main light.
    Light* sun = MakeLight(LightType::Directional, {}, true, AxisAngle(Vector3f(1, 0, 0), 150.0f));
    sun->SetColor(ColorRGBAf(1.0f, 0.75f, 0.35f, 1.0f));
    // Top right: a bright point light of range 0.6 just above the quad's centre.
    Light* point = MakeLight(LightType::Point, Vector3f(0.45f, 0.55f, 0.2f));
    point->SetColor(ColorRGBAf(0.4f, 0.9f, 1.0f, 1.0f));
    point->SetRange(0.6f);
    point->SetIntensity(3.5f);
    // Bottom left: a spot light of 45 degrees looking down on the quad from 1 unit, its cookie a
    // checker.
    Light* spot = MakeLight(LightType::Spot, Vector3f(-0.55f, -0.45f, 1.0f), true, AxisAngle(Vector3f(0, 1, 0), 180.0f));
    spot->SetSpotAngle(45.0f);
    spot->SetRange(3.0f);
    spot->SetColor(ColorRGBAf(1.0f, 0.85f, 0.6f, 1.0f));
    TestCookie* cookie = UploadCookie();
    spot->SetCookie(cookie);
    // Bottom right: four coloured point lights over the quad's corners, per vertex.
    const Vector3f corners[4] = {{0.05f, -0.05f, 0.3f}, {0.95f, -0.05f, 0.3f}, {0.05f, -0.95f, 0.3f},
                                 {0.95f, -0.95f, 0.3f}};
    const ColorRGBAf colors[4] = {{1, 0.2f, 0.2f, 1}, {0.2f, 1, 0.2f, 1}, {0.2f, 0.3f, 1, 1}, {1, 1, 0.6f, 1}};
    std::vector<Light*> vertexLights;
    for (int32_t i = 0; i < 4; ++i) {
        vertexLights.push_back(MakeLight(LightType::Point, corners[i]));
        vertexLights.back()->SetColor(colors[i]);
        vertexLights.back()->SetRange(1.0f);
        vertexLights.back()->SetIntensity(3.0f);
    }
    ASSERT_EQ(reports.Count(), 0u) << reports.Reports()[0].text;

    // The records of two cameras: one sees only the sun (its main light), the other the four
    // point lights, which with no pixel lights allowed all go per vertex.
    ActiveLightList sunRecords;
    ActiveLight::InitDirectional(*sunRecords.Push(), *sun);
    sunRecords.hasMainLight = 1;
    ActiveLightList pointRecords;
    const CameraCullingState culling;
    const CameraLightParams params = CameraLightParams::FromCullingState(culling);
    const Rectf screen[2] = {Rectf(0, 0, 1, 1), Rectf(0, 0, 1, 1)};
    for (Light* light : vertexLights) {
        const Vector3f p = light->GetSharedData()->GetPosition();
        InitLocalLight(params, culling, *light, Vector4f(p.x, p.y, p.z, light->GetEffectiveRange()), screen, false, true,
                       1.0f, *pointRecords.Push());
    }
    ObjectLightBuffer buffer(LabelTempThread);
    ObjectLightSettings settings;
    ObjectLightTarget target;
    const SortedLight sunOnly[1] = {{0, 1.0f}};
    const int64_t sunLit = AssignObjectLights(buffer, sunOnly, 1, sunRecords, target, false, settings);
    const SortedLight fourPoints[4] = {{0, 4.0f}, {1, 3.0f}, {2, 2.0f}, {3, 1.0f}};
    const int64_t vertexLit = AssignObjectLights(buffer, fourPoints, 4, pointRecords, target, false, settings);
    ASSERT_GE(sunLit, 0);
    ASSERT_GE(vertexLit, 0);
    ASSERT_EQ(buffer.RecordAt(uint32_t(sunLit)).mainLight, &sunRecords[0]);
    ASSERT_EQ(buffer.RecordAt(uint32_t(vertexLit)).vertexLightCount, 4);

    gl->BeginFrameRendering();
    const ColorRGBAf background{0.05f, 0.05f, 0.1f, 1.0f};
    gl->Clear(ClearFlag::Color | ClearFlag::Depth, &background, 1.0f, 0);

    uint32_t keywords = 0;
    SetupForwardBaseLights(buffer.RecordAt(uint32_t(sunLit)), keywords, noSpotTexture, attenuation, *gl);
    EXPECT_EQ(keywords, LightKeywords::Directional);
    Bind(shader, keywords);
    DrawQuad(-1.0f, 1.0f);

    keywords = 0;
    TextureBindInfo noCookie;
    SetupForwardAddLight(*point->GetSharedData(), 1.0f, keywords, noCookie, noSpotTexture, attenuation, *gl);
    EXPECT_EQ(keywords, LightKeywords::Point);
    Bind(shader, keywords);
    DrawQuad(0.0f, 1.0f);

    keywords = 0;
    TextureBindInfo cookieInfo;
    TextureBindInfo::Set(cookieInfo, cookie, true);
    SetupForwardAddLight(*spot->GetSharedData(), 1.0f, keywords, cookieInfo, noSpotTexture, attenuation, *gl);
    EXPECT_EQ(keywords, LightKeywords::Spot);
    Bind(shader, keywords);
    DrawQuad(-1.0f, 0.0f);

    keywords = 0;
    SetupForwardBaseLights(buffer.RecordAt(uint32_t(vertexLit)), keywords, noSpotTexture, attenuation, *gl);
    EXPECT_EQ(keywords, LightKeywords::VertexLights);
    Bind(shader, keywords);
    DrawQuad(0.0f, 0.0f);
    gl->PresentFrame();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");

    GoldenFrame frame;
    ASSERT_TRUE(ReadGoldenFrame(*gl, FrameSize, FrameSize, frame));
    const auto pixel = [&](int32_t x, int32_t y) { return &frame.pixels[(size_t(y) * FrameSize + x) * 4]; };
    // The sun's quad is evenly lit at cos 30 degrees of its colour.
    EXPECT_NEAR(pixel(16, 16)[0], 255 * 0.866, 2);
    EXPECT_NEAR(pixel(16, 16)[2], 255 * 0.35 * 0.866, 2);
    // The point light is brightest under itself and gone at the quad's corners.
    EXPECT_GT(pixel(46, 14)[2], 200);
    EXPECT_LE(pixel(33, 1)[2], 2);
    // The cookie's open centre cell lets the spot through; the closed cell beside it does not.
    EXPECT_GT(pixel(14, 46)[0], 180);
    EXPECT_LT(pixel(8, 46)[0], 40);
    // The vertex lights tint their corners.
    EXPECT_GT(pixel(34, 34)[0], pixel(34, 34)[1]);
    EXPECT_GT(pixel(59, 34)[1], pixel(59, 34)[0]);
    const std::string mismatch = CompareWithGolden("lit_quads", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
    sunRecords.Clear();
    pointRecords.Clear();
}

}  // namespace
