// The physics manager's settings, its layer matrix and the SDK error receiver.

#include <gtest/gtest.h>

#include <cmath>

#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/physics_constants.h"
#include "modules/physics3d/physics_sdk_callbacks.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "tests/modules/physics3d/physics3d_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Exercises the physics manager's settings and the start and stop of the SDK beneath it. Setters
// are checked through their getters and, where a change must go further, through the SDK's own
// state: filter writes on a shape, gravity in the scene, a body's sleep. Rejected input is
// observed with a ReportCapture around the call. The start-up tests shut the module down under the
// fixture's live manager and start it again before they end.
class PhysicsManagerSettingsTest : public Physics3DFixture {};

uint32_t Row(const PhysicsManager& manager, int32_t row)
{
    return manager.GetLayerMatrix()[static_cast<uint32_t>(row)];
}

}  // namespace

TEST_F(PhysicsManagerSettingsTest, ANewManagerLetsEveryPairOfLayersCollide)
{
    ASSERT_EQ(manager->GetLayerMatrix().Size(), 32u);
    for (int32_t row = 0; row < 32; ++row)
        EXPECT_EQ(Row(*manager, row), 0xFFFFFFFFu) << row;
}

TEST_F(PhysicsManagerSettingsTest, IgnoringALayerPairClearsBothBitsAndOnlyOnceRefilters)
{
    Entity* box = MakeEntity("Box", {0.0f, 1.0f, 0.0f}, {"Rigidbody", "BoxCollider"});
    box->SetLayer(3);
    BoxShapeCollider* collider = Get<BoxShapeCollider>(box);
    // Called directly so that the collider has taken in layer 3 before the filter writes are
    // counted; its own write would otherwise blur the count.
    collider->OnLayerChanged();
    ASSERT_NE(collider->GetShape(), nullptr);

    uint32_t writes = PhysicsSdk::GetFilterWriteCount(collider->GetShape());
    manager->IgnoreLayerCollision(3, 7, true);
    // The matrix is symmetric: row 3 loses bit 7 and becomes 0xFFFFFF7F, row 7 loses bit 3 and
    // becomes 0xFFFFFFF7. One call therefore answers for both orders of the pair, yet writes the
    // shape's filter once.
    EXPECT_EQ(Row(*manager, 3), 0xFFFFFFFFu & ~(1u << 7));
    EXPECT_EQ(Row(*manager, 7), 0xFFFFFFFFu & ~(1u << 3));
    EXPECT_TRUE(manager->GetIgnoreLayerCollision(3, 7));
    EXPECT_TRUE(manager->GetIgnoreLayerCollision(7, 3));
    EXPECT_EQ(PhysicsSdk::GetFilterWriteCount(collider->GetShape()), writes + 1);

    writes = PhysicsSdk::GetFilterWriteCount(collider->GetShape());
    // The pair is already ignored, so no bit changes and the shapes must not be filtered again.
    manager->IgnoreLayerCollision(3, 7, true);
    EXPECT_EQ(PhysicsSdk::GetFilterWriteCount(collider->GetShape()), writes);

    // A layer paired with itself has one bit on the diagonal, so row 3 goes on to 0xFFFFFF77 and
    // the other rows stay as they were.
    manager->IgnoreLayerCollision(3, 3, true);
    EXPECT_EQ(Row(*manager, 3), 0xFFFFFFFFu & ~(1u << 7) & ~(1u << 3));
    for (int32_t row = 0; row < 32; ++row) {
        if (row != 3 && row != 7) {
            EXPECT_EQ(Row(*manager, row), 0xFFFFFFFFu) << row;
        }
    }

    // Row 7 had lost nothing but bit 3, so it is full again.
    manager->IgnoreLayerCollision(3, 7, false);
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(3, 7));
    EXPECT_EQ(Row(*manager, 7), 0xFFFFFFFFu);
}

TEST_F(PhysicsManagerSettingsTest, LayersOutsideTheRangeAreReportedAndChangeNothing)
{
    // Layers run from 0 to 31. The pairs try one past the end, one below the start, and a bad
    // layer in second place, so both arguments have to be checked.
    for (const auto& pair : {std::pair{32, 0}, std::pair{-1, 0}, std::pair{0, 32}}) {
        ReportCapture reports;
        manager->IgnoreLayerCollision(pair.first, pair.second, true);
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.CountContaining({"31"}), 1u);
        EXPECT_EQ(reports.Reports()[0].mode, 1u);
        // An invalid pair reads as not ignored. It is asked after the report count, which thus
        // covers the setter alone.
        EXPECT_FALSE(manager->GetIgnoreLayerCollision(pair.first, pair.second));
        for (int32_t row = 0; row < 32; ++row)
            EXPECT_EQ(Row(*manager, row), 0xFFFFFFFFu);
    }
}

TEST_F(PhysicsManagerSettingsTest, SolverIterationCountsAreClampedToOneTo255)
{
    // Each pair is the value given and the value stored: both ends are clamped, and 1, 7 and 255
    // pass unchanged.
    const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {-5, 1}, {256, 255}, {1000, 255}, {1, 1}, {255, 255}, {7, 7}};
    for (const auto& [given, stored] : cases) {
        manager->SetSolverIterationCount(given);
        manager->SetSolverVelocityIterationCount(given);
        EXPECT_EQ(manager->GetSolverIterationCount(), stored) << given;
        EXPECT_EQ(manager->GetSolverVelocityIterationCount(), stored) << given;
    }
}

TEST_F(PhysicsManagerSettingsTest, ANonPositiveContactOffsetIsReportedAndTheOldOneKept)
{
    manager->SetDefaultContactOffset(0.03f);
    // NaN compares false with everything, so a test for values of zero or less would let it
    // through; it has to be refused as well.
    for (const float bad : {0.0f, -1.0f, NAN}) {
        ReportCapture reports;
        manager->SetDefaultContactOffset(bad);
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(manager->GetDefaultContactOffset(), 0.03f);
    }
}

TEST_F(PhysicsManagerSettingsTest, ResetBringsTheMatrixToExactly32Rows)
{
    DynamicArray<uint32_t>& matrix = manager->LayerMatrixForTests();
    // One size is above 32 and one below, so Reset has to cut the matrix in one round and grow it
    // in the other.
    for (const uint32_t rows : {40u, 10u}) {
        matrix.Resize(rows);
        for (uint32_t row = 0; row < rows; ++row)
            matrix[row] = row;
        manager->SetGravity(Vector3f{1.0f, 2.0f, 3.0f});
        manager->SetSolverIterationCount(9);
        manager->Reset();
        ASSERT_EQ(matrix.Size(), 32u);
        // Existing rows are kept, not reset: with 10 rows, row 9 still holds 9 and rows 10 to 31
        // are filled with all bits set. Gravity and the iteration count, in contrast, return to
        // their defaults.
        for (uint32_t row = 0; row < 32; ++row)
            EXPECT_EQ(matrix[row], row < rows ? row : 0xFFFFFFFFu) << rows << " " << row;
        EXPECT_EQ(manager->GetGravity(), (Vector3f{0.0f, -9.81f, 0.0f}));
        EXPECT_EQ(manager->GetSolverIterationCount(), 6);
    }
}

TEST_F(PhysicsManagerSettingsTest, SdkErrorsAreReportedByTheirClass)
{
    struct Case {
        int32_t code;
        size_t reports;
    };
    // Each case pairs an SDK code with the number of reports it causes. Codes 2 and 128 are
    // dropped, 4 and 8 give one error, and code 1 puts a report of mode 4 ahead of its error.
    for (const Case& c : {Case{1, 2}, Case{2, 0}, Case{128, 0}, Case{8, 1}, Case{4, 1}}) {
        ReportCapture reports;
        GetPhysicsErrorReceiver().ReportError(c.code, "sdk says", "sdk_file.cpp", 42);
        ASSERT_EQ(reports.Count(), c.reports) << c.code;
        if (c.code == 1) {
            EXPECT_EQ(reports.Reports()[0].mode, 4u);
        }
        if (c.reports > 0) {
            // The error is the last report in either case, and it carries the SDK's file and line,
            // not those of the receiver.
            const ReportCapture::Entry& error = reports.Reports().back();
            EXPECT_EQ(error.mode, 1u);
            EXPECT_EQ(error.file, "sdk_file.cpp");
            EXPECT_EQ(error.line, 42);
        }
    }
}

TEST_F(PhysicsManagerSettingsTest, GravityReachesTheSceneAndWakesSleepingBodies)
{
    Entity* box = MakeEntity("Box", {0.0f, 1.0f, 0.0f}, {"Rigidbody", "BoxCollider"});
    RigidBody3D* body = Get<RigidBody3D>(box);
    body->Sleep();
    // Asserted first, so that the waking seen below can be put down to the gravity change.
    ASSERT_TRUE(body->IsSleeping());
    manager->SetGravity(Vector3f{0.0f, -1.0f, 0.0f});
    EXPECT_EQ(PhysicsSdk::GetGravity(Physics3D::GetScene()).y, -1.0f);
    EXPECT_FALSE(body->IsSleeping());
}

TEST_F(PhysicsManagerSettingsTest, AFailedStartUpLeavesEveryHandleNullAndLaterOperationsDoNothing)
{
    for (const PhysicsSdk::CreationStage stage :
         {PhysicsSdk::CreationStage::Foundation, PhysicsSdk::CreationStage::Physics,
          PhysicsSdk::CreationStage::Extensions}) {
        // The module is already running, from the fixture or the previous round's failed start,
        // and must be down before the failure stage is set and start-up tried again.
        Physics3D::ShutDown();
        PhysicsSdk::FailCreationAt(stage);
        ReportCapture reports;
        Physics3D::StartUp();
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].mode, 0x8011u);
        // The later stages fail after earlier objects were made, and those must be gone too: a
        // partial start leaves no handle behind.
        EXPECT_EQ(Physics3D::GetFoundation(), nullptr);
        EXPECT_EQ(Physics3D::GetSdk(), nullptr);
        EXPECT_EQ(Physics3D::GetScene(), nullptr);
        EXPECT_EQ(Physics3D::GetCooking(), nullptr);
        EXPECT_EQ(Physics3D::GetControllerManager(), nullptr);
        EXPECT_FALSE(Physics3D::IsDebuggerConnected());
        // Components can still be made without a scene; they just hold no actor or shape, and
        // stepping and destroying them must cope with that.
        Entity* box = MakeEntity("Box", {0.0f, 1.0f, 0.0f}, {"Rigidbody", "BoxCollider"});
        EXPECT_EQ(Get<RigidBody3D>(box)->GetActor(), nullptr);
        EXPECT_EQ(Get<BoxShapeCollider>(box)->GetShape(), nullptr);
        manager->Simulate();
        EXPECT_EQ(manager->GetStepCount(), 0u);
        DestroyEntityHierarchy(box);
        // Clears the forced failure, without which the start-up after the loop would fail as well.
        PhysicsSdk::FailCreationAt(PhysicsSdk::CreationStage::None);
    }
    // Shutting down after a failed start must be harmless, and the module must be able to start
    // normally afterwards.
    Physics3D::ShutDown();
    Physics3D::StartUp();
    EXPECT_NE(Physics3D::GetScene(), nullptr);
}

TEST_F(PhysicsManagerSettingsTest, StartUpMakesTheCookingObjectAndTheScenesControllerManager)
{
    ASSERT_NE(Physics3D::GetCooking(), nullptr);
    const PhysicsSdk::CookingParameters parameters = PhysicsSdk::GetCookingParameters(Physics3D::GetCooking());
    const float length = Physics3DConstants::ToleranceLength;
    EXPECT_EQ(parameters.targetPlatform, 0u);
    EXPECT_EQ(parameters.meshTolerance, length * Physics3DConstants::CookingMeshToleranceFactor);
    // An area tolerance scales with the square of the length, hence the second factor of length.
    EXPECT_EQ(parameters.areaTolerance, length * Physics3DConstants::CookingAreaToleranceFactor * length);
    EXPECT_EQ(parameters.meshOptions[0], 0);
    EXPECT_EQ(parameters.meshOptions[1], 0);
    EXPECT_EQ(parameters.toleranceLength, length);
    EXPECT_EQ(parameters.toleranceMass, Physics3DConstants::ToleranceMass);
    EXPECT_EQ(parameters.toleranceSpeed, Physics3DConstants::ToleranceSpeed);
    EXPECT_EQ(parameters.preprocessing | parameters.welding, 0u);
    EXPECT_EQ(parameters.weldTolerance, 0.0f);
    EXPECT_EQ(parameters.inflation, Physics3DConstants::CookingInflation);

    ASSERT_NE(Physics3D::GetControllerManager(), nullptr);
    // The controller manager is bound to the scene made by the same start-up, so the two have to
    // be replaced together.
    EXPECT_EQ(PhysicsSdk::GetControllerScene(Physics3D::GetControllerManager()), Physics3D::GetScene());
    Physics3D::ShutDown();
    EXPECT_EQ(Physics3D::GetCooking(), nullptr);
    EXPECT_EQ(Physics3D::GetControllerManager(), nullptr);
    // Brings the module back up, so that the fixture's TearDown finds it running as SetUp left it.
    Physics3D::StartUp();
}
