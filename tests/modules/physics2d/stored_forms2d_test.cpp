// The older stored forms that the 2D classes still read by name.

#include <gtest/gtest.h>

#include "tests/modules/physics2d/physics2d_components_test_support.h"
#include "tests/serialize/transfers/transfer_test_support.h"

namespace {

using StoredForms2DTest = Physics2DComponentsTest;

TEST_F(StoredForms2DTest, OldRigidBodyFlagsBecomeConstraintsAndTheBodyType)
{
    Entity* entity = Entity::CreateWithComponentsAndFlags("old", false, 0, {"Transform", "RigidBody2D"});
    RigidBody2D* body = Get<RigidBody2D>(entity);

    // A version 1 form with both former flags set: the first must end up as the rotation
    // constraint, the second as the kinematic body type.
    StoredFormWriter first("RigidBody2D", 1, LabelTempThread);
    first.Bool(RigidBody2D::FormerFixedRotationFieldName, 1);
    first.Bool(RigidBody2D::FormerKinematicFieldName, 1);
    // The two flags are single bytes, so the form is padded back to its alignment before it is
    // finished.
    first.Align();
    first.Finish();
    ASSERT_TRUE(TransferTestSupport::ReadWrittenForm(*body, first, FieldList::CopyingBetweenObjects));
    // Masking first compares the rotation bits alone, whatever other constraints the body holds.
    EXPECT_EQ(body->GetConstraints() & FreezeRotation2D, FreezeRotation2D);
    EXPECT_EQ(body->GetBodyType(), BodyType2D::Kinematic);

    // Version 3 knew no fixed-rotation byte; a cleared kinematic byte means dynamic.
    StoredFormWriter third("RigidBody2D", 3, LabelTempThread);
    third.Bool(RigidBody2D::FormerFixedRotationFieldName, 0);
    third.Bool(RigidBody2D::FormerKinematicFieldName, 0);
    third.Align();
    third.Finish();
    ASSERT_TRUE(TransferTestSupport::ReadWrittenForm(*body, third, FieldList::CopyingBetweenObjects));
    // This form is read into the same body as the first one, so the constraint is still the one
    // set there. The zero written for fixed rotation must not clear it, which a fresh body could
    // not show.
    EXPECT_EQ(body->GetConstraints() & FreezeRotation2D, FreezeRotation2D);
    EXPECT_EQ(body->GetBodyType(), BodyType2D::Dynamic);
}

TEST_F(StoredForms2DTest, VersionOneBoxesAndCirclesKeptTheirOffsetAsCenter)
{
    // The kind names both the component to create and the class the form is written for, so one
    // loop covers both colliders.
    for (const char* kind : {"BoxCollider2D", "CircleCollider2D"}) {
        Entity* entity = Entity::CreateWithComponentsAndFlags("old", false, 0, {"Transform", kind});
        Collider2D* collider = Get<Collider2D>(entity);
        StoredFormWriter form(kind, 1, LabelTempThread);
        // The offset is a nested Vector2f, so x and y must be written between Begin and End. Two
        // different non-zero values make a lost or swapped component show.
        form.Begin(Collider2D::FormerOffsetFieldName, "Vector2f");
        form.Float("x", 0.25f);
        form.Float("y", -2.0f);
        form.End();
        form.Finish();
        ASSERT_TRUE(TransferTestSupport::ReadWrittenForm(*collider, form, FieldList::CopyingBetweenObjects)) << kind;
        EXPECT_EQ(collider->GetOffset(), Vector2f(0.25f, -2.0f)) << kind;
    }
}

}  // namespace
