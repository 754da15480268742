// Cameras rendering whole frames on the OpenGL device through the frame loop's camera step: a
// cube turned 30 degrees about y with the forward-lit material of the sample's lit scene, one
// directional light, a flat ambient, the six-face skybox, a second camera inset over the first,
// and a transparent quad before the cube. Each 160 x 120 frame equals its golden image under
// tests/render/golden/, and three pixels of each are checked by value, at places projected
// from the geometry through the camera. The tests skip, naming the step, only when no OpenGL
// context can be made.

#include <gtest/gtest.h>

#include "tests/render/camera/gl_camera_frame_fixture.h"

namespace {

constexpr int32_t FrameWidth = 160;
constexpr int32_t FrameHeight = 120;
const ColorRGBAf QuadAlbedo{0.20f, 0.90f, 0.35f, 0.5f};

// The cube's face turned to -z faces away from the light, the one turned to +x towards it.
const Vector3f AwayFace{0, 0, -1};
const Vector3f LitFace{1, 0, 0};

TEST_F(GLCameraFrameTest, ACubeLitByOneDirectionalLightOverTheSolidClear)
{
    Camera* camera = MakeSceneCamera(2);
    const GoldenFrame frame = RenderFrame();
    ExpectNoReport();

    ExpectColor(frame, {2, 2}, Background, "the background");
    const Pixel lit = PixelOf(*camera, CubeFaceCentre(LitFace));
    const Pixel away = PixelOf(*camera, CubeFaceCentre(AwayFace));
    EXPECT_GT(Brightness(frame, lit), Brightness(frame, away) + 100.0f);
    ExpectColor(frame, lit, LitColor(CubeAlbedo, Quaternionf::RotateVector(LitScene::CubeRotation(), LitFace)),
                "the lit face");
    // The face turned away takes the ambient term alone.
    const ColorRGBAf ambientTerm{CubeAlbedo.r * Ambient.r, CubeAlbedo.g * Ambient.g, CubeAlbedo.b * Ambient.b, 1.0f};
    ExpectColor(frame, away, ambientTerm, "the face turned away");
    const std::string mismatch = Compare("lit_cube", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

TEST_F(GLCameraFrameTest, TheSkyClearDrawsTheSixFaceSkyboxAroundTheCube)
{
    settings->skyboxMaterial = ObjectRef{MakeSkyboxMaterial()->GetInstanceId()};
    Camera* camera = MakeSceneCamera(1);
    const GoldenFrame frame = RenderFrame();
    ExpectNoReport();

    // Every direction the camera sees past the cube is nearest +z: the +z face's colour.
    const Vector3f ahead = LitScene::CameraPosition + Vector3f(-1.5f, 1.0f, 3.0f);
    const Pixel sky = PixelOf(*camera, ahead);
    ExpectColor(frame, sky, LitScene::SkyboxFaceColors[0], "the sky's +z face");
    ExpectColor(frame, {FrameWidth - 3, FrameHeight - 3}, LitScene::SkyboxFaceColors[0], "the sky's +z face");
    // The cube stays in front of the sky.
    const Pixel lit = PixelOf(*camera, CubeFaceCentre(LitFace));
    ExpectColor(frame, lit, LitColor(CubeAlbedo, Quaternionf::RotateVector(LitScene::CubeRotation(), LitFace)),
                "the lit face");
    const std::string mismatch = Compare("lit_cube_skybox", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

TEST_F(GLCameraFrameTest, ASecondCameraInsetOverTheFirstShowsTheCubeAgain)
{
    Camera* first = MakeSceneCamera(2);
    Camera* inset = MakeSceneCamera(3, 1.0f);
    inset->SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 0.5f, 0.5f));
    const GoldenFrame frame = RenderFrame();
    ExpectNoReport();

    // The cube twice: the face turned away as the first camera sees it, left of the inset, and
    // the lit face as the inset sees it, in the top right quarter.
    const Pixel full = PixelOf(*first, CubeFaceCentre(AwayFace));
    const Pixel small = PixelOf(*inset, CubeFaceCentre(LitFace));
    EXPECT_LT(full.x, FrameWidth / 2);
    EXPECT_GE(small.x, FrameWidth / 2);
    EXPECT_LT(small.y, FrameHeight / 2);
    const ColorRGBAf ambientTerm{CubeAlbedo.r * Ambient.r, CubeAlbedo.g * Ambient.g, CubeAlbedo.b * Ambient.b, 1.0f};
    ExpectColor(frame, full, ambientTerm, "the face turned away in the full frame");
    const ColorRGBAf litColor = LitColor(CubeAlbedo, Quaternionf::RotateVector(LitScene::CubeRotation(), LitFace));
    ExpectColor(frame, small, litColor, "the lit face in the inset");
    // The inset clears depth alone: around its cube, and outside it, the first camera's
    // background.
    ExpectColor(frame, {FrameWidth - 3, 2}, Background, "the first camera's background in the inset");
    ExpectColor(frame, {2, FrameHeight - 3}, Background, "the first camera's background outside the inset");
    const std::string mismatch = Compare("lit_cube_inset", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

TEST_F(GLCameraFrameTest, ATransparentQuadBlendsOverTheOpaqueCubeBehindIt)
{
    Shader* transparent = MakeShader(LitScene::LitShaderDescription(true), LitScene::LitProgramData());
    Material* quadMaterial = MakeLitMaterial(*transparent, QuadAlbedo);
    quadMaterial->SetCustomRenderQueue(3000);
    Mesh* quadMesh = MakeMesh(LitScene::MakeQuadGeometry());
    // Halfway to the camera, on the line from the camera to the centre of the face turned away.
    const Vector3f behind = CubeFaceCentre(AwayFace);
    const float halfway = 0.5f;
    const Vector3f quadAt = LitScene::CameraPosition + (behind - LitScene::CameraPosition) * halfway;
    MakeRenderer(*quadMesh, *quadMaterial, quadAt, Quaternionf::Identity());
    Camera* camera = MakeSceneCamera(2);
    const GoldenFrame frame = RenderFrame();
    ExpectNoReport();

    const Pixel through = PixelOf(*camera, behind);
    ASSERT_EQ(through.x, PixelOf(*camera, quadAt).x);
    const ColorRGBAf awayColor = LitColor(CubeAlbedo, Quaternionf::RotateVector(LitScene::CubeRotation(), AwayFace));
    const ColorRGBAf quadColor = LitColor(QuadAlbedo, Vector3f(0, 0, -1));
    // Source alpha over what is behind: the quad's colour, then each 8-bit result blended.
    const int32_t blended[3] = {
        ToByte(quadColor.r * QuadAlbedo.a + float(ToByte(awayColor.r)) / 255.0f * (1.0f - QuadAlbedo.a)),
        ToByte(quadColor.g * QuadAlbedo.a + float(ToByte(awayColor.g)) / 255.0f * (1.0f - QuadAlbedo.a)),
        ToByte(quadColor.b * QuadAlbedo.a + float(ToByte(awayColor.b)) / 255.0f * (1.0f - QuadAlbedo.a))};
    ExpectColor(frame, through, blended, "the quad over the cube");
    // Beside the quad the background.
    ExpectColor(frame, {2, 2}, Background, "the background");
    const std::string mismatch = Compare("lit_cube_transparent_quad", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

// ---- Shadows ------------------------------------------------------------------------------
// The lit shader with shadows: its main pass darkens the main light's term by the shadow map
// (compared through eg_WorldToShadow0, with a constant bias), weighted by the strength
// the light gives it; its second pass, typed as the shadow-caster pass, writes depth alone.
const char* const ShadowLitVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 4) uniform mat4 objectToWorld;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 1) in vec3 inNormal;\n"
    "out vec3 worldNormal;\n"
    "out vec3 worldPosition;\n"
    "void main() {\n"
    "    worldNormal = mat3(objectToWorld) * inNormal;\n"
    "    worldPosition = (objectToWorld * vec4(inPosition, 1.0)).xyz;\n"
    "    gl_Position = modelViewProjection * vec4(inPosition, 1.0);\n"
    "}\n";
// With cascades the receiver picks its cascade by its view distance against the far split of
// each (eg_LightSplitsFar) and compares through that cascade's tile of the map.
const char* const ShadowLitFragment =
    "#version 450 core\n"
    "layout(location = 8) uniform vec4 mainLightPosition;\n"
    "layout(location = 9) uniform vec4 mainLightColor;\n"
    "layout(location = 10) uniform vec4 ambientSky;\n"
    "layout(location = 11) uniform vec4 albedo;\n"
    "layout(location = 12) uniform mat4 worldToShadow0;\n"
    "layout(location = 16) uniform vec4 shadowStrength;\n"
    "layout(location = 17) uniform mat4 worldToShadow1;\n"
    "layout(location = 21) uniform mat4 worldToView;\n"
    "layout(location = 25) uniform vec4 splitsFar;\n"
    "layout(binding = 0) uniform sampler2DShadow shadowMap;\n"
    "in vec3 worldNormal;\n"
    "in vec3 worldPosition;\n"
    "out vec4 fragment;\n"
    "void main() {\n"
    "    float facing = max(0.0, dot(normalize(worldNormal), normalize(mainLightPosition.xyz)));\n"
    "    float distance = -(worldToView * vec4(worldPosition, 1.0)).z;\n"
    "    mat4 worldToShadow = distance < splitsFar.x ? worldToShadow0 : worldToShadow1;\n"
    "    vec4 s = worldToShadow * vec4(worldPosition, 1.0);\n"
    "    float visible = texture(shadowMap, vec3(s.xy / s.w, s.z / s.w - 0.006));\n"
    "    float attenuation = mix(1.0, visible, 1.0 - shadowStrength.x);\n"
    "    vec3 light = ambientSky.rgb + mainLightColor.rgb * facing * attenuation;\n"
    "    fragment = vec4(albedo.rgb * light, albedo.a);\n"
    "}\n";
const char* const CasterVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "void main() { gl_Position = modelViewProjection * vec4(inPosition, 1.0); }\n";
const char* const CasterFragment = "#version 450 core\nvoid main() {}\n";

// The additional light's pass: a local light from its position, no falloff, inside the spot's
// map only, darkened by the map's comparison, added over the base pass.
const char* const ShadowAddFragment =
    "#version 450 core\n"
    "layout(location = 8) uniform vec4 lightPosition;\n"
    "layout(location = 9) uniform vec4 lightColor;\n"
    "layout(location = 11) uniform vec4 albedo;\n"
    "layout(location = 12) uniform mat4 worldToShadow;\n"
    "layout(binding = 0) uniform sampler2DShadow shadowMap;\n"
    "in vec3 worldNormal;\n"
    "in vec3 worldPosition;\n"
    "out vec4 fragment;\n"
    "void main() {\n"
    "    vec3 toLight = normalize(lightPosition.xyz - worldPosition);\n"
    "    float facing = max(0.0, dot(normalize(worldNormal), toLight));\n"
    "    vec4 s = worldToShadow * vec4(worldPosition, 1.0);\n"
    "    vec3 p = s.xyz / s.w;\n"
    "    float inside = all(greaterThan(p.xy, vec2(0.0))) && all(lessThan(p.xy, vec2(1.0))) ? 1.0 : 0.0;\n"
    "    float visible = texture(shadowMap, vec3(p.xy, p.z - 0.0005));\n"
    "    fragment = vec4(albedo.rgb * lightColor.rgb * facing * visible * inside, 0.0);\n"
    "}\n";

std::vector<uint8_t> ShadowLitProgramData()
{
    CompiledProgramRecipe lit;
    lit.programType = OpenGLProgramType;
    lit.code = GlslStageCode(ShadowLitVertex, ShadowLitFragment);
    lit.channels = {{0, 12}, {1, 13}};
    lit.constantBuffers = {{"$Globals",
                            0,
                            {LitScene::Matrix("eg_MatrixMVP", 0), LitScene::Matrix("eg_ObjectToWorld", 4),
                             LitScene::Vector("eg_MainLightPosition", 8), LitScene::Vector("eg_MainLightColor", 9),
                             LitScene::Vector("eg_AmbientSky", 10), LitScene::Vector(LitScene::AlbedoProperty, 11),
                             LitScene::Matrix("eg_WorldToShadow0", 12), LitScene::Vector("eg_ShadowStrength", 16),
                             LitScene::Matrix("eg_WorldToShadow1", 17), LitScene::Matrix("eg_MatrixV", 21),
                             LitScene::Vector("eg_LightSplitsFar", 25)}}};
    lit.resources = {{"eg_ShadowMapTexture", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    CompiledProgramRecipe caster;
    caster.programType = OpenGLProgramType;
    caster.code = GlslStageCode(CasterVertex, CasterFragment);
    caster.channels = {{0, 12}};
    caster.constantBuffers = {{"$Globals", 0, {LitScene::Matrix("eg_MatrixMVP", 0)}}};
    CompiledProgramRecipe additive = lit;
    additive.code = GlslStageCode(ShadowLitVertex, ShadowAddFragment);
    additive.constantBuffers = {{"$Globals",
                                 0,
                                 {LitScene::Matrix("eg_MatrixMVP", 0), LitScene::Matrix("eg_ObjectToWorld", 4),
                                  LitScene::Vector("eg_MainLightPosition", 8), LitScene::Vector("eg_MainLightColor", 9),
                                  LitScene::Vector(LitScene::AlbedoProperty, 11),
                                  LitScene::Matrix("eg_WorldToShadow0", 12)}}};
    return WriteProgramData({WriteCompiledProgram(lit), WriteCompiledProgram(caster), WriteCompiledProgram(additive)});
}

constexpr int32_t AdditionalPassType = 5;

ShaderDescription ShadowLitShaderDescription()
{
    ShaderDescription description = LitScene::LitShaderDescription();
    description.name = "Test/ShadowLit";
    ShaderPassDescription caster = LitScene::BlobPass(1);
    caster.state.name = "SHADOWCASTER";
    caster.state.cullMode = ShaderStateValue{float(RenderStateCode::CullBack), NoShaderPropertyId};
    caster.state.depthCompare = ShaderStateValue{LitScene::CompareLessEqual, NoShaderPropertyId};
    caster.state.depthWrite = ShaderStateValue{1.0f, NoShaderPropertyId};
    caster.state.tags.tags[ShaderTagWord::PassType] = ShaderNameToIndex(PassTypeNames[TypedPassType]);
    description.subShaders[0].passes.push_back(caster);
    ShaderPassDescription additive = LitScene::BlobPass(2);
    additive.state.name = "FORWARDADD";
    additive.state.cullMode = ShaderStateValue{float(RenderStateCode::CullBack), NoShaderPropertyId};
    additive.state.depthCompare = ShaderStateValue{LitScene::CompareLessEqual, NoShaderPropertyId};
    additive.state.depthWrite = ShaderStateValue{0.0f, NoShaderPropertyId};
    BlendTargetDescription& blend = additive.state.blendTargets[0];
    blend.srcColorFactor = ShaderStateValue{float(BlendFactorCode::One), NoShaderPropertyId};
    blend.dstColorFactor = ShaderStateValue{float(BlendFactorCode::One), NoShaderPropertyId};
    blend.srcAlphaFactor = blend.srcColorFactor;
    blend.dstAlphaFactor = blend.dstColorFactor;
    additive.state.tags.tags[ShaderTagWord::PassType] = ShaderNameToIndex(PassTypeNames[AdditionalPassType]);
    description.subShaders[0].passes.push_back(additive);
    return description;
}

// The light travels down and a little towards the camera, so the cube's shadow on the ground
// reaches out in front of the cube, where the camera sees it.
constexpr float SunDownDegrees = 110.0f;
constexpr float GroundTop = -1.0f;
const ColorRGBAf GroundAlbedo{0.60f, 0.60f, 0.60f, 1.0f};

class GLShadowFrameTest : public GLCameraFrameTest {
protected:
    void RegisterTestClasses() override
    {
        GLCameraFrameTest::RegisterTestClasses();
        QualitySettings::RegisterClass();
    }

    void SetUp() override
    {
        GLCameraFrameTest::SetUp();
        if (gl == nullptr)
            return;
        quality = Make<QualitySettings>();
        quality->Reset();
        quality->SetShadowMode(1);
        quality->SetShadowResolution(3);
        quality->SetShadowProjection(0);
        quality->SetShadowCascades(1);
        quality->SetShadowDistance(10.0f);
        SetGlobalManager(QualitySettings::Slot, quality);
        shadowShader = MakeShader(ShadowLitShaderDescription(), ShadowLitProgramData());
        cubeMaterial->SetShader(shadowShader);
        groundMaterial = MakeLitMaterial(*shadowShader, GroundAlbedo);
        ground = MakeRenderer(*cubeMesh, *groundMaterial, Vector3f(0, GroundTop - 0.05f, 1.0f), Quaternionf::Identity());
        GetTransformOfObject(ground)->SetLocalScale(Vector3f(8.0f, 0.1f, 8.0f));
    }

    void TearDown() override
    {
        if (gl != nullptr)
            SetGlobalManager(QualitySettings::Slot, nullptr);
        GLCameraFrameTest::TearDown();
    }

    Light* MakeShadowedSun(float strength)
    {
        Entity* entity = MakeEntity(Vector3f(0, 0, 0), LitScene::AxisAngle(Vector3f(1, 0, 0), SunDownDegrees));
        auto* light = Produce<Light>();
        light->Reset();
        entity->AddComponentInternal(light);
        light->SetType(int32_t(LightType::Directional));
        light->SetColor(LightColor);
        light->SetIntensity(1.0f);
        light->SetShadowType(1);
        if (LightSharedData* data = light->UnshareData())
            data->shadows.strength = strength;
        light->OnTransformChanged();
        return light;
    }

    QualitySettings* quality = nullptr;
    Shader* shadowShader = nullptr;
    Material* groundMaterial = nullptr;
    MeshRenderer* ground = nullptr;
};

TEST_F(GLShadowFrameTest, ACubeCastsAHardShadowOnTheGroundBelowIt)
{
    // The set-up's own light casts no shadow: the sun takes its place.
    sceneLight->SetEnabled(false);
    const float strength = 0.8f;
    MakeShadowedSun(strength);
    Camera* camera = MakeSceneCamera(2);
    const GoldenFrame frame = RenderFrame();
    ExpectNoReport();

    // On the ground before the cube: in its shadow straight under its front edge, and in the
    // open to the side.
    const Pixel shadowed = PixelOf(*camera, Vector3f(0.0f, GroundTop, -0.8f));
    const Pixel open = PixelOf(*camera, Vector3f(-1.4f, GroundTop, -0.8f));
    const Vector3f toLight =
        -Quaternionf::RotateVector(LitScene::AxisAngle(Vector3f(1, 0, 0), SunDownDegrees), Vector3f(0, 0, 1));
    const float facing = std::max(0.0f, toLight.y);
    const ColorRGBAf openColor{GroundAlbedo.r * (Ambient.r + facing), GroundAlbedo.g * (Ambient.g + facing),
                               GroundAlbedo.b * (Ambient.b + facing), 1.0f};
    const float kept = facing * (1.0f - strength);
    const ColorRGBAf shadowColor{GroundAlbedo.r * (Ambient.r + kept), GroundAlbedo.g * (Ambient.g + kept),
                                 GroundAlbedo.b * (Ambient.b + kept), 1.0f};
    ExpectColor(frame, open, openColor, "the open ground");
    ExpectColor(frame, shadowed, shadowColor, "the ground in the cube's shadow");
    const std::string mismatch = Compare("shadowed_cube_hard", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

TEST_F(GLShadowFrameTest, TwoCascadesCarryTheShadowAcrossTheirSplit)
{
    sceneLight->SetEnabled(false);
    const float strength = 0.8f;
    quality->SetShadowCascades(2);
    // The split at 2.24 from the camera runs across the shadow, 0.76 before the origin.
    quality->SetShadowCascadeSplit2(0.2f);
    MakeShadowedSun(strength);
    Camera* camera = MakeSceneCamera(2);
    const GoldenFrame frame = RenderFrame();
    ExpectNoReport();

    const Vector3f toLight =
        -Quaternionf::RotateVector(LitScene::AxisAngle(Vector3f(1, 0, 0), SunDownDegrees), Vector3f(0, 0, 1));
    const float facing = std::max(0.0f, toLight.y);
    const float kept = facing * (1.0f - strength);
    const ColorRGBAf shadowColor{GroundAlbedo.r * (Ambient.r + kept), GroundAlbedo.g * (Ambient.g + kept),
                                 GroundAlbedo.b * (Ambient.b + kept), 1.0f};
    const ColorRGBAf openColor{GroundAlbedo.r * (Ambient.r + facing), GroundAlbedo.g * (Ambient.g + facing),
                               GroundAlbedo.b * (Ambient.b + facing), 1.0f};
    // In the shadow on both sides of the split, and in the open beside it on both sides.
    ExpectColor(frame, PixelOf(*camera, Vector3f(0.0f, GroundTop, -0.85f)), shadowColor, "the near cascade's shadow");
    ExpectColor(frame, PixelOf(*camera, Vector3f(0.0f, GroundTop, -0.55f)), shadowColor, "the far cascade's shadow");
    ExpectColor(frame, PixelOf(*camera, Vector3f(-1.4f, GroundTop, -0.85f)), openColor, "the near open ground");
    ExpectColor(frame, PixelOf(*camera, Vector3f(-1.4f, GroundTop, 0.5f)), openColor, "the far open ground");
    const std::string mismatch = Compare("shadowed_cube_two_cascades", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

TEST_F(GLShadowFrameTest, ASpotLightCastsTheCubesShadowWithinItsCone)
{
    sceneLight->SetEnabled(false);
    quality->CurrentLevel()->countOption = 2;
    // Above the cube and a little towards the camera, looking straight down.
    const Vector3f spotAt{0.0f, 3.0f, -0.6f};
    Entity* entity = MakeEntity(spotAt, LitScene::AxisAngle(Vector3f(1, 0, 0), 90.0f));
    auto* spot = Produce<Light>();
    spot->Reset();
    entity->AddComponentInternal(spot);
    spot->SetType(int32_t(LightType::Spot));
    spot->SetColor(LightColor);
    spot->SetIntensity(1.0f);
    spot->SetRange(10.0f);
    spot->SetSpotAngle(90.0f);
    spot->SetShadowType(1);
    if (LightSharedData* data = spot->UnshareData())
        data->renderMode = int32_t(LightRenderMode::AlwaysPixel);
    spot->OnTransformChanged();
    Camera* camera = MakeSceneCamera(2);
    const GoldenFrame frame = RenderFrame();
    ExpectNoReport();

    // The ground under the cube lies in its shadow; beside the cube it is lit,
    // each by the base pass's ambient plus the light's n.l term.
    const Vector3f shadowed{0.0f, GroundTop, -0.4f};
    const Vector3f open{-1.1f, GroundTop, -0.9f};
    const auto expected = [&](const Vector3f& point, bool lit, int32_t (&out)[3]) {
        const Vector3f toLight = Normalize(spotAt - point);
        const float facing = lit ? std::max(0.0f, toLight.y) : 0.0f;
        const float base[3] = {GroundAlbedo.r * Ambient.r, GroundAlbedo.g * Ambient.g, GroundAlbedo.b * Ambient.b};
        const float added[3] = {GroundAlbedo.r * facing, GroundAlbedo.g * facing, GroundAlbedo.b * facing};
        for (int32_t c = 0; c < 3; ++c)
            out[c] = std::min(255, ToByte(base[c]) + ToByte(added[c]));
    };
    int32_t shadowColor[3];
    int32_t openColor[3];
    expected(shadowed, false, shadowColor);
    expected(open, true, openColor);
    ExpectColor(frame, PixelOf(*camera, shadowed), shadowColor, "the ground in the spot's shadow");
    ExpectColor(frame, PixelOf(*camera, open), openColor, "the ground lit by the spot");
    const std::string mismatch = Compare("shadowed_cube_spot", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

// The sample's shadowed lit shader picks its shadowed variant by the keyword of the forward
// pass's directional-shadow bit: under a sun casting hard shadows the ground below the cube is
// darkened as by the test shader above, and under a light without shadows the plain variant draws
// the lit cube's golden frame exactly.
TEST_F(GLShadowFrameTest, TheSamplesShadowedLitShaderTakesTheSunsShadowOnlyWhenItCastsOne)
{
    Shader* sampleShader = MakeShader(LitScene::ShadowedLitShaderDescription(), LitScene::ShadowedLitProgramData());
    cubeMaterial->SetShader(sampleShader);
    groundMaterial->SetShader(sampleShader);
    sceneLight->SetEnabled(false);
    const float strength = 0.8f;
    Light* sun = MakeShadowedSun(strength);
    Camera* camera = MakeSceneCamera(2);
    const GoldenFrame frame = RenderFrame();
    ExpectNoReport();
    const Vector3f toLight =
        -Quaternionf::RotateVector(LitScene::AxisAngle(Vector3f(1, 0, 0), SunDownDegrees), Vector3f(0, 0, 1));
    const float facing = std::max(0.0f, toLight.y);
    const float kept = facing * (1.0f - strength);
    const ColorRGBAf openColor{GroundAlbedo.r * (Ambient.r + facing), GroundAlbedo.g * (Ambient.g + facing),
                               GroundAlbedo.b * (Ambient.b + facing), 1.0f};
    const ColorRGBAf shadowColor{GroundAlbedo.r * (Ambient.r + kept), GroundAlbedo.g * (Ambient.g + kept),
                                 GroundAlbedo.b * (Ambient.b + kept), 1.0f};
    ExpectColor(frame, PixelOf(*camera, Vector3f(-1.4f, GroundTop, -0.8f)), openColor, "the open ground");
    ExpectColor(frame, PixelOf(*camera, Vector3f(0.0f, GroundTop, -0.8f)), shadowColor, "the ground in the shadow");

    // The sun gone and the scene's own light back, without shadows: the plain variant.
    sun->SetEnabled(false);
    sceneLight->SetEnabled(true);
    ground->SetEnabled(false);
    const GoldenFrame plain = RenderFrame();
    ExpectNoReport();
    const std::string mismatch = Compare("lit_cube", plain);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

// A point light's programs. Its caster writes the fragment's distance from the light, scaled
// by 1 / range (eg_LightPositionRange), into the cube map's one float channel; its additional
// pass compares its own scaled distance, less a constant bias, with the cube's in the direction
// from the light. The main pass is the sample's plain lit one: no map is bound for it.
const char* const PointCasterVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 4) uniform mat4 objectToWorld;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "out vec3 worldPosition;\n"
    "void main() {\n"
    "    worldPosition = (objectToWorld * vec4(inPosition, 1.0)).xyz;\n"
    "    gl_Position = modelViewProjection * vec4(inPosition, 1.0);\n"
    "}\n";
const char* const PointCasterFragment =
    "#version 450 core\n"
    "layout(location = 12) uniform vec4 lightPositionRange;\n"
    "in vec3 worldPosition;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = vec4(length(worldPosition - lightPositionRange.xyz) * lightPositionRange.w); }\n";
const char* const PointAddFragment =
    "#version 450 core\n"
    "layout(location = 8) uniform vec4 lightPosition;\n"
    "layout(location = 9) uniform vec4 lightColor;\n"
    "layout(location = 11) uniform vec4 albedo;\n"
    "layout(location = 12) uniform vec4 lightPositionRange;\n"
    "layout(binding = 0) uniform samplerCube shadowMap;\n"
    "in vec3 worldNormal;\n"
    "in vec3 worldPosition;\n"
    "out vec4 fragment;\n"
    "void main() {\n"
    "    vec3 fromLight = worldPosition - lightPositionRange.xyz;\n"
    "    float facing = max(0.0, dot(normalize(worldNormal), normalize(lightPosition.xyz - worldPosition)));\n"
    "    float stored = texture(shadowMap, fromLight).r;\n"
    "    float visible = length(fromLight) * lightPositionRange.w - 0.01 <= stored ? 1.0 : 0.0;\n"
    "    fragment = vec4(albedo.rgb * lightColor.rgb * facing * visible, 0.0);\n"
    "}\n";

std::vector<uint8_t> PointShadowProgramData()
{
    CompiledProgramRecipe lit;
    lit.programType = OpenGLProgramType;
    lit.code = GlslStageCode(LitScene::LitVertex, LitScene::LitFragment);
    lit.channels = {{0, 12}, {1, 13}};
    lit.constantBuffers = {{"$Globals",
                            0,
                            {LitScene::Matrix("eg_MatrixMVP", 0), LitScene::Matrix("eg_ObjectToWorld", 4),
                             LitScene::Vector("eg_MainLightPosition", 8), LitScene::Vector("eg_MainLightColor", 9),
                             LitScene::Vector("eg_AmbientSky", 10), LitScene::Vector(LitScene::AlbedoProperty, 11)}}};
    CompiledProgramRecipe caster;
    caster.programType = OpenGLProgramType;
    caster.code = GlslStageCode(PointCasterVertex, PointCasterFragment);
    caster.channels = {{0, 12}};
    caster.constantBuffers = {{"$Globals",
                               0,
                               {LitScene::Matrix("eg_MatrixMVP", 0), LitScene::Matrix("eg_ObjectToWorld", 4),
                                LitScene::Vector("eg_LightPositionRange", 12)}}};
    CompiledProgramRecipe additive = lit;
    additive.code = GlslStageCode(ShadowLitVertex, PointAddFragment);
    additive.constantBuffers = {{"$Globals",
                                 0,
                                 {LitScene::Matrix("eg_MatrixMVP", 0), LitScene::Matrix("eg_ObjectToWorld", 4),
                                  LitScene::Vector("eg_MainLightPosition", 8), LitScene::Vector("eg_MainLightColor", 9),
                                  LitScene::Vector(LitScene::AlbedoProperty, 11),
                                  LitScene::Vector("eg_LightPositionRange", 12)}}};
    constexpr int32_t CubeDimension = 4;
    additive.resources = {
        {"eg_ShadowMapTexture", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, CubeDimension)}};
    return WriteProgramData({WriteCompiledProgram(lit), WriteCompiledProgram(caster), WriteCompiledProgram(additive)});
}

TEST_F(GLShadowFrameTest, APointLightCastsTheCubesShadowThroughItsCubeMap)
{
    sceneLight->SetEnabled(false);
    quality->CurrentLevel()->countOption = 2;
    ShaderDescription description = ShadowLitShaderDescription();
    description.name = "Test/PointShadowLit";
    Shader* pointShader = MakeShader(std::move(description), PointShadowProgramData());
    cubeMaterial->SetShader(pointShader);
    groundMaterial->SetShader(pointShader);
    // Above the cube and a little towards the camera.
    const Vector3f lightAt{0.0f, 3.0f, -0.6f};
    Entity* entity = MakeEntity(lightAt, Quaternionf::Identity());
    auto* point = Produce<Light>();
    point->Reset();
    entity->AddComponentInternal(point);
    point->SetType(int32_t(LightType::Point));
    point->SetColor(LightColor);
    point->SetIntensity(1.0f);
    point->SetRange(10.0f);
    point->SetShadowType(1);
    if (LightSharedData* data = point->UnshareData())
        data->renderMode = int32_t(LightRenderMode::AlwaysPixel);
    point->OnTransformChanged();
    Camera* camera = MakeSceneCamera(2);
    const GoldenFrame frame = RenderFrame();
    ExpectNoReport();

    const Vector3f shadowed{0.0f, GroundTop, -0.4f};
    const Vector3f open{-1.1f, GroundTop, -0.9f};
    const auto expected = [&](const Vector3f& place, bool lit, int32_t (&out)[3]) {
        const float facing = lit ? std::max(0.0f, Normalize(lightAt - place).y) : 0.0f;
        const float base[3] = {GroundAlbedo.r * Ambient.r, GroundAlbedo.g * Ambient.g, GroundAlbedo.b * Ambient.b};
        const float added[3] = {GroundAlbedo.r * facing, GroundAlbedo.g * facing, GroundAlbedo.b * facing};
        for (int32_t c = 0; c < 3; ++c)
            out[c] = std::min(255, ToByte(base[c]) + ToByte(added[c]));
    };
    int32_t shadowColor[3];
    int32_t openColor[3];
    expected(shadowed, false, shadowColor);
    expected(open, true, openColor);
    ExpectColor(frame, PixelOf(*camera, shadowed), shadowColor, "the ground in the point light's shadow");
    ExpectColor(frame, PixelOf(*camera, open), openColor, "the ground lit by the point light");
    const std::string mismatch = Compare("shadowed_cube_point", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

// The lit programs with a vertex stage that does not compile.
std::vector<uint8_t> BrokenProgramData()
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode("#version 450 core\nvoid main() { gl_Position = undeclared; }\n", LitScene::LitFragment);
    program.channels = {{0, 12}, {1, 13}};
    program.constantBuffers = {{"$Globals", 0, {LitScene::Matrix("eg_MatrixMVP", 0)}}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

TEST_F(GLCameraFrameTest, AMaterialWhoseShaderFailsToCompileDrawsNothingWithOneReport)
{
    ShaderDescription description = LitScene::LitShaderDescription();
    description.name = "Test/DoesNotCompile";
    Shader* broken = MakeShader(std::move(description), BrokenProgramData(), false);
    cubeMaterial->SetShader(broken);
    Camera* camera = MakeSceneCamera(2);
    RenderFrame();
    const GoldenFrame frame = RenderFrame();

    // Both frames ended; the cube's place shows the background, and the failure was told once.
    EXPECT_EQ(reports.Count(), 1u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
    ExpectColor(frame, PixelOf(*camera, CubeFaceCentre(LitFace)), Background, "where the cube would be");
    ExpectColor(frame, PixelOf(*camera, CubeFaceCentre(AwayFace)), Background, "where the cube would be");
}

// Without a camera the frame loop draws nothing: what the frame held stays, and nothing is told.
TEST_F(GLCameraFrameTest, WithoutACameraTheFrameDrawsNothing)
{
    gl->BeginFrameRendering();
    gl->Clear(ClearFlag::Color | ClearFlag::Depth, &Background, 1.0f, 0);
    gl->PresentFrame();
    const GoldenFrame frame = RenderFrame();
    ExpectNoReport();
    for (const Pixel pixel : {Pixel{2, 2}, Pixel{FrameWidth / 2, FrameHeight / 2}, Pixel{FrameWidth - 3, FrameHeight - 3}})
        ExpectColor(frame, pixel, Background, "the frame as it was");
}

}  // namespace
