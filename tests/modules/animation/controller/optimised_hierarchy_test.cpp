// Optimised hierarchies on a small character: a turntable with the spinning controller, whose
// three-node rig plays turntable / cube / cube/hand, a skinned body bound to cube and hand, an
// unmapped tip under hand and an unmapped extra under the turntable. Optimising and stripping
// keep what is exposed, asked for or carries components; deoptimising brings the skeleton back;
// SkinMatrixJob turns the controller's pose into bone matrices, and the body of an optimised
// turntable skins from the same matrices the whole hierarchy's bones have.

#include "modules/animation/controller/optimised_hierarchy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/hash/crc32.h"
#include "core/memory/memory_manager.h"
#include "core/services/animation_skinning_callbacks.h"
#include "core/services/module_interface_slots.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "modules/animation/animation_module.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/controller/skin_matrix_job.h"
#include "modules/animation/playback/playback_graph.h"
#include "modules/animation/playback/playback_system.h"
#include "modules/animation/rig/rig_asset.h"
#include "modules/animation/runtime/animation_controller_asset.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "render/renderers/skinned_mesh_renderer.h"
#include "tests/modules/animation/runtime/rig_fixture.h"
#include "tests/objects/made_objects.h"
#include "tests/serialize/blob/blob_test_records.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"
#include "tools/spin_controller.h"

namespace {

using OptimisedHierarchy::DeoptimizeTransformHierarchy;
using OptimisedHierarchy::OptimizeTransformHierarchy;
using OptimisedHierarchy::StripHierarchy;

constexpr float FrameDelta = 0.1f;
// Paths start below the character: its own name is not part of them.
constexpr const char* HandPath = "cube/hand";
// These places are used twice, for the rig's default pose and for the scene's transforms, so a
// skeleton rebuilt from the rig can be compared with the same constants.
const Vector3f CubePlace(0.0f, 0.5f, 0.0f);
const Vector3f HandPlace(1.0f, 0.0f, 0.0f);
// A quarter turn about z: the hand's default rotation.
const Quaternionf HandTurn(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f));

// The skeleton's ids are hashes of the node paths. The mesh made in SetUp stores the same hashes
// for its bones, and that is what ties a bone to a rig node once the transforms are gone. The rig
// lives in the allocator's memory.
RigDefinition* ThreeNodeRig(BlobAllocator& allocator)
{
    RigDefinition* rig = new (allocator.Allocate(sizeof(RigDefinition), 16)) RigDefinition();
    const int32_t parents[3] = {-1, 0, 1};
    const uint32_t ids[3] = {0, Crc32OfCString(SpinController::AnimatedPath), Crc32OfCString(HandPath)};
    Skeleton* skeleton = RigFixture::MakeSkeleton(allocator, parents, ids, 3, 0);
    rig->skeleton.Set(skeleton);
    SkeletonPose* pose = SkeletonPose::Create(*skeleton, allocator);
    for (uint32_t node = 0; node < 3; ++node)
        (*pose)[node] = TrsTransform::Identity();
    (*pose)[1].position = {CubePlace.x, CubePlace.y, CubePlace.z, 0.0f};
    (*pose)[2].position = {HandPlace.x, HandPlace.y, HandPlace.z, 0.0f};
    (*pose)[2].rotation = {0.0f, 0.0f, HandTurn.z, HandTurn.w};
    rig->defaultPose.Set(pose);
    RigFixture::Words(rig->values, allocator, {Crc32OfCString(""), ids[1], ids[2]});
    return rig;
}

// The tolerance is absolute and the same for rotation and translation elements; a failure names
// the element's index in data.
void ExpectNear(const Matrix4x4f& got, const Matrix4x4f& expected, const char* what)
{
    for (int element = 0; element < 16; ++element)
        EXPECT_NEAR(got.data[element], expected.data[element], 1e-4f) << what << " element " << element;
}

class OptimisedHierarchyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        EngineTestLibrary animation;
        animation.registerClasses = &AnimationModule::RegisterClasses;
        animation.registerTransfers = &AnimationModule::Initialise;
        animation.shutdown = &AnimationModule::Shutdown;
        options.libraries = {SerializeTestLibrary(), RenderTestLibrary(), animation};
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        AnimationClip* idle = made.Make<AnimationClip>(SpinController::IdleName);
        AnimationClip* spin = made.Make<AnimationClip>(SpinController::SpinName);
        // Idle has a turning speed of zero and spin a real one, so a cube that turns shows that
        // the spin state is playing.
        ASSERT_TRUE(SpinController::PrepareClip(*idle, SpinController::IdleLength, 0.0f, 0.0f));
        ASSERT_TRUE(SpinController::PrepareClip(*spin, SpinController::SpinLength, 0.0f,
                                                SpinController::SpinDegreesPerSecond));
        asset = made.Make<AnimationControllerAsset>("");
        ASSERT_TRUE(SpinController::FillAsset(*asset, *idle, *spin));
        rig = made.Make<RigAsset>("TurntableRig");
        // The rig itself keeps only hashes, which cannot be turned back into text. The table
        // supplies the paths, and with them the names for objects that deoptimising has to create.
        RigNameTable table;
        table.AddName(SpinController::AnimatedPath);
        table.AddName(HandPath);
        rig->SetDefinition(*ThreeNodeRig(parts), table);
        mesh = made.Make<Mesh>("Body");
        // The two bind poses differ, so bones taken in the wrong order would give wrong matrices
        // and not pass by chance.
        const Matrix4x4f bindPoses[2] = {BindPose(-0.5f), BindPose(-1.0f)};
        mesh->SetBindPoses(bindPoses, 2);
        // The order is that of the bind poses and of the renderer's bones: cube, then hand. All
        // three lists must change together.
        mesh->bonePathHashes.PushBack(Crc32OfCString(SpinController::AnimatedPath));
        mesh->bonePathHashes.PushBack(Crc32OfCString(HandPath));
        mesh->rootBonePathHash = Crc32OfCString(SpinController::AnimatedPath);
    }
    void TearDown() override
    {
        // entities holds only the characters' roots; their children go with them. The assets are
        // destroyed after the objects that use them, and the engine is stopped last.
        for (Entity* entity : entities)
            DestroyEntityHierarchy(entity);
        made.DestroyAll();
        startup.Stop();
    }

    static Matrix4x4f BindPose(float y)
    {
        Matrix4x4f pose;
        // Row 1, column 3 is the y translation of a matrix that starts as the identity.
        pose.Get(1, 3) = y;
        return pose;
    }
    Entity* Child(const char* name, Transform* parent, const Vector3f& place)
    {
        Entity* entity = Entity::CreateWithComponents(name, {"Transform"});
        Transform::SetParent(entity->GetTransform(), parent, 0);
        entity->GetTransform()->SetLocalPosition(place);
        return entity;
    }
    // The character, its controller playing the spin on the rig.
    AnimationController* Character()
    {
        // Each call builds another character and points root, cube, hand and renderer at it. A
        // test that needs an earlier character must keep its own copies of these pointers; the
        // earlier objects live on until TearDown.
        Entity* table = Entity::CreateWithComponents(SpinController::ControllerEntityName, {"Transform"});
        entities.push_back(table);
        root = table->GetTransform();
        cube = Child(SpinController::AnimatedPath, root, CubePlace)->GetTransform();
        hand = Child("hand", cube, HandPlace)->GetTransform();
        hand->SetLocalRotation(HandTurn);
        // Neither tip nor extra is in the rig, is a bone or has a component beyond its transform,
        // so they show what gets removed when there is no reason to keep it.
        Child("tip", hand, Vector3f(0.5f, 0.0f, 0.0f));
        Child("extra", root, Vector3f(0.0f, 0.0f, 0.0f));
        Entity* body = Child("body", root, Vector3f(0.0f, 0.0f, 0.0f));
        Entity::AddComponentsByName(body, {"SkinnedMeshRenderer"});
        renderer = static_cast<SkinnedMeshRenderer*>(body->QueryComponentByTypeRange(SkinnedMeshRenderer::typeRecord));
        renderer->SetMesh(mesh);
        // The renderer gets its bones by instance id, in the mesh's order, so bone 0 is the cube
        // and bone 1 the hand.
        const ObjectRef bones[2] = {{cube->GetInstanceId()}, {hand->GetInstanceId()}};
        renderer->SetBones(bones, 2);
        renderer->SetRootBone(cube);
        Entity::AddComponentsByName(table, {"AnimationController"});
        auto* controller =
            static_cast<AnimationController*>(table->QueryComponentByTypeRange(AnimationController::typeRecord));
        controller->SetHumanoidRig(rig);
        controller->SetController(asset);
        return controller;
    }
    Entity& RootEntity() { return *root->GetEntity(); }
    // The names of every object below the root, sorted.
    std::vector<std::string> NamesBelowRoot()
    {
        DynamicArray<Transform*> all(LabelTempThread);
        std::vector<std::string> names;
        // Walks the tree with a list of transforms still to visit. The root's own name is left
        // out, and the visiting order does not matter because the names are sorted at the end.
        std::vector<Transform*> pending{root};
        while (!pending.empty()) {
            Transform* transform = pending.back();
            pending.pop_back();
            for (uint32_t index = 0; index < transform->GetChildCount(); ++index) {
                names.push_back(transform->GetChild(index)->GetEntity()->GetName());
                pending.push_back(transform->GetChild(index));
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static void RunFrames(AnimationController& controller, int32_t count)
    {
        for (int32_t frame = 0; frame < count; ++frame) {
            // Advance, evaluate, write: the order of a real frame. The controller must be bound
            // first, since its graph is dereferenced here. Eight frames of 0.1 play 0.8 seconds.
            controller.GetGraph()->Advance(FrameDelta);
            PlaybackSystem::Get()->RunStage(controller.GetEvaluateStage());
            PlaybackSystem::Get()->RunStage(controller.GetWriteStage());
        }
    }
    // A request for the controller's matrices of the rig's two bone nodes, as the renderer
    // makes one.
    BoneMatrixRequest* Request(NativeObject* animator, uint8_t flag, SharedMeshData* meshData, Matrix4x4f* out)
    {
        // The request is made in temporary memory and handed straight to SkinMatrixJob::Run; the
        // tests do not touch it again, and each run gets a new one.
        auto* request =
            new (MemAlloc(sizeof(BoneMatrixRequest), 16, LabelTempShared, 0)) BoneMatrixRequest();
        request->animator = animator;
        // Points at the fixture's own array, which outlives the job.
        request->skeletonIndices = boneNodes;
        // Rig node 1, the cube, is the root whose space the matrices are given in when flag is 0.
        // The caller's array must hold two matrices, one per bone.
        request->rootIndex = 1;
        request->boneCount = 2;
        request->meshData = meshData;
        request->flag = flag;
        request->outMatrices = out->data;
        return request;
    }

    EngineTestStartup startup;
    BlobTest::BumpAllocator parts{1 << 14};
    MadeObjects made;
    std::vector<Entity*> entities;
    AnimationControllerAsset* asset = nullptr;
    RigAsset* rig = nullptr;
    Mesh* mesh = nullptr;
    Transform* root = nullptr;
    Transform* cube = nullptr;
    Transform* hand = nullptr;
    SkinnedMeshRenderer* renderer = nullptr;
    // Entry i is the rig node of bone i: bone 0 reads node 1 and bone 1 reads node 2. Node 0, the
    // turntable, moves no bone.
    const uint16_t boneNodes[2] = {1, 2};
};

TEST_F(OptimisedHierarchyTest, OptimisingKeepsTheExposedTransformsAndTheObjectsThatCarryComponents)
{
    // The exposed list is matched by the bare name "hand", though the hand's path is cube/hand.
    // The body stays in each case because it carries a renderer; tip goes even when its parent is
    // kept.
    const struct {
        std::vector<const char*> exposed;
        std::vector<std::string> kept;
    } cases[] = {
        {{}, {"body"}},
        {{"hand"}, {"body", "hand"}},
        {{"nope"}, {"body"}},  // a path that names nothing keeps nothing extra
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exposed.empty() ? "none" : c.exposed[0]);
        AnimationController* controller = Character();
        // Read before the call: optimising destroys the cube, and from then on the cube member
        // points at an object that is gone.
        const Vector3f cubeAt = cube->GetPosition();
        const Vector3f handAt = hand->GetPosition();
        OptimizeTransformHierarchy(RootEntity(), c.exposed.data(), uint32_t(c.exposed.size()));
        EXPECT_EQ(NamesBelowRoot(), c.kept);
        EXPECT_FALSE(controller->GetTransformHierarchy());
        // With the bones gone the renderer may hold no references to them, so both its list and
        // its root bone must be empty.
        EXPECT_TRUE(renderer->GetBones().Empty());
        EXPECT_EQ(renderer->GetRootBone(), nullptr);
        // The body was made at the turntable's origin. Afterwards it stands at the cube's height,
        // 0.5, so it was moved and not just kept.
        const Vector3f bodyAt = renderer->GetEntity()->GetTransform()->GetPosition();
        EXPECT_NEAR(bodyAt.y, cubeAt.y, 1e-5f) << "the body stands where its root bone stood";
        // Null in the cases that do not expose the hand, which then skip the block. Where it is
        // kept, its local position has to change: under the cube it was (1, 0, 0), and directly
        // under the root it is (1, 0.5, 0), the same place in the world.
        if (Transform* exposed = Transform::FindByPath(root, "hand", false)) {
            EXPECT_EQ(exposed, hand);
            EXPECT_EQ(hand->GetParent(), root) << "flattened under the root";
            EXPECT_NEAR(hand->GetPosition().x, handAt.x, 1e-5f) << "keeping its world placement";
            EXPECT_NEAR(hand->GetPosition().y, handAt.y, 1e-5f);
        }
        // Already optimised: nothing more happens.
        const char* more[1] = {"body"};
        // The body is passed as exposed so that this call differs from the first; the names must
        // still be the same.
        OptimizeTransformHierarchy(RootEntity(), more, 1);
        EXPECT_EQ(NamesBelowRoot(), c.kept);
    }

    // Without a valid rig nothing happens.
    AnimationController* controller = Character();
    // Only the rig is taken away; the controller asset stays. All five objects survive and the
    // hierarchy still counts as whole.
    controller->SetHumanoidRig(nullptr);
    OptimizeTransformHierarchy(RootEntity(), nullptr, 0);
    EXPECT_TRUE(controller->GetTransformHierarchy());
    EXPECT_EQ(NamesBelowRoot(), (std::vector<std::string>{"body", "cube", "extra", "hand", "tip"}));
}

TEST_F(OptimisedHierarchyTest, StrippingKeepsSkinnedBonesOnlyWhenAskedAndTheParentsOfWhatItKeeps)
{
    const char* skeletonNames[1] = {SpinController::AnimatedPath};
    const OptimisedHierarchy::SkeletonNames names{skeletonNames, 1, nullptr};
    // Unlike optimising, stripping does not flatten. Exposing cube/hand therefore keeps the cube
    // too, as the hand's parent, while naming only the cube as a skeleton name keeps the cube and
    // lets the hand go. tip and extra are dropped in each case.
    const struct {
        const char* label;
        const OptimisedHierarchy::SkeletonNames* names;
        std::vector<const char*> exposed;
        bool keepSkinnedBones;
        std::vector<std::string> kept;
    } cases[] = {
        {"skinned bones kept", nullptr, {}, true, {"body", "cube", "hand"}},
        {"bones removed", nullptr, {}, false, {"body"}},
        {"an exposed bone keeps its path", nullptr, {HandPath}, false, {"body", "cube", "hand"}},
        {"skeleton names", &names, {}, false, {"body", "cube"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Character();
        // Null names mean that no skeleton names are asked for, an empty exposed list comes with a
        // count of 0, and each case works on a fresh character.
        StripHierarchy(RootEntity(), c.names, c.exposed.data(), uint32_t(c.exposed.size()), c.keepSkinnedBones);
        EXPECT_EQ(NamesBelowRoot(), c.kept);
    }
}

TEST_F(OptimisedHierarchyTest, DeoptimisingReusesObjectsByNameCreatesTheRestAndGivesTheBonesBack)
{
    AnimationController* controller = Character();
    const char* exposed[1] = {"hand"};
    // Leaves the body and the hand directly under the root. The cube is destroyed, so deoptimising
    // has one node to find and one to create.
    OptimizeTransformHierarchy(RootEntity(), exposed, 1);
    // Moved far away on purpose: finding it back at HandPlace shows that a reused object is also
    // reset to the rig's default pose.
    hand->SetLocalPosition(Vector3f(7.0f, 7.0f, 7.0f));

    DeoptimizeTransformHierarchy(RootEntity());
    EXPECT_TRUE(controller->GetTransformHierarchy());
    // tip and extra do not return: they are not nodes of the rig, and only the skeleton is
    // rebuilt.
    EXPECT_EQ(NamesBelowRoot(), (std::vector<std::string>{"body", "cube", "hand"}));
    // Looked up again because this is a new object; the cube member still points at the destroyed
    // one.
    Transform* madeCube = Transform::FindByPath(root, SpinController::AnimatedPath, false);
    ASSERT_NE(madeCube, nullptr);
    EXPECT_EQ(Transform::FindByPath(root, HandPath, false), hand) << "the exposed hand reused, under its parent";
    const Vector3f cubeAt = madeCube->GetLocalPosition();
    EXPECT_EQ(cubeAt.y, CubePlace.y) << "made at the default pose";
    const Vector3f handAt = hand->GetLocalPosition();
    EXPECT_NEAR(handAt.x, HandPlace.x, 1e-6f);
    EXPECT_NEAR(handAt.y, HandPlace.y, 1e-6f);
    EXPECT_NEAR(handAt.z, HandPlace.z, 1e-6f);
    const Quaternionf turn = hand->GetLocalRotation();
    EXPECT_NEAR(turn.z, HandTurn.z, 1e-6f);
    EXPECT_NEAR(turn.w, HandTurn.w, 1e-6f);
    EXPECT_EQ(renderer->GetRootBone(), madeCube);
    // Optimising had emptied this list. It comes back in the mesh's bone order, with the new cube
    // and the reused hand.
    ASSERT_EQ(renderer->GetBones().Size(), 2u);
    EXPECT_EQ(renderer->GetBones()[0].instanceId, madeCube->GetInstanceId());
    EXPECT_EQ(renderer->GetBones()[1].instanceId, hand->GetInstanceId());

    // Already whole: nothing happens.
    hand->SetLocalPosition(Vector3f(7.0f, 7.0f, 7.0f));
    // The same offset as before now survives, so a second call does not even reset the pose.
    DeoptimizeTransformHierarchy(RootEntity());
    EXPECT_EQ(hand->GetLocalPosition().x, 7.0f);
}

TEST_F(OptimisedHierarchyTest, ANodesLocalTransformTakesItsRotationNormalisedOrTheIdentity)
{
    Character();
    // The first rotation is HandTurn at length 2, which must be divided back to length 1. The
    // second has length 0 and cannot be divided, so the identity stands in: w reads 1, not the
    // 0.7071 left by the first case.
    const struct {
        BlobFields::Float4Slot rotation;
        Quaternionf expected;
    } cases[] = {
        {{0.0f, 0.0f, 2.0f * HandTurn.z, 2.0f * HandTurn.w}, HandTurn},
        {{0.0f, 0.0f, 0.0f, 0.0f}, Quaternionf::Identity()},
    };
    for (const auto& c : cases) {
        TrsTransform pose = TrsTransform::Identity();
        pose.position = {1.0f, 2.0f, 3.0f, 0.0f};
        pose.rotation = c.rotation;
        pose.scale = {2.0f, 2.0f, 2.0f, 1.0f};
        OptimisedHierarchy::SetNodeLocalTransform(*hand, pose);
        const Quaternionf got = hand->GetLocalRotation();
        EXPECT_NEAR(got.z, c.expected.z, 1e-6f);
        EXPECT_NEAR(got.w, c.expected.w, 1e-6f);
        EXPECT_EQ(hand->GetLocalPosition().y, 2.0f);
        EXPECT_EQ(hand->GetLocalScale().x, 2.0f);
    }
}

TEST_F(OptimisedHierarchyTest, TheSkinMatrixJobTurnsTheControllersPoseIntoBoneMatrices)
{
    AnimationController* controller = Character();
    // Leaves no bone transforms, so the matrices can only come from the controller's pose.
    OptimizeTransformHierarchy(RootEntity(), nullptr, 0);
    ASSERT_TRUE(controller->EnsureBound());
    RunFrames(*controller, 8);
    ASSERT_TRUE(controller->IsOutputWritten());
    BlobFields::Float4Slot rotation;
    MatrixPose* built = nullptr;
    // built would receive matrices made specially for this call. Null means that the frame's own
    // are returned, and those are the ones the job should use.
    const MatrixPose* globals = controller->GetNodeGlobalRotation(1, rotation, built);
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(built, nullptr) << "this frame's matrices";
    Matrix4x4f global[3];
    for (uint32_t node = 0; node < 3; ++node)
        std::memcpy(global[node].data, globals->matrices[node].m, sizeof(global[node].data));
    // The expected matrices get their fourth row written here, so the checks do not depend on what
    // the pose keeps in those elements.
    Matrix4x4f affine[3] = {global[0], global[1], global[2]};
    for (Matrix4x4f& matrix : affine) {
        matrix.Get(3, 0) = matrix.Get(3, 1) = matrix.Get(3, 2) = 0.0f;
        matrix.Get(3, 3) = 1.0f;
    }
    // For a turn about y this element is the sine of the angle. Without the check, a pose still at
    // its default could pass the comparisons below.
    ASSERT_GT(std::fabs(global[1].Get(0, 2)), 0.1f) << "the cube turns";

    // The world-space form: the globals, their fourth row (0, 0, 0, 1).
    Matrix4x4f out[2];
    // With flag 1 the root index plays no part in the expected result: bone 0 is node 1's global
    // matrix and bone 1 is node 2's.
    SkinMatrixJob::Run(Request(controller, 1, nullptr, out));
    for (int bone = 0; bone < 2; ++bone)
        ExpectNear(out[bone], affine[boneNodes[bone]], "world");

    // The root's space, with and without the bind poses; the job drops the mesh data's reference.
    Matrix4x4f rootSpace;
    // The inverse of the cube's global matrix, matching rootIndex 1 in the request. For bone 0 it
    // cancels the cube's own matrix, so with bind poses the expected result is just the first bind
    // pose, a shift of -0.5 in y.
    ASSERT_TRUE(Matrix4x4f::InvertFull(affine[1], rootSpace));
    SharedMeshData* meshData = mesh->AcquireSharedData();
    // One reference is the mesh's and one was taken for the request. The job drops the second, and
    // the mesh's own keeps meshData valid for the bind poses read below.
    ASSERT_EQ(meshData->RefCount(), 2);
    SkinMatrixJob::Run(Request(controller, 0, meshData, out));
    EXPECT_EQ(meshData->RefCount(), 1);
    for (int bone = 0; bone < 2; ++bone) {
        Matrix4x4f relative, expected;
        // The bind pose is multiplied in last and so acts on a vertex first: into bone space, then
        // to the character, then into the root's space.
        Matrix4x4f::Multiply(rootSpace, affine[boneNodes[bone]], relative);
        Matrix4x4f::Multiply(relative, meshData->bindPoses[bone], expected);
        ExpectNear(out[bone], expected, "bind posed");
    }
    // The same space without mesh data: the bind pose factor falls away. Only the hand is
    // compared, since the cube relative to itself is the identity.
    SkinMatrixJob::Run(Request(controller, 0, nullptr, out));
    Matrix4x4f relative;
    Matrix4x4f::Multiply(rootSpace, affine[2], relative);
    ExpectNear(out[1], relative, "root space");

    // Without a pose: one error, and identities.
    ReportCapture reports;
    // Resetting takes the written pose away. out still holds the matrices of the previous run, so
    // the identities below must have been written by this one, with a single error for both bones.
    controller->ResetState();
    SkinMatrixJob::Run(Request(controller, 1, nullptr, out));
    EXPECT_EQ(reports.Count(), 1u);
    for (int bone = 0; bone < 2; ++bone)
        ExpectNear(out[bone], Matrix4x4f{}, "no pose");
}

TEST_F(OptimisedHierarchyTest, TheSkinnedBodyOfAnOptimisedCharacterFollowsItsController)
{
    ASSERT_NE(GetAnimationSkinningCallbacks(), nullptr) << "the module's start-up fills the slot";
    // The first character keeps its hierarchy and serves as the reference. Its cube and hand are
    // saved before the second call points the members at the other character.
    AnimationController* whole = Character();
    Transform* wholeCube = cube;
    Transform* wholeHand = hand;
    AnimationController* optimised = Character();
    SkinnedMeshRenderer* body = renderer;
    OptimizeTransformHierarchy(RootEntity(), nullptr, 0);
    ASSERT_TRUE(whole->EnsureBound());
    ASSERT_TRUE(optimised->EnsureBound());
    ASSERT_TRUE(body->UsesAnimatorBones());
    // Both graphs advance by the same steps, so they stand at the same clip time. The stages are
    // run once per frame, and the comparison relies on that run evaluating the optimised
    // controller as well.
    for (int32_t frame = 0; frame < 8; ++frame) {
        whole->GetGraph()->Advance(FrameDelta);
        optimised->GetGraph()->Advance(FrameDelta);
        PlaybackSystem::Get()->RunStage(whole->GetEvaluateStage());
        PlaybackSystem::Get()->RunStage(whole->GetWriteStage());
    }
    Matrix4x4f bones[2];
    ASSERT_TRUE(body->GetBoneWorldMatrices(bones, 2));
    // The y part of the rotation is the sine of half the angle, so 0.1 asks for a turn of more
    // than 11 degrees. The two characters stand at the same place, which lets world matrices be
    // compared directly.
    ASSERT_GT(std::fabs(wholeCube->GetLocalRotation().y), 0.1f) << "the cube turns";
    ExpectNear(bones[0], wholeCube->GetLocalToWorldMatrix(), "cube");
    ExpectNear(bones[1], wholeHand->GetLocalToWorldMatrix(), "hand");
    // The cache must hold something here, or finding it empty after the reset would prove nothing.
    EXPECT_FALSE(body->GetBoneCacheSynced().Empty());

    optimised->ResetState();
    EXPECT_TRUE(body->GetBoneCacheSynced().Empty()) << "the controller's reset event dropped the bone cache";
}

}  // namespace
