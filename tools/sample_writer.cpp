// The sample data writer: writes the engine's sample data folder (the global managers file,
// the second start-up file and the first scene: a root with a particle fountain and a child
// whose script makes web requests, and a lit scene of a camera, a cube lit by a directional
// light and a six-face skybox, the cube spun by an animation controller on its parent after it
// has stood still for half a second while the spin's root motion moves the parent forward and a
// state-machine behaviour of the sample's scripts reports the spin's start and end, the parent
// turned by the sample's script, and a skinned arm whose controller turns its forearm once the
// arm's script sets its trigger, beside a block archive for that script to download)
// into the folder given as its argument; with
// -builtin-resources it writes the built-in resources file (the default, quad, canvas, GUI and splash
// shaders, the deferred path's shading, reflections and stencil-marking shaders and the cube-map
// blend, convolution and copy shaders, with the OpenGL platform's programs, the deferred lights' spheres, cone and cube, the white texture,
// the splash's engine logo and the default font over DejaVu Sans) under the application folder given instead. The
// global managers include a script core naming the core script assembly and the sample's user
// assembly, which the build copies into the folder's assembly folder; with -no-script-core
// the folder has no script core, so that it plays without scripts; with -analytics-server
// ADDRESS it writes the sample with its analytics on, reporting to the server at that address;
// with -script-built-scene it writes instead the folder of a scene that its script builds, beside
// the sample's block archive (WriteScriptBuiltScene), and with -gi-fixture the realtime lighting
// fixture's folder (WriteGIFixture), with -terrain-scene the terrain scene's folder
// (WriteTerrainScene), with -tree-scene the tree scene's folder (the same, WriteTerrainScene),
// with -gui-window-scene the GUI window scene's folder
// (WriteGUIWindowScene), and with -vr-scene DEVICE the VR scene's folder naming that VR device
// (WriteVRScene).
// Build tooling: it links the engine libraries to lay out each object as the engine stores
// it, so every stored field tree equals the class's current one and the engine reads each
// object by stream. The engine itself never writes object files.
//
// Each object is produced under the id the object store gives its (file, local id), then
// written with the stream write in file form while the store's writing file is its file, so
// references come out as (file index, local id).

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "core/containers/common_string_block.h"
#include "core/containers/common_string_set.h"
#include "files/archive/archive_format.h"
#include "files/archive/archive_writer.h"
#include "files/cache/memory_block_stream.h"
#include "files/assets/asset_archive.h"
#include "files/file_system.h"
#include "objects/build_configuration.h"
#include "objects/entity.h"
#include "objects/native_object.h"
#include "objects/transform/transform.h"
#include "runtime/application_lifecycle.h"
#include "runtime/engine_sequence.h"
#include "runtime/preload_data.h"
#include "runtime/project_settings.h"
#include "scripting/behaviour.h"
#include "scripting/script_asset.h"
#include "scripting/script_core.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/object_store.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_flags.h"
#include "graphics/shader.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/texture/headless_screen_manager.h"
#include "graphics/texture/texture2d.h"
#include "render/camera/camera.h"
#include "render/deferred/deferred_light_meshes.h"
#include "render/deferred/deferred_shading_pass.h"
#include "render/effects/builtin_shader_settings.h"
#include "render/lighting/light.h"
#include "render/lighting/light_probe_data.h"
#include "render/lighting/lighting_settings.h"
#include "render/render_settings.h"
#include "render/pipeline/render_pass_dispatcher.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "render/renderers/skinned_mesh_renderer.h"
#include "render/renderers/sprite.h"
#include "render/splash/splash_frame.h"
#include "runtime/quality_settings.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/network/multiplayer/network_view.h"
#include "modules/web/analytics/analytics_events_manager.h"
#include "modules/web/analytics/analytics_manager.h"
#include "modules/web/analytics/analytics_store_manager.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/render/particle_renderer.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/drawing/terrain_component.h"
#include "modules/text/font.h"
#include "modules/vr/vr_settings.h"
#include "graphics/shaders/builtin_shaders.h"
#include "runtime/builtin_resources.h"
#include "shell/application_shell.h"
#include "tools/blit_shaders.h"
#include "tools/builtin_shader_writer.h"
#include "tools/canvas_shader_writer.h"
#include "tools/cube_filter_shaders.h"
#include "tools/deferred_shaders.h"
#include "tools/gi_debug_shaders.h"
#include "tools/gi_fixture.h"
#include "tools/gui_shader_writer.h"
#include "tools/gui_window_scene.h"
#include "tools/light_meshes.h"
#include "tools/lit_scene.h"
#include "tools/object_file_image.h"
#include "tools/sample_file.h"
#include "tools/skinned_arm.h"
#include "tools/spin_controller.h"
#include "tools/splash_builtin_images.h"
#include "tools/terrain_scene.h"
#include "tools/terrain_shaders.h"
#include "tools/tree_scene.h"
#include "tools/tree_shaders.h"

namespace {

// The global managers the sample stores, each at local id slot + 1. Slot 8's delayed-call
// scheduler stores no fields, but without it no coroutine of the sample's scripts could wait.
constexpr int32_t SampleManagerSlots[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 19};
constexpr const char* NoScriptCoreOption = "-no-script-core";
// The script core's assembly names: the core assembly, the never-loaded second engine
// assembly (no file), the sample's user assembly.
constexpr const char* SampleAssemblyNames[] = {ScriptCore::CoreAssemblyName, "", "SampleGame.dll"};
constexpr const char* FirstScenePath = "Assets/first.scene";
// The scene's data file, as the build configuration names the scene of build index 0.
constexpr const char* FirstSceneFile = "level0";
constexpr int64_t PreloadLocalId = 1;
// The scene's script: the user assembly's behaviour class, its asset and the behaviour.
constexpr const char* SampleScriptNamespace = "Sample";
constexpr const char* SampleScriptClass = "Spinner";
// The built-in tag 2 ("Target"), by which the sample's script finds the root entity.
constexpr int32_t SampleRootTag = 2;
constexpr int64_t ScriptAssetLocalId = 5;
constexpr int64_t BehaviourLocalId = 6;
// The fountain: a particle system whose emitter axis (its local z) points up, emitting from one
// point (its shape module off) 20 particles a second that live 2 s, leave at 5 units a second
// and fall under gravity, from a fixed seed so that every run plays the same particles. They turn from white to red over
// their lifetime, are pushed sideways along the emitter's x by a constant force, and are
// blown by whatever wind zones the scene has.
constexpr int64_t FountainEntityLocalId = 7;
constexpr int64_t FountainTransformLocalId = 8;
constexpr int64_t FountainSystemLocalId = 9;
constexpr int64_t FountainRendererLocalId = 10;
constexpr float FountainRate = 20.0f;
constexpr float FountainLifetime = 2.0f;
constexpr float FountainSpeed = 5.0f;
constexpr float FountainGravityScale = 1.0f;
constexpr int32_t FountainSeed = 1234;
constexpr float FountainSideForce = 1.5f;
constexpr float HalfTurnSine = 0.70710678f;
// The lit scene (see MakeLitScene): its objects after the fountain's.
namespace LitSceneId {
constexpr int64_t RenderSettings = 11;
constexpr int64_t CameraEntity = 12;
constexpr int64_t CameraTransform = 13;
constexpr int64_t Camera = 14;
constexpr int64_t LightEntity = 15;
constexpr int64_t LightTransform = 16;
constexpr int64_t Light = 17;
constexpr int64_t CubeEntity = 18;
constexpr int64_t CubeTransform = 19;
constexpr int64_t CubeHolder = 20;
constexpr int64_t CubeRenderer = 21;
constexpr int64_t CubeMesh = 22;
constexpr int64_t LitShader = 23;
constexpr int64_t LitMaterial = 24;
constexpr int64_t SkyboxShader = 25;
constexpr int64_t SkyboxMaterial = 26;
constexpr int64_t GroundEntity = 27;
constexpr int64_t GroundTransform = 28;
constexpr int64_t GroundHolder = 29;
constexpr int64_t GroundRenderer = 30;
constexpr int64_t GroundMaterial = 31;
constexpr int64_t IdleClip = 32;
constexpr int64_t SpinClip = 33;
constexpr int64_t CubeControllerAsset = 34;
constexpr int64_t CubeController = 35;
constexpr int64_t TurntableEntity = 36;
constexpr int64_t TurntableTransform = 37;
// The Spin state's behaviour (a script data object of the user assembly) and its script.
constexpr int64_t SpinBehaviourScript = 38;
constexpr int64_t SpinBehaviour = 39;
}  // namespace LitSceneId
// The skinned arm (tools/skinned_arm.h), a root of its own beside the cube above the ground, turned
// so that its bones' y points away from the camera and Spin raises the forearm; its script
// optimises its hierarchy and sets the spin trigger.
namespace ArmId {
constexpr int64_t Entity = 70;
constexpr int64_t Transform = 71;
constexpr int64_t UpperEntity = 72;
constexpr int64_t UpperTransform = 73;
constexpr int64_t LowerEntity = 74;
constexpr int64_t LowerTransform = 75;
constexpr int64_t SkinEntity = 76;
constexpr int64_t SkinTransform = 77;
constexpr int64_t Renderer = 78;
constexpr int64_t Mesh = 79;
constexpr int64_t Material = 80;
constexpr int64_t IdleClip = 82;
constexpr int64_t SpinClip = 83;
constexpr int64_t ControllerAsset = 84;
constexpr int64_t Controller = 85;
constexpr int64_t ScriptAsset = 86;
constexpr int64_t Behaviour = 87;
}  // namespace ArmId
constexpr const char* ArmScriptClass = "ArmDriver";
inline const Vector3f ArmPlace{0.75f, -0.75f, -0.5f};
constexpr float ArmFacingDegrees = 90.0f;
const ColorRGBAf ArmAlbedo{0.35f, 0.75f, 0.45f, 1.0f};
// The user assembly's state-machine behaviour class that reports Spin's enter and exit.
constexpr const char* SpinBehaviourClass = "SpinStateReporter";
// The ground under the cube: the cube's mesh flattened into a slab whose top lies half a unit
// below the cube, wide enough to catch the cube's whole shadow.
constexpr float GroundTop = -1.0f;
constexpr float GroundThickness = 0.1f;
constexpr float GroundWidth = 8.0f;
const ColorRGBAf GroundAlbedo{0.60f, 0.60f, 0.60f, 1.0f};
constexpr float SampleShadowDistance = 10.0f;
// The root's child carries the web behaviour, which fetches the block archive that the sample
// keeps in its Web folder from the server the player's test starts.
constexpr const char* WebScriptClass = "WebFetcher";
constexpr int64_t WebScriptAssetLocalId = 40;
constexpr int64_t WebBehaviourLocalId = 41;
// The root's second child carries the multiplayer behaviour, which the player's network test
// starts as a server in one player and a client in another.
constexpr const char* NetScriptClass = "NetGame";
constexpr int64_t NetEntityLocalId = 42;
constexpr int64_t NetTransformLocalId = 43;
constexpr int64_t NetScriptAssetLocalId = 44;
constexpr int64_t NetBehaviourLocalId = 45;
constexpr const char* NetMessengerClass = "NetMessenger";
constexpr int64_t NetMessengerAssetLocalId = 46;
constexpr int64_t NetMessengerBehaviourLocalId = 47;
// The scene network view through which the client calls the server's script.
constexpr int64_t NetViewLocalId = 48;
constexpr int32_t NetSceneViewNumber = 1;
// The root's child also carries the analytics behaviour. It sends one custom event and flushes
// when the project's analytics are on, which only the analytics variant of the sample turns on:
// there the three analytics managers point at the server the player's test starts.
constexpr const char* AnalyticsScriptClass = "AnalyticsReporter";
constexpr int64_t AnalyticsScriptAssetLocalId = 60;
constexpr int64_t AnalyticsBehaviourLocalId = 61;
constexpr const char* AnalyticsServerOption = "-analytics-server";
constexpr int32_t AnalyticsManagerSlots[] = {AnalyticsStoreManager::GlobalManagerSlot,
                                             AnalyticsEventsManager::GlobalManagerSlot,
                                             AnalyticsManager::GlobalManagerSlot};
// A session starts only for a project with an identifier.
constexpr const char* AnalyticsProjectId = "sample-project";
constexpr const char* WebFolder = "Web";
constexpr const char* WebArchiveFile = "Web/sample.archive";
// The archive's one object file: its node path, its asset archive record, the entity it holds
// and a small texture of four coloured quarters, each of these two named by a path.
constexpr const char* WebArchiveNodePath = "CAB-sample";
constexpr const char* WebArchiveContentFile = "Web/sample.archive.content";
constexpr uint32_t WebArchiveBlockSize = 0x20000;
namespace WebArchiveId {
constexpr int64_t Archive = 1;
constexpr int64_t Entity = 3;
constexpr int64_t Transform = 4;
constexpr int64_t Texture = 5;
}  // namespace WebArchiveId
constexpr const char* WebArchiveEntityPath = "assets/downloaded.prefab";
constexpr const char* WebArchiveTexturePath = "assets/quarters.png";
constexpr const char* WebArchiveTextureName = "quarters";
constexpr int32_t WebArchiveTextureSide = 4;
// The device types the sample's project lists: OpenGL core, then the null device.
constexpr int32_t SampleGraphicsApis[] = {17, 4};

// Script field values stored after a behaviour's native part, under the names and in the
// layout of the script class's own fields (an int, a float, a string and a reference to a
// component): no script runtime runs here to write them from an instance.
struct StoredScriptFields {
    static constexpr const char* ComponentReferenceType = "ObjectRef<$Component>";

    int32_t health = 0;
    float speed = 0.0f;
    CoreString title;
    ObjectRef buddy;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("health", health);
        visitor.Float("speed", speed);
        visitor.String("title", title);
        visitor.Ref("buddy", ComponentReferenceType, buddy);
    }
};

// The behaviour tests' file: one root entity per class, named after it, each with its
// transform, the class's script asset and one behaviour of it (local ids 4k+1 to 4k+4). The
// last class's behaviour stores values of its script's fields, one naming its transform. Beside
// it, a pair of files for a reference across files: one more Stored root (local ids 1 to 4)
// whose reference names the transform of the entity "buddy" (local ids 1 and 2) of the other.
constexpr const char* BehaviourFixtureOption = "-behaviour-fixture";
constexpr const char* BehaviourFixtureFile = "behaviour_scene";
constexpr const char* BehaviourFixtureAssembly = "EngineTestBehaviours.dll";
constexpr const char* BehaviourFixtureNamespace = "EngineTests.Behaviours";
constexpr const char* BehaviourFixtureClasses[] = {"Logged", "Quiet", "Failing", "Stored"};
constexpr const char* StoredFieldsClass = "Stored";
constexpr const char* ExternalReferenceFixtureFile = "behaviour_scene_external";
constexpr const char* ReferencedFixtureFile = "behaviour_assets";

bool WriteBehaviourFixture(const std::string& folder)
{
    SampleFile file(BehaviourFixtureFile);
    StoredScriptFields storedFields;
    storedFields.health = 42;
    storedFields.speed = 2.5f;
    storedFields.title = "kept";
    int64_t localId = 1;
    for (const char* name : BehaviourFixtureClasses) {
        Entity* entity = MakeEntityWithTransform(file, localId, localId + 1);
        entity->SetName(name);
        AddScriptedBehaviour(file, *entity, localId + 2, localId + 3,
                             ScriptedClass{BehaviourFixtureAssembly, BehaviourFixtureNamespace, name});
        if (std::strcmp(name, StoredFieldsClass) == 0) {
            storedFields.buddy = ObjectRef{entity->GetTransform()->GetInstanceId()};
            file.StoreScriptFields(storedFields);
        }
        localId += 4;
    }

    SampleFile referenced(ReferencedFixtureFile);
    Entity* buddy = MakeEntityWithTransform(referenced, 1, 2);
    buddy->SetName("buddy");
    SampleFile external(ExternalReferenceFixtureFile);
    external.AddExternal(ReferencedFixtureFile);
    Entity* host = MakeEntityWithTransform(external, 1, 2);
    host->SetName(StoredFieldsClass);
    AddScriptedBehaviour(external, *host, 3, 4,
                         ScriptedClass{BehaviourFixtureAssembly, BehaviourFixtureNamespace, StoredFieldsClass});
    storedFields.buddy = ObjectRef{buddy->GetTransform()->GetInstanceId()};
    external.StoreScriptFields(storedFields);
    return file.Write(folder) && referenced.Write(folder) && external.Write(folder);
}

void MakeFountain(SampleFile& scene, Entity& root)
{
    Entity* fountain = MakeEntityWithTransform(scene, FountainEntityLocalId, FountainTransformLocalId);
    fountain->SetName("fountain");
    Transform::SetParent(fountain->GetTransform(), root.GetTransform(), 0);
    // A quarter turn about x takes the local z axis to the world's up.
    fountain->GetTransform()->SetLocalRotation(Quaternionf(-HalfTurnSine, 0.0f, 0.0f, HalfTurnSine));
    auto* system = static_cast<ParticleSystem*>(scene.Make(ParticleSystem::typeRecord, FountainSystemLocalId));
    MainModule& main = system->GetMain();
    main.autoRandomSeed = 0;
    main.randomSeed = FountainSeed;
    system->emission.rateOverTime.SetScalar(FountainRate);
    system->initial->lifetime.SetScalar(FountainLifetime);
    system->initial->speed.SetScalar(FountainSpeed);
    system->initial->gravityScale.SetScalar(FountainGravityScale);
    system->shape.enabled = 0;
    ColorOverLifetimeModule& color = *system->colorOverLifetime;
    color.enabled = 1;
    color.gradient.mode = MinMaxGradient::SingleGradient;
    const GradientColorKey whiteToRed[] = {{ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 0.0f}, {ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f}};
    const GradientAlphaKey opaque[] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    color.gradient.maxGradient.SetKeys(whiteToRed, 2, opaque, 2);
    ForceModule& force = *system->force;
    force.enabled = 1;
    force.x.mode = MinMaxCurve::Constant;
    force.x.SetScalar(FountainSideForce);
    system->windZones->enabled = 1;
    // Stored active, so that the system plays once its entity is loaded.
    fountain->Activate();
    fountain->AddComponentInternal(system);
    fountain->AddComponentInternal(static_cast<Component*>(scene.Make(ParticleRenderer::typeRecord, FountainRendererLocalId)));
}

// A mesh renderer of the mesh and material on a new entity.
Entity* MakeMeshEntity(SampleFile& scene, int64_t entityId, int64_t transformId, int64_t holderId, int64_t rendererId,
                       const Mesh& mesh, const Material& material)
{
    Entity* entity = MakeEntityWithTransform(scene, entityId, transformId);
    auto* holder = static_cast<MeshHolder*>(scene.Make(MeshHolder::typeRecord, holderId));
    holder->mesh = ObjectRef{mesh.GetInstanceId()};
    entity->AddComponentInternal(holder);
    auto* renderer = static_cast<MeshRenderer*>(scene.Make(MeshRenderer::typeRecord, rendererId));
    renderer->SetMaterialCount(1);
    renderer->SetMaterialRefAt(material.GetInstanceId(), 0);
    entity->AddComponentInternal(renderer);
    return entity;
}

// Attaches the user assembly's state-machine behaviour to the asset's Spin state (key: the
// state's path on layer 0): a script data object of no entity, which every controller playing
// the asset copies.
void AddSpinStateBehaviour(SampleFile& scene, AnimationControllerAsset& asset, const char* assemblyName)
{
    auto* script = static_cast<ScriptAsset*>(scene.Make(ScriptAsset::typeRecord, LitSceneId::SpinBehaviourScript));
    script->SetName(SpinBehaviourClass);
    script->SetClassName(SpinBehaviourClass);
    script->SetNamespace(SampleScriptNamespace);
    script->SetAssemblyName(assemblyName);
    auto* behaviour = static_cast<Behaviour*>(scene.Make(Behaviour::typeRecord, LitSceneId::SpinBehaviour));
    behaviour->SetScriptReference(ObjectRef{script->GetInstanceId()});
    asset.rangeTable.indices.PushBack(int32_t(asset.linkedObjects.Size()));
    asset.rangeTable.entries.push_back(
        RangeTableEntry{RangeTableKey{SpinController::StatePathId(SpinController::SpinName), 0}, RangeTableRange{0, 1}});
    asset.linkedObjects.PushBack(ObjectRef{behaviour->GetInstanceId()});
}

// The cube's animation controller (tools/spin_controller.h), on the turntable entity at the
// origin that the cube becomes a child of: it stands the cube still through Idle at its stored
// turn, then spins it about y while Spin's root motion moves the turntable forward. The
// controller's own transform is left to the root-motion step, so the clips animate the cube
// below it, and the sample's script is free to turn the turntable. Spin's behaviour reports its
// enter and exit. Always animated, in the scaled frame time.
bool AddSpinController(SampleFile& scene, Entity& turntable, Entity& cube)
{
    turntable.SetName(SpinController::ControllerEntityName);
    Transform::SetParent(cube.GetTransform(), turntable.GetTransform(), 0);
    const auto makeClip = [&](int64_t localId, const char* name, float length, float degreesPerSecond,
                              float metresPerSecond) {
        auto* clip = static_cast<AnimationClip*>(scene.Make(AnimationClip::typeRecord, localId));
        clip->SetName(name);
        clip->SetLegacy(false);
        return SpinController::PrepareClip(*clip, length, LitScene::CubeTurnDegrees, degreesPerSecond,
                                           metresPerSecond)
                   ? clip
                   : nullptr;
    };
    AnimationClip* idle =
        makeClip(LitSceneId::IdleClip, SpinController::IdleName, SpinController::IdleLength, 0.0f, 0.0f);
    AnimationClip* spin = makeClip(LitSceneId::SpinClip, SpinController::SpinName, SpinController::SpinLength,
                                   SpinController::SpinDegreesPerSecond, SpinController::SpinMetresPerSecond);
    auto* asset = static_cast<AnimationControllerAsset*>(
        scene.Make(AnimationControllerAsset::typeRecord, LitSceneId::CubeControllerAsset));
    if (idle == nullptr || spin == nullptr || !SpinController::FillAsset(*asset, *idle, *spin))
        return false;
    asset->SetName("CubeController");
    AddSpinStateBehaviour(scene, *asset, SampleAssemblyNames[ScriptCore::FirstUserAssemblyIndex]);
    auto* controller =
        static_cast<AnimationController*>(scene.Make(AnimationController::typeRecord, LitSceneId::CubeController));
    controller->SetController(asset);
    controller->SetApplyRootMotion(true);
    turntable.AddComponentInternal(controller);
    turntable.Activate();
    return controller->GetControllerAssetRef().instanceId == asset->GetInstanceId();
}

// The arm's mesh: the two boxes with their bone weights, bind poses and bone paths.
Mesh* MakeArmMesh(SampleFile& scene)
{
    const SkinnedArm::Geometry geometry = SkinnedArm::MakeGeometry();
    auto* mesh = static_cast<Mesh*>(scene.Make(Mesh::typeRecord, ArmId::Mesh));
    mesh->SetName("Arm");
    ChannelInfo layout[VertexChannel::Count] = {};
    layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    layout[VertexChannel::Normal] = {0, 12, VertexChannelFormat::Float32, 3};
    const uint32_t vertexCount = uint32_t(geometry.weights.size());
    if (!mesh->SetVertexData(layout, geometry.vertices.data(), vertexCount) ||
        !mesh->AddSubMesh(GeometryTopology::Triangles, geometry.indices.data(), uint32_t(geometry.indices.size())) ||
        !mesh->SetBoneWeights(geometry.weights.data(), vertexCount))
        return nullptr;
    const Matrix4x4f bindPoses[SkinnedArm::BoneCount] = {SkinnedArm::BindPose(0), SkinnedArm::BindPose(1)};
    mesh->SetBindPoses(bindPoses, SkinnedArm::BoneCount);
    mesh->bonePathHashes.PushBack(SkinnedArm::UpperId());
    mesh->bonePathHashes.PushBack(SkinnedArm::LowerId());
    mesh->rootBonePathHash = SkinnedArm::UpperId();
    mesh->RecalculateBounds();
    return mesh;
}

// The arm, a root of the scene: its controller plays the spin controller's states on the lower bone,
// Idle holding it straight until the spin trigger; the skin's renderer draws the mesh with the
// lit shader, its bones upper and lower. The arm's script builds the rig over the hierarchy.
bool AddSkinnedArm(SampleFile& scene, Shader& litShader)
{
    Entity* arm = MakeEntityWithTransform(scene, ArmId::Entity, ArmId::Transform);
    arm->SetName(SkinnedArm::EntityName);
    arm->GetTransform()->SetLocalPosition(ArmPlace);
    arm->GetTransform()->SetLocalRotation(LitScene::AxisAngle(Vector3f(1, 0, 0), ArmFacingDegrees));
    const auto child = [&](int64_t entityId, int64_t transformId, const char* name, Transform* parent) {
        Entity* entity = MakeEntityWithTransform(scene, entityId, transformId);
        entity->SetName(name);
        Transform::SetParent(entity->GetTransform(), parent, 0);
        entity->Activate();
        return entity->GetTransform();
    };
    Transform* upper = child(ArmId::UpperEntity, ArmId::UpperTransform, SkinnedArm::UpperName, arm->GetTransform());
    Transform* lower = child(ArmId::LowerEntity, ArmId::LowerTransform, SkinnedArm::LowerName, upper);
    lower->SetLocalPosition(Vector3f(SkinnedArm::UpperLength, 0.0f, 0.0f));
    Transform* skin = child(ArmId::SkinEntity, ArmId::SkinTransform, SkinnedArm::SkinName, arm->GetTransform());

    Mesh* mesh = MakeArmMesh(scene);
    auto* material = static_cast<Material*>(scene.Make(Material::typeRecord, ArmId::Material));
    material->SetName("ArmMaterial");
    material->SetShader(&litShader);
    material->EditSavedProperties().colours[ShaderPropertyNameToID(LitScene::AlbedoProperty)] = ArmAlbedo;
    auto* renderer = static_cast<SkinnedMeshRenderer*>(scene.Make(SkinnedMeshRenderer::typeRecord, ArmId::Renderer));
    if (mesh == nullptr)
        return false;
    renderer->SetMesh(mesh);
    const ObjectRef bones[SkinnedArm::BoneCount] = {{upper->GetInstanceId()}, {lower->GetInstanceId()}};
    renderer->SetBones(bones, SkinnedArm::BoneCount);
    renderer->SetRootBone(upper);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialRefAt(material->GetInstanceId(), 0);
    skin->GetEntity()->AddComponentInternal(renderer);

    const auto makeClip = [&](int64_t localId, const char* name, float length, float degreesPerSecond) {
        auto* clip = static_cast<AnimationClip*>(scene.Make(AnimationClip::typeRecord, localId));
        clip->SetName(name);
        clip->SetLegacy(false);
        return SpinController::PrepareClip(*clip, length, 0.0f, degreesPerSecond, std::nullopt, SkinnedArm::LowerPath)
                   ? clip
                   : nullptr;
    };
    AnimationClip* idle = makeClip(ArmId::IdleClip, "ArmIdle", SpinController::IdleLength, 0.0f);
    AnimationClip* spin =
        makeClip(ArmId::SpinClip, "ArmSpin", SpinController::SpinLength, SkinnedArm::SpinDegreesPerSecond);
    auto* asset = static_cast<AnimationControllerAsset*>(
        scene.Make(AnimationControllerAsset::typeRecord, ArmId::ControllerAsset));
    if (idle == nullptr || spin == nullptr ||
        !SpinController::FillAsset(*asset, *idle, *spin, SkinnedArm::Parameters, SkinnedArm::SpinTrigger))
        return false;
    asset->SetName("ArmController");
    auto* controller =
        static_cast<AnimationController*>(scene.Make(AnimationController::typeRecord, ArmId::Controller));
    controller->SetController(asset);
    arm->AddComponentInternal(controller);
    AddScriptedBehaviour(scene, *arm, ArmId::ScriptAsset, ArmId::Behaviour,
                         ScriptedClass{SampleAssemblyNames[ScriptCore::FirstUserAssemblyIndex], SampleScriptNamespace,
                                       ArmScriptClass});
    arm->Activate();
    return controller->GetControllerAssetRef().instanceId == asset->GetInstanceId();
}

// The lit scene (tools/lit_scene.h): a camera whose clear is the sky, a cube above a ground slab,
// both with the forward-lit material that takes the main light's shadow, a warm directional
// light casting hard shadows, the skinned arm in the same material's shader,
// and render settings of a flat ambient whose sky is the six-face skybox and whose sun is that
// light. The turntable entity is made beforehand, beside the script it carries.
bool MakeLitScene(SampleFile& scene, Entity& turntable)
{
    bool written = true;
    auto* litShader = static_cast<Shader*>(scene.MakeStoredShader(
        LitSceneId::LitShader, LitScene::ShadowedLitShaderName, LitScene::ShadowedLitShaderDescription(),
        LitScene::ShadowedLitProgramData(), written));
    auto* skyShader = static_cast<Shader*>(scene.MakeStoredShader(
        LitSceneId::SkyboxShader, LitScene::SkyboxShaderName, LitScene::SkyboxShaderDescription(),
        LitScene::SkyboxProgramData(), written));

    auto* litMaterial = static_cast<Material*>(scene.Make(Material::typeRecord, LitSceneId::LitMaterial));
    litMaterial->SetName("CubeMaterial");
    litMaterial->SetShader(litShader);
    litMaterial->EditSavedProperties().colours[ShaderPropertyNameToID(LitScene::AlbedoProperty)] =
        LitScene::SampleAlbedo;
    auto* skyMaterial = static_cast<Material*>(scene.Make(Material::typeRecord, LitSceneId::SkyboxMaterial));
    skyMaterial->SetName("SkyboxMaterial");
    skyMaterial->SetShader(skyShader);

    const LitScene::CubeGeometry geometry = LitScene::MakeCubeGeometry();
    auto* mesh = static_cast<Mesh*>(scene.Make(Mesh::typeRecord, LitSceneId::CubeMesh));
    mesh->SetName("Cube");
    ChannelInfo layout[VertexChannel::Count] = {};
    layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    layout[VertexChannel::Normal] = {0, 12, VertexChannelFormat::Float32, 3};
    written = mesh->SetVertexData(layout, geometry.vertices.data(), uint32_t(geometry.vertices.size() / 6)) &&
              mesh->AddSubMesh(GeometryTopology::Triangles, geometry.indices.data(), uint32_t(geometry.indices.size())) &&
              written;
    mesh->RecalculateBounds();

    Entity* cube = MakeMeshEntity(scene, LitSceneId::CubeEntity, LitSceneId::CubeTransform, LitSceneId::CubeHolder,
                                  LitSceneId::CubeRenderer, *mesh, *litMaterial);
    cube->SetName("cube");
    cube->GetTransform()->SetLocalRotation(LitScene::CubeRotation());
    written = AddSpinController(scene, turntable, *cube) && written;
    cube->Activate();
    written = AddSkinnedArm(scene, *litShader) && written;

    auto* groundMaterial = static_cast<Material*>(scene.Make(Material::typeRecord, LitSceneId::GroundMaterial));
    groundMaterial->SetName("GroundMaterial");
    groundMaterial->SetShader(litShader);
    groundMaterial->EditSavedProperties().colours[ShaderPropertyNameToID(LitScene::AlbedoProperty)] = GroundAlbedo;
    Entity* ground = MakeMeshEntity(scene, LitSceneId::GroundEntity, LitSceneId::GroundTransform,
                                    LitSceneId::GroundHolder, LitSceneId::GroundRenderer, *mesh, *groundMaterial);
    ground->SetName("ground");
    ground->GetTransform()->SetLocalPosition(Vector3f(0.0f, GroundTop - 0.5f * GroundThickness, 0.0f));
    ground->GetTransform()->SetLocalScale(Vector3f(GroundWidth, GroundThickness, GroundWidth));
    ground->Activate();

    Entity* sun = MakeEntityWithTransform(scene, LitSceneId::LightEntity, LitSceneId::LightTransform);
    sun->SetName("sun");
    sun->GetTransform()->SetLocalRotation(LitScene::SunRotation());
    auto* light = static_cast<Light*>(scene.Make(Light::typeRecord, LitSceneId::Light));
    light->SetType(int32_t(LightType::Directional));
    light->SetColor(LitScene::SunColor);
    light->SetIntensity(1.0f);
    light->SetShadowType(1);
    sun->AddComponentInternal(light);
    sun->Activate();

    Entity* eye = MakeEntityWithTransform(scene, LitSceneId::CameraEntity, LitSceneId::CameraTransform);
    eye->SetName("camera");
    eye->GetTransform()->SetLocalPosition(LitScene::CameraPosition);
    auto* camera = static_cast<Camera*>(scene.Make(Camera::typeRecord, LitSceneId::Camera));
    camera->SetClearFlags(1);
    eye->AddComponentInternal(camera);
    eye->Activate();

    auto* settings = static_cast<RenderSettings*>(scene.Make(RenderSettings::typeRecord, LitSceneId::RenderSettings));
    settings->ambientMode = RenderSettings::AmbientFlat;
    settings->ambientSkyColor = LitScene::SampleAmbientSky;
    settings->skyboxMaterial = ObjectRef{skyMaterial->GetInstanceId()};
    settings->SetSun(light->GetInstanceId());
    return written;
}

// A point-filtered texture of four-byte pixels, kept readable so that its pixels are stored.
Texture2D* MakeStoredTexture(SampleFile& file, int64_t localId, const char* name, int32_t width, int32_t height,
                             const std::vector<ColorRGBA32>& pixels)
{
    auto* texture = static_cast<Texture2D*>(file.Make(Texture2D::typeRecord, localId));
    texture->SetName(name);
    if (!texture->InitTexture(width, height, 4, 0, 1, 1))
        return nullptr;
    texture->GetSettings().filterMode = TextureSettings::FilterPoint;
    texture->SetPixels32(0, pixels.data(), int32_t(pixels.size()));
    return texture;
}

// Red, green, blue and white quarters, the first row (red, green) at the bottom.
std::vector<ColorRGBA32> QuarterPixels()
{
    const ColorRGBA32 quarters[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    constexpr int32_t half = WebArchiveTextureSide / 2;
    std::vector<ColorRGBA32> pixels;
    for (int32_t y = 0; y < WebArchiveTextureSide; ++y)
        for (int32_t x = 0; x < WebArchiveTextureSide; ++x)
            pixels.push_back(quarters[(y / half) * 2 + x / half]);
    return pixels;
}

// The block archive of one object file (its asset archive record listing an entity named
// "downloaded" with its transform and a texture by path), stored uncompressed. The object file
// is written loose first and removed once archived.
bool WriteWebArchive(const std::string& folder)
{
    FileSystem::EnsureDirectory((folder + "/" + WebFolder).c_str(), true);
    SampleFile content(WebArchiveNodePath, WebArchiveContentFile);
    auto* archived = static_cast<AssetArchive*>(content.Make(AssetArchive::typeRecord, WebArchiveId::Archive));
    archived->SetArchiveName(WebArchiveNodePath);
    Entity* entity = MakeEntityWithTransform(content, WebArchiveId::Entity, WebArchiveId::Transform);
    entity->SetName("downloaded");
    Texture2D* texture = MakeStoredTexture(content, WebArchiveId::Texture, WebArchiveTextureName, WebArchiveTextureSide,
                                           WebArchiveTextureSide, QuarterPixels());
    if (texture == nullptr)
        return false;
    archived->Entries().emplace(CoreString(WebArchiveEntityPath), AssetArchiveEntry{0, 0, ObjectRef{entity->GetInstanceId()}});
    archived->Entries().emplace(CoreString(WebArchiveTexturePath),
                                AssetArchiveEntry{0, 0, ObjectRef{texture->GetInstanceId()}});
    archived->RebuildLookups();
    const std::string contentPath = folder + "/" + WebArchiveContentFile;
    CoreString bytes;
    const bool read = content.Write(folder) && FileSystem::ReadAllBytes(bytes, contentPath.c_str());
    FileSystem::DeleteIfExists(contentPath.c_str(), false);
    const std::string archivePath = folder + "/" + WebArchiveFile;
    ArchiveWriter writer;
    uint32_t crc = 0;
    if (!read || !writer.Begin(archivePath.c_str(), false) || !writer.SetBlockMode(0, 0, WebArchiveBlockSize) ||
        !writer.Write(bytes.data(), bytes.size()) ||
        !writer.AddNode(WebArchiveNodePath, NodeFlagSerializedFile, 0, bytes.size()) || !writer.Finish(crc)) {
        std::fprintf(stderr, "sample writer: could not write %s\n", archivePath.c_str());
        return false;
    }
    return true;
}

// The deferred path's built-in shaders (tools/deferred_shaders.h), the cube-map filtering
// passes' (tools/cube_filter_shaders.h) and the blits' (tools/blit_shaders.h), stored in the
// built-in resources file after its other shaders. The global managers name them there: the
// shading and reflections shaders fill slots 0 and 1 of the built-in shader settings, and the
// shader name registry finds each by name, so that a camera of the deferred path, a realtime
// probe's filtering and a blit draw through them.
constexpr int32_t NoSettingsSlot = -1;
struct BuiltinDeferredShaderRow {
    int64_t localId;
    int32_t settingsSlot;
    ShaderDescription (*description)();
    std::vector<uint8_t> (*programData)();
};
const BuiltinDeferredShaderRow BuiltinDeferredShaders[] = {
    {70, int32_t(DeferredShaderSlot::Shading), &DeferredShaders::ShadingShaderDescription,
     &DeferredShaders::ShadingProgramData},
    {71, NoSettingsSlot, &DeferredShaders::StencilMarkingShaderDescription,
     &DeferredShaders::StencilMarkingProgramData},
    {72, int32_t(DeferredShaderSlot::Reflections), &DeferredShaders::ReflectionsShaderDescription,
     &DeferredShaders::ReflectionsProgramData},
    {73, NoSettingsSlot, &CubeFilterShaders::BlendShaderDescription, &CubeFilterShaders::BlendProgramData},
    {74, NoSettingsSlot, &CubeFilterShaders::ConvolutionShaderDescription, &CubeFilterShaders::ConvolutionProgramData},
    {75, NoSettingsSlot, &CubeFilterShaders::CopyShaderDescription, &CubeFilterShaders::CopyProgramData},
    {76, NoSettingsSlot, &BlitShaders::CopyShaderDescription, &BlitShaders::CopyProgramData},
    {77, NoSettingsSlot, &BlitShaders::CopyArrayShaderDescription, &BlitShaders::CopyArrayProgramData},
};

int32_t BuiltinResourceInstanceId(int64_t localId)
{
    return ObjectStore::Get()->InstanceIdOf(BuiltinResources::FilePath, localId);
}

// The built-in shaders that the global managers' shader name registry names, so that code
// finding a shader by name finds them: the deferred path's and the splash's.
struct RegistryNamedShader {
    int64_t localId;
    std::string name;
};
std::vector<RegistryNamedShader> RegistryNamedShaders()
{
    std::vector<RegistryNamedShader> shaders;
    for (const BuiltinDeferredShaderRow& row : BuiltinDeferredShaders)
        shaders.push_back({row.localId, row.description().name.c_str()});
    shaders.push_back({SplashShaderLocalId, SplashShaderName});
    return shaders;
}

// The analytics managers, on, with the server's configuration and event addresses.
bool AddAnalyticsManagers(SampleFile& managers, ProjectSettings& project, const std::string& server)
{
    project.identifierText1 = AnalyticsProjectId;
    for (const int32_t slot : AnalyticsManagerSlots) {
        NativeObject* manager = managers.MakeManager(slot);
        if (manager == nullptr)
            return false;
        if (slot == AnalyticsManager::GlobalManagerSlot) {
            auto* analytics = static_cast<AnalyticsManager*>(manager);
            analytics->SetEnabled(true);
            analytics->SetUseCustomAddresses(true);
            analytics->SetConfigAddress((server + "/config").c_str());
            analytics->SetEventAddress((server + "/events").c_str());
        }
    }
    return true;
}

// The sample's global managers into the file, the script core (when asked for) naming the
// assemblies; project is the project settings made among them.
bool MakeSampleManagers(SampleFile& managers, bool withScriptCore, std::span<const char* const> assemblyNames,
                        ProjectSettings*& project)
{
    project = nullptr;
    for (const int32_t slot : SampleManagerSlots) {
        if (slot == ScriptCore::GlobalManagerSlot && !withScriptCore)
            continue;
        NativeObject* manager = managers.MakeManager(slot);
        if (manager == nullptr)
            return false;
        if (slot == ProjectSettings::Slot)
            project = static_cast<ProjectSettings*>(manager);
        if (slot == BuildConfiguration::Slot) {
            auto* configuration = static_cast<BuildConfiguration*>(manager);
            configuration->scenePaths.push_back(FirstScenePath);
            for (const int32_t type : SampleGraphicsApis)
                configuration->graphicsApis.PushBack(type);
        }
        if (slot == QualitySettings::Slot) {
            // Hard shadows of one cascade, which the lit shader's shadowed variant reads, over
            // a distance that keeps the map's texels small beside the cube.
            auto* quality = static_cast<QualitySettings*>(manager);
            quality->SetShadowMode(1);
            quality->SetShadowCascades(1);
            quality->SetShadowDistance(SampleShadowDistance);
        }
        if (slot == BuiltinShaderSettings::Slot) {
            auto* settings = static_cast<BuiltinShaderSettings*>(manager);
            for (const BuiltinDeferredShaderRow& row : BuiltinDeferredShaders)
                if (row.settingsSlot != NoSettingsSlot)
                    settings->GetSlot(uint32_t(row.settingsSlot))->shader.instanceId =
                        BuiltinResourceInstanceId(row.localId);
        }
        if (slot == ShaderNameRegistry::Slot)
            for (const RegistryNamedShader& shader : RegistryNamedShaders())
                static_cast<ShaderNameRegistry*>(manager)->Add(BuiltinResourceInstanceId(shader.localId),
                                                               shader.name.c_str());
        if (slot == ScriptCore::GlobalManagerSlot) {
            ScriptCore::AssemblyNames names;
            for (const char* name : assemblyNames)
                names.emplace_back(name);
            static_cast<ScriptCore*>(manager)->SetAssemblyNames(std::move(names));
        }
    }
    return true;
}

// The sample; with an analytics server, its analytics variant.
bool WriteSample(const std::string& folder, bool withScriptCore, const std::string& analyticsServer)
{
    SampleFile managers(DataFolderNames::GlobalManagersFile);
    managers.AddExternal(BuiltinResources::FilePath);
    // A reference is written only for an object in memory: the built-in shaders the managers
    // name stand there under their ids in the built-in resources while the managers are written.
    for (const RegistryNamedShader& shader : RegistryNamedShaders())
        ProduceObject(&Shader::typeRecord, BuiltinResourceInstanceId(shader.localId), LabelCoreRecords,
                      CreateMode::Normal);
    ProjectSettings* project = nullptr;
    if (!MakeSampleManagers(managers, withScriptCore, SampleAssemblyNames, project))
        return false;
    if (!analyticsServer.empty() && (project == nullptr || !AddAnalyticsManagers(managers, *project, analyticsServer)))
        return false;

    SampleFile startup(DataFolderNames::SecondStartupFile);
    startup.Make(PreloadData::typeRecord, PreloadLocalId);

    SampleFile scene(FirstSceneFile);
    Entity* root = MakeEntityWithTransform(scene, 1, 2);
    Entity* child = MakeEntityWithTransform(scene, 3, 4);
    Transform::SetParent(child->GetTransform(), root->GetTransform(), 0);
    root->SetName("root");
    child->SetName("child");
    // The sample's script finds the root by this tag.
    root->SetTag(static_cast<uint16_t>(SampleRootTag));
    root->Activate();

    // The sample's script turns the lit scene's turntable, so that its turn shows on the cube.
    Entity* turntable = MakeEntityWithTransform(scene, LitSceneId::TurntableEntity, LitSceneId::TurntableTransform);
    AddScriptedBehaviour(scene, *turntable, ScriptAssetLocalId, BehaviourLocalId,
                         ScriptedClass{SampleAssemblyNames[ScriptCore::FirstUserAssemblyIndex], SampleScriptNamespace,
                                       SampleScriptClass});
    AddScriptedBehaviour(scene, *child, WebScriptAssetLocalId, WebBehaviourLocalId,
                         ScriptedClass{SampleAssemblyNames[ScriptCore::FirstUserAssemblyIndex], SampleScriptNamespace,
                                       WebScriptClass});
    AddScriptedBehaviour(scene, *child, AnalyticsScriptAssetLocalId, AnalyticsBehaviourLocalId,
                         ScriptedClass{SampleAssemblyNames[ScriptCore::FirstUserAssemblyIndex], SampleScriptNamespace,
                                       AnalyticsScriptClass});

    Entity* networked = MakeEntityWithTransform(scene, NetEntityLocalId, NetTransformLocalId);
    networked->SetName("network");
    Transform::SetParent(networked->GetTransform(), root->GetTransform(), 0);
    auto* view = static_cast<NetworkView*>(scene.Make(NetworkView::typeRecord, NetViewLocalId));
    view->SetStateSynchronization(static_cast<int32_t>(NetworkView::StateSynchronization::Off));
    view->SetViewId(NetworkViewId{0, NetSceneViewNumber, 1});
    networked->AddComponentInternal(view);
    AddScriptedBehaviour(scene, *networked, NetScriptAssetLocalId, NetBehaviourLocalId,
                         ScriptedClass{SampleAssemblyNames[ScriptCore::FirstUserAssemblyIndex], SampleScriptNamespace,
                                       NetScriptClass});
    AddScriptedBehaviour(scene, *networked, NetMessengerAssetLocalId, NetMessengerBehaviourLocalId,
                         ScriptedClass{SampleAssemblyNames[ScriptCore::FirstUserAssemblyIndex], SampleScriptNamespace,
                                       NetMessengerClass});

    MakeFountain(scene, *root);
    if (!MakeLitScene(scene, *turntable)) {
        std::fprintf(stderr, "sample writer: the lit scene could not be made\n");
        return false;
    }

    return managers.Write(folder) && startup.Write(folder) && scene.Write(folder) && WriteWebArchive(folder);
}

// The built-in resources file, where start-up looks for it inside the application folder: the
// default and quad shaders, the canvas's two default shaders, the GUI's three shaders, the
// deferred lights' meshes, the white texture, the splash's engine logo and the default font with
// its atlas texture at the local ids the built-in table gives their names, and the splash shader
// and the deferred path's shaders, which are found by their names or through the global managers
// rather than through the table.
constexpr const char* BuiltinResourcesOption = "-builtin-resources";
constexpr const char* BuiltinResourcesFile = "resources/builtin_resources";
constexpr int64_t DefaultShaderLocalId = 17;
constexpr int64_t QuadShaderLocalId = 68;
constexpr int64_t CanvasImageShaderLocalId = 10770;
constexpr int64_t CanvasTextShaderLocalId = 10782;
struct BuiltinGUIShaderRow {
    int64_t localId;
    GUIShaderKind kind;
    const char* resourceName;
};
const BuiltinGUIShaderRow BuiltinGUIShaders[] = {
    {10783, GUIShaderKind::Texture, GUIStyleMaterials::TextureShaderResourceName},
    {10784, GUIShaderKind::Text, GUIStyleMaterials::TextShaderResourceName},
    {10785, GUIShaderKind::ScriptTexture, GUIStyleMaterials::ScriptTextureShaderResourceName},
};
constexpr int64_t WhiteTextureLocalId = 10001;
constexpr int64_t EngineLogoTextureLocalId = 10414;
constexpr int64_t EngineLogoSpriteLocalId = 10415;
constexpr const char* EngineLogoTextureName = "SplashLogo.tex";
// The default font that text without a font of its own draws with (the immediate-mode GUI's among
// them): a dynamic font of size 13 over the face of the fonts-dejavu-core package, embedded, so
// that no other installed cut of the family can stand in for it, with its glyph atlas texture of
// 256 x 256 8-bit alpha texels, which the font clears when it loads.
constexpr int64_t DefaultFontLocalId = 10102;
constexpr int64_t DefaultFontTextureLocalId = 10103;
constexpr const char* DefaultFontFacePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* DefaultFontFamily = "DejaVu Sans";
constexpr int32_t DefaultFontSize = 13;
constexpr int32_t DefaultFontAtlasSide = 256;
constexpr TextureFormatCode DefaultFontAtlasFormat = 1;

struct BuiltinMeshRow {
    int64_t localId;
    const char* name;
    LitScene::CubeGeometry (*geometry)();
};
const BuiltinMeshRow BuiltinMeshRows[] = {
    {10202, BuiltinLightMeshName::Cube, &LitScene::MakeCubeGeometry},
    {10207, BuiltinLightMeshName::Sphere, &LightMeshes::MakeDetailedSphereGeometry},
    {10211, BuiltinLightMeshName::Cone, &LightMeshes::MakeConeGeometry},
    {10200, BuiltinLightMeshName::CoarseSphere, &LightMeshes::MakeCoarseSphereGeometry},
};

// A mesh of positions and normals, as the lit scene's cube is made; null when it cannot be.
Mesh* MakeStoredMesh(SampleFile& file, int64_t localId, const char* name, const LitScene::CubeGeometry& geometry)
{
    auto* mesh = static_cast<Mesh*>(file.Make(Mesh::typeRecord, localId));
    mesh->SetName(name);
    ChannelInfo layout[VertexChannel::Count] = {};
    layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    layout[VertexChannel::Normal] = {0, 12, VertexChannelFormat::Float32, 3};
    const bool made = mesh->SetVertexData(layout, geometry.vertices.data(), uint32_t(geometry.vertices.size() / 6)) &&
                      mesh->AddSubMesh(GeometryTopology::Triangles, geometry.indices.data(),
                                       uint32_t(geometry.indices.size()));
    mesh->RecalculateBounds();
    return made ? mesh : nullptr;
}


// The local ids of the lit cube's objects in one scene file.
struct LitCubeIds {
    int64_t material;
    int64_t mesh;
    int64_t entity;
    int64_t transform;
    int64_t holder;
    int64_t renderer;
};

// The first lit frame's cube at its turn, active: a material of the sample albedo over the given
// lit shader and the positions-and-normals cube mesh; null when the mesh cannot be stored.
Entity* MakeLitCube(SampleFile& scene, const LitCubeIds& ids, Shader* litShader)
{
    auto* material = static_cast<Material*>(scene.Make(Material::typeRecord, ids.material));
    material->SetName("CubeMaterial");
    material->SetShader(litShader);
    material->EditSavedProperties().colours[ShaderPropertyNameToID(LitScene::AlbedoProperty)] = LitScene::SampleAlbedo;
    Mesh* mesh = MakeStoredMesh(scene, ids.mesh, "Cube", LitScene::MakeCubeGeometry());
    if (mesh == nullptr)
        return nullptr;
    Entity* cube = MakeMeshEntity(scene, ids.entity, ids.transform, ids.holder, ids.renderer, *mesh, *material);
    cube->SetName("cube");
    cube->GetTransform()->SetLocalRotation(LitScene::CubeRotation());
    cube->Activate();
    return cube;
}

// The local ids of a directional light's objects in one scene file.
struct SunIds {
    int64_t entity;
    int64_t transform;
    int64_t light;
};

// The active directional light "sun" at the given turn and colour, of intensity 1 and without
// shadows; its light component.
Light* MakeSun(SampleFile& scene, const SunIds& ids, const Quaternionf& rotation, const ColorRGBAf& colour)
{
    Entity* sun = MakeEntityWithTransform(scene, ids.entity, ids.transform);
    sun->SetName("sun");
    sun->GetTransform()->SetLocalRotation(rotation);
    auto* light = static_cast<Light*>(scene.Make(Light::typeRecord, ids.light));
    light->SetType(int32_t(LightType::Directional));
    light->SetColor(colour);
    light->SetIntensity(1.0f);
    sun->AddComponentInternal(light);
    sun->Activate();
    return light;
}

bool MakeDefaultFont(SampleFile& file)
{
    std::ifstream face(DefaultFontFacePath, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(face), std::istreambuf_iterator<char>()};
    if (bytes.empty()) {
        std::fprintf(stderr, "sample writer: the default font's face %s cannot be read\n", DefaultFontFacePath);
        return false;
    }
    auto* atlas = static_cast<Texture2D*>(file.Make(Texture2D::typeRecord, DefaultFontTextureLocalId));
    atlas->SetName(Font::BuiltinFontName);
    if (!atlas->InitTexture(DefaultFontAtlasSide, DefaultFontAtlasSide, DefaultFontAtlasFormat, 0, 1, 1))
        return false;
    const std::vector<ColorRGBA32> clear(size_t(DefaultFontAtlasSide) * DefaultFontAtlasSide, ColorRGBA32{0, 0, 0, 0});
    atlas->SetPixels32(0, clear.data(), int32_t(clear.size()));

    auto* font = static_cast<Font*>(file.Make(Font::typeRecord, DefaultFontLocalId));
    font->SetName(Font::BuiltinFontName);
    font->SetFontSize(DefaultFontSize);
    font->SetTextureReference(atlas->GetInstanceId());
    DynamicFont& data = font->Data();
    data.caseMode = FontCaseMode::Dynamic;
    data.fontNames.emplace_back(DefaultFontFamily);
    if (!data.fontData.Resize(uint32_t(bytes.size())))
        return false;
    std::memcpy(data.fontData.Data(), bytes.data(), bytes.size());
    return true;
}

// The engine logo's sprite over the whole of its texture.
bool MakeEngineLogo(SampleFile& file)
{
    using namespace SplashBuiltinImages;
    Texture2D* texture = MakeStoredTexture(file, EngineLogoTextureLocalId, EngineLogoTextureName, EngineLogoWidth,
                                           EngineLogoHeight, EngineLogoPixels());
    if (texture == nullptr)
        return false;
    auto* sprite = static_cast<Sprite*>(file.Make(Sprite::typeRecord, EngineLogoSpriteLocalId));
    sprite->SetName(SplashLook::EngineLogoSpriteName);
    sprite->Initialize(texture, Rectf(0, 0, float(EngineLogoWidth), float(EngineLogoHeight)), Vector2f(0.5f, 0.5f),
                       Sprite::DefaultPixelsPerUnit, 0, Sprite::MeshType::Quad, Vector4f(), 0.0f, false, nullptr);
    return true;
}

bool WriteBuiltinResources(const std::string& folder)
{
    FileSystem::EnsureDirectory((folder + "/resources").c_str(), true);
    SampleFile file(BuiltinResources::FilePath, BuiltinResourcesFile);
    bool written = true;
    file.MakeStoredShader(DefaultShaderLocalId, DefaultShaderName, BuiltinShaderDescription(DefaultShaderName, false),
                          DefaultShaderProgramData(), written);
    file.MakeStoredShader(QuadShaderLocalId, QuadShaderName, BuiltinShaderDescription(QuadShaderName, true),
                          QuadShaderProgramData(), written);
    file.MakeStoredShader(CanvasImageShaderLocalId, UICanvasDefaultMaterials::ImageShaderResourceName,
                          CanvasShaderDescription(false), CanvasShaderProgramData(false), written);
    file.MakeStoredShader(CanvasTextShaderLocalId, UICanvasDefaultMaterials::TextShaderResourceName,
                          CanvasShaderDescription(true), CanvasShaderProgramData(true), written);
    for (const BuiltinGUIShaderRow& row : BuiltinGUIShaders)
        file.MakeStoredShader(row.localId, row.resourceName, GUIShaderDescription(row.kind),
                              GUIShaderProgramData(row.kind), written);
    file.MakeStoredShader(SplashShaderLocalId, SplashShaderName, BuiltinShaderDescription(SplashShaderName, true),
                          SplashShaderProgramData(), written);
    for (const BuiltinDeferredShaderRow& row : BuiltinDeferredShaders) {
        ShaderDescription description = row.description();
        const std::string name = description.name.c_str();
        file.MakeStoredShader(row.localId, name.c_str(), std::move(description), row.programData(), written);
    }
    for (const BuiltinMeshRow& row : BuiltinMeshRows)
        written = MakeStoredMesh(file, row.localId, row.name, row.geometry()) != nullptr && written;
    written = MakeStoredTexture(file, WhiteTextureLocalId, BuiltinResources::EarlyName, SplashBuiltinImages::WhiteSize,
                                SplashBuiltinImages::WhiteSize, SplashBuiltinImages::WhitePixels()) != nullptr &&
              written;
    written = MakeEngineLogo(file) && written;
    written = MakeDefaultFont(file) && written;
    return written && file.Write(folder);
}

// The realtime lighting fixture's folder (tools/gi_fixture.h), which the player's realtime-lit
// frame test plays: the sample's global managers without a script core, their shader-name
// registry naming the debug view's three shaders stored beside them; the second start-up file;
// and a first scene of a camera, a sun, flat ambient render settings, the lit floor and the
// emissive quad (one unit quad mesh, each with a material of the surface shader), lighting
// settings with realtime lighting on whose atlas places both in the one system and lists the
// probe set, and light probes of four probes in that set. The system's and the probe set's data
// files lie in the scene's lighting data folder.
namespace GIFixtureId {
// In the managers file, past every slot's manager.
constexpr int64_t FirstDebugShader = 200;
constexpr int64_t SurfaceShader = 1;
constexpr int64_t QuadMesh = 2;
constexpr int64_t FloorMaterial = 3;
constexpr int64_t QuadMaterial = 4;
constexpr int64_t FloorEntity = 5;
constexpr int64_t FloorTransform = 6;
constexpr int64_t FloorHolder = 7;
constexpr int64_t FloorRenderer = 8;
constexpr int64_t QuadEntity = 9;
constexpr int64_t QuadTransform = 10;
constexpr int64_t QuadHolder = 11;
constexpr int64_t QuadRenderer = 12;
constexpr int64_t CameraEntity = 13;
constexpr int64_t CameraTransform = 14;
constexpr int64_t Camera = 15;
constexpr int64_t SunEntity = 16;
constexpr int64_t SunTransform = 17;
constexpr int64_t Sun = 18;
constexpr int64_t RenderSettings = 19;
constexpr int64_t LightingSettings = 20;
constexpr int64_t LightProbes = 21;
}  // namespace GIFixtureId
// The scene's lighting data folder (LightingDataFolderOfScene of the build list's first scene).
constexpr const char* GIFixtureDataFolder = "Assets/LightingData/first";
const ColorRGBAf GIFixtureBackground{0.10f, 0.12f, 0.16f, 1.0f};

Material* MakeSurfaceMaterial(SampleFile& scene, int64_t localId, const char* name, Shader& shader,
                              const ColorRGBAf& albedo, const ColorRGBAf& emission, int32_t flags)
{
    auto* material = static_cast<Material*>(scene.Make(Material::typeRecord, localId));
    material->SetName(name);
    material->SetShader(&shader);
    material->EditSavedProperties().colours[ShaderPropertyNameToID(LitScene::AlbedoProperty)] = albedo;
    material->EditSavedProperties().colours[ShaderPropertyNameToID(GIFixture::EmissionProperty)] = emission;
    material->SetPersistentFlags(flags);
    return material;
}

AtlasObjectRecord AtlasObject(const MeshRenderer& renderer, const float (&scaleOffset)[4], uint8_t tag)
{
    AtlasObjectRecord record;
    record.object = ObjectRef{renderer.GetInstanceId()};
    std::copy(scaleOffset, scaleOffset + 4, record.scaleOffset);
    record.firstTile = 0;
    record.objectHash = GIFixture::MakeHash(tag);
    return record;
}

bool WriteGIFixture(const std::string& folder)
{
    SampleFile managers(DataFolderNames::GlobalManagersFile);
    ProjectSettings* project = nullptr;
    if (!MakeSampleManagers(managers, false, SampleAssemblyNames, project))
        return false;
    auto* names = static_cast<ShaderNameRegistry*>(ObjectRef::Dereference(
        ObjectStore::Get()->InstanceIdOf(DataFolderNames::GlobalManagersFile, ShaderNameRegistry::Slot + 1)));
    if (names == nullptr)
        return false;
    bool written = true;
    int64_t debugShaderId = GIFixtureId::FirstDebugShader;
    for (const GIDebugShaderRecipe& recipe : GIDebugShaderRecipes()) {
        Shader* shader = managers.MakeStoredShader(debugShaderId++, recipe.name,
                                                   BuiltinShaderDescription(recipe.name, false),
                                                   recipe.programData(), written);
        names->Add(shader->GetInstanceId(), recipe.name);
    }

    SampleFile startup(DataFolderNames::SecondStartupFile);
    startup.Make(PreloadData::typeRecord, PreloadLocalId);

    SampleFile scene(FirstSceneFile);
    Shader* surface = scene.MakeStoredShader(GIFixtureId::SurfaceShader, GIFixture::SurfaceShaderName,
                                             GIFixture::SurfaceShaderDescription(), GIFixture::SurfaceProgramData(),
                                             written);
    written = MakeStoredMesh(scene, GIFixtureId::QuadMesh, "Quad", LitScene::MakeQuadGeometry()) && written;
    const auto* mesh = static_cast<const Mesh*>(ObjectRef::Dereference(
        ObjectStore::Get()->InstanceIdOf(FirstSceneFile, GIFixtureId::QuadMesh)));
    const ColorRGBAf black{0.0f, 0.0f, 0.0f, 1.0f};
    Material* floorMaterial = MakeSurfaceMaterial(scene, GIFixtureId::FloorMaterial, "FloorMaterial", *surface,
                                                  GIFixture::FloorAlbedo, black, 0);
    Material* quadMaterial = MakeSurfaceMaterial(scene, GIFixtureId::QuadMaterial, "EmissiveMaterial", *surface,
                                                 GIFixture::QuadAlbedo, GIFixture::QuadEmission,
                                                 GIFixture::RealtimeEmissionFlags);

    Entity* floor = MakeMeshEntity(scene, GIFixtureId::FloorEntity, GIFixtureId::FloorTransform,
                                   GIFixtureId::FloorHolder, GIFixtureId::FloorRenderer, *mesh, *floorMaterial);
    floor->SetName("floor");
    // A quarter turn about x lays the quad, facing the camera, down facing up.
    floor->GetTransform()->SetLocalRotation(LitScene::AxisAngle(Vector3f(1, 0, 0), 90.0f));
    floor->GetTransform()->SetLocalPosition(Vector3f(0.0f, -1.0f, 1.5f));
    floor->GetTransform()->SetLocalScale(Vector3f(4.0f, 4.0f, 1.0f));
    floor->Activate();
    Entity* quad = MakeMeshEntity(scene, GIFixtureId::QuadEntity, GIFixtureId::QuadTransform, GIFixtureId::QuadHolder,
                                  GIFixtureId::QuadRenderer, *mesh, *quadMaterial);
    quad->SetName("emissive quad");
    quad->GetTransform()->SetLocalPosition(Vector3f(0.8f, -0.5f, 1.2f));
    quad->Activate();

    Entity* eye = MakeEntityWithTransform(scene, GIFixtureId::CameraEntity, GIFixtureId::CameraTransform);
    eye->SetName("camera");
    eye->GetTransform()->SetLocalPosition(LitScene::CameraPosition);
    auto* camera = static_cast<Camera*>(scene.Make(Camera::typeRecord, GIFixtureId::Camera));
    camera->SetClearFlags(CameraDefaults::ClearWithSolidColour);
    camera->SetBackgroundColor(GIFixtureBackground);
    eye->AddComponentInternal(camera);
    eye->Activate();

    const SunIds sunIds{GIFixtureId::SunEntity, GIFixtureId::SunTransform, GIFixtureId::Sun};
    Light* light = MakeSun(scene, sunIds, LitScene::SunRotation(), LitScene::SunColor);

    auto* render = static_cast<RenderSettings*>(scene.Make(RenderSettings::typeRecord, GIFixtureId::RenderSettings));
    render->ambientMode = RenderSettings::AmbientFlat;
    render->ambientSkyColor = LitScene::SampleAmbientSky;
    render->SetSun(light->GetInstanceId());

    auto* probes = static_cast<LightProbeData*>(scene.Make(LightProbeData::typeRecord, GIFixtureId::LightProbes));
    probes->SetName("LightProbes");
    LightProbeMesh probeMesh(LabelCoreRecords, LabelCoreRecords);
    for (const Vector3f& position : {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(-1, -1, 2), Vector3f(0, 0, 1)})
        probeMesh.positions.PushBack(position);
    probeMesh.probeSets.PushBack(ProbeSetRecord{GIFixture::ProbeSetHash(), 0, int32_t(GIFixture::ProbeCount)});
    DynamicArray<SphericalHarmonicsL2> coefficients(LabelCoreRecords);
    coefficients.Resize(GIFixture::ProbeCount);
    DynamicArray<ProbeOcclusionRecord> occlusion(LabelCoreRecords);
    occlusion.Resize(GIFixture::ProbeCount);
    probes->SetMesh(std::move(probeMesh), std::move(coefficients), std::move(occlusion));

    auto* lighting =
        static_cast<LightingSettings*>(scene.Make(LightingSettings::typeRecord, GIFixtureId::LightingSettings));
    lighting->GetRealtimeGISettings().realtimeGI = 1;
    lighting->SetLightProbeData(probes);
    LightmapAtlasData& atlas = lighting->GetAtlasData();
    AtlasSystemRecord system;
    system.index = GIFixture::OutputTextureSize;
    system.systemHash = GIFixture::OutputKey();
    atlas.systems.PushBack(system);
    AtlasTileRecord tile;
    tile.objectCount = 2;
    tile.systemId = GIFixture::SystemHash();
    tile.dataHash = GIFixture::SystemHash();
    atlas.tiles.PushBack(tile);
    const auto* floorRenderer = static_cast<const MeshRenderer*>(ObjectRef::Dereference(
        ObjectStore::Get()->InstanceIdOf(FirstSceneFile, GIFixtureId::FloorRenderer)));
    const auto* quadRenderer = static_cast<const MeshRenderer*>(ObjectRef::Dereference(
        ObjectStore::Get()->InstanceIdOf(FirstSceneFile, GIFixtureId::QuadRenderer)));
    atlas.objects.PushBack(AtlasObject(*floorRenderer, GIFixture::FloorScaleOffset, 0x4));
    atlas.objects.PushBack(AtlasObject(*quadRenderer, GIFixture::QuadScaleOffset, 0x5));
    atlas.probeSetHashes.PushBack(GIFixture::ProbeSetHash());
    atlas.RebuildObjectIndex();

    GIFixture::WriteDataFiles(folder + "/" + GIFixtureDataFolder);
    return written && managers.Write(folder) && startup.Write(folder) && scene.Write(folder);
}

// The folder of a scene built by its script, which the player's script-built frame test plays:
// the sample's global managers with a script core naming that test's assembly and a shader-name
// registry whose one entry is the lit shader, stored in the managers file, so that the script
// finds the shader by name; the second start-up file; a first scene of a camera, a sun, flat
// ambient render settings and one entity whose behaviour makes everything drawn; and the
// sample's block archive in its Web folder, which that behaviour opens from its bytes.
constexpr const char* ScriptBuiltSceneOption = "-script-built-scene";
constexpr const char* ScriptBuiltAssemblyNames[] = {ScriptCore::CoreAssemblyName, "", "ScriptBuiltScene.dll"};
constexpr const char* ScriptBuiltNamespace = "ScriptBuiltScene";
constexpr const char* ScriptBuiltClass = "SceneBuilder";
const ColorRGBAf ScriptBuiltBackground{0.10f, 0.12f, 0.16f, 1.0f};
namespace ScriptBuiltId {
// In the managers file, past every slot's manager.
constexpr int64_t LitShader = 100;
constexpr int64_t BuilderEntity = 1;
constexpr int64_t BuilderTransform = 2;
constexpr int64_t BuilderScript = 3;
constexpr int64_t Builder = 4;
constexpr int64_t CameraEntity = 5;
constexpr int64_t CameraTransform = 6;
constexpr int64_t Camera = 7;
constexpr int64_t SunEntity = 8;
constexpr int64_t SunTransform = 9;
constexpr int64_t Sun = 10;
constexpr int64_t RenderSettings = 11;
}  // namespace ScriptBuiltId

bool WriteScriptBuiltScene(const std::string& folder)
{
    SampleFile managers(DataFolderNames::GlobalManagersFile);
    ProjectSettings* project = nullptr;
    if (!MakeSampleManagers(managers, true, ScriptBuiltAssemblyNames, project))
        return false;
    bool written = true;
    Shader* litShader = managers.MakeStoredShader(ScriptBuiltId::LitShader, LitScene::LitShaderName,
                                                  LitScene::LitShaderDescription(), LitScene::LitProgramData(),
                                                  written);
    // The sample's managers include the shader-name registry: the lit shader joins it.
    auto* names = static_cast<ShaderNameRegistry*>(ObjectRef::Dereference(
        ObjectStore::Get()->InstanceIdOf(DataFolderNames::GlobalManagersFile, ShaderNameRegistry::Slot + 1)));
    if (names == nullptr)
        return false;
    names->Add(litShader->GetInstanceId(), litShader->GetName());

    SampleFile startup(DataFolderNames::SecondStartupFile);
    startup.Make(PreloadData::typeRecord, PreloadLocalId);

    SampleFile scene(FirstSceneFile);
    Entity* builder = MakeEntityWithTransform(scene, ScriptBuiltId::BuilderEntity, ScriptBuiltId::BuilderTransform);
    builder->SetName("builder");
    AddScriptedBehaviour(scene, *builder, ScriptBuiltId::BuilderScript, ScriptBuiltId::Builder,
                         ScriptedClass{ScriptBuiltAssemblyNames[ScriptCore::FirstUserAssemblyIndex],
                                       ScriptBuiltNamespace, ScriptBuiltClass});

    Entity* eye = MakeEntityWithTransform(scene, ScriptBuiltId::CameraEntity, ScriptBuiltId::CameraTransform);
    eye->SetName("camera");
    eye->GetTransform()->SetLocalPosition(LitScene::CameraPosition);
    auto* camera = static_cast<Camera*>(scene.Make(Camera::typeRecord, ScriptBuiltId::Camera));
    camera->SetClearFlags(CameraDefaults::ClearWithSolidColour);
    camera->SetBackgroundColor(ScriptBuiltBackground);
    eye->AddComponentInternal(camera);
    eye->Activate();

    const SunIds sunIds{ScriptBuiltId::SunEntity, ScriptBuiltId::SunTransform, ScriptBuiltId::Sun};
    Light* light = MakeSun(scene, sunIds, LitScene::SunRotation(), LitScene::SunColor);

    auto* settings =
        static_cast<RenderSettings*>(scene.Make(RenderSettings::typeRecord, ScriptBuiltId::RenderSettings));
    settings->ambientMode = RenderSettings::AmbientFlat;
    settings->ambientSkyColor = LitScene::SampleAmbientSky;
    settings->SetSun(light->GetInstanceId());

    return written && managers.Write(folder) && startup.Write(folder) && scene.Write(folder) && WriteWebArchive(folder);
}

// The terrain scene's folder (tools/terrain_scene.h), which the player's terrain frame test
// plays: the sample's global managers without a script core, their shader-name registry naming
// the six terrain shaders (tools/terrain_shaders.h) stored beside them, and a quality level
// that neither multisamples nor filters anisotropically; the second start-up file; and a first
// scene of the terrain (its data with the two layer textures, the alphamap as a stored texture,
// the pyramid prototype's inactive entity, mesh and material), the camera, the light and flat
// ambient render settings. The player's screen is larger than the scene's frame: the camera
// draws into the screen's lower-left 160 x 120 pixels, where the frame's aspect and pixel
// height give the same picture.
constexpr const char* TerrainSceneOption = "-terrain-scene";
namespace TerrainSceneId {
// In the managers file, past every slot's manager.
constexpr int64_t FirstShader = 100;
constexpr int64_t CheckerTexture = 1;
constexpr int64_t GreenTexture = 2;
constexpr int64_t Alphamap = 3;
constexpr int64_t PyramidMesh = 4;
constexpr int64_t PyramidMaterial = 5;
constexpr int64_t PyramidEntity = 6;
constexpr int64_t PyramidTransform = 7;
constexpr int64_t PyramidHolder = 8;
constexpr int64_t PyramidRenderer = 9;
constexpr int64_t Data = 10;
constexpr int64_t TerrainEntity = 11;
constexpr int64_t TerrainTransform = 12;
constexpr int64_t Terrain = 13;
constexpr int64_t CameraEntity = 14;
constexpr int64_t CameraTransform = 15;
constexpr int64_t Camera = 16;
constexpr int64_t LightEntity = 17;
constexpr int64_t LightTransform = 18;
constexpr int64_t Light = 19;
constexpr int64_t RenderSettings = 20;
// The tree scene's two prototypes: per prototype a mesh, a material and an entity with its
// transform, mesh holder and renderer.
constexpr int64_t FirstTreeMesh = 21;
constexpr int64_t FirstTreeMaterial = 23;
constexpr int64_t FirstTreeEntity = 25;
constexpr int64_t TreeEntityIds = 4;
}  // namespace TerrainSceneId
// The tree scene's folder (tools/tree_scene.h), which the player's tree frame test plays: the
// terrain scene's folder with its terrain flat and without the pyramids, the two tree shaders
// (tools/tree_shaders.h) stored and named beside the terrain's, the two tree prototypes'
// inactive entities with their meshes and materials, and the 240 trees.
constexpr const char* TreeSceneOption = "-tree-scene";
// The alphamap's format, as the terrain data makes its alphamaps: bytes alpha, red, green, blue.
constexpr TextureFormatCode AlphamapFormat = 5;
// A quality level that draws as a frame without quality settings does: every texture filtered
// by its own anisotropy, no multisampling, every mip level.
constexpr int32_t PerTextureAnisotropy = 1;

// Sets the stored managers' quality level to the one above; false when there is none.
bool ConfigureUnsampledQuality()
{
    auto* quality = static_cast<QualitySettings*>(ObjectRef::Dereference(
        ObjectStore::Get()->InstanceIdOf(DataFolderNames::GlobalManagersFile, QualitySettings::Slot + 1)));
    if (quality == nullptr)
        return false;
    quality->SetAnisotropicMode(PerTextureAnisotropy);
    quality->SetMsaaSamples(0);
    quality->SetTextureMipLimit(0);
    return true;
}

struct TerrainShaderRow {
    ShaderDescription description;
    std::vector<uint8_t> programData;
};
std::vector<TerrainShaderRow> TerrainShaderRows()
{
    // The first pass's shader names the other two as its dependencies, found by name when it
    // is prepared: they are read first.
    std::vector<TerrainShaderRow> rows;
    rows.push_back({TerrainShaders::AddPassDescription(), TerrainShaders::SplatProgramData()});
    rows.push_back({TerrainShaders::BaseMapDescription(), TerrainShaders::BaseMapProgramData()});
    rows.push_back({TerrainShaders::FirstPassDescription(), TerrainShaders::SplatProgramData()});
    rows.push_back({TerrainShaders::DetailDescription(DetailRendererNames::QuadShader),
                    TerrainShaders::DetailQuadProgramData()});
    for (const char* name : {DetailRendererNames::OwnNormalsShader, DetailRendererNames::TerrainNormalsShader})
        rows.push_back({TerrainShaders::DetailDescription(name), TerrainShaders::DetailMeshProgramData()});
    return rows;
}
// The billboard shader before the mesh-tree shader, which names it as its dependency.
std::vector<TerrainShaderRow> TreeShaderRows()
{
    std::vector<TerrainShaderRow> rows;
    rows.push_back({TreeShaders::BillboardDescription(), TreeShaders::BillboardProgramData()});
    rows.push_back({TreeShaders::MeshTreeDescription(), TreeShaders::MeshTreeProgramData()});
    return rows;
}

// The tree prototypes' inactive template entities, each drawing its mesh with one material of
// the mesh-tree shader, and the trees.
bool AddTreeScene(SampleFile& scene, TerrainData& data, Shader& treeShader)
{
    bool written = true;
    TreeSpecies species[2];
    for (int32_t k = 0; k < 2; ++k) {
        auto* mesh = static_cast<Mesh*>(scene.Make(Mesh::typeRecord, TerrainSceneId::FirstTreeMesh + k));
        mesh->SetName(k == 0 ? "Tree" : "TallTree");
        written = TreeScene::FillTreeMesh(*mesh, TreeScene::Heights[k]) && written;
        auto* material =
            static_cast<Material*>(scene.Make(Material::typeRecord, TerrainSceneId::FirstTreeMaterial + k));
        material->SetName("TreeMaterial");
        material->SetShader(&treeShader);
        // Where no tree renderer sets them, as in the atlas's pictures, trees keep their size and
        // colour.
        for (const char* property : {TreeMeshTreeProperties::InstanceScale, TreeMeshTreeProperties::InstanceColor})
            material->EditSavedProperties().colours[ShaderPropertyNameToID(property)] = ColorRGBAf{1, 1, 1, 1};
        const int64_t first = TerrainSceneId::FirstTreeEntity + k * TerrainSceneId::TreeEntityIds;
        Entity* entity = MakeMeshEntity(scene, first, first + 1, first + 2, first + 3, *mesh, *material);
        entity->SetName(k == 0 ? "tree" : "tall tree");
        entity->GetTransform()->SetPosition(TreeScene::TemplatePosition);
        species[k].templateObject = ObjectRef{entity->GetInstanceId()};
    }
    data.treeDatabase.SetPrototypes(species, 2);
    for (const TreePlacement& tree : TreeScene::Placements())
        data.treeDatabase.Instances().PushBack(tree);
    return written;
}

// A layer texture of four-byte pixels, one mip level, kept readable so that its pixels are
// stored and the base map can be blended from them.
Texture2D* MakeLayerTexture(SampleFile& scene, int64_t localId, const char* name, int32_t side,
                            const std::vector<ColorRGBA32>& pixels)
{
    auto* texture = static_cast<Texture2D*>(scene.Make(Texture2D::typeRecord, localId));
    texture->SetName(name);
    if (!texture->InitTexture(side, side, 4, 0, 1, 1))
        return nullptr;
    texture->SetPixels32(0, pixels.data(), int32_t(pixels.size()));
    return texture;
}

// The pyramid on an inactive entity of its own with one material, as a detail prototype names
// its mesh.
DetailPrototype MakePyramidPrototype(SampleFile& scene, bool& written)
{
    const TerrainScene::PyramidGeometry geometry = TerrainScene::MakePyramidGeometry();
    const uint32_t count = uint32_t(geometry.positions.size());
    auto* mesh = static_cast<Mesh*>(scene.Make(Mesh::typeRecord, TerrainSceneId::PyramidMesh));
    mesh->SetName("Pyramid");
    const std::vector<ColorRGBA32> colours(count, TerrainScene::White);
    const std::vector<float> uvs(size_t(count) * 2, 0.5f);
    written = mesh->SetVertices(geometry.positions.data(), count) && mesh->SetNormals(geometry.normals.data(), count) &&
              mesh->SetColors32(colours.data(), count) && mesh->SetUVs(0, uvs.data(), 2, count) &&
              mesh->SetIndices(geometry.indices.data(), uint32_t(geometry.indices.size()), 0,
                               MeshTopology::Triangles, Mesh::SetIndicesOptions::Indices16) &&
              written;
    mesh->RecalculateBounds();
    auto* material = static_cast<Material*>(scene.Make(Material::typeRecord, TerrainSceneId::PyramidMaterial));
    material->SetName("PyramidMaterial");
    Entity* entity = MakeMeshEntity(scene, TerrainSceneId::PyramidEntity, TerrainSceneId::PyramidTransform,
                                    TerrainSceneId::PyramidHolder, TerrainSceneId::PyramidRenderer, *mesh, *material);
    entity->SetName("pyramid");
    entity->GetTransform()->SetPosition(TerrainScene::PrototypePosition);

    DetailPrototype prototype;
    prototype.prototypeObject = ObjectRef{entity->GetInstanceId()};
    prototype.usePrototypeMesh = 1;
    prototype.renderMode = int32_t(DetailRenderMode::MeshOwnNormals);
    prototype.minWidth = prototype.maxWidth = TerrainScene::PyramidWidth;
    prototype.minHeight = prototype.maxHeight = TerrainScene::PyramidHeight;
    prototype.noiseHighColor = prototype.noiseLowColor = TerrainScene::PyramidTint;
    return prototype;
}

// The terrain data: the hill, the two layers painted through the stored alphamap, and the
// pyramid layer's densities.
TerrainData* MakeTerrainSceneData(SampleFile& scene, bool& written, bool withTrees)
{
    using namespace TerrainScene;
    Texture2D* checker = MakeLayerTexture(scene, TerrainSceneId::CheckerTexture, "Checker", 2, CheckerPixels());
    Texture2D* green = MakeLayerTexture(scene, TerrainSceneId::GreenTexture, "Green", 1, {Green});
    auto* alphamap = static_cast<Texture2D*>(scene.Make(Texture2D::typeRecord, TerrainSceneId::Alphamap));
    alphamap->SetName("SplatAlpha 0");
    if (checker == nullptr || green == nullptr ||
        !alphamap->InitTexture(AlphamapSize, AlphamapSize, AlphamapFormat, 0, 1, 1)) {
        written = false;
        return nullptr;
    }
    checker->GetSettings().filterMode = TextureSettings::FilterPoint;
    alphamap->GetSettings().wrapMode = TextureSettings::WrapClamp;

    auto* data = static_cast<TerrainData*>(scene.Make(TerrainData::typeRecord, TerrainSceneId::Data));
    data->SetName("TerrainSceneData");
    data->heightmap.SetResolution(Samples);
    data->heightmap.SetSize(TerrainSize);
    // The tree scene's terrain is flat.
    const std::vector<float> heights = withTrees ? std::vector<float>(size_t(Samples) * Samples, 0.0f) : Heights();
    data->heightmap.SetHeights(0, 0, Samples, Samples, heights.data(), false);

    // The alphamap in place before the layers, so that none is made at run time; the weights
    // go in through the terrain data, as the terrain frame test paints them.
    SplatMaps& splats = data->splatMaps;
    splats.alphamapResolution = AlphamapSize;
    splats.baseMapResolution = BaseMapSize;
    splats.alphamapTextures.PushBack(ObjectRef{alphamap->GetInstanceId()});
    SplatPrototype layers[2];
    layers[0].texture = ObjectRef{checker->GetInstanceId()};
    layers[1].texture = ObjectRef{green->GetInstanceId()};
    for (SplatPrototype& layer : layers)
        layer.tileSize = Vector2f(LayerTileSize, LayerTileSize);
    splats.SetPrototypes(layers, 2);
    const std::vector<float> weights = AlphamapWeights();
    splats.SetAlphamaps(0, 0, AlphamapSize, AlphamapSize, weights.data());

    DetailDatabase& details = data->detailDatabase;
    details.SetResolution(DetailPatches, DetailPatchCells);
    if (withTrees)
        return data;
    const DetailPrototype pyramid = MakePyramidPrototype(scene, written);
    details.SetPrototypes(&pyramid, 1);
    const std::vector<int32_t> densities = PyramidDensities();
    details.SetDensities(PyramidRegion.x, PyramidRegion.y, PyramidRegion.width, PyramidRegion.height, 0,
                         densities.data());
    return data;
}

bool WriteTerrainScene(const std::string& folder, bool withTrees)
{
    using namespace TerrainScene;
    SampleFile managers(DataFolderNames::GlobalManagersFile);
    ProjectSettings* project = nullptr;
    if (!MakeSampleManagers(managers, false, SampleAssemblyNames, project))
        return false;
    auto* names = static_cast<ShaderNameRegistry*>(ObjectRef::Dereference(
        ObjectStore::Get()->InstanceIdOf(DataFolderNames::GlobalManagersFile, ShaderNameRegistry::Slot + 1)));
    if (names == nullptr || !ConfigureUnsampledQuality())
        return false;
    bool written = true;
    int64_t shaderId = TerrainSceneId::FirstShader;
    std::vector<TerrainShaderRow> rows = TerrainShaderRows();
    if (withTrees)
        for (TerrainShaderRow& row : TreeShaderRows())
            rows.push_back(std::move(row));
    Shader* treeShader = nullptr;
    for (TerrainShaderRow& row : rows) {
        const std::string name = row.description.name.c_str();
        const bool namesDependencies = !row.description.dependencies.empty();
        Shader* shader = managers.MakeStoredShader(shaderId++, name.c_str(), std::move(row.description),
                                                   row.programData, written, !namesDependencies);
        names->Add(shader->GetInstanceId(), name.c_str());
        if (name == TreeShaders::MeshTreeShader)
            treeShader = shader;
    }

    SampleFile startup(DataFolderNames::SecondStartupFile);
    startup.Make(PreloadData::typeRecord, PreloadLocalId);

    SampleFile scene(FirstSceneFile);
    // The tree materials name the mesh-tree shader stored with the managers.
    if (withTrees)
        scene.AddExternal(DataFolderNames::GlobalManagersFile);
    TerrainData* data = MakeTerrainSceneData(scene, written, withTrees);
    if (data == nullptr)
        return false;
    if (withTrees && (treeShader == nullptr || !AddTreeScene(scene, *data, *treeShader)))
        return false;
    Entity* ground = MakeEntityWithTransform(scene, TerrainSceneId::TerrainEntity, TerrainSceneId::TerrainTransform);
    ground->SetName("terrain");
    auto* terrain = static_cast<Terrain*>(scene.Make(Terrain::typeRecord, TerrainSceneId::Terrain));
    terrain->SetTerrainData(ObjectRef{data->GetInstanceId()});
    terrain->baseMapDistance = BaseMapDistance;
    terrain->screenErrorTolerance = PixelError;
    if (withTrees) {
        terrain->treeDrawDistance = TreeScene::TreeDistance;
        terrain->billboardDistance = TreeScene::BillboardDistance;
        terrain->crossFadeLength = TreeScene::CrossFadeLength;
    }
    ground->AddComponentInternal(terrain);
    ground->Activate();

    Entity* eye = MakeEntityWithTransform(scene, TerrainSceneId::CameraEntity, TerrainSceneId::CameraTransform);
    eye->SetName("camera");
    Quaternionf facing;
    if (!Quaternionf::LookRotation(LookTarget() - CameraPosition, Vector3f(0, 1, 0), facing))
        return false;
    eye->GetTransform()->SetPosition(CameraPosition);
    eye->GetTransform()->SetRotation(facing);
    auto* camera = static_cast<Camera*>(scene.Make(Camera::typeRecord, TerrainSceneId::Camera));
    camera->SetClearFlags(ClearToColor);
    camera->SetBackgroundColor(Background);
    camera->SetRenderingPath(ForwardRenderingPath);
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, float(FrameWidth) / float(HeadlessScreenManager::Width),
                                            float(FrameHeight) / float(HeadlessScreenManager::Height)));
    eye->AddComponentInternal(camera);
    eye->Activate();

    Entity* sun = MakeEntityWithTransform(scene, TerrainSceneId::LightEntity, TerrainSceneId::LightTransform);
    sun->SetName("sun");
    sun->GetTransform()->SetRotation(LightRotation());
    auto* light = static_cast<Light*>(scene.Make(Light::typeRecord, TerrainSceneId::Light));
    light->SetType(int32_t(LightType::Directional));
    light->SetColor(LightColor);
    light->SetIntensity(1.0f);
    sun->AddComponentInternal(light);
    sun->Activate();

    auto* settings =
        static_cast<RenderSettings*>(scene.Make(RenderSettings::typeRecord, TerrainSceneId::RenderSettings));
    settings->ambientMode = RenderSettings::AmbientFlat;
    settings->ambientSkyColor = Ambient;

    return written && managers.Write(folder) && startup.Write(folder) && scene.Write(folder);
}

// The GUI window scene's folder (tools/gui_window_scene.h), which the player's GUI window frame
// test plays: the sample's global managers with a script core naming the core assembly and the
// GUI script's assembly, and a quality level that does not multisample; the second start-up file;
// and a first scene of the lit cube, the light, flat ambient render settings, the camera in the
// screen's upper-left corner, and the GUI script's behaviour with its five styles over the five
// background textures stored beside them.
constexpr const char* GUIWindowAssemblyNames[] = {ScriptCore::CoreAssemblyName, "", GUIWindowScene::AssemblyName};
namespace GUIWindowSceneId {
constexpr int64_t LitShader = 1;
constexpr int64_t CubeMaterial = 2;
constexpr int64_t CubeMesh = 3;
constexpr int64_t CubeEntity = 4;
constexpr int64_t CubeTransform = 5;
constexpr int64_t CubeHolder = 6;
constexpr int64_t CubeRenderer = 7;
constexpr int64_t LightEntity = 8;
constexpr int64_t LightTransform = 9;
constexpr int64_t Light = 10;
constexpr int64_t CameraEntity = 11;
constexpr int64_t CameraTransform = 12;
constexpr int64_t Camera = 13;
constexpr int64_t RenderSettings = 14;
constexpr int64_t MenuEntity = 15;
constexpr int64_t MenuTransform = 16;
constexpr int64_t MenuScript = 17;
constexpr int64_t Menu = 18;
constexpr int64_t FirstTexture = 19;
}  // namespace GUIWindowSceneId

bool WriteGUIWindowScene(const std::string& folder)
{
    using namespace GUIWindowScene;
    SampleFile managers(DataFolderNames::GlobalManagersFile);
    ProjectSettings* project = nullptr;
    if (!MakeSampleManagers(managers, true, GUIWindowAssemblyNames, project))
        return false;
    if (!ConfigureUnsampledQuality())
        return false;

    SampleFile startup(DataFolderNames::SecondStartupFile);
    startup.Make(PreloadData::typeRecord, PreloadLocalId);

    SampleFile scene(FirstSceneFile);
    bool written = true;
    auto* litShader = scene.MakeStoredShader(GUIWindowSceneId::LitShader, LitScene::LitShaderName,
                                             LitScene::LitShaderDescription(), LitScene::LitProgramData(), written);
    const LitCubeIds cubeIds{GUIWindowSceneId::CubeMaterial, GUIWindowSceneId::CubeMesh,
                             GUIWindowSceneId::CubeEntity,   GUIWindowSceneId::CubeTransform,
                             GUIWindowSceneId::CubeHolder,   GUIWindowSceneId::CubeRenderer};
    if (MakeLitCube(scene, cubeIds, litShader) == nullptr)
        return false;

    const SunIds sunIds{GUIWindowSceneId::LightEntity, GUIWindowSceneId::LightTransform, GUIWindowSceneId::Light};
    MakeSun(scene, sunIds, LightRotation(), LightColor);

    Entity* eye = MakeEntityWithTransform(scene, GUIWindowSceneId::CameraEntity, GUIWindowSceneId::CameraTransform);
    eye->SetName("camera");
    eye->GetTransform()->SetLocalPosition(LitScene::CameraPosition);
    auto* camera = static_cast<Camera*>(scene.Make(Camera::typeRecord, GUIWindowSceneId::Camera));
    camera->SetClearFlags(CameraDefaults::ClearWithSolidColour);
    camera->SetBackgroundColor(Background);
    camera->SetRenderingPath(RenderingPathValue::Forward);
    const float width = float(FrameWidth) / float(HeadlessScreenManager::Width);
    const float height = float(FrameHeight) / float(HeadlessScreenManager::Height);
    camera->SetNormalizedViewportRect(Rectf(0.0f, 1.0f - height, width, height));
    eye->AddComponentInternal(camera);
    eye->Activate();

    auto* settings =
        static_cast<RenderSettings*>(scene.Make(RenderSettings::typeRecord, GUIWindowSceneId::RenderSettings));
    settings->ambientMode = RenderSettings::AmbientFlat;
    settings->ambientSkyColor = LitScene::SampleAmbientSky;

    int64_t textureId = GUIWindowSceneId::FirstTexture;
    const auto texture = [&](const char* name, int32_t side, const ColorRGBA32* texels) {
        Texture2D* made = MakeStoredTexture(scene, textureId++, name, side, side,
                                            std::vector<ColorRGBA32>(texels, texels + size_t(side) * size_t(side)));
        written = made != nullptr && written;
        return made != nullptr ? made->GetInstanceId() : 0;
    };
    const std::array<ColorRGBA32, 36> windowTexels = WindowTexels();
    Backgrounds backgrounds;
    backgrounds.window = texture("WindowFrame", WindowTextureSide, windowTexels.data());
    backgrounds.button = texture("Button", 1, &ButtonTexel);
    backgrounds.toggleOff = texture("ToggleOff", 1, &ToggleOffTexel);
    backgrounds.toggleOn = texture("ToggleOn", 1, &ToggleOnTexel);
    backgrounds.stripe = texture("Stripe", 1, &StripeTexel);

    Entity* menu = MakeEntityWithTransform(scene, GUIWindowSceneId::MenuEntity, GUIWindowSceneId::MenuTransform);
    menu->SetName("menu");
    AddScriptedBehaviour(scene, *menu, GUIWindowSceneId::MenuScript, GUIWindowSceneId::Menu,
                         ScriptedClass{AssemblyName, BehaviourNamespace, BehaviourClass});
    scene.StoreScriptFields(MakeStyles(backgrounds));
    menu->Activate();

    return written && managers.Write(folder) && startup.Write(folder) && scene.Write(folder);
}

// The VR scene's folder, which the player's VR frame tests play: the sample's global managers
// without a script core, over the built-in resources (the mirror's blit shader and the splash's
// quad), their build configuration naming the one VR device given; the second start-up file; and
// a first scene of the first lit frame: the cube at its turn lit by the sun (no shadow), the
// six-face sky and the camera under a rig where the first lit frame's camera stands, made stereo
// with both eyes and the headset separation of a device without tracking. A runtime device's folder also needs the fake runtime in its plug/ folder,
// which the build copies there.
constexpr const char* VRSceneOption = "-vr-scene";
namespace VRSceneId {
constexpr int64_t RenderSettings = 1;
constexpr int64_t LitShader = 2;
constexpr int64_t SkyboxShader = 3;
constexpr int64_t CubeMaterial = 4;
constexpr int64_t SkyboxMaterial = 5;
constexpr int64_t CubeMesh = 6;
constexpr int64_t CubeEntity = 7;
constexpr int64_t CubeTransform = 8;
constexpr int64_t CubeHolder = 9;
constexpr int64_t CubeRenderer = 10;
constexpr int64_t LightEntity = 11;
constexpr int64_t LightTransform = 12;
constexpr int64_t Light = 13;
constexpr int64_t CameraEntity = 14;
constexpr int64_t CameraTransform = 15;
constexpr int64_t Camera = 16;
constexpr int64_t RigEntity = 17;
constexpr int64_t RigTransform = 18;
}  // namespace VRSceneId

bool WriteVRScene(const std::string& folder, const char* deviceName)
{
    SampleFile managers(DataFolderNames::GlobalManagersFile);
    managers.AddExternal(BuiltinResources::FilePath);
    for (const RegistryNamedShader& shader : RegistryNamedShaders())
        ProduceObject(&Shader::typeRecord, BuiltinResourceInstanceId(shader.localId), LabelCoreRecords,
                      CreateMode::Normal);
    ProjectSettings* project = nullptr;
    if (!MakeSampleManagers(managers, false, SampleAssemblyNames, project))
        return false;
    auto* configuration = static_cast<BuildConfiguration*>(ObjectRef::Dereference(
        ObjectStore::Get()->InstanceIdOf(DataFolderNames::GlobalManagersFile, BuildConfiguration::Slot + 1)));
    if (configuration == nullptr)
        return false;
    configuration->vrDeviceNames.push_back(deviceName);

    SampleFile startup(DataFolderNames::SecondStartupFile);
    startup.Make(PreloadData::typeRecord, PreloadLocalId);

    SampleFile scene(FirstSceneFile);
    bool written = true;
    auto* litShader = static_cast<Shader*>(scene.MakeStoredShader(VRSceneId::LitShader, LitScene::LitShaderName,
                                                                  LitScene::LitShaderDescription(),
                                                                  LitScene::LitProgramData(), written));
    auto* skyShader = static_cast<Shader*>(scene.MakeStoredShader(
        VRSceneId::SkyboxShader, LitScene::SkyboxShaderName, LitScene::SkyboxShaderDescription(),
        LitScene::SkyboxProgramData(), written));
    auto* skyMaterial = static_cast<Material*>(scene.Make(Material::typeRecord, VRSceneId::SkyboxMaterial));
    skyMaterial->SetName("SkyboxMaterial");
    skyMaterial->SetShader(skyShader);
    const LitCubeIds cubeIds{VRSceneId::CubeMaterial, VRSceneId::CubeMesh,   VRSceneId::CubeEntity,
                             VRSceneId::CubeTransform, VRSceneId::CubeHolder, VRSceneId::CubeRenderer};
    if (MakeLitCube(scene, cubeIds, litShader) == nullptr)
        return false;

    const SunIds sunIds{VRSceneId::LightEntity, VRSceneId::LightTransform, VRSceneId::Light};
    Light* light = MakeSun(scene, sunIds, LitScene::SunRotation(), LitScene::SunColor);

    // A tracked camera takes the head's pose as its local one: the rig stands where the first lit
    // frame's camera does, the head at its origin.
    Entity* rig = MakeEntityWithTransform(scene, VRSceneId::RigEntity, VRSceneId::RigTransform);
    rig->SetName("rig");
    rig->GetTransform()->SetLocalPosition(LitScene::CameraPosition);
    rig->Activate();
    Entity* eye = MakeEntityWithTransform(scene, VRSceneId::CameraEntity, VRSceneId::CameraTransform);
    eye->SetName("camera");
    Transform::SetParent(eye->GetTransform(), rig->GetTransform(), 0);
    auto* camera = static_cast<Camera*>(scene.Make(Camera::typeRecord, VRSceneId::Camera));
    camera->SetClearFlags(CameraDefaults::ClearWithSky);
    camera->SetTargetEye(CameraDefaults::BothEyes);
    camera->SetStereoSeparation(VRSettings::FixedStereoSeparation);
    eye->AddComponentInternal(camera);
    eye->Activate();

    auto* settings = static_cast<RenderSettings*>(scene.Make(RenderSettings::typeRecord, VRSceneId::RenderSettings));
    settings->ambientMode = RenderSettings::AmbientFlat;
    settings->ambientSkyColor = LitScene::SampleAmbientSky;
    settings->skyboxMaterial = ObjectRef{skyMaterial->GetInstanceId()};
    settings->SetSun(light->GetInstanceId());

    return written && managers.Write(folder) && startup.Write(folder) && scene.Write(folder);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* option = argc >= 3 ? argv[2] : "";
    const bool behaviourFixture = std::strcmp(option, BehaviourFixtureOption) == 0;
    const bool builtinResources = std::strcmp(option, BuiltinResourcesOption) == 0;
    const bool scriptBuiltScene = std::strcmp(option, ScriptBuiltSceneOption) == 0;
    const bool giFixture = std::strcmp(option, GIFixture::Option) == 0;
    const bool terrainScene = std::strcmp(option, TerrainSceneOption) == 0;
    const bool treeScene = std::strcmp(option, TreeSceneOption) == 0;
    const bool guiWindowScene = std::strcmp(option, GUIWindowScene::Option) == 0;
    const bool withScriptCore = std::strcmp(option, NoScriptCoreOption) != 0;
    const bool analytics = std::strcmp(option, AnalyticsServerOption) == 0;
    const bool vrScene = std::strcmp(option, VRSceneOption) == 0;
    const bool known =
        argc == 2 ||
        (argc == 3 && (!withScriptCore || behaviourFixture || builtinResources || scriptBuiltScene || giFixture ||
                        terrainScene || treeScene || guiWindowScene)) ||
        (argc == 4 && (analytics || vrScene) && argv[3][0] != '\0');
    if (!known) {
        std::fprintf(stderr,
                     "usage: sample_writer OUTPUT_FOLDER [%s | %s | %s | %s | %s | %s | %s | %s | %s SERVER_ADDRESS | "
                     "%s VR_DEVICE]\n",
                     NoScriptCoreOption, BehaviourFixtureOption, BuiltinResourcesOption, ScriptBuiltSceneOption,
                     GIFixture::Option, TerrainSceneOption, TreeSceneOption, GUIWindowScene::Option,
                     AnalyticsServerOption, VRSceneOption);
        return 2;
    }
    InstallShell();
    RuntimeStartup();
    FileSystem::EnsureDirectory(argv[1], true);
    ObjectStore::Create();
    EngineCoreInit();
    // The shaders' tag words (the lit pass's type) are stored as their texts, which only the
    // shader system's word table gives.
    InitShaderSystem();
    const bool written = behaviourFixture   ? WriteBehaviourFixture(argv[1])
                         : builtinResources ? WriteBuiltinResources(argv[1])
                         : scriptBuiltScene ? WriteScriptBuiltScene(argv[1])
                         : giFixture        ? WriteGIFixture(argv[1])
                         : terrainScene     ? WriteTerrainScene(argv[1], false)
                         : treeScene        ? WriteTerrainScene(argv[1], true)
                         : guiWindowScene   ? WriteGUIWindowScene(argv[1])
                         : vrScene          ? WriteVRScene(argv[1], argv[3])
                                            : WriteSample(argv[1], withScriptCore, analytics ? argv[3] : "");
    CleanupShaderSystem();
    EngineShutdown();
    ObjectStore::Destroy();
    FinalTeardown();
    return written ? 0 : 1;
}
