// A legacy Animation as a user sees it: the test writes one object file (a camera, a sun and an
// entity tree rig/pivot/cube whose rig holds an Animation of one looping legacy clip turning and
// moving the pivot and shading the cube's material colour), makes it the first scene of a data
// folder and plays it through the engine's start-up and frame loop on the OpenGL device, the
// clip starting from playOnStart. The frames at 0.5 s and 1.0 s of the clip equal their golden
// images, and the transform and material carry the curves' values at those times. The test
// skips, naming the step, only when no OpenGL context can be made.
//
// The player's own start-up does not register the legacy animation classes yet: the test puts
// an initialiser in the animation module's place that registers them beside the module's own.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/startup/global_run_flag.h"
#include "files/file_system.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/graphics_device.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_property_id.h"
#include "modules/animation/animation_module.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/legacy/animation_component.h"
#include "modules/animation/legacy/animation_state.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "render/lighting/light.h"
#include "render/render_settings.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "render/screen_capture.h"
#include "runtime/application_lifecycle.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_loop.h"
#include "runtime/time_manager.h"
#include "serialize/object_copy.h"
#include "tests/graphics/golden_image.h"
#include "tests/player/player_start_fixture.h"
#include "tools/compiled_program_writer.h"
#include "tools/lit_scene.h"
#include "tools/object_file_image.h"

namespace {

constexpr int32_t FrameRate = 60;
constexpr const char* ClipName = "sway";
constexpr float ClipLength = 2.0f;
constexpr int32_t LoopWrapMode = 2;
// The scene's data file, as the sample's build configuration names the scene of build index 0.
constexpr const char* FirstSceneFile = "level0";
const ColorRGBAf Background{0.10f, 0.12f, 0.16f, 1.0f};
const ColorRGBAf LateColor{0.30f, 0.50f, 0.90f, 1.0f};
const Vector3f FarPosition{0.6f, 0.3f, 0.0f};

// ---- The scene file ----------------------------------------------------------------------------

template <class T>
T* Produce()
{
    return static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}

// The scene's objects in memory, in the order the file lists them (local id = index + 1).
struct SceneObjects {
    std::vector<NativeObject*> objects;
    std::vector<std::vector<uint8_t>> storedBytes;  // empty: the object's own write
    template <class T>
    T* Make()
    {
        T* object = Produce<T>();
        object->Reset();
        objects.push_back(object);
        storedBytes.emplace_back();
        return object;
    }
    Entity* MakeEntity(const char* name, Transform* parent)
    {
        auto* entity = Make<Entity>();
        entity->SetName(name);
        auto* transform = Make<Transform>();
        entity->AddComponentInternal(transform);
        if (parent != nullptr)
            Transform::SetParent(transform, parent, 0);
        return entity;
    }
};

Quaternionf TurnAboutY(float degrees) { return LitScene::AxisAngle(Vector3f(0, 1, 0), degrees); }

FloatCurveRecord ColorCurve(const char* component, float early, float late)
{
    FloatCurveRecord record;
    record.path = "pivot/cube";
    // Material curves name the material class; the renderer on the path holds the material.
    record.classId = Material::PersistentId;
    record.attribute = std::string(LitScene::AlbedoProperty) + "." + component;
    record.curve.AddKey(Keyframe(0.0f, early, 0.0f, 0.0f));
    record.curve.AddKey(Keyframe(1.0f, late, 0.0f, 0.0f));
    record.curve.AddKey(Keyframe(ClipLength, early, 0.0f, 0.0f));
    return record;
}

// The looping clip: the pivot turns 90 degrees about y over its length and moves out and back,
// and the cube's colour goes from its albedo to LateColor and back.
AnimationClip* MakeClip(SceneObjects& scene)
{
    auto* clip = scene.Make<AnimationClip>();
    clip->SetName(ClipName);
    clip->SetLegacy(true);
    clip->wrapMode = LoopWrapMode;
    QuaternionCurveRecord rotation;
    rotation.path = "pivot";
    const KeyframeQuaternion turns[] = {{0.0f, TurnAboutY(0.0f), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)},
                                        {1.0f, TurnAboutY(45.0f), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)},
                                        {ClipLength, TurnAboutY(90.0f), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)}};
    rotation.curve.Assign(std::begin(turns), std::end(turns));
    clip->rotationCurves.push_back(rotation);
    Vector3CurveRecord position;
    position.path = "pivot";
    const KeyframeVector3 moves[] = {{0.0f, Vector3f(0, 0, 0), Vector3f(), Vector3f()},
                                     {1.0f, FarPosition, Vector3f(), Vector3f()},
                                     {ClipLength, Vector3f(0, 0, 0), Vector3f(), Vector3f()}};
    position.curve.Assign(std::begin(moves), std::end(moves));
    clip->positionCurves.push_back(position);
    clip->floatCurves.push_back(ColorCurve("r", LitScene::SampleAlbedo.r, LateColor.r));
    clip->floatCurves.push_back(ColorCurve("g", LitScene::SampleAlbedo.g, LateColor.g));
    clip->floatCurves.push_back(ColorCurve("b", LitScene::SampleAlbedo.b, LateColor.b));
    return clip;
}

SceneObjects MakeScene()
{
    SceneObjects scene;
    Shader* shader = scene.Make<Shader>();
    shader->SetName(LitScene::LitShaderName);
    shader->EditDescription() = LitScene::LitShaderDescription();
    auto* material = scene.Make<Material>();
    material->SetName("CubeMaterial");
    material->SetShader(shader);
    material->EditSavedProperties().colours[ShaderPropertyNameToID(LitScene::AlbedoProperty)] = LitScene::SampleAlbedo;
    const LitScene::CubeGeometry geometry = LitScene::MakeCubeGeometry();
    auto* mesh = scene.Make<Mesh>();
    mesh->SetName("Cube");
    ChannelInfo layout[VertexChannel::Count] = {};
    layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    layout[VertexChannel::Normal] = {0, 12, VertexChannelFormat::Float32, 3};
    EXPECT_TRUE(mesh->SetVertexData(layout, geometry.vertices.data(), uint32_t(geometry.vertices.size() / 6)));
    EXPECT_TRUE(mesh->AddSubMesh(GeometryTopology::Triangles, geometry.indices.data(), uint32_t(geometry.indices.size())));
    mesh->RecalculateBounds();
    AnimationClip* clip = MakeClip(scene);

    Entity* eye = scene.MakeEntity("camera", nullptr);
    eye->GetTransform()->SetLocalPosition(LitScene::CameraPosition);
    auto* camera = scene.Make<Camera>();
    camera->SetClearFlags(CameraDefaults::ClearWithSolidColour);
    camera->SetBackgroundColor(Background);
    eye->AddComponentInternal(camera);

    Entity* sun = scene.MakeEntity("sun", nullptr);
    sun->GetTransform()->SetLocalRotation(LitScene::SunRotation());
    auto* light = scene.Make<Light>();
    light->SetType(int32_t(LightType::Directional));
    light->SetColor(LitScene::SunColor);
    light->SetIntensity(1.0f);
    sun->AddComponentInternal(light);

    Entity* rig = scene.MakeEntity("rig", nullptr);
    auto* animation = scene.Make<Animation>();
    rig->AddComponentInternal(animation);
    Entity* pivot = scene.MakeEntity("pivot", rig->GetTransform());
    Entity* cube = scene.MakeEntity("cube", pivot->GetTransform());
    cube->GetTransform()->SetLocalRotation(LitScene::CubeRotation());
    auto* holder = scene.Make<MeshHolder>();
    holder->mesh = ObjectRef{mesh->GetInstanceId()};
    cube->AddComponentInternal(holder);
    auto* renderer = scene.Make<MeshRenderer>();
    renderer->SetMaterialCount(1);
    renderer->SetMaterialRefAt(material->GetInstanceId(), 0);
    cube->AddComponentInternal(renderer);
    // The clip under its own name is kept by reference; it is also the one played on start.
    animation->AddClip(clip, CoreString(ClipName));
    animation->SetDefaultClip(clip->GetInstanceId());
    animation->SetPlayOnStart(true);
    // Animated only while the cube's renderer is seen, which the camera sees from the start.
    animation->SetCullingMode(CullingMode::BasedOnRenderers);

    auto* settings = scene.Make<RenderSettings>();
    settings->ambientMode = RenderSettings::AmbientFlat;
    settings->ambientSkyColor = LitScene::SampleAmbientSky;
    settings->SetSun(light->GetInstanceId());

    for (Entity* entity : {eye, sun, rig, pivot, cube})
        entity->Activate();
    return scene;
}

// Every reference written outside a file (the instance id, then eight zero bytes) to one of
// the scene's objects becomes the file form (file index 0, then the local id).
void PointReferencesAtLocalIds(std::vector<uint8_t>& bytes, const SceneObjects& scene)
{
    for (size_t object = 0; object < scene.objects.size(); ++object) {
        const int32_t instanceId = scene.objects[object]->GetInstanceId();
        const int64_t localId = int64_t(object + 1);
        uint8_t memoryForm[12] = {};
        std::memcpy(memoryForm, &instanceId, 4);
        uint8_t fileForm[12] = {};
        std::memcpy(fileForm + 4, &localId, 8);
        for (size_t at = 0; at + 12 <= bytes.size(); at += 4) {
            if (std::memcmp(bytes.data() + at, memoryForm, 12) == 0)
                std::memcpy(bytes.data() + at, fileForm, 12);
        }
    }
}

// The scene as a version 17 object file at path; the objects made for it are destroyed.
bool WriteScene(const std::string& path, SceneObjects& scene)
{
    ObjectFileLayout layout(17, false);
    layout.fieldTrees = false;
    std::vector<int32_t> typeClasses;
    bool written = true;
    for (size_t object = 0; object < scene.objects.size(); ++object) {
        NativeObject& native = *scene.objects[object];
        DynamicArray<uint8_t> buffer(LabelTempThread);
        written = WriteObjectToBuffer(buffer, native, 0) && written;
        std::vector<uint8_t> bytes(buffer.begin(), buffer.end());
        if (native.IsDerivedFrom(Shader::typeRecord)) {
            // The shader's stored form carries its programs for the OpenGL platform after the
            // description.
            written = bytes.size() >= StoredShaderEmptyTailSize && written;
            bytes.resize(bytes.size() - std::min(bytes.size(), StoredShaderEmptyTailSize));
            bytes = WriteStoredShader(bytes, {{OpenGLShaderPlatformCode, LitScene::LitProgramData()}}, 1);
        }
        PointReferencesAtLocalIds(bytes, scene);
        const int32_t classId = native.GetTypeRecord()->persistentId;
        uint32_t typeIndex = 0;
        while (typeIndex < typeClasses.size() && typeClasses[typeIndex] != classId)
            ++typeIndex;
        if (typeIndex == typeClasses.size()) {
            typeClasses.push_back(classId);
            ObjectFileType type;
            type.classId = classId;
            layout.types.push_back(type);
        }
        layout.AddObject(int64_t(object + 1), typeIndex, bytes);
    }
    const std::vector<uint8_t> file = layout.Build();
    written = FileSystem::WriteAllBytes(file.data(), file.size(), path.c_str()) && written;
    // Root entities first: destroying one takes its components and children along. The
    // lists are taken before anything is destroyed.
    std::vector<NativeObject*> roots;
    std::vector<NativeObject*> assets;
    for (NativeObject* object : scene.objects) {
        if (object->IsDerivedFrom(Entity::typeRecord)) {
            if (static_cast<Entity*>(object)->GetTransform()->GetParent() == nullptr)
                roots.push_back(object);
        } else if (!object->IsDerivedFrom(Component::typeRecord)) {
            assets.push_back(object);
        }
    }
    for (NativeObject* object : roots)
        DestroyObjectChecked(object, false);
    for (NativeObject* object : assets)
        DestroyObjectChecked(object, false);
    scene.objects.clear();
    return written;
}

// ---- Playing it --------------------------------------------------------------------------------

// Before start-up: the engine's file system does not exist yet.
std::string CopyFile(const std::string& from, const std::string& to)
{
    std::error_code error;
    return std::filesystem::copy_file(from, to, error) ? std::string() : "could not copy " + from + ": " + error.message();
}

struct Sample {
    float clipTime;
    const char* golden;
};

class AnimatedCubeFrameTest : public PlayerStartFixture {};

}  // namespace

TEST_F(AnimatedCubeFrameTest, APlayOnStartClipTurnsMovesAndShadesTheCubeFrameByFrame)
{
    if (const std::string failure = OpenGLContextFailure(); !failure.empty())
        GTEST_SKIP() << "making an OpenGL context: " << failure;

    // The sample's global managers (its build configuration lists the OpenGL device and names
    // the first scene) without its script core; the scene is this test's.
    for (const char* name : {DataFolderNames::GlobalManagersFile, DataFolderNames::SecondStartupFile})
        ASSERT_EQ(CopyFile(std::string(ENGINE_SAMPLE_WITHOUT_SCRIPTS) + "/" + name, folder + "/" + name), "");

    GraphicsDevice* device = StartOnOpenGL(folder, folder, &AnimationModule::StaticInitialise);
    ASSERT_NE(device, nullptr);
    if (device->GetDeviceType() != GraphicsDeviceType::OpenGLCore)
        GTEST_SKIP() << "start-up phase 2 made no OpenGL device";

    SceneObjects scene = MakeScene();
    ASSERT_TRUE(WriteScene(folder + "/" + FirstSceneFile, scene));

    SetGlobalFlag(true);
    StartFirstScene(false);
    // The scene's load resets the clock: the frames step by 1 / FrameRate from it on.
    TimeManager::Get()->SetCaptureFramerate(FrameRate);
    SetGraphicsActive(true);

    Entity* rig = nullptr;
    for (const auto& [instanceId, object] : InstanceIdMap::Get()->Entries())
        if (object->IsDerivedFrom(Entity::typeRecord) && std::strcmp(object->GetName(), "rig") == 0)
            rig = static_cast<Entity*>(object);
    ASSERT_NE(rig, nullptr) << "the scene is not loaded";
    auto* animation = static_cast<Animation*>(rig->QueryComponentByTypeRange(Animation::typeRecord));
    ASSERT_NE(animation, nullptr);
    AnimationState* state = animation->GetState(CoreString(ClipName));
    ASSERT_NE(state, nullptr) << "playOnStart made no state";
    ASSERT_TRUE(state->IsEnabled()) << "playOnStart did not play the default clip";
    Transform* pivot = Transform::FindByPath(rig->GetTransform(), "pivot", false);
    ASSERT_NE(pivot, nullptr);
    Transform* cube = Transform::FindByPath(pivot, "cube", false);
    ASSERT_NE(cube, nullptr);
    auto* renderer = static_cast<Renderer*>(cube->GetEntity()->QueryComponentByTypeRange(Renderer::typeRecord));
    ASSERT_NE(renderer, nullptr);

    const Sample samples[] = {{0.5f, "animated_cube_half_second"}, {1.0f, "animated_cube_one_second"}};
    int32_t framesRun = 0;
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.golden);
        const int32_t frame = int32_t(std::lround(sample.clipTime * FrameRate));
        const std::string capturePath = folder + "/" + sample.golden + ".png";
        for (; framesRun < frame; ++framesRun) {
            if (framesRun == frame - 1)
                ScreenCapture::Request(capturePath.c_str(), 1);
            FrameLoop::RunFrame();
        }
        EXPECT_NEAR(state->GetTime(), sample.clipTime, 1e-4) << "the state's time after " << frame << " frames";
        // What was drawn: the renderer's world matrix carries the cube's place under the pivot.
        const Matrix4x4f& drawn = renderer->GetNode().worldMatrix;
        const Vector3f cubeAt = cube->GetPosition();
        EXPECT_NEAR(drawn.Get(0, 3), cubeAt.x, 1e-4f) << "the renderer draws where its transform is";
        EXPECT_NEAR(drawn.Get(1, 3), cubeAt.y, 1e-4f) << "the renderer draws where its transform is";
        // The curves' values at the clip time: at 1 s the middle keys.
        const Vector3f position = pivot->GetLocalPosition();
        const Quaternionf rotation = pivot->GetLocalRotation();
        Material* own = Material::FromInstanceId(renderer->GetMaterialRefAt(0).instanceId);
        ASSERT_NE(own, nullptr);
        float color[4] = {};
        own->GetVector(ShaderPropertyNameToID(LitScene::AlbedoProperty), color);
        if (sample.clipTime == 1.0f) {
            EXPECT_NEAR(position.x, FarPosition.x, 1e-4f);
            EXPECT_NEAR(position.y, FarPosition.y, 1e-4f);
            const Quaternionf expected = TurnAboutY(45.0f);
            EXPECT_NEAR(std::fabs(rotation.y), std::fabs(expected.y), 1e-4f);
            EXPECT_NEAR(color[0], LateColor.r, 1e-4f);
            EXPECT_NEAR(color[2], LateColor.b, 1e-4f);
        } else {
            EXPECT_GT(position.x, 0.0f);
            EXPECT_LT(position.x, FarPosition.x);
            EXPECT_GT(std::fabs(rotation.y), 0.0f);
            EXPECT_LT(color[0], LitScene::SampleAlbedo.r);
            EXPECT_GT(color[0], LateColor.r);
        }
        ScreenCapture::WaitForWriter();
        GoldenFrame captured;
        ASSERT_TRUE(ReadPngFile(capturePath, captured)) << "no capture at frame " << frame;
        const std::string mismatch = CompareWithGolden(sample.golden, captured);
        EXPECT_TRUE(mismatch.empty()) << mismatch;
    }
}
