// A generic rig on an optimised hierarchy: the sample's turntable / cube controller (a stored
// controller asset over the Idle and Spin clips) plays on a turntable whose cube is an exposed
// transform of a two-node rig. The write-back builds the rig pose from the bound values and
// the rig's default pose, puts the turntable's world placement at its root and writes the cube
// relative to it, which gives the cube the turn and place the whole hierarchy gives it.

#include "modules/animation/controller/animation_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "core/hash/crc32.h"
#include "modules/animation/animation_module.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/playback/playback_graph.h"
#include "modules/animation/playback/playback_system.h"
#include "modules/animation/rig/rig_asset.h"
#include "modules/animation/runtime/animation_controller_asset.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "tests/modules/animation/runtime/rig_fixture.h"
#include "tests/objects/made_objects.h"
#include "tests/serialize/blob/blob_test_records.h"
#include "tests/support/engine_test_libraries.h"
#include "tools/spin_controller.h"

namespace {

constexpr float FrameDelta = 0.1f;
const Vector3f CubePlace(0.0f, 0.5f, 0.0f);

// The turntable (node 0) and its cube, placed at CubePlace by default.
RigDefinition* TwoNodeRig(BlobAllocator& allocator)
{
    RigDefinition* rig = new (allocator.Allocate(sizeof(RigDefinition), 16)) RigDefinition();
    const int32_t parents[2] = {-1, 0};
    const uint32_t ids[2] = {0, Crc32OfCString(SpinController::AnimatedPath)};
    Skeleton* skeleton = RigFixture::MakeSkeleton(allocator, parents, ids, 2, 0);
    rig->skeleton.Set(skeleton);
    SkeletonPose* pose = SkeletonPose::Create(*skeleton, allocator);
    (*pose)[0] = TrsTransform::Identity();
    (*pose)[1] = TrsTransform::Identity();
    (*pose)[1].position = {CubePlace.x, CubePlace.y, CubePlace.z, 0.0f};
    rig->defaultPose.Set(pose);
    RigFixture::Words(rig->values, allocator, {Crc32OfCString(""), Crc32OfCString(SpinController::AnimatedPath)});
    return rig;
}

class AnimationControllerOptimisedTest : public ::testing::Test {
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
        ASSERT_TRUE(SpinController::PrepareClip(*idle, SpinController::IdleLength, 0.0f, 0.0f));
        ASSERT_TRUE(SpinController::PrepareClip(*spin, SpinController::SpinLength, 0.0f,
                                                SpinController::SpinDegreesPerSecond));
        asset = made.Make<AnimationControllerAsset>("");
        ASSERT_TRUE(SpinController::FillAsset(*asset, *idle, *spin));
        rig = made.Make<RigAsset>("TurntableRig");
        RigNameTable table;
        rig->SetDefinition(*TwoNodeRig(parts), table);
    }
    void TearDown() override
    {
        for (Entity* entity : entities)
            DestroyEntityHierarchy(entity);
        made.DestroyAll();
        startup.Stop();
    }

    // A turntable at place, turned about z, with its cube at cubeAt and a controller.
    AnimationController* Turntable(const Vector3f& place, const Vector3f& cubeAt, Transform*& cube)
    {
        Entity* table = Entity::CreateWithComponents(SpinController::ControllerEntityName, {"Transform"});
        entities.push_back(table);
        table->GetTransform()->SetLocalPosition(place);
        table->GetTransform()->SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(0.3f), std::cos(0.3f)));
        cube = Entity::CreateWithComponents(SpinController::AnimatedPath, {"Transform"})->GetTransform();
        Transform::SetParent(cube, table->GetTransform(), 0);
        cube->SetLocalPosition(cubeAt);
        Entity::AddComponentsByName(table, {"AnimationController"});
        return static_cast<AnimationController*>(table->QueryComponentByTypeRange(AnimationController::typeRecord));
    }
    // The stages run every controller's graph: each graph moves on once per frame.
    static void RunFrames(AnimationController& first, AnimationController& second, int32_t count)
    {
        for (int32_t frame = 0; frame < count; ++frame) {
            first.GetGraph()->Advance(FrameDelta);
            second.GetGraph()->Advance(FrameDelta);
            PlaybackSystem::Get()->RunStage(first.GetEvaluateStage());
            PlaybackSystem::Get()->RunStage(first.GetWriteStage());
        }
    }

    EngineTestStartup startup;
    BlobTest::BumpAllocator parts{1 << 14};
    MadeObjects made;
    std::vector<Entity*> entities;
    AnimationControllerAsset* asset = nullptr;
    RigAsset* rig = nullptr;
};

TEST_F(AnimationControllerOptimisedTest, TheExposedCubeTakesTheTurnAndPlaceOfTheWholeHierarchy)
{
    Transform* wholeCube = nullptr;
    AnimationController* whole = Turntable(Vector3f(0.0f, 0.0f, 0.0f), CubePlace, wholeCube);
    whole->SetController(asset);
    ASSERT_TRUE(whole->EnsureBound());

    Transform* exposedCube = nullptr;
    AnimationController* optimised = Turntable(Vector3f(3.0f, -1.0f, 2.0f), Vector3f(9.0f, 9.0f, 9.0f), exposedCube);
    optimised->SetTransformHierarchyMode(false);
    optimised->SetHumanoidRig(rig);
    optimised->SetController(asset);
    ASSERT_TRUE(optimised->EnsureBound());
    EXPECT_EQ(optimised->AsHumanoid(), nullptr);

    // Into Spin (from 0.5 s) by 0.3 s: a turn of 54 degrees about y.
    RunFrames(*whole, *optimised, 8);
    const Quaternionf expected = wholeCube->GetLocalRotation();
    ASSERT_GT(std::fabs(expected.y), 0.1f) << "the cube turns";
    const Quaternionf got = exposedCube->GetLocalRotation();
    const float sign = got.y * expected.y + got.w * expected.w < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * got.x, expected.x, 1e-4f);
    EXPECT_NEAR(sign * got.y, expected.y, 1e-4f);
    EXPECT_NEAR(sign * got.z, expected.z, 1e-4f);
    EXPECT_NEAR(sign * got.w, expected.w, 1e-4f);
    const Vector3f place = exposedCube->GetLocalPosition();
    EXPECT_NEAR(place.x, CubePlace.x, 1e-4f);
    EXPECT_NEAR(place.y, CubePlace.y, 1e-4f);
    EXPECT_NEAR(place.z, CubePlace.z, 1e-4f);

    // Without a rig an optimised hierarchy has nothing to bind through.
    optimised->SetHumanoidRig(nullptr);
    EXPECT_FALSE(optimised->EnsureBound());
}

}  // namespace
