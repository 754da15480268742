// Trigger messages after the step: who receives them in which order, the stay map, requeues,
// and pairs whose shapes go away.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modules/physics3d/box_shape_collider.h"
#include "objects/object_destruction.h"
#include "tests/modules/physics3d/physics3d_event_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class TriggerEventsTest : public Physics3DEventFixture {
protected:
    // A static trigger box of size 2 at the origin.
    Entity* MakeTrigger(const char* name, std::initializer_list<const char*> recorders)
    {
        Entity* entity = MakeEntity(name, {0.0f, 0.0f, 0.0f}, {"BoxCollider"});
        Get<Collider>(entity)->SetTrigger(true);
        Get<BoxShapeCollider>(entity)->SetSize(Vector3f{2.0f, 2.0f, 2.0f});
        Entity::AddComponentsByName(entity, recorders);
        return entity;
    }
    // A body without gravity with a box collider.
    Entity* MakeBody(const char* name, const Vector3f& position, std::initializer_list<const char*> recorders)
    {
        Entity* entity = MakeEntity(name, position, {"Rigidbody", "BoxCollider"});
        Get<RigidBody3D>(entity)->SetUseGravity(false);
        Entity::AddComponentsByName(entity, recorders);
        return entity;
    }
    // A child entity of parent with a collider of the class, at the position.
    Entity* MakeChild(const char* name, Entity* parent, const Vector3f& position, const char* colliderClass)
    {
        Entity* entity = Entity::CreateWithComponents(name, {"Transform"});
        Transform::SetParent(entity->GetTransform(), parent->GetTransform(), 0);
        entity->GetTransform()->SetPosition(position);
        Entity::AddComponentsByName(entity, {colliderClass, "EventRecorder"});
        return entity;
    }
    static void MoveAway(Entity* body) { Get<RigidBody3D>(body)->SetPosition(Vector3f{50.0f, 0.0f, 0.0f}); }
};

}  // namespace

TEST_F(TriggerEventsTest, ABodyWithTwoCollidersGivesOneEnterPerPairInDeliveryOrder)
{
    MakeTrigger("Trigger", {"EventRecorder"});
    Entity* body = MakeBody("Body", {0.5f, 0.0f, 0.0f}, {"EventRecorder"});
    MakeChild("Child", body, {-0.5f, 0.0f, 0.0f}, "SphereCollider");

    manager->Simulate();
    Lines log = TakeLog();
    // Per pair: the trigger hears the other collider, then the other's body hears the trigger.
    // The pairs come in the layer's order; each pair's two lines stay together.
    ASSERT_EQ(log.size(), 4u);
    Lines pairs = {log[0] + "|" + log[1], log[2] + "|" + log[3]};
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(pairs, (Lines{"Trigger TriggerEnter Body|Body TriggerEnter Trigger",
                            "Trigger TriggerEnter Child|Body TriggerEnter Trigger"}));

    manager->Simulate();
    EXPECT_TRUE(TakeLog().empty()) << "no stays: nobody asked for them";

    MoveAway(body);
    manager->Simulate();
    log = TakeLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Body TriggerExit Trigger"), 2);
    manager->Simulate();
    EXPECT_EQ(manager->CountTriggerPairs(), 0) << "the purge erased both exits' entries";
}

TEST_F(TriggerEventsTest, TriggersOnChildrenOfBodiesAlsoReachTheChildAndTheTriggersBody)
{
    Entity* first = MakeBody("FirstBody", {0.0f, 0.0f, 0.0f}, {"EventRecorder"});
    Get<Collider>(first)->SetEnabled(false);
    Entity* firstChild = MakeChild("FirstChild", first, {0.0f, 0.0f, 0.0f}, "BoxCollider");
    Get<Collider>(firstChild)->SetTrigger(true);
    Entity* second = MakeBody("SecondBody", {0.5f, 0.0f, 0.0f}, {"EventRecorder"});
    Get<Collider>(second)->SetEnabled(false);
    Entity* secondChild = MakeChild("SecondChild", second, {0.5f, 0.0f, 0.0f}, "BoxCollider");
    Get<Collider>(secondChild)->SetTrigger(true);

    manager->Simulate();
    Lines log = TakeLog();
    // Whichever trigger the pair names first: T hears O, O's body hears T, O (a trigger on
    // another entity than its body) hears T, and T's body (on another entity) hears O.
    const bool firstIsT = !log.empty() && log[0].rfind("FirstChild", 0) == 0;
    const Lines expected = firstIsT ? Lines{"FirstChild TriggerEnter SecondChild", "SecondBody TriggerEnter FirstChild",
                                            "SecondChild TriggerEnter FirstChild", "FirstBody TriggerEnter SecondChild"}
                                    : Lines{"SecondChild TriggerEnter FirstChild", "FirstBody TriggerEnter SecondChild",
                                            "FirstChild TriggerEnter SecondChild", "SecondBody TriggerEnter FirstChild"};
    EXPECT_EQ(log, expected);
}

TEST_F(TriggerEventsTest, StaysComeOnlyFromTheStayMapAndARequeueAddsThePairThere)
{
    MakeTrigger("Trigger", {"EventRecorder"});
    Entity* body = MakeBody("Body", {0.5f, 0.0f, 0.0f}, {"EventRecorder"});
    manager->Simulate();
    EXPECT_EQ(TakeLog(), (Lines{"Trigger TriggerEnter Body", "Body TriggerEnter Trigger"}));
    EXPECT_EQ(manager->CountTriggerPairs(), 1);
    EXPECT_EQ(manager->CountStayTriggerPairs(), 0);

    manager->Simulate();
    EXPECT_TRUE(TakeLog().empty());

    // The body's entity starts to want stays: from the next step on, while the other map keeps
    // the pair too.
    Entity::AddComponentsByName(body, {"StayRecorder"});
    EXPECT_EQ(manager->CountStayTriggerPairs(), 1);
    EXPECT_EQ(manager->CountTriggerPairs(), 2);
    manager->Simulate();
    const Lines stays = TakeLog();
    EXPECT_EQ(std::count(stays.begin(), stays.end(), "Trigger TriggerStay Body"), 1);
    EXPECT_EQ(std::count(stays.begin(), stays.end(), "Body TriggerStay Trigger"), 2) << "both recorders of Body";

    // Leaving: one exit, and both maps lose the pair at the purge.
    MoveAway(body);
    manager->Simulate();
    const Lines exits = TakeLog();
    EXPECT_EQ(std::count(exits.begin(), exits.end(), "Trigger TriggerExit Body"), 1);
    EXPECT_EQ(manager->CountTriggerPairs(), 0);
}

TEST_F(TriggerEventsTest, APairWhoseColliderRecreatesItsShapeLeavesTheStayMapWithoutAnExit)
{
    MakeTrigger("Trigger", {"StayRecorder"});
    Entity* body = MakeBody("Body", {0.5f, 0.0f, 0.0f}, {});
    manager->Simulate();
    ASSERT_EQ(manager->CountStayTriggerPairs(), 1);
    TakeLog();

    Get<Collider>(body)->RecreateShape();
    manager->Simulate();
    const Lines log = TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Trigger TriggerExit Body"), 0);
    // The new shape makes a new pair, which enters again and stays from then on.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Trigger TriggerEnter Body"), 1);
    manager->Simulate();
    EXPECT_EQ(TakeLog(), (Lines{"Trigger TriggerStay Body"}));
    EXPECT_EQ(manager->CountStayTriggerPairs(), 1);
}

// The report about a destroyed collider's shape comes after the collider is gone: the map
// entries must answer it from their keys alone (AddressSanitizer watches the freed collider).
TEST_F(TriggerEventsTest, ColliderDestroyedOrDisabledAroundTheDispatchIsNeverReadAgain)
{
    Entity* trigger = MakeTrigger("Trigger", {"StayRecorder"});
    Entity* body = MakeBody("Body", {0.5f, 0.0f, 0.0f}, {"EventRecorder"});
    Entity* other = MakeBody("Other", {-0.5f, 0.0f, 0.0f}, {"EventRecorder"});
    manager->Simulate();
    ASSERT_EQ(manager->CountStayTriggerPairs(), 2);
    TakeLog();

    // A handler takes the trigger's collider out during the stay pass.
    PendingAction() = LoggedAction{"TriggerStay", [](Component& receiver, MessageData&) {
                                       Physics3DFixture::Get<Collider>(receiver.GetEntity())->SetEnabled(false);
                                   }};
    manager->Simulate();
    Lines log = TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Trigger TriggerStay Body") +
                  std::count(log.begin(), log.end(), "Trigger TriggerStay Other"),
              1)
        << "the second stay pair lost its trigger's shape inside the pass";
    Get<Collider>(trigger)->SetEnabled(true);
    manager->Simulate();
    TakeLog();
    ASSERT_EQ(manager->CountStayTriggerPairs(), 2);

    // Destroyed between steps: the next report about its shape finds only marked entries.
    DestroyObjectChecked(Get<Collider>(body), true);
    DestroyObjectChecked(body, true);
    manager->Simulate();
    manager->Simulate();
    log = TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Trigger TriggerExit Body"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Trigger TriggerStay Other"), 2);
    EXPECT_EQ(manager->CountTriggerPairs(), 1);
    (void)other;
}
