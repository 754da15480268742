// A 160 x 90 camera of the lit cube on the OpenGL device with two final image effects: a native
// effect inverting the colours through a one-pass material, then a blur through a multi-tap
// blit of 4 taps. The frame is compared with its golden image; the background, uniform under the
// blur, shows the inversion exactly.

#include "tests/render/camera/gl_camera_frame_fixture.h"

#include "render/effects/blit.h"
#include "render/effects/image_effect_chain.h"
#include "tools/compiled_program_writer.h"

namespace {

// Two image effects run as full-screen passes over a rendered camera frame. Each effect pairs a
// GLSL program, packed into a compiled blob, with a one-pass shader description, and a material
// joins the two. The chain calls plain functions that take only objects, so the materials reach
// them through two file-level pointers, which must be set before the frame is rendered. The frame
// is then checked at two background pixels and against the golden image.
constexpr const char* ScaledVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 4) uniform vec4 mainTextureScaleOffset;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 3) in vec2 inTexCoord;\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "    uv = inTexCoord * mainTextureScaleOffset.xy + mainTextureScaleOffset.zw;\n"
    "    gl_Position = modelViewProjection * vec4(inPosition, 1.0);\n"
    "}\n";
constexpr const char* InvertFragment =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D mainTexture;\n"
    "in vec2 uv;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = vec4(vec3(1.0) - texture(mainTexture, uv).rgb, 1.0); }\n";
// The four texture coordinates arrive as separate vertex inputs at locations 3 to 6, one per tap,
// so this program needs no scale and offset uniform.
constexpr const char* TapsVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 3) in vec2 tap0;\n"
    "layout(location = 4) in vec2 tap1;\n"
    "layout(location = 5) in vec2 tap2;\n"
    "layout(location = 6) in vec2 tap3;\n"
    "out vec2 taps[4];\n"
    "void main() {\n"
    "    taps[0] = tap0; taps[1] = tap1; taps[2] = tap2; taps[3] = tap3;\n"
    "    gl_Position = modelViewProjection * vec4(inPosition, 1.0);\n"
    "}\n";
// The weight 0.25 is one over the tap count, so a uniform colour c comes out unchanged: 4 * c *
// 0.25 = c.
constexpr const char* BlurFragment =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D mainTexture;\n"
    "in vec2 taps[4];\n"
    "out vec4 fragment;\n"
    "void main() {\n"
    "    vec4 sum = vec4(0.0);\n"
    "    for (int i = 0; i < 4; ++i) sum += texture(mainTexture, taps[i]);\n"
    "    fragment = vec4(sum.rgb * 0.25, 1.0);\n"
    "}\n";

// The blur's taps, in texels: the four diagonal neighbours.
const float BlurOffsets[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}};

// The taps flag must match the vertex source: true for TapsVertex, false for ScaledVertex. Each
// channel pair holds a channel number, equal to the input's layout location, and 12 plus that
// number.
std::vector<uint8_t> EffectProgramData(const char* vertex, const char* fragment, bool taps)
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(vertex, fragment);
    if (taps)
        program.channels = {{0, 12}, {3, 15}, {4, 16}, {5, 17}, {6, 18}};
    else
        program.channels = {{0, 12}, {3, 15}};
    std::vector<CompiledParameterRecipe> parameters = {LitScene::Matrix("eg_MatrixMVP", 0)};
    // The GLSL uniform has another name, so the final 4, its layout location, is what ties the two
    // together.
    if (!taps)
        parameters.push_back({"mainTexture_SO", 0, 1, 4, 0, 0, 4});
    program.constantBuffers = {{"$Globals", 0, parameters}};
    program.resources = {{"mainTexture", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

ShaderDescription EffectShader(const char* name)
{
    ShaderPassDescription pass = LitScene::BlobPass(0);
    pass.state.cullMode = ShaderStateValue{0.0f, NoShaderPropertyId};
    pass.state.depthCompare = ShaderStateValue{0.0f, NoShaderPropertyId};
    pass.state.depthWrite = ShaderStateValue{0.0f, NoShaderPropertyId};
    // The name must equal the texture resource's name in EffectProgramData, which sits at the
    // sampler's binding 0.
    ShaderPropertyDeclaration mainTexture;
    mainTexture.name = "mainTexture";
    mainTexture.type = ShaderPropertyType::Texture;
    mainTexture.defaultTexture.dimension = 2;
    SubShaderDescription subShader;
    subShader.passes.push_back(pass);
    ShaderDescription description;
    description.name = name;
    description.propertyBlock.properties = {mainTexture};
    description.subShaders.push_back(subShader);
    return description;
}

// Set by the test body and null again after each test.
Material* invertMaterial = nullptr;
Material* blurMaterial = nullptr;

void InvertEffect(NativeObject*, NativeObject* source, NativeObject* destination)
{
    Graphics::BlitWithMaterial(*GlobalShaderProperties::Get(), RenderTexture::FromObject(source),
                               RenderTexture::FromObject(destination), invertMaterial, BlitAllPasses,
                               BlitFlag::SetTarget, BlitAllSlices, BlitDefaultScale, BlitDefaultOffset);
}

void BlurEffect(NativeObject*, NativeObject* source, NativeObject* destination)
{
    // The count 4 is tied to the rows of BlurOffsets, the inputs of TapsVertex, the channels in
    // EffectProgramData and the 0.25 in BlurFragment; change them together.
    Graphics::BlitMultiTap(*GlobalShaderProperties::Get(), RenderTexture::FromObject(source),
                           RenderTexture::FromObject(destination), blurMaterial, 4, BlurOffsets, BlitAllSlices);
}

class GLImageEffectsFrameTest : public GLCameraFrameTest {
protected:
    // GoogleTest runs the constructor before SetUp, so the height is already in place when the
    // fixture sets up.
    GLImageEffectsFrameTest() { frameHeight = 90; }
    void TearDown() override
    {
        invertMaterial = nullptr;
        blurMaterial = nullptr;
        GLCameraFrameTest::TearDown();
    }

    Material* MakeEffectMaterial(const char* name, const char* vertex, const char* fragment, bool taps)
    {
        Shader* shader = MakeShader(EffectShader(name), EffectProgramData(vertex, fragment, taps));
        auto* material = Make<Material>();
        material->Reset();
        material->SetShader(shader);
        return material;
    }
};

TEST_F(GLImageEffectsFrameTest, TheLitCubeInvertedThenBlurredByTwoFinalEffects)
{
    invertMaterial = MakeEffectMaterial("Test/Invert", ScaledVertex, InvertFragment, false);
    blurMaterial = MakeEffectMaterial("Test/Blur", TapsVertex, BlurFragment, true);
    Camera* camera = MakeSceneCamera(2);
    Entity* entity = camera->GetEntity();
    // The transform comes first on the entity, the camera second: invert, then blur.
    ImageEffectEntry invert;
    // InvertEffect ignores its first argument, so this component serves only to give the effect
    // its place in the order.
    invert.component = entity->GetComponentAtIndex(0);
    invert.callback = &InvertEffect;
    ImageEffectEntry blur;
    blur.component = camera;
    blur.callback = &BlurEffect;
    ImageEffectChain& chain = camera->GetPassState().GetImageEffects();
    // Added in reverse, so invert before blur has to come from the components' places on the
    // entity, not from the order of these calls.
    chain.Add(blur);
    chain.Add(invert);
    // Taken before rendering as a baseline, so textures already in use do not count as leaks.
    const uint32_t inUse = RenderTexturePool::Get()->InUseCount();

    const GoldenFrame frame = RenderFrame();
    ExpectNoReport();
    EXPECT_EQ(RenderTexturePool::Get()->InUseCount(), inUse) << "every temporary went back";
    // A background channel of 0.2 would become 0.8, and the blur keeps it. Alpha is 1 because both
    // fragment programs write 1.
    const ColorRGBAf inverted{1.0f - Background.r, 1.0f - Background.g, 1.0f - Background.b, 1.0f};
    ExpectColor(frame, {2, 2}, inverted, "the inverted background");
    // Two pixels in from the far corner (159, 89), as {2, 2} is from the near one. The diagonal
    // taps read columns 156 and 158 and rows 86 and 88, all inside the frame, so no edge sampling
    // affects the result.
    ExpectColor(frame, {157, 87}, inverted, "the inverted background");
    const std::string mismatch = Compare("lit_cube_inverted_blurred", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

}  // namespace
