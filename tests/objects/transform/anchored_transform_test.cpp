// AnchoredTransform: the anchor rectangle, the setters and their ULP test, the change rules,
// loading, the z binding, the size from a sprite, keep-world re-parenting and the entity's
// transform repair.

#include "objects/transform/anchored_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/hash/crc32.h"
#include "objects/global_manager_table.h"
#include "objects/transform/anchored_transform_script_slots.h"
#include "tests/objects/transform/anchored_transform_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Each step moves to the next larger float, so the distance is exact at any size. From 1.0 a step
// is 2^-23, and ten steps come to about 0.0000012.
float UlpsAway(float value, int ulps)
{
    for (int step = 0; step < ulps; ++step)
        value = std::nextafter(value, std::numeric_limits<float>::infinity());
    return value;
}

// Compares bytes because == holds 0.0 and -0.0 to be equal, and the setter test has to notice if
// one replaced the other.
bool SameBits(const Vector2f& a, const Vector2f& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ======== The rectangle ========

TEST_F(AnchoredTransformTest, TheAnchorRectangleFollowsTheParentRectangle)
{
    struct Case {
        const char* what;
        Vector2f lower, upper, offset, extra, pivot;
        AnchoredRect expected;  // in the parent's space
    };
    // In the 200 by 100 parent the point anchor lies at (100, 50); offset (3, 4) moves it to (103,
    // 54), which is the lower corner because the pivot is 0. The band is 0.5 * 200 = 100 wide,
    // less 10 makes 90. Its pivot x of 1 puts the reference at the upper anchor, 150, so the
    // rectangle starts at 150 - 90 = 60.
    const Case cases[] = {
        {"stretched over the whole parent", {0, 0}, {1, 1}, {0, 0}, {0, 0}, {0.5f, 0.5f}, {0, 0, 200, 100}},
        {"a point anchor with offset and size", {0.5f, 0.5f}, {0.5f, 0.5f}, {3, 4}, {20, 10}, {0, 0},
         {103, 54, 20, 10}},
        {"a band with negative extra size", {0.25f, 0}, {0.75f, 1}, {0, 0}, {-10, 0}, {1, 0.5f}, {60, 0, 90, 100}},
    };
    AnchoredTransform* canvas = MakeCanvas(200, 100);
    ExpectRect(canvas->GetRect(), 0, 0, 200, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnchoredTransform* element = MakeAnchored(c.what, canvas);
        Place(element, c.lower, c.upper, c.offset, c.extra, c.pivot);
        const AnchoredRect rect = element->ComputeAnchorRect();
        ExpectRect(rect, c.expected.x, c.expected.y, c.expected.width, c.expected.height);
        element->UpdateRect(false);
        // The stored rectangle is relative to the pivot, while ComputeAnchorRect answers in the
        // parent's space. For the band this gives (-90, -50, 90, 100), with the local position at
        // (150, 50).
        ExpectRect(element->localRect, -rect.width * c.pivot.x, -rect.height * c.pivot.y, rect.width, rect.height);
        const Vector3f position = element->GetLocalPosition();
        EXPECT_FLOAT_EQ(position.x, rect.x + rect.width * c.pivot.x);
        EXPECT_FLOAT_EQ(position.y, rect.y + rect.height * c.pivot.y);
        EXPECT_EQ(element->rectDirty, 0);
    }
}

TEST_F(AnchoredTransformTest, UnderAPlainParentTheReferenceIsTheOriginAndTheSizeIsTheExtraSize)
{
    Transform* plain = MakeTransform("Plain");
    AnchoredTransform* element = MakeAnchored("Element", plain);
    Place(element, {0.5f, 0}, {1, 1}, {1, 2}, {30, 40}, {0.5f, 0.5f});
    // The anchors have no parent rectangle to refer to, so they drop out. The pivot lands on the
    // offset (1, 2), and half of 30 by 40 is taken off: 1 - 15 = -14 and 2 - 20 = -18.
    ExpectRect(element->ComputeAnchorRect(), -14, -18, 30, 40);
    // Gives x and y values that the update has to replace, and a z that it has to keep.
    element->SetLocalPositionDeferred(Vector3f(9, 9, 7));
    element->UpdateRect(false);
    ExpectNear(element->GetLocalPosition(), Vector3f(1, 2, 7));  // z is free
}

TEST_F(AnchoredTransformTest, ADirtyParentIsRecomputedBeforeTheChildReadsIt)
{
    AnchoredTransform* canvas = MakeCanvas(200, 100);
    AnchoredTransform* element = MakeAnchored("Element", canvas);
    Place(element, {0, 0}, {1, 1}, {0, 0}, {0, 0}, {0, 0});
    canvas->extraSize = Vector2f(50, 20);
    // The fields are written directly, so the flag has to be set by hand. No update is called on
    // the canvas: the child's computation alone must bring it up to date and clear the flag.
    canvas->rectDirty = 1;
    ExpectRect(element->ComputeAnchorRect(), 0, 0, 50, 20);
    EXPECT_EQ(canvas->rectDirty, 0);
}

TEST_F(AnchoredTransformTest, AReplacementRectangleIsStoredAndWalksDownWithoutRecomputingItself)
{
    AnchoredTransform* canvas = MakeCanvas(200, 100);
    AnchoredTransform* element = MakeAnchored("Element", canvas);
    Place(element, {0, 0}, {1, 1}, {0, 0}, {0, 0}, {0, 0});
    element->UpdateRect(false);
    HandlerLog().clear();
    // The canvas's own fields still say 200 by 100. Storing 40 by 30 therefore proves that the
    // given rectangle was used as it is, and the stretched child takes its size from it.
    const AnchoredRect replacement{0, 0, 40, 30};
    canvas->UpdateRect(true, &replacement);
    ExpectRect(canvas->localRect, 0, 0, 40, 30);
    ExpectRect(element->localRect, 0, 0, 40, 30);
    EXPECT_EQ(MessagesTo(canvas, AnchoredRectChangedMessage).size(), 1u);
    EXPECT_EQ(MessagesTo(element, AnchoredRectChangedMessage).size(), 1u);
    // The same rectangle again changes nothing.
    HandlerLog().clear();
    // The walk down and the messages depend on the rectangle having changed, so a repeated call
    // ends without reaching the child.
    canvas->UpdateRect(true, &replacement);
    EXPECT_TRUE(HandlerLog().empty());
}

// ======== Setters ========

TEST_F(AnchoredTransformTest, SettersIgnoreValuesWithinTenUnitsInTheLastPlace)
{
    AnchoredTransform* canvas = MakeCanvas(200, 100);
    AnchoredTransform* element = MakeAnchored("Element", canvas);
    Place(element, {0, 0}, {0, 0}, {1, 0}, {10, 10}, {0.25f, 0});
    element->UpdateRect(false);

    struct Case {
        const char* what;
        Vector2f value;
        bool changes;
    };
    // Ten steps are still ignored and eleven are not, which fixes the limit from both sides.
    // Around zero the sign matters: -0.0 counts as equal to 0, but the smallest negative number is
    // a change although it is only one step from zero.
    const Case cases[] = {
        {"the same value", {1, 0}, false},
        {"ten units up and minus zero", {UlpsAway(1, 10), -0.0f}, false},
        {"eleven units up", {UlpsAway(1, 11), 0}, true},
        {"the smallest negative against zero", {1, -std::numeric_limits<float>::denorm_min()}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both setters follow the same rule, so each case runs once for the offset and once for
        // the pivot, through a reference to the field in question.
        for (const bool pivot : {false, true}) {
            Vector2f& field = pivot ? element->pivotPoint : element->anchorOffset;
            // Puts the field back and brings the rectangle up to date, so that a value stored by
            // the case before can't influence this one.
            field = Vector2f(1, 0);
            element->UpdateRect(false);
            const Vector2f before = field;
            const Vector3f positionBefore = element->GetLocalPosition();
            HandlerLog().clear();
            if (pivot)
                element->SetPivotPoint(c.value);
            else
                element->SetAnchorOffset(c.value);
            if (c.changes) {
                EXPECT_TRUE(SameBits(field, c.value));
                EXPECT_FALSE(HandlerLog().empty());  // updated with notify
            } else {
                // An ignored value must not be stored either: for the second row the field keeps
                // its old bits instead of taking the ten-step value and the minus zero.
                EXPECT_TRUE(SameBits(field, before));
                EXPECT_TRUE(HandlerLog().empty());
                // The zero tolerance asks for exactly the same position, so even a recomputation
                // with a rounding difference would fail.
                ExpectNear(element->GetLocalPosition(), positionBefore, 0.0f);
            }
        }
    }
}

TEST_F(AnchoredTransformTest, TheRawOffsetSetterStoresWithoutAnyUpdate)
{
    AnchoredTransform* element = MakeAnchored("Element");
    element->UpdateRect(false);
    const Vector3f position = element->GetLocalPosition();
    HandlerLog().clear();
    element->SetAnchorOffsetRaw(Vector2f(40, 50));
    EXPECT_EQ(element->anchorOffset, Vector2f(40, 50));
    ExpectNear(element->GetLocalPosition(), position, 0.0f);
    // The flag stays clear as well, so the new offset doesn't show in the position until something
    // else asks for an update.
    EXPECT_EQ(element->rectDirty, 0);
    EXPECT_TRUE(HandlerLog().empty());
}

// ======== Change rules ========

TEST_F(AnchoredTransformTest, AnUpdateAnnouncesAMovedPositionOnceAndTheRectangleToItsOwnEntity)
{
    AnchoredTransform* canvas = MakeCanvas(200, 100);
    AnchoredTransform* element = MakeAnchored("Element", canvas);
    Transform* plainChild = MakeTransform("Plain child", element);
    Place(element, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 10}, {0.5f, 0.5f});
    element->UpdateRect(false);
    HandlerLog().clear();

    // The field is written directly and not through its setter, so the update below is the only
    // possible source of messages.
    element->anchorOffset = Vector2f(5, 6);
    element->UpdateRect(true);
    // Only the single 0x101 notice: the deferred position write sent nothing of its own.
    const std::vector<int32_t> changes = MessagesTo(element, TransformChangedMessage);
    ASSERT_EQ(changes.size(), 1u);
    // Only these two bits are compared, so the notice may carry others. The 0x100 bit marks the
    // move as the update's own, and the handler then leaves the offset alone.
    EXPECT_EQ(changes[0] & 0x101, 0x101);
    // The rectangle kept its size: no rectangle message, and the plain child is never updated.
    EXPECT_TRUE(MessagesTo(element, AnchoredRectChangedMessage).empty());
    EXPECT_TRUE(MessagesTo(plainChild, AnchoredRectChangedMessage).empty());
    // The point anchor lies at (100, 50), and with equal anchors the pivot sits at anchor plus
    // offset: (105, 56). The size plays no part in it.
    ExpectNear(element->GetLocalPosition(), Vector3f(105, 56, 0));

    // A changed rectangle walks down to the anchored children, each told on its own entity.
    AnchoredTransform* grandChild = MakeAnchored("Grand child", element);
    Place(grandChild, {0, 0}, {1, 1}, {0, 0}, {0, 0}, {0.5f, 0.5f});
    grandChild->UpdateRect(false);
    HandlerLog().clear();
    // The grandchild is stretched over the element with no extra size, so it takes the same 20 by
    // 30. Its pivot in the middle gives the corner (-10, -15).
    element->extraSize = Vector2f(20, 30);
    element->UpdateRect(true);
    EXPECT_EQ(MessagesTo(element, AnchoredRectChangedMessage).size(), 1u);
    EXPECT_EQ(MessagesTo(grandChild, AnchoredRectChangedMessage).size(), 1u);
    ExpectRect(grandChild->localRect, -10, -15, 20, 30);

    // Without notify nothing is sent.
    HandlerLog().clear();
    element->extraSize = Vector2f(4, 4);
    element->anchorOffset = Vector2f(1, 1);
    element->UpdateRect(false);
    EXPECT_TRUE(HandlerLog().empty());
    // The change still walks down to the grandchild without notify; only the messages are left
    // out.
    ExpectRect(grandChild->localRect, -2, -2, 4, 4);
}

TEST_F(AnchoredTransformTest, MovingTheTransformDirectlyMakesTheOffsetFollow)
{
    AnchoredTransform* canvas = MakeCanvas(200, 100);
    AnchoredTransform* element = MakeAnchored("Element", canvas);
    AnchoredTransform* child = MakeAnchored("Child", element);
    Place(element, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 10}, {0.5f, 0.5f});
    Place(child, {0, 0}, {1, 1}, {0, 0}, {0, 0}, {0.5f, 0.5f});
    // Parents are updated before children, so the element starts at its anchor point (100, 50)
    // with an offset of 0.
    canvas->UpdateRect(false);
    element->UpdateRect(false);

    // The real path: the position write sends TransformChangedMessage with 0x01.
    element->SetLocalPosition(Vector3f(120, 40, 3));
    // The offset is the new position less the anchor point: 120 - 100 = 20 and 40 - 50 = -10. If
    // it didn't follow, the next update would put the element back at (100, 50).
    EXPECT_FLOAT_EQ(element->anchorOffset.x, 20);
    EXPECT_FLOAT_EQ(element->anchorOffset.y, -10);
    ExpectNear(element->GetLocalPosition(), Vector3f(120, 40, 3));
    ExpectRect(element->GetRect(), -5, -5, 10, 10);
}

// An element whose entity has no other taker of the changed message: the notices its handler
// ignores are left out, those it acts on still arrive, and a taker added later (the entity's
// flags unchanged by it) gets the ones the element ignores.
TEST_F(AnchoredTransformTest, NoticesLeftOutForALoneAnchoredElementReachATakerAddedLater)
{
    AnchoredTransform* canvas = MakeCanvas(200, 100);
    // Built by hand because MakeAnchored adds a probe, which would be a second taker of the
    // message from the start.
    Entity* entity = MakeEntity("Lone element");
    AnchoredTransform* element = MakeComponent<AnchoredTransform>();
    element->Reset();
    entity->AddComponentInternal(element);
    entity->OnLoaded(LoadMode::MadeByCode);
    Transform::SetParent(element, canvas, 0);
    Place(element, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 10}, {0.5f, 0.5f});
    element->UpdateRect(false);
    // Kept to show below that adding the probe doesn't alter these flags. A decision to leave out
    // notices that rested on the flags alone would miss the new taker.
    const uint32_t flagsAlone = entity->GetComponentFlags();

    // 0x01 without 0x100 is acted on: the offset follows the moved position.
    element->SetLocalPosition(Vector3f(120, 40, 3));
    EXPECT_FLOAT_EQ(element->anchorOffset.x, 20);
    EXPECT_FLOAT_EQ(element->anchorOffset.y, -10);

    AddComponent(entity);
    EXPECT_EQ(entity->GetComponentFlags(), flagsAlone);
    HandlerLog().clear();
    element->anchorOffset = Vector2f(5, 6);
    element->UpdateRect(true);
    const std::vector<int32_t> changes = MessagesTo(element, TransformChangedMessage);
    // The element ignores this notice, since it carries 0x100, but the probe added above must get
    // it.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0] & 0x101, 0x101);
}

TEST_F(AnchoredTransformTest, TheChangeFlagsSelectWhatFollows)
{
    struct Case {
        const char* what;
        uint32_t flags;
        bool offsetFollows;
        bool rectangleUpdated;
    };
    // Bit 0x01 makes the offset follow the position, unless 0x100 or 0x200 is set with it. Adding
    // 0x20 keeps the offset part but skips the rectangle. A changed parent, 0x80, does the
    // reverse: the rectangle is computed anew from an offset that stays as it was.
    const Case cases[] = {
        {"position", 0x01, true, true},
        {"position, store only", 0x21, true, false},
        {"position with the loaded flag", 0x101, false, false},
        {"position with the sibling flag", 0x201, false, false},
        {"rotation", 0x02, false, false},
        {"parent changed", 0x80, false, true},
    };
    AnchoredTransform* canvas = MakeCanvas(200, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnchoredTransform* element = MakeAnchored(c.what, canvas);
        Place(element, {0, 0}, {0, 0}, {0, 0}, {10, 10}, {0, 0});
        element->UpdateRect(false);
        // Moved without messages; the extra size changed behind the rectangle's back.
        element->SetLocalPositionDeferred(Vector3f(7, 8, 0));
        // Neither field write marks the rectangle as dirty, so a width of 30 appears only if the
        // handler ran an update. The offset becomes (7, 8) only if it was taken from the position,
        // because the anchors lie at the parent's origin.
        element->extraSize = Vector2f(30, 30);
        HandlerLog().clear();
        // Called directly with the flags of the case, since a real move could bring further bits
        // along.
        element->OnTransformChanged(c.flags);
        EXPECT_EQ(element->anchorOffset == Vector2f(7, 8), c.offsetFollows);
        EXPECT_EQ(element->localRect.width == 30.0f, c.rectangleUpdated);
        EXPECT_EQ(MessagesTo(element, AnchoredRectChangedMessage).size(), c.rectangleUpdated ? 1u : 0u);
    }
}

TEST_F(AnchoredTransformTest, APendingReanchorRederivesThePositionFirst)
{
    AnchoredTransform* element = MakeAnchored("Element");
    Place(element, {0, 0}, {0, 0}, {5, 5}, {10, 10}, {0, 0});
    element->UpdateRect(false);
    element->SetLocalPositionDeferred(Vector3f(50, 60, 1));
    // Without this flag, 0x01 would turn the moved position into an offset of (50, 60). With it
    // the order is reversed: the position is first derived again from the offset (5, 5), and the
    // offset then comes out unchanged. The z of 1 is not touched.
    element->reanchorPending = 1;
    element->OnTransformChanged(0x01);
    EXPECT_EQ(element->reanchorPending, 0);
    EXPECT_EQ(element->anchorOffset, Vector2f(5, 5));
    ExpectNear(element->GetLocalPosition(), Vector3f(5, 5, 1));
}

// ======== Loading and scripts ========

TEST_F(AnchoredTransformTest, LoadingUpdatesWithNotifyUnlessTheModeHasBitOneFourOrEight)
{
    // Static so that the lambda can reach it without a capture; a lambda with one would not
    // convert to the plain function pointer a slot holds.
    static int scriptCalls;
    scriptCalls = 0;  // the count of this run, not of an earlier run in the same process
    GetAnchoredTransformScriptSlots().InvokeNotify = [](void*) { ++scriptCalls; };
    struct Case {
        LoadMode mode;
        bool updates;
    };
    using enum LoadMode;
    // LoadMode(32): a bit that no receiver here knows.
    for (const Case c : {Case{InPlace, true}, Case{Bit2, true}, Case{FieldsAnimated, true}, Case{LoadMode(32), true},
                         Case{Bit1, false}, Case{AfterRead, false}, Case{MadeByCode, false}, Case{Activated, false},
                         Case{MadeByCode | Activated, false}}) {
        SCOPED_TRACE(int32_t(c.mode));
        AnchoredTransform* element = MakeAnchored("Element");
        element->UpdateRect(false);
        // The size is changed without setting the dirty flag, so the width becomes 33 only in the
        // modes that run the update.
        element->extraSize = Vector2f(33, 44);
        element->serializedPosition = element->GetLocalPosition();
        element->reanchorPending = 1;
        HandlerLog().clear();
        element->OnLoaded(c.mode);
        EXPECT_EQ(MessagesTo(element, AnchoredRectChangedMessage).size(), c.updates ? 1u : 0u);
        EXPECT_EQ(element->localRect.width == 33.0f, c.updates);
        // The pending flag is cleared in each of these modes, including those that skip the
        // update, so it can't affect a later change.
        EXPECT_EQ(element->reanchorPending, 0);
    }
    // The script core manager (slot 5) is absent: no script is told.
    EXPECT_EQ(scriptCalls, 0);

    Entity* scriptCore = MakeEntity("Script core stand-in");
    // Scripts are told only while this slot is filled. The test needs just something to be there,
    // so an entity does.
    SetGlobalManager(AnchoredTransform::ScriptCoreManagerSlot, scriptCore);
    AnchoredTransform* element = MakeAnchored("Told");
    // MakeAnchored runs a load pass of its own with the slot already filled, so the count starts
    // again from here.
    scriptCalls = 0;
    // Bit1 skips the rectangle update but not the script call, and Notify(0) adds the second.
    // Telling scripts is thus independent of updating.
    element->OnLoaded(LoadMode::Bit1);
    element->Notify(0);
    EXPECT_EQ(scriptCalls, 2);
    // The slot and the script functions are global and outlive the test, so both are emptied
    // before the fixture tears down.
    SetGlobalManager(AnchoredTransform::ScriptCoreManagerSlot, nullptr);
    GetAnchoredTransformScriptSlots() = AnchoredTransformScriptSlots();
}

TEST_F(AnchoredTransformTest, NotifyWithOneBroadcastsToTheSubtree)
{
    AnchoredTransform* element = MakeAnchored("Element");
    Transform* child = MakeTransform("Child", element);
    // Only 1 is broadcast, and it reaches the element and its plain child once each. The values 0
    // and 2 come first, and the log is cleared for each value.
    for (const int32_t value : {0, 2, 1}) {
        HandlerLog().clear();
        element->Notify(value);
        const size_t expected = value == 1 ? 1u : 0u;
        EXPECT_EQ(MessagesTo(element, AnchoredTransformNotifyMessage).size(), expected) << value;
        EXPECT_EQ(MessagesTo(child, AnchoredTransformNotifyMessage).size(), expected) << value;
    }
}

// ======== The z binding ========

TEST_F(AnchoredTransformTest, TheZBindingIsRegisteredForTheClassAndBindsOnlyItsProperty)
{
    // The fixture puts its registry in place before the class callbacks run, so the registration
    // has already been made when the test body starts. Exactly one is expected, which also rules
    // out a second by another class.
    ASSERT_EQ(registry.registrations.size(), 1u);
    EXPECT_EQ(registry.registrations[0].classId, 224);
    EXPECT_EQ(registry.registrations[0].bindingKind, 28);
    PropertyBinding* binding = registry.registrations[0].binding;
    ASSERT_NE(binding, nullptr);

    AnimationBindingRecord record;
    // A similar name that isn't the bound one is refused, and the record keeps its initial hash of
    // 0.
    EXPECT_FALSE(binding->BindByName(CoreString("localPosition.x"), 0, record));
    EXPECT_EQ(record.attributeHash, 0u);
    ASSERT_TRUE(binding->BindByName(CoreString(AnchoredTransform::ZPropertyName), 0, record));
    EXPECT_EQ(record.attributeHash, Crc32OfCString(AnchoredTransform::ZPropertyName));

    int32_t index = -1;
    EXPECT_EQ(binding->GetValueType(nullptr, record, index), BindingValueTypeFloat);
    EXPECT_EQ(index, 0);
    AnimationBindingRecord other;
    // The hash belongs to a name the binding doesn't serve, so the type lookup must refuse it too
    // and leave the index at 9. It can't rely on BindByName having filtered the record.
    other.attributeHash = Crc32OfCString("localPosition.x");
    index = 9;
    EXPECT_EQ(binding->GetValueType(nullptr, other, index), BindingValueTypeRefused);
    EXPECT_EQ(index, 9);
}

TEST_F(AnchoredTransformTest, TheZBindingWritesOnlyNewValuesOnAnchoredTargets)
{
    PropertyBinding* binding = registry.registrations.at(0).binding;
    AnchoredTransform* element = MakeAnchored("Element");
    element->UpdateRect(false);
    element->SetLocalPositionDeferred(Vector3f(element->GetLocalPosition().x, element->GetLocalPosition().y, 2));
    // Sends the notice of the deferred move now, so that none is left over to mix with the
    // messages checked below.
    Transform::SendDeferredChanges(element);
    const BoundProperty bound{.bindingIndex = 0, .target = element};
    EXPECT_EQ(binding->GetValue(bound), 2.0f);

    // An unchanged value does nothing: no load pass, so a stale rectangle stays stale.
    element->extraSize = Vector2f(70, 80);
    HandlerLog().clear();
    binding->SetValue(bound, 2.0f);
    EXPECT_TRUE(HandlerLog().empty());
    EXPECT_NE(element->localRect.width, 70.0f);

    // A new value replaces z only and runs the load pass with FieldsAnimated (update and notify).
    const Vector3f before = element->GetLocalPosition();
    binding->SetValue(bound, -4.0f);
    ExpectNear(element->GetLocalPosition(), Vector3f(before.x, before.y, -4.0f), 0.0f);
    EXPECT_EQ(element->localRect.width, 70.0f);
    EXPECT_EQ(MessagesTo(element, AnchoredRectChangedMessage).size(), 1u);

    // A target that is not an AnchoredTransform reads 0 and is left alone.
    Transform* plain = MakeTransform("Plain");
    // Has a z of 3, so the 0 read below can't be the plain transform's own value.
    plain->SetLocalPosition(Vector3f(1, 2, 3));
    const BoundProperty plainBound{.bindingIndex = 0, .target = plain};
    EXPECT_EQ(binding->GetValue(plainBound), 0.0f);
    binding->SetValue(plainBound, 9.0f);
    ExpectNear(plain->GetLocalPosition(), Vector3f(1, 2, 3), 0.0f);
}

// ======== Size from a sprite ========

TEST_F(AnchoredTransformTest, TheSizeComesFromTheSpriteOrTheDefault)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        bool renderer;
        bool query;
        bool sprite;
        Vector2f rectSize;
        float pixelsPerUnit;
        Vector2f extra;
        Vector2f pivot;
    };
    // Every refused row expects this size. The pivot is expected back as it was set, so the
    // fallback replaces the size only.
    const Vector2f fallback(AnchoredTransform::DefaultSizeWithoutSprite, AnchoredTransform::DefaultSizeWithoutSprite);
    const Vector2f untouched(0.3f, 0.7f);
    // Size is the sprite's rectangle divided by the pixels per unit: 64 / 32 = 2 and 32 / 32 = 1.
    // A zero size is a valid result, but the pivot stays because there is nothing to take a share
    // of. The infinite row would also divide to 0, yet it expects the default, so the divisor has
    // to be tested itself and not just the quotient.
    const Case cases[] = {
        {"no sprite renderer", false, true, false, {}, 0, fallback, untouched},
        {"no sprite query", true, false, true, {64, 32}, 32, fallback, untouched},
        {"a renderer without sprite", true, true, false, {}, 0, fallback, untouched},
        {"a sprite", true, true, true, {64, 32}, 32, {2, 1}, {0.25f, 0.5f}},
        {"a sprite of zero size", true, true, true, {0, 0}, 32, {0, 0}, untouched},
        {"zero pixels per unit", true, true, true, {64, 32}, 0, fallback, untouched},
        {"infinite pixels per unit", true, true, true, {64, 32}, infinity, fallback, untouched},
        {"pixels per unit not a number", true, true, true, {64, 32}, nan, fallback, untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the query left by the row before. In the "no sprite query" row the renderer does
        // have a sprite with usable metrics, so only the empty slot explains the default.
        GetSpriteQuerySlots() = SpriteQuerySlots();
        if (c.query)
            SpriteRendererStandIn::InstallQuery();
        AnchoredTransform* element = MakeAnchored(c.what);
        // Starts from a size that no row expects, so a call that left the size alone would be
        // noticed in every row.
        element->extraSize = Vector2f(5, 5);
        element->pivotPoint = untouched;
        if (c.renderer) {
            SpriteRendererStandIn* renderer = AddComponent<SpriteRendererStandIn>(element->GetEntity());
            renderer->hasSprite = c.sprite;
            renderer->metrics.rectSize = c.rectSize;
            renderer->metrics.pixelsPerUnit = c.pixelsPerUnit;
            // Bounds from (-0.5, -0.5) to (1.5, 0.5): the pivot sits a quarter and a half in.
            renderer->metrics.boundsCentre = Vector3f(0.5f, 0, 0);
            renderer->metrics.boundsExtents = Vector3f(1, 0.5f, 0);
        }
        element->SetSizeFromSprite();
        EXPECT_EQ(element->extraSize, c.extra);
        EXPECT_EQ(element->pivotPoint, c.pivot);
        // A division by zero or by a value that is not a number would pass through the size into
        // the rectangle, and from there to anchored children.
        EXPECT_TRUE(std::isfinite(element->GetRect().width));
    }
}

// ======== Keep-world re-parenting ========

TEST_F(AnchoredTransformTest, ReparentingKeepsTheWorldPositionAndTheSize)
{
    AnchoredTransform* first = MakeCanvas(200, 100);
    AnchoredTransform* second = MakeCanvas(50, 40);
    // Moves the new parent away, so that keeping the local position would give a different world
    // position and be caught.
    second->SetLocalPosition(Vector3f(300, -20, 0));
    AnchoredTransform* element = MakeAnchored("Element", first);
    // The band is half of 200 wide with no extra width, so 100, and the height is just the extra
    // 12. Under the second parent the same band is only 25 wide, so the extra width has to become
    // 75 to keep the size.
    Place(element, {0.25f, 0.5f}, {0.75f, 0.5f}, {3, 4}, {0, 12}, {0.5f, 0.5f});
    element->UpdateRect(true);

    const AnchoredTransform::ReparentState saved = element->SaveForReparent();
    EXPECT_FLOAT_EQ(saved.size.x, 100);
    EXPECT_FLOAT_EQ(saved.size.y, 12);
    // Re-parenting with the world pose kept hands the rectangle over by itself.
    ASSERT_TRUE(Transform::SetParent(element, second, Transform::KeepWorldPose));
    ExpectNear(element->GetPosition(), saved.worldPosition);
    const AnchoredRect rect = element->GetRect();
    // The size is rebuilt from a band and an extra part in another parent, so a small rounding
    // difference is allowed.
    EXPECT_NEAR(rect.width, 100, 1e-4f);
    EXPECT_NEAR(rect.height, 12, 1e-4f);
}

// ======== The entity's transform repair ========

TEST_F(AnchoredTransformTest, AnEntityReadWithATransformThenAnAnchoredOneKeepsTheAnchoredOne)
{
    Entity* entity = MakeEntity("Read");
    Transform* plain = MakeComponent<Transform>();
    plain->Reset();
    // The pose is given in the serialized fields, as reading a file would leave it. The rotation
    // has unit length, 0.36 + 0.64 = 1, so normalising wouldn't change it.
    plain->serializedPosition = Vector3f(4, 5, 6);
    plain->serializedRotation = Quaternionf(0, 0.6f, 0, 0.8f);
    plain->serializedScale = Vector3f(2, 2, 2);
    AnchoredTransform* anchored = MakeComponent<AnchoredTransform>();
    anchored->Reset();
    entity->AddComponentInternal(plain);
    // Puts a probe between the two transforms, so the anchored one starts at index 2 and has to be
    // moved to index 0.
    AddComponent(entity);
    entity->AddComponentInternal(anchored);
    // Taken before the repair, which destroys the plain transform. Afterwards the pointer must not
    // be used, and only the id can show that the object is gone.
    const int32_t plainId = plain->GetInstanceId();

    ReportCapture reports;
    entity->CheckConsistency();
    ASSERT_EQ(entity->GetComponentAtIndex(0), anchored);
    EXPECT_EQ(InstanceIdMap::Get()->Find(plainId), nullptr);
    ExpectNear(anchored->GetLocalPosition(), Vector3f(4, 5, 6));
    ExpectSameRotation(anchored->GetLocalRotation(), Quaternionf(0, 0.6f, 0, 0.8f));
    ExpectNear(anchored->GetLocalScale(), Vector3f(2, 2, 2));
    // Without a parent the anchors refer to the origin, so the offset equals the position taken
    // over. With an offset left at 0, the next update would move the element away from (4, 5).
    EXPECT_FLOAT_EQ(anchored->anchorOffset.x, 4);
    EXPECT_FLOAT_EQ(anchored->anchorOffset.y, 5);
    uint32_t transforms = 0;
    for (uint32_t index = 0; index < entity->GetComponentCount(); ++index)
        transforms += entity->GetComponentAtIndex(index)->IsDerivedFrom(Transform::typeRecord) ? 1 : 0;
    // Counts through the base record, so an anchored or derived transform is included and exactly
    // one of any kind may remain.
    EXPECT_EQ(transforms, 1u);
}

// A layout transform of a class of its own, derived from the anchored transform.
class DerivedAnchoredTransform : public AnchoredTransform {
public:
    static constexpr int32_t PersistentId = 325;
    // Hides the base class's record of the same name. GetTypeRecord returns this one, so the class
    // counts as derived from AnchoredTransform but not as exactly that class, which is the
    // distinction the repair test needs.
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterComponentClass(typeRecord, AnchoredTransform::typeRecord, "DerivedAnchoredTransform", PersistentId,
                               &ConstructObject<DerivedAnchoredTransform>, sizeof(DerivedAnchoredTransform));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    DerivedAnchoredTransform(MemoryLabel label, CreateMode mode) : AnchoredTransform(label, mode) {}
};

class AnchoredTransformRepairTest : public AnchoredTransformTest {
protected:
    void RegisterMoreClasses() override
    {
        AnchoredTransformTest::RegisterMoreClasses();
        DerivedAnchoredTransform::RegisterClass();
    }
    // An entity whose component list holds first, then second, as read from a file.
    static Entity* ReadEntity(const char* name, Transform* first, Transform* second)
    {
        Entity* entity = MakeEntity(name);
        entity->AddComponentInternal(first);
        entity->AddComponentInternal(second);
        return entity;
    }
    // Sets only the serialized position, so that rotation and scale stay as Reset left them and a
    // test can tell the transforms apart by position.
    template <class T>
    static T* MakeTransformOf(const Vector3f& position)
    {
        T* transform = MakeComponent<T>();
        transform->Reset();
        transform->serializedPosition = position;
        return transform;
    }
};

// Only the anchored transform's own class outranks a plain transform read after it; as the
// replacement, a derived class takes the position into its offset as every anchored one does.
TEST_F(AnchoredTransformRepairTest, ADerivedAnchoredTransformGivesWayButTakesThePoseAsAReplacement)
{
    DerivedAnchoredTransform* derivedFirst = MakeTransformOf<DerivedAnchoredTransform>(Vector3f(1, 2, 3));
    // Makes sure of the premise: anchored by descent, yet not of the exact class. If both answered
    // the same, the rest would test the ordinary case again.
    ASSERT_TRUE(AnchoredTransform::IsAnchored(derivedFirst));
    ASSERT_FALSE(AnchoredTransform::IsExactlyAnchored(derivedFirst));
    Transform* plainSecond = MakeTransformOf<Transform>(Vector3f(4, 5, 6));
    Entity* entity = ReadEntity("DerivedFirst", derivedFirst, plainSecond);
    // Read while the object still exists, because the repair destroys it.
    const int32_t derivedId = derivedFirst->GetInstanceId();
    {
        ReportCapture reports;
        entity->CheckConsistency();
    }
    ASSERT_EQ(entity->GetComponentCount(), 1u);
    EXPECT_EQ(entity->GetComponentAtIndex(0), plainSecond);
    EXPECT_EQ(InstanceIdMap::Get()->Find(derivedId), nullptr);
    // The plain transform stays but gets (1, 2, 3), the pose of the one read first, and not its
    // own (4, 5, 6).
    ExpectNear(plainSecond->GetLocalPosition(), Vector3f(1, 2, 3));

    // The reverse order: now the plain transform is read first and gives way, and the derived one
    // starts at the origin, so the values below can only have been handed over.
    Transform* plainFirst = MakeTransformOf<Transform>(Vector3f(7, 8, 9));
    DerivedAnchoredTransform* derivedSecond = MakeTransformOf<DerivedAnchoredTransform>(Vector3f());
    Entity* other = ReadEntity("PlainFirst", plainFirst, derivedSecond);
    {
        ReportCapture reports;
        other->CheckConsistency();
    }
    ASSERT_EQ(other->GetComponentCount(), 1u);
    EXPECT_EQ(other->GetComponentAtIndex(0), derivedSecond);
    ExpectNear(derivedSecond->GetLocalPosition(), Vector3f(7, 8, 9));
    // The x and y of (7, 8, 9) end up in the offset too, because the entity has no parent whose
    // rectangle would shift them. The z is held by the position alone.
    EXPECT_FLOAT_EQ(derivedSecond->anchorOffset.x, 7);
    EXPECT_FLOAT_EQ(derivedSecond->anchorOffset.y, 8);
}

}  // namespace
