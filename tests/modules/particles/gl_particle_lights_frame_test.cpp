// Particle lights as a camera draws them on the OpenGL device: a unit ground quad with a
// material of two forward passes (the base pass adds only the flat ambient, here black, and the
// additive pass one pixel light each), lit by the pooled lights of one particle system whose
// four particles (red, green, blue, white) hang 0.5 above the quad's quarters. The lights reach
// the camera through the light-culling callback and the forward path's per-object lights. Each
// 96 x 64 frame equals its golden image under tests/modules/particles/golden/. The tests skip
// only when no OpenGL context can be made.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_runtime.h"
#include "render/lighting/light.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "tests/modules/particles/gl_particle_frame_fixture.h"
#include "tools/lit_scene.h"

namespace {

constexpr int32_t FrameWidth = 96;
constexpr int32_t FrameHeight = 64;
constexpr int32_t ForwardRenderingPath = 1;
constexpr int32_t AdditivePassType = 5;
constexpr float LightRange = 1.0f;
constexpr float LightHeight = 0.5f;
const ColorRGBAf Background{0.10f, 0.12f, 0.16f, 1.0f};
const ColorRGBAf GroundAlbedo{0.9f, 0.9f, 0.9f, 1.0f};
constexpr const char* RangeProperty = "_LightRange";

const char* const GroundVertex =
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
const char* const BaseFragment =
    "#version 450 core\n"
    "layout(location = 10) uniform vec4 ambientSky;\n"
    "layout(location = 11) uniform vec4 albedo;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = vec4(albedo.rgb * ambientSky.rgb, 1.0); }\n";
// One point light: its world position (w 1) and colour as the forward setup gives them, a
// quadratic fall-off to zero at the range.
const char* const AddFragment =
    "#version 450 core\n"
    "layout(location = 8) uniform vec4 lightPosition;\n"
    "layout(location = 9) uniform vec4 lightColor;\n"
    "layout(location = 11) uniform vec4 albedo;\n"
    "layout(location = 12) uniform float range;\n"
    "in vec3 worldNormal;\n"
    "in vec3 worldPosition;\n"
    "out vec4 fragment;\n"
    "void main() {\n"
    "    vec3 toLight = lightPosition.xyz - worldPosition * lightPosition.w;\n"
    "    float distanceSquared = dot(toLight, toLight);\n"
    "    float falloff = clamp(1.0 - distanceSquared / (range * range), 0.0, 1.0);\n"
    "    float facing = max(0.0, dot(normalize(worldNormal), normalize(toLight)));\n"
    "    fragment = vec4(albedo.rgb * lightColor.rgb * facing * falloff * falloff, 1.0);\n"
    "}\n";

std::vector<uint8_t> GroundProgramData()
{
    using LitScene::Matrix;
    using LitScene::Vector;
    std::vector<std::vector<uint8_t>> blobs;
    const auto blob = [&](const char* fragment, std::vector<CompiledParameterRecipe> parameters) {
        CompiledProgramRecipe program;
        program.programType = OpenGLProgramType;
        program.code = GlslStageCode(GroundVertex, fragment);
        program.channels = {{0, 12}, {1, 13}};
        parameters.insert(parameters.begin(), Matrix("eg_MatrixMVP", 0));
        program.constantBuffers = {{"$Globals", 0, parameters}};
        blobs.push_back(WriteCompiledProgram(program));
    };
    blob(BaseFragment, {Vector("eg_AmbientSky", 10), Vector(LitScene::AlbedoProperty, 11)});
    // The base pass reads no world position or normal: the linker drops the object matrix.
    blob(AddFragment, {Matrix("eg_ObjectToWorld", 4), Vector("eg_MainLightPosition", 8), Vector("eg_MainLightColor", 9),
                       Vector(LitScene::AlbedoProperty, 11), {RangeProperty, 0, 1, 1, 0, 0, 12}});
    return WriteProgramData(blobs);
}

// The lit scene's opaque pass, then an additive pass of the same state but blending one to one
// over it without writing depth.
ShaderDescription GroundShaderDescription()
{
    ShaderDescription description = LitScene::LitShaderDescription();
    description.name = "Test/ParticleLitGround";
    ShaderPassDescription add = LitScene::BlobPass(1);
    add.state = description.subShaders[0].passes[0].state;
    add.state.name = "FORWARD_ADD";
    add.state.depthWrite = ShaderStateValue{0.0f, NoShaderPropertyId};
    BlendTargetDescription& blend = add.state.blendTargets[0];
    blend.srcColorFactor = ShaderStateValue{float(BlendFactorCode::One), NoShaderPropertyId};
    blend.dstColorFactor = ShaderStateValue{float(BlendFactorCode::One), NoShaderPropertyId};
    blend.srcAlphaFactor = blend.srcColorFactor;
    blend.dstAlphaFactor = blend.dstColorFactor;
    add.state.tags.tags[ShaderTagWord::PassType] = ShaderNameToIndex(PassTypeNames[AdditivePassType]);
    description.subShaders[0].passes.push_back(add);
    ShaderPropertyDeclaration range;
    range.name = RangeProperty;
    range.type = ShaderPropertyType::Float;
    description.propertyBlock.properties.push_back(range);
    return description;
}

class GLParticleLightsFrameTest : public GLParticleFrameTest {
protected:
    GLParticleLightsFrameTest() : GLParticleFrameTest(FrameWidth, FrameHeight) {}

    void SetUp() override
    {
        GLParticleFrameTest::SetUp();
        if (gl == nullptr || HasFatalFailure())
            return;
        // Only the particles light the ground: the flat ambient is black.
        settings = Make<RenderSettings>();
        settings->Reset();
        settings->ambientMode = RenderSettings::AmbientFlat;
        settings->ambientSkyColor = ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f};
        SetGlobalManager(RenderSettings::Slot, settings);
        settings->Apply();
        MakeGround();
        MakeCamera();
        reports.Clear();
    }

    // The lit scene's quad (side 1, facing -z) turned to face +y, at the origin.
    void MakeGround()
    {
        auto* shader = Make<Shader>();
        ShaderDescription description = GroundShaderDescription();
        shader->SetName(description.name.c_str());
        shader->EditDescription() = std::move(description);
        const std::vector<uint8_t> programData = GroundProgramData();
        shader->GetProgramData().Resize(uint32_t(programData.size()));
        std::memcpy(shader->GetProgramData().Data(), programData.data(), programData.size());
        shader->EnsurePrepared();
        ASSERT_TRUE(shader->IsSupported()) << (reports.Count() != 0 ? reports.Reports()[0].text : "no report");
        auto* material = Make<Material>();
        material->Reset();
        material->SetShader(shader);
        material->SetColor(ShaderPropertyNameToID(LitScene::AlbedoProperty), GroundAlbedo);
        material->SetFloat(ShaderPropertyNameToID(RangeProperty), LightRange);

        auto* mesh = Make<Mesh>();
        const LitScene::CubeGeometry quad = LitScene::MakeQuadGeometry();
        ChannelInfo layout[VertexChannel::Count] = {};
        layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
        layout[VertexChannel::Normal] = {0, 12, VertexChannelFormat::Float32, 3};
        ASSERT_TRUE(mesh->SetVertexData(layout, quad.vertices.data(), uint32_t(quad.vertices.size() / 6)));
        ASSERT_TRUE(mesh->AddSubMesh(GeometryTopology::Triangles, quad.indices.data(), uint32_t(quad.indices.size())));
        mesh->RecalculateBounds();

        Entity* entity = MakeEntity(Vector3f(0, 0, 0), FaceUp());
        auto* holder = static_cast<MeshHolder*>(ProduceObject(&MeshHolder::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        entity->AddComponentInternal(holder);
        auto* renderer = Reset<MeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialRefAt(material->GetInstanceId(), 0);
        entity->AddComponentInternal(renderer);
        holder->SetMeshObject(mesh);
    }

    // 1.6 above the quad, looking down at it.
    void MakeCamera()
    {
        Entity* entity = MakeEntity(Vector3f(0, 1.6f, 0), FaceUp());
        camera = Reset<Camera>();
        camera->SetClearFlags(2);
        camera->SetBackgroundColor(Background);
        // The forward path: no built-in shader settings name a tier's path here.
        camera->SetRenderingPath(ForwardRenderingPath);
        entity->AddComponentInternal(camera);
    }

    // A quarter turn about x: what faced -z faces +y.
    static Quaternionf FaceUp() { return LitScene::AxisAngle(Vector3f(1, 0, 0), 90.0f); }

    // The system of the four particles, a light on each from a point template of range 1 that
    // takes the particle's colour, with at most `limit` lights per camera (0: all).
    void MakeLitParticles(int32_t limit)
    {
        Entity* templateEntity = Entity::CreateWithComponents("template", {"Transform", "Light"});
        entities.push_back(templateEntity);
        Light* light = Component<Light>(*templateEntity);
        light->SetType(int32_t(LightType::Point));
        light->SetRange(LightRange);
        light->SetIntensity(1.0f);
        // Drawn per pixel whatever the quality level's pixel light count: the frame shows each
        // light through the additive pass.
        light->GetSharedData()->renderMode = int32_t(LightRenderMode::AlwaysPixel);

        ParticleSystem* system = MakeSystem();
        entities.push_back(system->GetEntity());
        system->emission.enabled = 0;
        ParticleLightModule& lights = *system->lights;
        lights.enabled = 1;
        lights.spawnRatio = 1.0f;
        lights.randomSelection = 0;
        lights.colorFromParticle = 1;
        lights.lightLimit = limit;
        lights.templateLight.instanceId = light->GetInstanceId();
        system->ConfigureStreams();
        // Red, green, blue and white (bytes r, g, b, a from the low one).
        const uint32_t colors[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
        const float corners[4][2] = {{-0.25f, 0.25f}, {0.25f, 0.25f}, {-0.25f, -0.25f}, {0.25f, -0.25f}};
        std::vector<ParticleRecord> particles(4);
        for (uint32_t i = 0; i < 4; ++i) {
            ParticleRecord& record = particles[i];
            record = ParticleRecord{};
            record.position[0] = corners[i][0];
            record.position[1] = LightHeight;
            record.position[2] = corners[i][1];
            for (float& s : record.size)
                s = 1.0f;
            record.color = colors[i];
            record.remainingLifetime = record.startLifetime = 1000.0f;
        }
        ASSERT_EQ(system->SetParticles(particles.data(), 4, 4), 4u);
        lights.MarkNewParticles(system->GetData(), 0, 4);
        lights.Prepare(system->GetState());
        lights.Update(system->GetMain(), system->GetState(), system->GetData(), *system);
        ParticleLightModule::ReleaseTemplate(system->GetState());
        ASSERT_EQ(lights.ActiveCount(), 4u);
        // Playing, the system joins the manager and the camera's light callback.
        system->Play();
        system->PostUpdate();
        ASSERT_TRUE(Manager().IsLightCullingRegistered());
    }

    RenderSettings* settings = nullptr;
};

uint8_t ToByte(float value) { return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

// Under each light, on the ground.
const Vector3f Under[4] = {{-0.25f, 0.0f, 0.25f}, {0.25f, 0.0f, 0.25f}, {-0.25f, 0.0f, -0.25f}, {0.25f, 0.0f, -0.25f}};

TEST_F(GLParticleLightsFrameTest, FourParticleLightsShowFourColouredPools)
{
    MakeLitParticles(0);
    const GoldenFrame frame = RenderFrame();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
    // Under each light its own colour leads.
    const uint8_t* red = PixelAt(frame, Under[0]);
    const uint8_t* green = PixelAt(frame, Under[1]);
    const uint8_t* blue = PixelAt(frame, Under[2]);
    const uint8_t* white = PixelAt(frame, Under[3]);
    ASSERT_TRUE(red != nullptr && green != nullptr && blue != nullptr && white != nullptr);
    EXPECT_GT(red[0], red[1] + 40);
    EXPECT_GT(green[1], green[0] + 40);
    EXPECT_GT(blue[2], blue[0] + 40);
    EXPECT_GT(std::min({white[0], white[1], white[2]}), 100);
    const std::string mismatch = Compare("particle_lights_all", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

TEST_F(GLParticleLightsFrameTest, ALimitOfOneLeavesOnlyTheOldestParticlesPool)
{
    MakeLitParticles(1);
    const GoldenFrame frame = RenderFrame();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
    // The red light of the first particle alone: no green or blue anywhere.
    const uint8_t* red = PixelAt(frame, Under[0]);
    ASSERT_NE(red, nullptr);
    EXPECT_GT(red[0], 100);
    const uint8_t clear[3] = {ToByte(Background.r), ToByte(Background.g), ToByte(Background.b)};
    for (size_t i = 0; i < frame.pixels.size(); i += 4) {
        if (std::equal(clear, clear + 3, &frame.pixels[i]))
            continue;
        ASSERT_EQ(frame.pixels[i + 1], 0) << "pixel " << i / 4;
        ASSERT_EQ(frame.pixels[i + 2], 0) << "pixel " << i / 4;
    }
    const std::string mismatch = Compare("particle_lights_oldest", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

}  // namespace
