// A deferred frame on the OpenGL device, 160 x 90, through the frame loop's camera step: a camera
// of rendering path 3 drawing into a render texture with a depth-stencil surface, over a floor
// and three cubes of the geometry-buffer lit shader, lit by a directional light, a point light
// and a spot light, and reflecting one box probe whose baked cube has six flat faces, box
// projection on. The deferred shading, reflections and stencil-marking shaders and the light
// meshes are the project's built-in ones (tools/deferred_shaders.h, tools/light_meshes.h), the
// meshes in their rows of the built-in resources. The frames equal their golden images under
// tests/render/golden/; the stencil the frame leaves is read back. The tests skip, naming the
// step, only when no OpenGL context can be made.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/image/image_reference.h"
#include "graphics/shaders/builtin_shaders.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/shaders/shader_shared_state.h"
#include "graphics/texture/cubemap.h"
#include "graphics/texture/render_texture.h"
#include "render/camera/camera_culling_results.h"
#include "render/deferred/deferred_light_meshes.h"
#include "render/deferred/deferred_shading_pass.h"
#include "render/deferred/deferred_stencil_states.h"
#include "render/effects/builtin_shader_settings.h"
#include "render/lighting/active_light.h"
#include "render/lighting/light_shared_data.h"
#include "render/probes/reflection_probe.h"
#include "render/probes/reflection_probe_manager.h"
#include "runtime/builtin_resources.h"
#include "serialize/object_store.h"
#include "tests/render/camera/gl_camera_frame_fixture.h"
#include "tools/blit_shaders.h"
#include "tools/builtin_shader_writer.h"
#include "tools/deferred_shaders.h"
#include "tools/light_meshes.h"
#include "tools/prepass_shaders.h"

namespace {

constexpr int32_t DeferredRenderingPath = 3;
constexpr int32_t PrePassRenderingPath = 2;
constexpr int32_t DepthWithStencil = 2;
constexpr uint32_t ClearEverything = 7;
const ColorRGBAf StaleColor{1.0f, 0.0f, 1.0f, 1.0f};
constexpr int32_t CubeDimension = 4;
constexpr int32_t CubeFaceSize = 32;
constexpr uint32_t AllCubeFaces = 0x3F;
// The cube render's eye: among the cubes, at their centres' height, above the floor.
const Vector3f CubeEyeAt{0.0f, -0.5f, 1.0f};

const Vector3f CameraAt{0.0f, 1.2f, -5.0f};
constexpr float CameraDownDegrees = 12.0f;
constexpr float FloorTop = -1.0f;
const ColorRGBAf FloorAlbedo{0.55f, 0.55f, 0.55f, 1.0f};
const ColorRGBAf CubeAlbedos[3] = {{0.85f, 0.55f, 0.30f, 1.0f}, {0.30f, 0.75f, 0.40f, 1.0f}, {0.25f, 0.45f, 0.90f, 1.0f}};
const Vector3f CubesAt[3] = {{-1.8f, -0.5f, 1.0f}, {0.0f, -0.5f, 2.5f}, {1.8f, -0.5f, 1.0f}};
// The point light hangs before the middle cube, warm; the spot looks straight down on the right
// cube, cold. Neither volume holds the camera in the first frame.
const Vector3f PointLightAt{-0.6f, 0.0f, 0.6f};
constexpr float PointLightRange = 2.5f;
const ColorRGBAf PointLightColor{1.0f, 0.6f, 0.3f, 1.0f};
const Vector3f SpotLightAt{1.8f, 2.0f, 1.0f};
constexpr float SpotLightRange = 4.0f;
constexpr float SpotLightAngle = 40.0f;
const ColorRGBAf SpotLightColor{0.4f, 0.6f, 1.0f, 1.0f};
// The second frame's point light about the camera, reaching the floor before it.
constexpr float CameraPointLightRange = 8.0f;
constexpr float DimSunIntensity = 0.6f;
// The probe's box holds the cubes and the floor before them; its faces, in the device's cube face
// order (+x, -x, +y, -y, +z, -z), are flat colours.
const Vector3f ProbeAt{0.0f, 0.5f, 2.0f};
const Vector3f ProbeBoxSize{8.0f, 4.0f, 8.0f};
constexpr int32_t ProbeFaceSize = 16;
constexpr int32_t RGBA32Format = 4;
const ColorRGBA32 ProbeFaces[6] = {{230, 60, 50, 255},  {60, 200, 80, 255},  {110, 160, 250, 255},
                                   {130, 90, 50, 255},  {240, 220, 60, 255}, {210, 80, 210, 255}};

class GLDeferredFrameTest : public GLCameraFrameTest {
protected:
    GLDeferredFrameTest() { frameHeight = 90; }

    void SetUp() override
    {
        GLCameraFrameTest::SetUp();
        if (gl == nullptr)
            return;
        // What the engine's device creation does once the device measured its capabilities (the
        // fixture puts the capabilities back afterwards).
        GetGraphicsCaps().FinishSetup();
        ASSERT_NE(GetGraphicsCaps().supportsRenderingPath3, 0) << "the OpenGL device draws the deferred path";
        GetTransformOfObject(sceneLight)->SetRotation(LitScene::SunRotation());
        sceneLight->SetIntensity(DimSunIntensity);
        sceneLight->OnTransformChanged();

        Shader* shading = MakeShader(DeferredShaders::ShadingShaderDescription(), DeferredShaders::ShadingProgramData());
        Shader* marking = MakeShader(DeferredShaders::StencilMarkingShaderDescription(),
                                     DeferredShaders::StencilMarkingProgramData());
        Shader* reflections =
            MakeShader(DeferredShaders::ReflectionsShaderDescription(), DeferredShaders::ReflectionsProgramData());
        geometryShader =
            MakeShader(DeferredShaders::GeometryLitShaderDescription(), DeferredShaders::GeometryLitProgramData());
        // A program the device refuses is reported here, and its lights would draw with another
        // variant: the clear below must not hide it.
        ExpectNoReport();
        builtinSettings = Make<BuiltinShaderSettings>();
        builtinSettings->Reset();
        builtinSettings->GetSlot(DeferredShaderSlot::Shading)->shader.instanceId = shading->GetInstanceId();
        builtinSettings->GetSlot(DeferredShaderSlot::Reflections)->shader.instanceId = reflections->GetInstanceId();
        SetGlobalManager(BuiltinShaderSettings::Slot, builtinSettings);
        names = Make<ShaderNameRegistry>();
        names->Add(marking->GetInstanceId(), marking->GetName());
        SetGlobalManager(ShaderNameRegistry::Slot, names);
        MakeBuiltinLightMeshes();

        // The fixture's cube draws through the geometry buffers too.
        cube->SetMaterialRefAt(MakeLitMaterial(*geometryShader, CubeAlbedos[1])->GetInstanceId(), 0);
        GetTransformOfObject(cube)->SetPosition(CubesAt[1]);
        renderers.push_back(cube);
        MakeCube(CubesAt[0], Vector3f(1, 1, 1), CubeAlbedos[0]);
        MakeCube(CubesAt[2], Vector3f(1, 1, 1), CubeAlbedos[2]);
        MeshRenderer* floor = MakeCube(Vector3f(0, FloorTop - 0.05f, 3.0f), Vector3f(10.0f, 0.1f, 12.0f), FloorAlbedo);
        GetTransformOfObject(floor)->SetRotation(Quaternionf::Identity());
        pointLight = MakeLocalLight(LightType::Point, PointLightAt, Quaternionf::Identity(), PointLightRange,
                                    PointLightColor);
        MakeLocalLight(LightType::Spot, SpotLightAt, LitScene::AxisAngle(Vector3f(1, 0, 0), 90.0f), SpotLightRange,
                       SpotLightColor)
            ->SetSpotAngle(SpotLightAngle);

        MakeProbe();

        target = Make<RenderTexture>();
        target->SetWidth(frameWidth);
        target->SetHeight(frameHeight);
        target->SetDepthFormat(DepthWithStencil);
        ASSERT_TRUE(target->Create());
        camera = MakeSceneCamera(CameraDefaults::ClearWithSolidColour);
        camera->SetRenderingPath(DeferredRenderingPath);
        camera->SetTargetTexture(target);
        Transform* transform = GetTransformOfObject(camera);
        transform->SetPosition(CameraAt);
        transform->SetRotation(LitScene::AxisAngle(Vector3f(1, 0, 0), CameraDownDegrees));
        reports.Clear();
    }

    void TearDown() override
    {
        if (gl != nullptr) {
            SetGlobalManager(BuiltinShaderSettings::Slot, nullptr);
            SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
            // The default shader's runtime is the shared one: both go while the device exists.
            ForgetBuiltinShaders();
            if (defaultShader != nullptr)
                NativeObject::Destroy(defaultShader);
            DestroySharedShaderRuntime();
        }
        GLCameraFrameTest::TearDown();
        if (ownsStore) {
            BuiltinResources::DestroyInstance();
            ObjectStore::Destroy();
        }
    }

    // The light meshes in their rows of the built-in resources (made with an object store when
    // the process has none), uploaded.
    void MakeBuiltinLightMeshes()
    {
        if (GetBuiltinResourceManager() == nullptr) {
            ownsStore = ObjectStore::Get() == nullptr;
            ASSERT_TRUE(ownsStore) << "an object store without built-in resources";
            ObjectStore::Create();
            BuiltinResources::CreateInstance();
            InitializeBuiltinResources();
        }
        // The default shader every unsupported pass falls back to lives in its row too.
        const int32_t defaultId = GetBuiltinResourceManager()->FindInstanceId(&Shader::typeRecord, DefaultShaderName);
        ASSERT_NE(defaultId, 0);
        defaultShader =
            static_cast<Shader*>(ProduceObject(&Shader::typeRecord, defaultId, LabelCoreRecords, CreateMode::Normal));
        defaultShader->SetName(DefaultShaderName);
        defaultShader->EditDescription() = BuiltinShaderDescription(DefaultShaderName, false);
        const std::vector<uint8_t> programData = DefaultShaderProgramData();
        defaultShader->GetProgramData().Resize(uint32_t(programData.size()));
        std::memcpy(defaultShader->GetProgramData().Data(), programData.data(), programData.size());
        defaultShader->EnsurePrepared();
        const std::pair<const char*, LitScene::CubeGeometry> meshes[] = {
            {BuiltinLightMeshName::Sphere, LightMeshes::MakeDetailedSphereGeometry()},
            {BuiltinLightMeshName::CoarseSphere, LightMeshes::MakeCoarseSphereGeometry()},
            {BuiltinLightMeshName::Cone, LightMeshes::MakeConeGeometry()},
            {BuiltinLightMeshName::Cube, LitScene::MakeCubeGeometry()}};
        for (const auto& [name, geometry] : meshes) {
            const int32_t instanceId = GetBuiltinResourceManager()->FindInstanceId(&Mesh::typeRecord, name);
            ASSERT_NE(instanceId, 0) << name;
            auto* mesh = static_cast<Mesh*>(
                ProduceObject(&Mesh::typeRecord, instanceId, LabelCoreRecords, CreateMode::Normal));
            made.push_back(mesh);
            ChannelInfo layout[VertexChannel::Count] = {};
            layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
            layout[VertexChannel::Normal] = {0, 12, VertexChannelFormat::Float32, 3};
            ASSERT_TRUE(mesh->SetVertexData(layout, geometry.vertices.data(), uint32_t(geometry.vertices.size() / 6)));
            ASSERT_TRUE(mesh->AddSubMesh(GeometryTopology::Triangles, geometry.indices.data(),
                                         uint32_t(geometry.indices.size())));
            mesh->RecalculateBounds();
            mesh->UploadGpuBuffers();
        }
    }

    // The box probe, baked, whose cube has a flat colour per face.
    void MakeProbe()
    {
        ASSERT_NE(ReflectionProbeManager::Get(), nullptr) << "the render settings make the probe manager";
        Cubemap* faces = Make<Cubemap>();
        ASSERT_TRUE(faces->InitTexture(ProbeFaceSize, ProbeFaceSize, RGBA32Format, 0, 6, 1));
        for (int32_t face = 0; face < 6; ++face) {
            ImageReference image;
            ASSERT_TRUE(faces->GetWritableImage(image, face, 0));
            auto* pixels = reinterpret_cast<ColorRGBA32*>(image.data);
            std::fill(pixels, pixels + ProbeFaceSize * ProbeFaceSize, ProbeFaces[face]);
        }
        faces->UploadTexture();
        Entity* entity = MakeEntity(ProbeAt, Quaternionf::Identity());
        probe = Make<ReflectionProbe>();
        probe->Reset();
        probe->boxSize = ProbeBoxSize;
        probe->boxProjection = 1;
        probe->SetBakedTexture(faces->GetInstanceId());
        entity->AddComponentInternal(probe);
        probe->UpdateManagerState();
    }

    MeshRenderer* MakeCube(const Vector3f& at, const Vector3f& scale, const ColorRGBAf& albedo)
    {
        MeshRenderer* renderer =
            MakeRenderer(*cubeMesh, *MakeLitMaterial(*geometryShader, albedo), at, LitScene::CubeRotation());
        GetTransformOfObject(renderer)->SetLocalScale(scale);
        renderers.push_back(renderer);
        return renderer;
    }

    Light* MakeLocalLight(LightType type, const Vector3f& at, const Quaternionf& rotation, float range,
                          const ColorRGBAf& color)
    {
        Entity* entity = MakeEntity(at, rotation);
        auto* light = Produce<Light>();
        light->Reset();
        entity->AddComponentInternal(light);
        light->SetType(int32_t(type));
        light->SetColor(color);
        light->SetIntensity(1.0f);
        light->SetRange(range);
        light->OnTransformChanged();
        return light;
    }

    // The frame (the camera draws into its texture among the off-screen cameras), then the
    // camera target's colours and stencil read back. With editLights the camera is culled and
    // rendered here, its culled light records edited in between: the records of lights no cull
    // hands the deferred path (a baked light's, say) are made that way.
    GoldenFrame RenderTargetFrame(void (*editLights)(ActiveLightList&) = nullptr)
    {
        Renderer::ProcessPendingUpdates(true);
        gl->BeginFrameRendering();
        // The byte-target path composes only the pixels its geometry covered: a stale colour
        // left in the target shows wherever the camera's own clear did not reach.
        EXPECT_TRUE(RenderTexture::SetActive(target, 0, -1, 0, 0));
        gl->Clear(ClearEverything, &StaleColor, 1.0f, 0);
        if (editLights == nullptr) {
            GetCameraRegistry()->RenderOffscreenCameras();
        } else {
            CameraCullingResults results;
            EXPECT_TRUE(camera->Cull(results));
            editLights(results.visibleLights);
            camera->Render(results, *GlobalShaderProperties::Get(), nullptr, CameraRenderFlag::SetViewport);
        }
        gl->PresentFrame();
        EXPECT_TRUE(RenderTexture::SetActive(target, 0, -1, 0, 0));
        GoldenFrame frame;
        EXPECT_TRUE(ReadGoldenFrame(*gl, frameWidth, frameHeight, frame));
        stencil.assign(size_t(frameWidth) * size_t(frameHeight), 0xEE);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, frameWidth, frameHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        return frame;
    }

    // The stencil under a pixel (rows from the top, as the frame's).
    uint8_t StencilAt(Pixel pixel) const
    {
        return stencil[size_t(frameHeight - 1 - pixel.y) * size_t(frameWidth) + size_t(pixel.x)];
    }

    size_t PixelsWithStencilBits(uint32_t bits) const
    {
        size_t count = 0;
        for (uint8_t value : stencil)
            count += (value & bits) != 0 ? 1 : 0;
        return count;
    }

    // What both paths show of the three lights: the background untouched, the point light's
    // pool on the floor, the spot light's blue on the cube below it, and the stencil bits the
    // geometry and light-volume passes leave.
    void ExpectTheThreeLightsShow(const GoldenFrame& frame) const
    {
        ExpectColor(frame, {2, 2}, Background, "the background above the floor");
        // The floor under the point light is brighter than the floor as far to the left outside it.
        const Pixel underPoint = PixelOf(*camera, Vector3f(PointLightAt.x, FloorTop, PointLightAt.z));
        const Pixel farLeft = PixelOf(*camera, Vector3f(PointLightAt.x - 2.0f * PointLightRange, FloorTop, PointLightAt.z));
        EXPECT_GT(Brightness(frame, underPoint), Brightness(frame, farLeft) + 30.0f) << "the point light's pool";
        const Pixel cubeTop = PixelOf(*camera, CubesAt[2] + Vector3f(0.0f, 0.5f, 0.0f));
        ASSERT_TRUE(Inside(frame, cubeTop));
        EXPECT_GT(int32_t(At(frame, cubeTop)[2]), int32_t(At(frame, cubeTop)[0])) << "the spot light's colour";
        // The geometry pass marked its pixels with bit 7, and the point and spot lights, each drawn
        // through a stencil volume, left bit 4 clear on every pixel; the background kept none.
        EXPECT_EQ(uint32_t(StencilAt({2, 2})), 0u) << "the background";
        EXPECT_NE(StencilAt(underPoint) & DeferredStencilBit::Geometry, 0u) << "the floor under the point light";
        EXPECT_EQ(PixelsWithStencilBits(DeferredStencilBit::LightVolume), 0u) << "pixels a light volume left marked";
    }

    Shader* geometryShader = nullptr;
    Shader* defaultShader = nullptr;
    BuiltinShaderSettings* builtinSettings = nullptr;
    ShaderNameRegistry* names = nullptr;
    RenderTexture* target = nullptr;
    Camera* camera = nullptr;
    Light* pointLight = nullptr;
    ReflectionProbe* probe = nullptr;
    // The scene's renderers: the fixture's cube, the other two and the floor.
    std::vector<MeshRenderer*> renderers;
    bool ownsStore = false;
    std::vector<uint8_t> stencil;
};

TEST_F(GLDeferredFrameTest, ThreeLightsOverTheGeometryBuffersMatchTheirGoldenFrame)
{
    const GoldenFrame frame = RenderTargetFrame();
    ExpectNoReport();
    EXPECT_EQ(camera->GetEffectiveRenderingPath(), DeferredRenderingPath);
    // The floor before the middle cube reflects the probe: the same frame without reflections is
    // darker there.
    builtinSettings->GetSlot(DeferredShaderSlot::Reflections)->mode = 0;
    const GoldenFrame unreflected = RenderTargetFrame();
    builtinSettings->GetSlot(DeferredShaderSlot::Reflections)->mode = 1;
    const Pixel floorAhead = PixelOf(*camera, Vector3f(0.0f, FloorTop, 0.5f));
    ASSERT_TRUE(Inside(frame, floorAhead));
    EXPECT_GT(Brightness(frame, floorAhead), Brightness(unreflected, floorAhead) + 10.0f) << "the probe's reflection";
    ExpectTheThreeLightsShow(frame);

    const std::string mismatch = Compare("deferred_three_lights", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

TEST_F(GLDeferredFrameTest, APointLightHoldingTheCameraMatchesItsGoldenFrame)
{
    GetTransformOfObject(pointLight)->SetPosition(CameraAt);
    pointLight->SetRange(CameraPointLightRange);
    pointLight->OnTransformChanged();
    const GoldenFrame frame = RenderTargetFrame();
    ExpectNoReport();
    // The light about the camera brightens the near floor beyond the far floor.
    const Pixel nearFloor = PixelOf(*camera, Vector3f(-0.8f, FloorTop, -1.2f));
    const Pixel farFloor = PixelOf(*camera, Vector3f(-0.8f, FloorTop, 6.0f));
    EXPECT_GT(Brightness(frame, nearFloor), Brightness(frame, farFloor) + 30.0f) << "the light about the camera";
    EXPECT_EQ(PixelsWithStencilBits(DeferredStencilBit::LightVolume), 0u) << "pixels a light volume left marked";

    const std::string mismatch = Compare("deferred_light_holding_camera", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

// The sun's record in lighting mode 2 lights every pixel once: the surfaces have no lightmap and
// are set to use no light probes, so its first pass covers them all and its second none. Drawn twice, the
// lit pixels would come out darker than under the same unshadowed light in mode 0.
TEST_F(GLDeferredFrameTest, ALightOfModeTwoLightsThePixelsOfTheSameLightInModeZero)
{
    ASSERT_EQ(sceneLight->GetSharedData()->shadows.shadowType, 0) << "the sun casts no shadows";
    for (MeshRenderer* renderer : renderers)
        renderer->SetLightProbeMode(0);
    const auto keepRealtime = [](ActiveLightList& lights) {
        ASSERT_NE(lights.hasMainLight, 0);
        EXPECT_EQ(lights[0].lightmapState, int32_t(LightmapState::Realtime));
    };
    const auto makeBaked = [](ActiveLightList& lights) {
        ASSERT_NE(lights.hasMainLight, 0);
        lights[0].lightmapState = int32_t(LightmapState::Baked);
    };
    const GoldenFrame realtime = RenderTargetFrame(keepRealtime);
    const Pixel floorAhead = PixelOf(*camera, Vector3f(0.0f, FloorTop, 0.5f));
    ASSERT_TRUE(Inside(realtime, floorAhead));
    EXPECT_EQ(uint32_t(StencilAt(floorAhead)) & (DeferredStencilBit::Geometry | DeferredStencilBit::NoBakedLighting),
              uint32_t(DeferredStencilBit::Geometry | DeferredStencilBit::NoBakedLighting))
        << "the floor has neither lightmap nor probes";
    const GoldenFrame baked = RenderTargetFrame(makeBaked);
    ExpectNoReport();
    ASSERT_EQ(baked.pixels.size(), realtime.pixels.size());
    size_t differing = 0;
    for (size_t index = 0; index < realtime.pixels.size(); ++index)
        differing += baked.pixels[index] != realtime.pixels[index] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "channels that differ between the sun in mode 2 and in mode 0";
}

// The same scene through the light pre-pass: the surfaces draw their normals, the three lights
// multiply into the light buffer through the stencil the normals pass wrote, and the final pass
// draws each surface's albedo lit by the ambient sky and the buffer (the pre-pass lights and lit
// shader of tools/prepass_shaders.h). No probe reflects here: reflections are the deferred path's.
TEST_F(GLDeferredFrameTest, ThePrePassPathDrawsTheThreeLightsMatchingItsGoldenFrame)
{
    ASSERT_NE(GetGraphicsCaps().supportsRenderingPath2, 0) << "the OpenGL device draws the pre-pass path";
    Shader* lights = MakeShader(PrePassShaders::LightShaderDescription(), PrePassShaders::LightProgramData());
    builtinSettings->GetSlot(PrePassShaderSlot::Lights)->shader.instanceId = lights->GetInstanceId();
    Shader* lit = MakeShader(PrePassShaders::LitShaderDescription(), PrePassShaders::LitProgramData());
    // The renderers in the order the set-up made them: the middle cube, the left and right ones, the floor.
    const ColorRGBAf albedos[4] = {CubeAlbedos[1], CubeAlbedos[0], CubeAlbedos[2], FloorAlbedo};
    ASSERT_EQ(renderers.size(), std::size(albedos));
    for (size_t index = 0; index < renderers.size(); ++index)
        renderers[index]->SetMaterialRefAt(MakeLitMaterial(*lit, albedos[index])->GetInstanceId(), 0);
    camera->SetRenderingPath(PrePassRenderingPath);
    const GoldenFrame frame = RenderTargetFrame();
    ExpectNoReport();
    EXPECT_EQ(camera->GetEffectiveRenderingPath(), PrePassRenderingPath);
    ExpectTheThreeLightsShow(frame);

    const std::string mismatch = Compare("prepass_three_lights", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

// The same scene rendered into a cube from among the cubes. Faces render on the forward path,
// so the surfaces take the forward-lit shader there; the faces read back equal their golden
// images, and each looks where its axis points: the left and right cubes on -x and +x, the
// middle cube on +z, and nothing but the background on +y. A cube map target gets the same
// pixels, copied in face by face.
TEST_F(GLDeferredFrameTest, ACubeRenderOfTheSceneFillsSixFacesMatchingTheirGoldenImages)
{
    const ColorRGBAf albedos[4] = {CubeAlbedos[1], CubeAlbedos[0], CubeAlbedos[2], FloorAlbedo};
    ASSERT_EQ(renderers.size(), std::size(albedos));
    for (size_t index = 0; index < renderers.size(); ++index)
        renderers[index]->SetMaterialRefAt(MakeLitMaterial(*litShader, albedos[index])->GetInstanceId(), 0);
    // Each face reaches the cube render texture through the built-in copy blit.
    Shader* copy = MakeShader(BlitShaders::CopyShaderDescription(), BlitShaders::CopyProgramData());
    names->Add(copy->GetInstanceId(), copy->GetName());
    auto* cubeTarget = Make<RenderTexture>();
    cubeTarget->SetWidth(CubeFaceSize);
    cubeTarget->SetHeight(CubeFaceSize);
    cubeTarget->SetDimension(CubeDimension);
    ASSERT_TRUE(cubeTarget->Create());
    GetTransformOfObject(camera)->SetPosition(CubeEyeAt);
    Renderer::ProcessPendingUpdates(true);

    ASSERT_TRUE(camera->RenderToCubemap(cubeTarget, AllCubeFaces, nullptr, nullptr));
    ExpectNoReport();
    EXPECT_EQ(camera->GetRenderingPath(), DeferredRenderingPath);
    EXPECT_EQ(camera->GetTargetTexture(), target);

    GoldenFrame faces[6];
    for (int32_t face = 0; face < 6; ++face) {
        ASSERT_TRUE(RenderTexture::SetActive(cubeTarget, 0, face, 0, 0));
        ASSERT_TRUE(ReadGoldenFrame(*gl, CubeFaceSize, CubeFaceSize, faces[face]));
    }
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    const Pixel centre{CubeFaceSize / 2, CubeFaceSize / 2};
    // The channel that stands out at a face's centre (0 red, 1 green, 2 blue), -1 for none.
    auto dominant = [&](int32_t face) {
        const uint8_t* rgb = At(faces[face], centre);
        const int32_t best = int32_t(std::max_element(rgb, rgb + 3) - rgb);
        for (int32_t channel = 0; channel < 3; ++channel)
            if (channel != best && int32_t(rgb[best]) < int32_t(rgb[channel]) + 8)
                return -1;
        return best;
    };
    EXPECT_EQ(dominant(0), 2) << "+x: the blue right cube";
    EXPECT_EQ(dominant(1), 0) << "-x: the orange left cube";
    EXPECT_EQ(dominant(4), 1) << "+z: the green middle cube";
    ExpectColor(faces[2], centre, Background, "+y: the background");
    ExpectColor(faces[2], {1, 1}, Background, "+y: the background");
    // A cube map target gets each face copied in from the face's render: the same pixels (its
    // rows stored bottom row first, as the device keeps a texture's).
    auto* cubemap = Make<Cubemap>();
    ASSERT_TRUE(cubemap->InitTexture(CubeFaceSize, CubeFaceSize, RGBA32Format, 0, 6, 1));
    cubemap->UploadTexture();
    ASSERT_TRUE(camera->RenderToCubemap(cubemap, AllCubeFaces, nullptr, nullptr));
    ExpectNoReport();
    const auto name = GLuint(uintptr_t(gl->GetNativeTexture(cubemap->GetTextureId())));
    ASSERT_NE(name, 0u);
    const size_t rowBytes = size_t(CubeFaceSize) * 4;
    for (int32_t face = 0; face < 6; ++face) {
        std::vector<uint8_t> stored(rowBytes * CubeFaceSize);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTextureSubImage(name, 0, 0, 0, face, CubeFaceSize, CubeFaceSize, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                             GLsizei(stored.size()), stored.data());
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        size_t differing = 0;
        for (int32_t row = 0; row < CubeFaceSize; ++row)
            differing += std::memcmp(&stored[rowBytes * size_t(CubeFaceSize - 1 - row)],
                                     &faces[face].pixels[rowBytes * size_t(row)], rowBytes) != 0
                             ? 1
                             : 0;
        EXPECT_EQ(differing, 0u) << "rows of cube map face " << face << " unlike the cube render texture's";
    }

    const char* const names[6] = {"cube_face_px", "cube_face_nx", "cube_face_py", "cube_face_ny", "cube_face_pz",
                                  "cube_face_nz"};
    for (int32_t face = 0; face < 6; ++face) {
        const std::string mismatch = Compare(names[face], faces[face]);
        EXPECT_TRUE(mismatch.empty()) << mismatch;
    }
}

}  // namespace
