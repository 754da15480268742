// Cloning anchored elements: a clone placed by position takes its rectangle from the new
// parent's anchors, and a world-pose copy hands the source's rectangle over to the target.

#include <gtest/gtest.h>

#include "serialize/object_cloning.h"
#include "tests/objects/transform/anchored_transform_fixture.h"
#include "tests/serialize/object_transfer_test_support.h"

namespace {

class AnchoredCloneTest : public WithClassTransfers<AnchoredTransformTest> {};

TEST_F(AnchoredCloneTest, AClonePlacedByPositionStretchesOverItsNewParent)
{
    AnchoredTransform* first = MakeCanvas(200, 100);
    AnchoredTransform* second = MakeCanvas(400, 300);
    AnchoredTransform* element = MakeAnchored("Element", first);
    Place(element, {0, 0}, {1, 1}, {0, 0}, {0, 0}, {0.5f, 0.5f});
    element->UpdateRect(false);
    ExpectRect(element->GetRect(), -100, -50, 200, 100);

    auto* clone = static_cast<AnchoredTransform*>(
        InstantiateObjectAt(element, second, Vector3f(7, 8, 0), Quaternionf::Identity()));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetParent(), second);
    ExpectNear(clone->GetPosition(), Vector3f(7, 8, 0));
    ExpectRect(clone->GetRect(), -200, -150, 400, 300);
    // The placement moved the element through its offset from the anchors' pivot point.
    EXPECT_FLOAT_EQ(clone->anchorOffset.x, 7 - 200);
    EXPECT_FLOAT_EQ(clone->anchorOffset.y, 8 - 150);
}

TEST_F(AnchoredCloneTest, AWorldPoseCopyKeepsTheSourcesPositionAndSize)
{
    AnchoredTransform* first = MakeCanvas(200, 100);
    AnchoredTransform* second = MakeCanvas(50, 40);
    second->SetLocalPosition(Vector3f(300, -20, 0));
    AnchoredTransform* from = MakeAnchored("From", first);
    Place(from, {0.25f, 0.5f}, {0.75f, 0.5f}, {3, 4}, {0, 12}, {0.5f, 0.5f});
    from->UpdateRect(true);
    AnchoredTransform* to = MakeAnchored("To", second);
    Place(to, {0.25f, 0.5f}, {0.75f, 0.5f}, {0, 0}, {0, 12}, {0.5f, 0.5f});
    to->UpdateRect(true);

    CopyWorldPose(from, to);
    ExpectNear(to->GetPosition(), from->GetPosition());
    EXPECT_NEAR(to->GetRect().width, 100, 1e-4f);
    EXPECT_NEAR(to->GetRect().height, 12, 1e-4f);
}

}  // namespace
