// Writing a skeleton pose to the exposed transforms of an optimised hierarchy: each transform
// gets its node relative to the root node, whatever the root's place, turn and scale.

#include "modules/animation/controller/skeleton_transform_write.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "modules/animation/runtime/skeleton_pose.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "tests/modules/animation/runtime/rig_fixture.h"
#include "tests/serialize/blob/blob_test_records.h"
#include "tests/support/engine_test_libraries.h"

namespace {

using BlobFields::Float4Slot;
using BlobTest::BumpAllocator;

// Room for the float rounding that the sines, cosines and matrix products bring in.
constexpr float Tolerance = 1e-5f;

// The axis must have unit length, or the quaternion won't. A quarter turn about z gives about (0,
// 0, 0.7071, 0.7071).
Float4Slot AxisAngle(float x, float y, float z, float radians)
{
    const float s = std::sin(radians * 0.5f);
    return Float4Slot{x * s, y * s, z * s, std::cos(radians * 0.5f)};
}

void ExpectVector(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, Tolerance);
    EXPECT_NEAR(actual.y, expected.y, Tolerance);
    EXPECT_NEAR(actual.z, expected.z, Tolerance);
}

// A quaternion and its negative are the same turn, so the dot product may be 1 or -1; comparing
// component by component would reject the negated one.
void ExpectRotation(const Quaternionf& actual, const Float4Slot& expected)
{
    const float dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, Tolerance);
}

// Skeleton root (0) / hips (1) / arm (2); the exposed transforms hang directly below the
// controller's transform, as an optimised hierarchy keeps them.
class SkeletonTransformWriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary()};
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        owner = Make("owner", nullptr);
        hips = Make("hips", owner);
        arm = Make("arm", owner);

        // A plain chain: the arm's place depends on the hips, and the hips' on the root.
        const int32_t parents[3] = {-1, 0, 1};
        const uint32_t ids[3] = {1, 2, 3};
        skeleton = RigFixture::MakeSkeleton(allocator, parents, ids, 3, 0);
        local = SkeletonPose::Create(*skeleton, allocator);
        // Only the hips and the arm are posed below; node 0 is left to each test, since the root
        // is what they vary. Write fills the global pose.
        global = MatrixPose::Create(*skeleton, allocator);
        (*local)[1].position = {0.0f, 1.0f, 0.0f, 0.0f};
        (*local)[1].rotation = AxisAngle(0.0f, 0.0f, 1.0f, 1.5707963f);
        (*local)[2].position = {1.0f, 0.0f, 0.0f, 0.0f};
        (*local)[2].scale = {1.0f, 3.0f, 1.0f, 0.0f};
    }
    void TearDown() override { startup.Stop(); }

    static Transform* Make(const char* name, Transform* parent)
    {
        Entity* entity = Entity::CreateWithComponents(name, {"Transform"});
        if (parent != nullptr)
            Transform::SetParent(entity->GetTransform(), parent, 0);
        return entity->GetTransform();
    }

    // The global matrices are derived anew from the local pose on each call, so a test may change
    // local freely and then call this. The order matters: LocalToGlobal reads the matrices that
    // ToMatrices has just filled.
    void Write(const SkeletonTransformRecord* records, uint32_t count)
    {
        MatrixPose* matrices = MatrixPose::Create(*skeleton, allocator);
        SkeletonPose::ToMatrices(*local, *matrices);
        MatrixPose::LocalToGlobal(*skeleton, *matrices, *global);
        SkeletonTransformWrite::WriteSkeletonToTransforms(records, count, *skeleton, *local, *global);
    }

    EngineTestStartup startup;
    // Holds the skeleton, both poses and one more matrix pose for each call of Write.
    BumpAllocator allocator{1 << 14};
    Transform* owner = nullptr;
    Transform* hips = nullptr;
    Transform* arm = nullptr;
    Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;
    MatrixPose* global = nullptr;
};

TEST_F(SkeletonTransformWriteTest, TransformsGetTheirNodesRelativeToTheRootNode)
{
    // The expected values below are the same for both roots, which is the point: nothing of the
    // root may reach the transforms.
    const struct {
        const char* name;
        TrsTransform root;
    } roots[] = {
        {"at rest", TrsTransform::Identity()},
        {"moved, turned, scaled",
         TrsTransform{{5.0f, -2.0f, 1.0f, 0.0f}, AxisAngle(0.0f, 1.0f, 0.0f, 1.5707963f), {2.0f, 2.0f, 0.5f, 0.0f}}},
    };
    for (const auto& root : roots) {
        SCOPED_TRACE(root.name);
        (*local)[0] = root.root;
        // A record holds the transform, whether to write the scale, and the node index. Here only
        // the arm asks for its scale.
        const SkeletonTransformRecord records[] = {{hips, 0, 1}, {arm, 1, 2}};
        Write(records, 2);

        // Under the second root the hips' global position is (5, 0, 1): the offset of 1 is doubled
        // by the y scale, then moved by (5, -2, 1). Undoing the root brings back (0, 1, 0).
        ExpectVector(hips->GetLocalPosition(), Vector3f(0.0f, 1.0f, 0.0f));
        ExpectRotation(hips->GetLocalRotation(), AxisAngle(0.0f, 0.0f, 1.0f, 1.5707963f));
        ExpectVector(hips->GetLocalScale(), Vector3f(1.0f, 1.0f, 1.0f));
        // The arm sits one unit along the hips' turned x, keeps their turn and its own scale.
        ExpectVector(arm->GetLocalPosition(), Vector3f(0.0f, 2.0f, 0.0f));
        // The arm node has no turn of its own, so what is left is the quarter turn of the hips.
        ExpectRotation(arm->GetLocalRotation(), AxisAngle(0.0f, 0.0f, 1.0f, 1.5707963f));
        ExpectVector(arm->GetLocalScale(), Vector3f(1.0f, 3.0f, 1.0f));
    }
}

TEST_F(SkeletonTransformWriteTest, ScaleIsWrittenOnlyWhenAskedAndBadRecordsAreSkipped)
{
    (*local)[0].scale = {0.0f, 2.0f, 2.0f, 0.0f};  // a flat root lane counts as 1
    // A value no node has, so that any write of the scale would show.
    arm->SetLocalScale(Vector3f(7.0f, 7.0f, 7.0f));
    // Three records to skip: no transform, node 3 of a skeleton whose last node is 2, and node -1.
    // The valid one comes last, so it is reached only if a bad record doesn't end the loop.
    const SkeletonTransformRecord records[] = {{nullptr, 1, 1}, {hips, 1, 3}, {hips, 1, -1}, {arm, 0, 2}};
    Write(records, 4);
    ExpectVector(hips->GetLocalPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    ExpectVector(arm->GetLocalScale(), Vector3f(7.0f, 7.0f, 7.0f));
    // The root's y scale of 2 puts the arm 4 above the root in the global pose; dividing by it
    // gives 2 again.
    ExpectVector(arm->GetLocalPosition(), Vector3f(0.0f, 2.0f, 0.0f));
}

}  // namespace
