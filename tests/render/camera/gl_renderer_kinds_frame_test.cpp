// The renderer kinds in one frame on the OpenGL device, 160 x 90, through the frame loop's camera
// step on the forward path with one directional light: a lit floor; 50 billboards of one asset
// (an 8-vertex outline, four images in a 2 x 2 atlas picked by each billboard's yaw) drawn
// together by the billboard batch; a LOD group of two cubes at levels 0 and 1 with the camera
// at level-1 distance; a projector casting a textured material onto the floor; a trail that
// followed a scripted path over 30 updates at fixed times. The frame equals its golden image
// under tests/render/golden/, and a pixel of each part is checked. The test skips, naming the
// step, only when no OpenGL context can be made.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graphics/texture/texture2d.h"
#include "render/pipeline/projector.h"
#include "render/renderers/billboard_asset.h"
#include "render/renderers/billboard_renderer.h"
#include "render/renderers/lod_group.h"
#include "render/renderers/trail_renderer.h"
#include "tests/render/camera/gl_camera_frame_fixture.h"

namespace {

constexpr int32_t Rgba32Format = 4;
constexpr float CullOff = 0.0f;

// Billboards: the outline vertex (texture set 0) placed across the camera's right axis and up
// the vertical one by the asset's size and the instance's scales (texture set 1), in world
// space; the image of the yaw's sector, its rectangle in the atlas.
const char* const BillboardVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 4) uniform mat4 view;\n"
    "layout(location = 8) uniform vec4 sizeInfo;\n"
    "layout(location = 9) uniform vec4 imageCountInfo;\n"
    "layout(location = 10) uniform vec4 imageTexCoords[4];\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 3) in vec2 inOutline;\n"
    "layout(location = 4) in vec4 inInstance;\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "    vec3 right = normalize(vec3(view[0][0], 0.0, view[2][0]));\n"
    "    vec3 world = inPosition + right * (inOutline.x - 0.5) * sizeInfo.x * inInstance.x\n"
    "               + vec3(0.0, 1.0, 0.0) * (inOutline.y * sizeInfo.y + sizeInfo.z) * inInstance.y;\n"
    "    int image = int(mod(floor(inInstance.z * imageCountInfo.y + 0.5), imageCountInfo.x));\n"
    "    vec4 rect = imageTexCoords[image];\n"
    "    uv = rect.xy + inOutline * rect.zw;\n"
    "    gl_Position = modelViewProjection * vec4(world, 1.0);\n"
    "}\n";
const char* const AtlasFragment =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D atlas;\n"
    "in vec2 uv;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = vec4(texture(atlas, uv).rgb, 1.0); }\n";

// The projector: the floor redrawn with the texture at the point's place in the projector's
// volume, added to what is there; nothing outside the volume.
const char* const ProjectedVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 4) uniform mat4 projector;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "out vec4 projected;\n"
    "void main() {\n"
    "    projected = projector * vec4(inPosition, 1.0);\n"
    "    gl_Position = modelViewProjection * vec4(inPosition, 1.0);\n"
    "}\n";
const char* const ProjectedFragment =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D slide;\n"
    "in vec4 projected;\n"
    "out vec4 fragment;\n"
    "void main() {\n"
    "    vec2 uv = projected.xy / projected.w;\n"
    "    if (uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0) discard;\n"
    "    fragment = vec4(texture(slide, uv).rgb * 0.6, 0.0);\n"
    "}\n";

// The trail: the line vertex's colour times the material's.
const char* const TrailVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 2) in vec4 inColor;\n"
    "out vec4 tint;\n"
    "void main() { tint = inColor; gl_Position = modelViewProjection * vec4(inPosition, 1.0); }\n";
const char* const TrailFragment =
    "#version 450 core\n"
    "layout(location = 8) uniform vec4 albedo;\n"
    "in vec4 tint;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = vec4(tint.rgb * albedo.rgb, 1.0); }\n";

// Channels as the program's inputs: the channel number at location 12 + channel.
constexpr int32_t InputOfChannel(int32_t channel) { return 12 + channel; }

std::vector<uint8_t> BillboardProgramData()
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(BillboardVertex, AtlasFragment);
    program.channels = {{0, InputOfChannel(VertexChannel::Position)},
                        {3, InputOfChannel(VertexChannel::TexCoord0)},
                        {4, InputOfChannel(VertexChannel::TexCoord1)}};
    CompiledParameterRecipe images = LitScene::Vector("_BillboardImageTexCoords", 10);
    images.arraySize = 4;
    program.constantBuffers = {{"$Globals",
                                0,
                                {LitScene::Matrix("eg_MatrixMVP", 0), LitScene::Matrix("eg_MatrixV", 4),
                                 LitScene::Vector("_BillboardSizeInfo", 8),
                                 LitScene::Vector("_BillboardImageCountInfo", 9), images}}};
    program.resources = {{"_MainTex", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

std::vector<uint8_t> ProjectorProgramData()
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(ProjectedVertex, ProjectedFragment);
    program.channels = {{0, InputOfChannel(VertexChannel::Position)}};
    program.constantBuffers = {{"$Globals",
                                0,
                                {LitScene::Matrix("eg_MatrixMVP", 0),
                                 LitScene::Matrix(Projector::ProjectionMatrixName, 4)}}};
    program.resources = {{"_ShadowTex", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

std::vector<uint8_t> TrailProgramData()
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(TrailVertex, TrailFragment);
    program.channels = {{0, InputOfChannel(VertexChannel::Position)}, {2, InputOfChannel(VertexChannel::Color)}};
    program.constantBuffers = {{"$Globals",
                                0,
                                {LitScene::Matrix("eg_MatrixMVP", 0), LitScene::Vector(LitScene::AlbedoProperty, 8)}}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

// One pass of the blob, culling off and depth tested; typed as the main forward pass unless it
// is the projector's, which its node draws by itself, adding what it draws without writing
// depth.
ShaderDescription OnePassShader(const char* name, bool projected)
{
    ShaderPassDescription pass = LitScene::BlobPass(0);
    pass.state.cullMode = ShaderStateValue{CullOff, NoShaderPropertyId};
    pass.state.depthCompare = ShaderStateValue{LitScene::CompareLessEqual, NoShaderPropertyId};
    pass.state.depthWrite = ShaderStateValue{projected ? 0.0f : 1.0f, NoShaderPropertyId};
    if (projected) {
        BlendTargetDescription& blend = pass.state.blendTargets[0];
        blend.srcColorFactor = ShaderStateValue{float(BlendFactorCode::One), NoShaderPropertyId};
        blend.dstColorFactor = ShaderStateValue{float(BlendFactorCode::One), NoShaderPropertyId};
        blend.srcAlphaFactor = blend.srcColorFactor;
        blend.dstAlphaFactor = blend.dstColorFactor;
    } else {
        pass.state.name = "FORWARD";
        pass.state.tags.tags[ShaderTagWord::PassType] =
            ShaderNameToIndex(PassTypeNames[LitScene::MainForwardPassType]);
    }
    ShaderPropertyDeclaration albedo;
    albedo.name = LitScene::AlbedoProperty;
    albedo.type = ShaderPropertyType::Colour;
    for (float& component : albedo.defaultValue)
        component = 1.0f;
    SubShaderDescription subShader;
    subShader.passes.push_back(pass);
    ShaderDescription description;
    description.name = name;
    description.propertyBlock.properties = {albedo};
    description.subShaders.push_back(subShader);
    return description;
}

// The placements. The camera 5 units before the origin, a little raised and looking down; the
// floor's top at y = -1.
const Vector3f CameraAt{0.0f, 1.2f, -5.0f};
constexpr float CameraDownDegrees = 12.0f;
constexpr float FloorTop = -1.0f;
const ColorRGBAf FloorAlbedo{0.55f, 0.55f, 0.55f, 1.0f};
// The LOD group's cubes: orange at level 0, blue at level 1; from the camera the group's unit
// size fills about an eighth of the frame's height, inside level 1's band.
const Vector3f LodGroupAt{1.6f, -0.5f, 1.5f};
const ColorRGBAf NearCubeAlbedo{0.85f, 0.55f, 0.30f, 1.0f};
const ColorRGBAf FarCubeAlbedo{0.25f, 0.45f, 0.90f, 1.0f};
constexpr float Level0Height = 0.3f;
constexpr float Level1Height = 0.02f;
// The billboards: 10 x 5 on the floor behind everything else, their yaws a quarter turn apart
// so that each image of the atlas shows.
constexpr int32_t BillboardColumns = 10;
constexpr int32_t BillboardRows = 5;
constexpr float BillboardWidth = 0.5f;
constexpr float BillboardHeight = 0.7f;
const ColorRGBA32 AtlasColors[4] = {{230, 60, 50, 255}, {60, 200, 70, 255}, {240, 210, 50, 255}, {200, 80, 220, 255}};
// The projector looks straight down onto the floor left of the middle.
const Vector3f ProjectorAt{-1.2f, 2.0f, 0.5f};
constexpr float ProjectorSize = 0.8f;
// The trail: 30 updates 0.1 time units apart along a wave left of the middle.
constexpr int32_t TrailUpdates = 30;
constexpr float TrailStep = 0.1f;
const ColorRGBAf TrailAlbedo{1.0f, 0.85f, 0.2f, 1.0f};

Vector3f TrailPointAt(int32_t update)
{
    return Vector3f(-3.2f + 0.12f * float(update), -0.55f + 0.25f * std::sin(0.4f * float(update)), 2.8f);
}

class GLRendererKindsFrameTest : public GLCameraFrameTest {
protected:
    GLRendererKindsFrameTest() { frameHeight = 90; }

    void SetUp() override
    {
        GLCameraFrameTest::SetUp();
        if (gl == nullptr)
            return;
        // The sun from above and behind the camera's left, so the floor is lit.
        GetTransformOfObject(sceneLight)->SetRotation(LitScene::SunRotation());
        sceneLight->OnTransformChanged();
    }

    // A square texture of size x size, each texel the colour the function gives, point filtered.
    template <class Texel>
    Texture2D* MakeTexture(int32_t size, Texel texel)
    {
        auto* texture = Make<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(size, size, Rgba32Format, 0, 1, 1));
        texture->GetSettings().filterMode = TextureSettings::FilterPoint;
        std::vector<ColorRGBA32> pixels(size_t(size) * size_t(size));
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
                pixels[size_t(y * size + x)] = texel(x, y);
        texture->SetPixels32(0, pixels.data(), int32_t(pixels.size()));
        texture->Apply(false, false);
        return texture;
    }

    Material* MakeMaterial(Shader& shader)
    {
        auto* material = Make<Material>();
        material->Reset();
        material->SetShader(&shader);
        return material;
    }

    MeshRenderer* MakeCube(const Vector3f& at, const Vector3f& scale, const ColorRGBAf& albedo)
    {
        MeshRenderer* renderer = MakeRenderer(*cubeMesh, *MakeLitMaterial(*litShader, albedo), at, LitScene::CubeRotation());
        GetTransformOfObject(renderer)->SetLocalScale(scale);
        return renderer;
    }

    // The fixture's cube becomes the group's level 0, a blue one its level 1.
    void MakeLodGroup()
    {
        GetTransformOfObject(cube)->SetPosition(LodGroupAt);
        MeshRenderer* far = MakeCube(LodGroupAt, Vector3f(1, 1, 1), FarCubeAlbedo);
        auto* group = Produce<LodGroup>();
        group->Reset();
        MakeEntity(LodGroupAt, Quaternionf::Identity())->AddComponentInternal(group);
        LodEntry levels[2];
        levels[0].screenRelativeHeight = Level0Height;
        levels[0].renderers.push_back(LodRendererRef{ObjectRef{cube->GetInstanceId()}});
        levels[1].screenRelativeHeight = Level1Height;
        levels[1].renderers.push_back(LodRendererRef{ObjectRef{far->GetInstanceId()}});
        group->SetLods(levels, 2);
        group->SetSize(1.0f);
    }

    // The outline: an octagon inscribed in the unit quad; the atlas images its four quarters.
    BillboardAsset* MakeBillboardAsset()
    {
        Vector2f outline[8];
        for (int32_t corner = 0; corner < 8; ++corner) {
            const float angle = (float(corner) + 0.5f) * 3.14159265f / 4.0f;
            outline[corner] = Vector2f(0.5f + 0.5f * std::cos(angle), 0.5f + 0.5f * std::sin(angle));
        }
        std::vector<uint16_t> fan;
        for (uint16_t corner = 1; corner + 1 < 8; ++corner)
            fan.insert(fan.end(), {0, corner, uint16_t(corner + 1)});
        const Vector4f images[4] = {{0.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.5f, 0.5f}, {0.0f, 0.5f, 0.5f, 0.5f},
                                    {0.5f, 0.5f, 0.5f, 0.5f}};
        auto* asset = Make<BillboardAsset>();
        asset->SetWidth(BillboardWidth);
        asset->SetHeight(BillboardHeight);
        asset->SetBottom(0.0f);
        asset->SetVertices(outline, 8);
        asset->SetIndices(fan.data(), int32_t(fan.size()));
        asset->SetImageTexCoords(images, 4);
        Texture2D* atlas = MakeTexture(2, [](int32_t x, int32_t y) { return AtlasColors[y * 2 + x]; });
        Material* material = MakeMaterial(*MakeShader(OnePassShader("Test/Billboard", false), BillboardProgramData()));
        material->SetTexture(ShaderPropertyNameToID("_MainTex"), atlas);
        asset->SetMaterial(material->GetInstanceId());
        return asset;
    }

    std::vector<BillboardRenderer*> MakeBillboards(BillboardAsset& asset)
    {
        std::vector<BillboardRenderer*> billboards;
        for (int32_t row = 0; row < BillboardRows; ++row) {
            for (int32_t column = 0; column < BillboardColumns; ++column) {
                const Vector3f at(-3.6f + 0.8f * float(column), FloorTop, 4.0f + 1.0f * float(row));
                const int32_t quarter = (row + column) % 4;
                Entity* entity = MakeEntity(at, LitScene::AxisAngle(Vector3f(0, 1, 0), 90.0f * float(quarter)));
                auto* billboard = Produce<BillboardRenderer>();
                billboard->Reset();
                entity->AddComponentInternal(billboard);
                billboard->SetAsset(asset.GetInstanceId());
                billboards.push_back(billboard);
            }
        }
        return billboards;
    }

    // A checker of two warm colours.
    void MakeProjector()
    {
        Texture2D* slide = MakeTexture(4, [](int32_t x, int32_t y) {
            return ((x + y) % 2) == 0 ? ColorRGBA32{255, 160, 40, 255} : ColorRGBA32{60, 200, 255, 255};
        });
        Material* material = MakeMaterial(*MakeShader(OnePassShader("Test/Projected", true), ProjectorProgramData()));
        material->SetTexture(ShaderPropertyNameToID("_ShadowTex"), slide);
        auto* projector = Produce<Projector>();
        projector->Reset();
        ProjectorSettings settings = projector->GetSettings();
        settings.orthographic = 1;
        settings.orthographicSize = ProjectorSize;
        settings.nearClip = 0.1f;
        settings.farClip = 5.0f;
        projector->SetSettings(settings);
        projector->SetMaterialRef(ObjectRef{material->GetInstanceId()});
        // Turned a quarter about x, the projector's forward axis points down.
        MakeEntity(ProjectorAt, LitScene::AxisAngle(Vector3f(1, 0, 0), 90.0f))->AddComponentInternal(projector);
    }

    TrailRenderer* MakeTrail()
    {
        Material* material = MakeMaterial(*MakeShader(OnePassShader("Test/Trail", false), TrailProgramData()));
        material->SetColor(ShaderPropertyNameToID(LitScene::AlbedoProperty), TrailAlbedo);
        Entity* entity = MakeEntity(TrailPointAt(0), Quaternionf::Identity());
        auto* trail = Produce<TrailRenderer>();
        trail->Reset();
        trail->SetTime(10.0f);
        trail->SetMinVertexDistance(0.05f);
        trail->EditParameters().widthMultiplier = 0.12f;
        trail->SetMaterialCount(1);
        trail->SetMaterialRefAt(material->GetInstanceId(), 0);
        entity->AddComponentInternal(trail);
        for (int32_t update = 0; update < TrailUpdates; ++update) {
            GetTransformOfObject(trail)->SetPosition(TrailPointAt(update));
            trail->OnTransformChanged();
            trail->Advance(float(update) * TrailStep);
        }
        return trail;
    }

    Camera* MakeKindsCamera()
    {
        Camera* camera = MakeSceneCamera(CameraDefaults::ClearWithSolidColour);
        Transform* transform = GetTransformOfObject(camera);
        transform->SetPosition(CameraAt);
        transform->SetRotation(LitScene::AxisAngle(Vector3f(1, 0, 0), CameraDownDegrees));
        return camera;
    }
};

TEST_F(GLRendererKindsFrameTest, BillboardsALodGroupAProjectorAndATrailMatchTheirGoldenFrame)
{
    MeshRenderer* floor = MakeCube(Vector3f(0, FloorTop - 0.05f, 3.0f), Vector3f(10.0f, 0.1f, 12.0f), FloorAlbedo);
    GetTransformOfObject(floor)->SetRotation(Quaternionf::Identity());
    MakeLodGroup();
    BillboardAsset* asset = MakeBillboardAsset();
    const std::vector<BillboardRenderer*> billboards = MakeBillboards(*asset);
    MakeProjector();
    TrailRenderer* trail = MakeTrail();
    ASSERT_GE(trail->GetPointCount(), 2u);
    Camera* camera = MakeKindsCamera();

    const GoldenFrame frame = RenderFrame();
    ExpectNoReport();

    ExpectColor(frame, {2, 2}, Background, "the background above the floor");
    // The level-1 cube stands where the group is; the level-0 one is not drawn.
    const uint8_t* group = At(frame, PixelOf(*camera, LodGroupAt));
    EXPECT_GT(int32_t(group[2]), int32_t(group[0]) + 40) << "the blue level-1 cube";
    // The projection brightens the floor below the projector beyond the floor beside it.
    const Vector3f underProjector(ProjectorAt.x, FloorTop, ProjectorAt.z);
    const Vector3f besideProjector(ProjectorAt.x + 2.0f * ProjectorSize, FloorTop, ProjectorAt.z);
    EXPECT_GT(Brightness(frame, PixelOf(*camera, underProjector)),
              Brightness(frame, PixelOf(*camera, besideProjector)) + 60.0f);
    // The middle of a billboard of the first row shows an image of the atlas.
    const Vector3f billboardMiddle(-3.6f + 0.8f * 5.0f, FloorTop + 0.5f * BillboardHeight, 4.0f);
    const uint8_t* image = At(frame, PixelOf(*camera, billboardMiddle));
    bool atlasColor = false;
    for (const ColorRGBA32& color : AtlasColors)
        atlasColor = atlasColor || (std::abs(int32_t(image[0]) - color.r) <= 1 && std::abs(int32_t(image[1]) - color.g) <= 1 &&
                                    std::abs(int32_t(image[2]) - color.b) <= 1);
    EXPECT_TRUE(atlasColor) << "a billboard's image: " << int32_t(image[0]) << ", " << int32_t(image[1]) << ", "
                            << int32_t(image[2]);
    EXPECT_EQ(billboards.size(), size_t(BillboardColumns * BillboardRows));
    // The trail passes through the recorded points in its colour.
    const uint8_t* ribbon = At(frame, PixelOf(*camera, TrailPointAt(TrailUpdates / 2)));
    EXPECT_GT(int32_t(ribbon[0]), 180) << "the trail";
    EXPECT_LT(int32_t(ribbon[2]), 120) << "the trail";
    const std::string mismatch = Compare("renderer_kinds", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

}  // namespace
