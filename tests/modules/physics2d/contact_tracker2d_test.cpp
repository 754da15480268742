/*
 * Runs small scenes through the physics step and compares the messages heard by the
 * ContactRecorder2D components with the pair the tracker holds. Step advances the engine and
 * dispatches the events, while Engine().Step only advances the engine, which lets a test pile up
 * changes before one DispatchEvents. The recorder's log and action are static and shared by every
 * recorder in a scene; Take returns the lines and empties the log, so each check sees only what
 * came after the previous Take. Which collider becomes side A is left to the engine, so the checks
 * sort the lines or accept both sides.
 */
#include "modules/physics2d/contact_tracker2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "objects/object_destruction.h"
#include "tests/support/report_capture.h"
#include "tests/modules/physics2d/physics2d_components_test_support.h"

namespace {

using Lines = std::vector<std::string>;

// The lines in order of the entity names: the engine's part order decides which side is A.
Lines Sorted(Lines lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

class ContactTracker2DTest : public Physics2DComponentsTest {
protected:
    ContactTracker2D& Tracker() { return *Physics2DWorld::GetContacts(); }
    // A static ground box whose top is at y = 0 and a dynamic unit box resting on it.
    void RestingPair()
    {
        ground = Make("ground", {0, -0.5f, 0}, {"BoxCollider2D", "ContactRecorder2D"});
        box = Make("box", {0, 0.5f, 0}, {"RigidBody2D", "BoxCollider2D", "ContactRecorder2D"});
    }
    // Both ground and box must be set and still have their colliders, since they are dereferenced
    // here. The result is null once the tracker has dropped the pair.
    const ContactPair2D* Pair() { return Tracker().Find(*Get<Collider2D>(box), *Get<Collider2D>(ground)); }

    Entity* ground = nullptr;
    Entity* box = nullptr;
};

TEST_F(ContactTracker2DTest, ARestingBoxEntersOnceStaysWhileAwakeAndIsQuietAsleep)
{
    RestingPair();
    Step();
    EXPECT_EQ(Sorted(ContactRecorder2D::Take()), (Lines{"box OnCollisionBegin2D", "ground OnCollisionBegin2D"}));
    EXPECT_TRUE(Get<Collider2D>(box)->IsTouching(Get<Collider2D>(ground)));
    EXPECT_TRUE(Get<RigidBody2D>(box)->IsTouching(Get<Collider2D>(ground)));
    // A collider never touches itself, and a null collider gives false instead of failing.
    EXPECT_FALSE(World().IsTouching(Get<Collider2D>(box), Get<Collider2D>(box)));
    EXPECT_FALSE(World().IsTouching(nullptr, Get<Collider2D>(box)));
    // The argument is a bit mask of layers: bit 0 stands for layer 0, where the box is, and
    // nothing on layer 3 touches the ground.
    EXPECT_TRUE(Get<Collider2D>(ground)->IsTouchingLayers(1u << 0));
    EXPECT_FALSE(Get<Collider2D>(ground)->IsTouchingLayers(1u << 3));
    Step();
    EXPECT_EQ(Sorted(ContactRecorder2D::Take()), (Lines{"box OnCollisionStay2D", "ground OnCollisionStay2D"}));

    Get<RigidBody2D>(box)->SetSleeping(true);
    Step();
    EXPECT_EQ(ContactRecorder2D::Take(), Lines{}) << "no stay while both sides sleep";
    // Sleep only silences the stay messages; the pair itself is kept, so the touching query still
    // answers true.
    EXPECT_TRUE(Get<Collider2D>(box)->IsTouching(Get<Collider2D>(ground)));
}

TEST_F(ContactTracker2DTest, CollisionRecordsGoToSideAThenSideBWithTheirPerspective)
{
    RestingPair();
    Step();
    // The log is read in place here, not taken, because the pair copies stored with the events are
    // needed and not just the lines.
    const auto& log = ContactRecorder2D::Log();
    ASSERT_EQ(log.size(), 2u);
    const ContactPair2D& first = log[0].second.copy;
    const ContactPair2D& second = log[1].second.copy;
    // Side A first: its rigid body (which shares the collider's entity, so once), then side B.
    const bool boxIsA = first.colliderA == Get<Collider2D>(box);
    EXPECT_EQ(log[0].first, boxIsA ? "box" : "ground");
    // Each side gets its own copy of the pair: perspective 1 for the message to side A and 0 for
    // side B.
    EXPECT_EQ(first.perspective, 1);
    EXPECT_EQ(second.perspective, 0);
    EXPECT_EQ(first.touchCount, 1);
    const Collider2D* boxCollider = Get<Collider2D>(box);
    // The ground has no rigid body, so rigidBodyA is the box's body exactly when the box is side
    // A.
    EXPECT_EQ(first.rigidBodyA == Get<RigidBody2D>(box), boxIsA);
    // The normal points from A to B: up when the ground is A.
    Step();
    // The pair is read from the tracker because this Step adds messages to the log, after which
    // the references into it are no longer used.
    const ContactPair2D* pair = Pair();
    ASSERT_NE(pair, nullptr);
    EXPECT_GT(pair->pointCount, 0);
    EXPECT_NEAR(pair->normal.y, pair->colliderA == boxCollider ? -1.0f : 1.0f, 1e-3f);
}

TEST_F(ContactTracker2DTest, APairThatBeginsAndEndsBeforeADispatchReportsEnterThenExit)
{
    RestingPair();
    // Stepping the engine directly keeps the begin undelivered. The box is then moved away, and
    // the second step ends the contact while the begin is still waiting, which gives EnterExit.
    Engine().Step(0.02f, 8, 3);
    Get<RigidBody2D>(box)->SetPosition(Vector2f(0.0f, 5.0f));
    Engine().Step(0.02f, 8, 3);
    ASSERT_NE(Pair(), nullptr);
    EXPECT_EQ(Pair()->state, ContactPairState2D::EnterExit);
    Tracker().DispatchEvents();
    const Lines lines = ContactRecorder2D::Take();
    ASSERT_EQ(lines.size(), 4u);
    // Only the text from the space onwards is compared, since the side that hears first is not
    // fixed. Both begins must come before both ends.
    EXPECT_EQ(lines[0].substr(lines[0].find(' ')), " OnCollisionBegin2D");
    EXPECT_EQ(lines[1].substr(lines[1].find(' ')), " OnCollisionBegin2D");
    EXPECT_EQ(lines[2].substr(lines[2].find(' ')), " OnCollisionEnd2D");
    EXPECT_EQ(lines[3].substr(lines[3].find(' ')), " OnCollisionEnd2D");
    EXPECT_EQ(Pair(), nullptr);
}

TEST_F(ContactTracker2DTest, RebuildingWhileTouchingKeepsThePairAndDisablingEndsItSilently)
{
    RestingPair();
    Step(2);
    ContactRecorder2D::Take();
    // Changing the offset rebuilds the shapes. The pair waits as ShapesRebuilt until the next step
    // finds the new shapes touching, and goes on as Stay without an end and a second begin.
    Get<Collider2D>(box)->SetOffset(Vector2f(0.05f, 0.0f));
    EXPECT_EQ(Pair()->state, ContactPairState2D::ShapesRebuilt);
    Step();
    EXPECT_EQ(Sorted(ContactRecorder2D::Take()), (Lines{"box OnCollisionStay2D", "ground OnCollisionStay2D"}));
    EXPECT_EQ(Pair()->state, ContactPairState2D::Stay);

    // Disabling differs from moving away: the pair is dropped and neither side hears
    // OnCollisionEnd2D.
    Get<Collider2D>(box)->SetEnabled(false);
    Step();
    EXPECT_EQ(ContactRecorder2D::Take(), Lines{});
    EXPECT_EQ(Pair(), nullptr);
}

TEST_F(ContactTracker2DTest, OneCollidersSeveralTouchingPartsMakeOnePair)
{
    Entity* floor = Make("floor", {0, 0, 0}, {"EdgeCollider2D", "ContactRecorder2D"});
    // Three points make two segments that meet at x = 0. The box spans x from -0.5 to 0.5 and so
    // rests on both.
    const Vector2f points[3] = {{-2.0f, 0.0f}, {0.0f, 0.0f}, {2.0f, 0.0f}};
    ASSERT_TRUE(static_cast<EdgeCollider2D*>(Get<Collider2D>(floor))->SetPoints(points, 3));
    box = Make("box", {0, 0.5f, 0}, {"RigidBody2D", "BoxCollider2D", "ContactRecorder2D"});
    Step();
    const ContactPair2D* pair = Tracker().Find(*Get<Collider2D>(box), *Get<Collider2D>(floor));
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->touchCount, 2) << "one contact per chain segment under the box";
    EXPECT_EQ(Sorted(ContactRecorder2D::Take()), (Lines{"box OnCollisionBegin2D", "floor OnCollisionBegin2D"}));
    Get<RigidBody2D>(box)->SetPosition(Vector2f(0.0f, 5.0f));
    Step();
    // Two contacts end here, yet each side hears a single end because the messages follow the
    // pair.
    EXPECT_EQ(Sorted(ContactRecorder2D::Take()), (Lines{"box OnCollisionEnd2D", "floor OnCollisionEnd2D"}));
}

TEST_F(ContactTracker2DTest, TriggersCarryTheOtherColliderAndAColliderDestroyedInAHandlerGetsNoMore)
{
    ground = Make("zone", {0, 0, 0}, {"BoxCollider2D", "ContactRecorder2D"});
    Get<Collider2D>(ground)->SetIsTrigger(true);
    box = Make("box", {0, 0.2f, 0}, {"RigidBody2D", "BoxCollider2D", "ContactRecorder2D"});
    // Whichever entity hears first destroys the zone's collider outright (the guard that
    // refuses destruction inside the dispatch is lifted for it, as a native plugin might).
    static Collider2D* zoneCollider = nullptr;
    zoneCollider = Get<Collider2D>(ground);
    ContactRecorder2D::action = [](ContactRecorder2D&, const ContactRecorder2D::Event& event) {
        if (event.message == "OnTriggerBegin2D" && zoneCollider != nullptr) {
            Collider2D* doomed = zoneCollider;
            // The pointer is cleared before the destruction, so a later begin event cannot destroy
            // the collider a second time.
            zoneCollider = nullptr;
            // The call returns the previous flags, which are put back right after the destruction
            // so that the rest of the dispatch is guarded again.
            const uint32_t guard = SetCallbackGuardFlags(0);
            DestroyObjectChecked(doomed, false);
            SetCallbackGuardFlags(guard);
        }
    };
    Step();
    const auto& log = ContactRecorder2D::Log();
    ASSERT_EQ(log.size(), 1u) << "the side of the destroyed collider, or the side whose other collider is gone, "
                                 "hears nothing more";
    EXPECT_EQ(log[0].second.message, "OnTriggerBegin2D");
    EXPECT_NE(log[0].second.other, nullptr);
    EXPECT_EQ(Get<Collider2D>(ground), nullptr);
    ContactRecorder2D::action = nullptr;
    ContactRecorder2D::Take();
    Step();
    EXPECT_EQ(ContactRecorder2D::Take(), Lines{});
}

TEST_F(ContactTracker2DTest, DestroyingAColliderInsideTheDispatchIsRefused)
{
    RestingPair();
    static Collider2D* target = nullptr;
    target = Get<Collider2D>(ground);
    ContactRecorder2D::action = [](ContactRecorder2D&, const ContactRecorder2D::Event&) { DestroyObjectChecked(target, false); };
    ReportCapture reports;
    Step();
    EXPECT_EQ(ContactRecorder2D::Log().size(), 2u);
    // Both sides hear the begin and both try to destroy the ground's collider, so there are two
    // refusals with one report each, and the collider survives.
    EXPECT_EQ(reports.Count(), 2u);
    EXPECT_EQ(Get<Collider2D>(ground), target);
}

}  // namespace

namespace {

using ContactTracker2DBodiesTest = ContactTracker2DTest;

TEST_F(ContactTracker2DBodiesTest, APairFollowsItsColliderToANewBodyAndGoesWithThatBody)
{
    ground = Make("ground", {0, -0.5f, 0}, {"BoxCollider2D"});
    Entity* holder = Make("holder", {0, 0.5f, 0}, {"RigidBody2D"});
    box = Make("box", {0, 0.5f, 0}, {"BoxCollider2D"});
    // The box has no rigid body of its own yet, so as a child of the holder its collider belongs
    // to the holder's body.
    Transform::SetParent(box->GetTransform(), holder->GetTransform(), 0);
    box->GetTransform()->SetPosition({0, 0.5f, 0});
    Step(2);
    ASSERT_NE(Pair(), nullptr);
    const int32_t holderId = Get<RigidBody2D>(holder)->GetInstanceId();
    // The pair stores instance ids of the bodies, and the box may be on either side, so both
    // fields are tried.
    EXPECT_TRUE(Pair()->rigidBodyAId == holderId || Pair()->rigidBodyBId == holderId);

    // The collider moves to a body of its own: the refilled pair names that body.
    Entity::AddComponentsByName(box, {"RigidBody2D"});
    RigidBody2D* own = Get<RigidBody2D>(box);
    Step(2);
    ASSERT_NE(Pair(), nullptr);
    EXPECT_TRUE(Pair()->rigidBodyAId == own->GetInstanceId() || Pair()->rigidBodyBId == own->GetInstanceId());

    // Removing that body removes the pair at once (the collider is off, so that the engine's
    // contact ends too); the holder's removal then finds nothing of it.
    Get<Collider2D>(box)->SetEnabled(false);
    Tracker().RemoveRigidbody(*own);
    EXPECT_EQ(Pair(), nullptr);
    Tracker().RemoveRigidbody(*Get<RigidBody2D>(holder));
    Get<Collider2D>(box)->SetEnabled(true);
    Step();
    ASSERT_NE(Pair(), nullptr) << "the pair comes back once the collider touches again";
    // The ground collider still exists; only the tracker is told to forget it. The pair must go
    // although it is named here from the ground's side.
    Tracker().RemoveCollider(*Get<Collider2D>(ground));
    EXPECT_EQ(Pair(), nullptr);
}

}  // namespace
