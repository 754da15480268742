#pragma once
// The fixture of the humanoid controller tests: a character whose rig has five nodes (the
// character itself, hips, hips/spine, hips/spine/head of a three-node humanoid, and hips/prop
// outside it), played by a controller asset whose first state plays the humanoid clip of
// HumanoidClipFixture, with a stand-in for the solver's pose-to-skeleton step that turns
// humanoid node n about x by BodyAngleScale times body DoF n - 1.
//
// The hierarchy is made by the test: the whole skeleton (MakeWholeHierarchy) or the
// optimised one, every rig node a child of the character (MakeFlatHierarchy).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/hash/crc32.h"
#include "modules/animation/animation_module.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/playback/playback_graph.h"
#include "modules/animation/playback/playback_system.h"
#include "modules/animation/rig/rig_asset.h"
#include "modules/animation/runtime/animation_controller_asset.h"
#include "modules/animation/runtime/humanoid_solver_slots.h"
#include "modules/animation/runtime/rig_evaluation.h"
#include "modules/animation/runtime/rig_workspaces.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "tests/modules/animation/runtime/humanoid_clip_fixture.h"
#include "tests/modules/animation/runtime/rig_fixture.h"
#include "tests/objects/made_objects.h"
#include "tests/serialize/blob/blob_test_records.h"
#include "tests/support/engine_test_libraries.h"
#include "tools/spin_controller.h"

namespace HumanoidControllerTest {

inline constexpr float BodyAngleScale = 10.0f;
inline constexpr float FrameDelta = 0.1f;
inline constexpr uint32_t RigNodes = 5;
// The humanoid skeleton numbers its nodes from 0 on its own: humanoid node 0 is rig node 1 (Hips),
// 1 is Spine and 2 is Head.
inline constexpr uint32_t HumanNodes = 3;
// Rig nodes.
inline constexpr uint32_t Hips = 1;
inline constexpr uint32_t Spine = 2;
inline constexpr uint32_t Head = 3;
inline constexpr uint32_t Prop = 4;
inline const char* const NodeNames[RigNodes] = {"", "hips", "spine", "head", "prop"};
inline const char* const NodePaths[RigNodes] = {"", "hips", "hips/spine", "hips/spine/head", "hips/prop"};

inline TrsTransform At(float x, float y, float z)
{
    TrsTransform transform = TrsTransform::Identity();
    transform.position = {x, y, z, 0.0f};
    return transform;
}

// The stand-in solver step: the target is the source at an identity root, and humanoid node n
// (from 1) a unit up its parent turned about x by BodyAngleScale times body DoF n - 1.
inline void PoseToSkeleton(const HumanoidDescription&, const HumanoidPose& source, const HumanoidPose*,
                           const TrsTransform&, HumanoidPose& target, SkeletonPose& local, SkeletonPose& global)
{
    // The whole pose is copied first and the root overwritten after it; the other way round the
    // source's root would come back.
    target = source;
    target.root = TrsTransform::Identity();
    for (uint32_t node = 0; node < local.Count(); ++node) {
        local[node] = node == 0 ? TrsTransform::Identity() : At(0.0f, 1.0f, 0.0f);
        // Node 0 takes the constant branch because node is unsigned: node - 1 would wrap and index
        // far outside bodyValues. For node 2 with bodyValues[1] = 0.02 the half angle is 0.5 * 10
        // * 0.02 = 0.1, so the node turns by 0.2 radians.
        const float half = node == 0 ? 0.0f : 0.5f * BodyAngleScale * source.bodyValues[node - 1];
        local[node].rotation = {std::sin(half), 0.0f, 0.0f, std::cos(half)};
    }
    SkeletonPose::Copy(local, global);
}

// humanScale is the description's scale: the humanoid's own unit in the scene's.
inline RigDefinition* BuildRig(BlobAllocator& allocator, float humanScale = 1.0f)
{
    // The rig and its parts are placed in the allocator's memory and not deleted one by one, so
    // the allocator must outlive whatever uses the rig.
    RigDefinition* rig = new (allocator.Allocate(sizeof(RigDefinition), 16)) RigDefinition();
    // Indexed by rig node, -1 for the root. Parents come before their children, and prop hangs
    // from hips (1) like spine, which makes it a branch beside the humanoid chain.
    const int32_t parents[RigNodes] = {-1, 0, 1, 2, 1};
    uint32_t ids[RigNodes];
    uint32_t names[RigNodes];
    for (uint32_t node = 0; node < RigNodes; ++node) {
        // Ids are hashes of full paths, names are hashes of the last part alone; the two arrays
        // must keep the rig node order of NodePaths and NodeNames.
        ids[node] = node == 0 ? 0u : Crc32OfCString(NodePaths[node]);
        names[node] = Crc32OfCString(NodeNames[node]);
    }
    Skeleton* skeleton = RigFixture::MakeSkeleton(allocator, parents, ids, RigNodes, 0);
    rig->skeleton.Set(skeleton);
    SkeletonPose* pose = SkeletonPose::Create(*skeleton, allocator);
    for (uint32_t node = 0; node < RigNodes; ++node)
        (*pose)[node] = node == 0 ? TrsTransform::Identity() : At(node == Prop ? 0.5f : 0.0f, 1.0f, 0.0f);
    rig->defaultPose.Set(pose);
    RigFixture::Words(rig->values, allocator, {names[0], names[1], names[2], names[3], names[4]});

    auto* human = new (allocator.Allocate(sizeof(HumanoidDescription), 16)) HumanoidDescription();
    const int32_t humanParents[HumanNodes] = {-1, 0, 1};
    // The humanoid nodes reuse the ids of the rig nodes they stand for, so both skeletons identify
    // one bone by one hash.
    const uint32_t humanIds[HumanNodes] = {ids[Hips], ids[Spine], ids[Head]};
    Skeleton* humanSkeleton = RigFixture::MakeSkeleton(allocator, humanParents, humanIds, HumanNodes, 0);
    human->skeleton.Set(humanSkeleton);
    SkeletonPose* humanPose = SkeletonPose::Create(*humanSkeleton, allocator);
    for (uint32_t node = 0; node < HumanNodes; ++node)
        (*humanPose)[node] = At(0.0f, 1.0f, 0.0f);
    human->skeletonPose.Set(humanPose);
    human->scale = humanScale;
    human->sideOffset = 0.0f;
    rig->human.Set(human);
    // The two maps are inverses and must change together: humanoid node 1 maps to rig node 2, and
    // rigToHuman[2] gives 1 back. The character and the prop have -1, having no humanoid node.
    RigFixture::Words(rig->humanToRig, allocator, {int32_t(Hips), int32_t(Spine), int32_t(Head)});
    RigFixture::Words(rig->rigToHuman, allocator, {-1, 0, 1, 2, -1});
    return rig;
}

// What the rig pose holds after the retarget and IK steps of the clip's pose at clip time t.
struct ExpectedRigPose {
    // Holds the memory scratch and poses are made from, so a reference taken through operator[] is
    // good only while this object lives.
    BlobTest::BumpAllocator parts{1 << 16};
    RigScratch* scratch = nullptr;
    HumanSkeletonPoses* poses = nullptr;

    ExpectedRigPose(const RigDefinition& rig, const ClipRuntimeDefinition& clip, float t, bool withMatrices)
    {
        // The parameter is inverted on the way: withMatrices = true passes false here.
        scratch = RigScratch::Create(rig, !withMatrices, parts);
        poses = HumanSkeletonPoses::Create(rig, parts);
        float values[HumanoidClipFixture::CurveCount];
        HumanoidClipFixture::ReferenceValues(*clip.clipData, t, values);
        HumanoidPose::FromClipValues(clip, values, HumanoidClipFixture::CurveCount, *scratch->targetPose);
        // A fresh state for each expected pose: nothing carries over from an earlier frame, so the
        // result depends on the rig, the clip and t alone.
        GoalLimitState state;
        RigEvaluationSettings settings;
        // The order matters: the skeleton is posed from the humanoid pose, the goals then work on
        // that skeleton, and the last step carries the result to the rig nodes that operator[]
        // reads.
        RigEvaluation::HumanoidPoseToSkeleton(rig, settings, *scratch, state, *poses, true);
        RigEvaluation::SolveGoals(rig, *scratch, state, *poses, false);
        RigEvaluation::HumanSkeletonToRig(rig, *scratch, state, *poses);
    }
    const TrsTransform& operator[](uint32_t node) const { return (*scratch->rigPose)[node]; }
};

inline void ExpectRotation(Transform& transform, const BlobFields::Float4Slot& expected, const char* what)
{
    const Quaternionf q = transform.GetLocalRotation();
    // q and -q are one rotation.
    const float sign = q.x * expected.x + q.y * expected.y + q.z * expected.z + q.w * expected.w < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * q.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(sign * q.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(sign * q.z, expected.z, 1e-5f) << what;
    EXPECT_NEAR(sign * q.w, expected.w, 1e-5f) << what;
}

class Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before anything is started or replaced, so that TearDown can put back exactly what
        // the process held before this test.
        savedSlots = GetHumanoidSolverSlots();
        EngineTestStartupOptions options;
        EngineTestLibrary animation;
        animation.registerClasses = &AnimationModule::RegisterClasses;
        animation.registerTransfers = &AnimationModule::Initialise;
        animation.shutdown = &AnimationModule::Shutdown;
        options.libraries = {SerializeTestLibrary(), RenderTestLibrary(), animation};
        // The lambdas call virtual methods. gtest runs SetUp on the finished object, so a derived
        // fixture's overrides are reached.
        options.registerClasses = [this] { RegisterTestClasses(); };
        options.registerHandlers = [this] { RegisterTestHandlers(); };
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        GetHumanoidSolverSlots() = HumanoidSolverSlots{};
        GetHumanoidSolverSlots().poseToSkeleton = &PoseToSkeleton;

        rig = made.Make<RigAsset>("Rig");
        RigNameTable table;
        rig->SetDefinition(*BuildRig(parts), table);
        const char* names[2] = {SpinController::IdleName, SpinController::SpinName};
        for (uint32_t index = 0; index < 2; ++index) {
            AnimationClip*& clip = clips[index];
            clip = made.Make<AnimationClip>(names[index]);
            // The blob memory is reserved before the clip is built into it. runtimeSize below
            // repeats the same 65536: it is the reserved capacity, not the number of bytes the
            // build used.
            clip->blobAllocator.Reserve(1 << 16);
            clip->runtime = HumanoidClipFixture::Build(clip->blobAllocator);
            clip->runtimeSize = 1 << 16;
        }
        asset = made.Make<AnimationControllerAsset>("");
        ASSERT_TRUE(SpinController::FillAsset(*asset, *clips[0], *clips[1]));
        character = Entity::CreateWithComponents("character", {"Transform"});
    }
    void TearDown() override
    {
        // The character goes first, then the assets it plays, and the engine stops only after
        // both. The slots are restored last.
        DestroyEntityHierarchy(character);
        made.DestroyAll();
        startup.Stop();
        GetHumanoidSolverSlots() = savedSlots;
    }

    // The classes and message handlers of a test's own components and assets.
    virtual void RegisterTestClasses() {}
    virtual void RegisterTestHandlers() {}

    Transform* AddChild(Transform* parent, const char* name, const Vector3f& position)
    {
        Entity* entity = Entity::CreateWithComponents(name, {"Transform"});
        Transform* transform = entity->GetTransform();
        // Parented before it is placed, so the position is set in the parent's space.
        Transform::SetParent(transform, parent, 0);
        transform->SetLocalPosition(position);
        return transform;
    }
    // character / hips / spine / head, and hips / prop.
    void MakeWholeHierarchy()
    {
        nodes[0] = character->GetTransform();
        nodes[Hips] = AddChild(nodes[0], "hips", Vector3f(0.0f, 1.0f, 0.0f));
        nodes[Spine] = AddChild(nodes[Hips], "spine", Vector3f(0.0f, 1.0f, 0.0f));
        nodes[Head] = AddChild(nodes[Spine], "head", Vector3f(0.0f, 1.0f, 0.0f));
        nodes[Prop] = AddChild(nodes[Hips], "prop", Vector3f(0.5f, 1.0f, 0.0f));
    }
    // Every rig node's transform a child of the character, away from its place.
    void MakeFlatHierarchy()
    {
        // nodes is indexed by rig node in both layouts, so a test can check nodes[Head] without
        // asking which hierarchy it made. Here the far-off start also shows whether a node was
        // written at all.
        nodes[0] = character->GetTransform();
        for (uint32_t node = 1; node < RigNodes; ++node)
            nodes[node] = AddChild(nodes[0], NodeNames[node], Vector3f(9.0f, 9.0f, 9.0f));
    }
    void Bind(bool wholeHierarchy) { BindTo(wholeHierarchy, asset); }
    void BindTo(bool wholeHierarchy, NativeObject* playing)
    {
        // Sets controller, which RunFrame and ClipTime dereference, so a bind must come before
        // them. Mode, rig and asset are given before EnsureBound, which binds with them. A failed
        // ASSERT leaves only this helper; the test's body runs on.
        Entity::AddComponentsByName(character, {"AnimationController"});
        controller =
            static_cast<AnimationController*>(character->QueryComponentByTypeRange(AnimationController::typeRecord));
        ASSERT_NE(controller, nullptr);
        controller->SetTransformHierarchyMode(wholeHierarchy);
        controller->SetHumanoidRig(rig);
        controller->SetController(playing);
        ASSERT_TRUE(controller->EnsureBound());
        ASSERT_NE(controller->GetGraph(), nullptr);
    }
    void RunFrame()
    {
        // Time moves first, then the pose is evaluated at the new time, then it is written out. In
        // another order the write would show an earlier frame's pose.
        controller->GetGraph()->Advance(FrameDelta);
        PlaybackSystem::Get()->RunStage(controller->GetEvaluateStage());
        PlaybackSystem::Get()->RunStage(controller->GetWriteStage());
    }
    // The clip time the current state has reached.
    float ClipTime()
    {
        StateInfoBlock info;
        EXPECT_TRUE(controller->GetGraphNode()->GetStateInfoByKind(0, 0, info));
        // Not wrapped: a normalised time of 1.5 on a clip of length 2 gives 3.
        return info.normalizedTime * info.length;
    }
    const RigDefinition& Definition() const { return *rig->GetDefinition(); }
    const ClipRuntimeDefinition& Clip() const { return *clips[0]->runtime; }

    HumanoidSolverSlots savedSlots;
    EngineTestStartup startup;
    // Holds the rig definition that the rig asset refers to; TearDown destroys the assets while
    // this member is still alive.
    BlobTest::BumpAllocator parts{1 << 16};
    MadeObjects made;
    RigAsset* rig = nullptr;
    AnimationClip* clips[2] = {};
    AnimationControllerAsset* asset = nullptr;
    Entity* character = nullptr;
    Transform* nodes[RigNodes] = {};
    AnimationController* controller = nullptr;
};

}  // namespace HumanoidControllerTest
