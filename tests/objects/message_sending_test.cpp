/*
 * Messages are sent along four routes: through an entity, through one of its components, straight
 * to a single object, and as a broadcast to all entities. Probes listen for the pause message and
 * every handler call is appended to one shared log, which the tests read directly or through
 * Receivers(). The log keeps growing during a test, so a test that checks a second send clears it
 * first. Several tests change the component list or destroy entities from inside a handler, which
 * pins down what a send does when its target changes under it.
 */
#include "objects/message_sending.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "objects/message_catalogue.h"
#include "objects/non_object_types.h"
#include "tests/objects/entity_test_support.h"

namespace {

MessageData Paused(bool paused)
{
    return MessageData::Boolean(GetNonObjectTypeRecord(NonObjectTypeId::Boolean), paused);
}

}  // namespace

TEST_F(EntityTest, SendMessageCallsTheListeningComponentsInListOrder)
{
    Scene scene = MakeScene();
    // The scene's player already has a probe in slot 0 and a quiet component in slot 1, so this
    // one lands in slot 2.
    Probe* second = AddComponent(scene.player);
    MessageData data = Paused(true);
    scene.player->SendMessage(ApplicationPauseMessage, &data);
    // A fatal assertion, because the lines below index entries 0 and 1 and would read past the end
    // of a shorter log.
    ASSERT_EQ(HandlerLog().size(), 2u);  // the quiet component between them is passed over
    EXPECT_EQ(HandlerLog()[0].receiver, scene.player->GetComponentAtIndex(0));
    EXPECT_EQ(HandlerLog()[1].receiver, second);
    EXPECT_EQ(HandlerLog()[1].messageId, ApplicationPauseMessage.id);
    EXPECT_TRUE(HandlerLog()[1].data.AsBoolean());

    HandlerLog().clear();
    MessageData none;
    scene.player->SendMessage(ApplicationQuitMessage, &none);  // nobody listens
    EXPECT_TRUE(HandlerLog().empty());
}

TEST_F(EntityTest, RemovingTheCurrentComponentSkipsTheOneThatMovesIntoItsSlot)
{
    Entity* entity = MakeEntity("Shifting");
    Probe* first = AddComponent(entity);
    Probe* second = AddComponent(entity);
    Probe* third = AddComponent(entity);
    first->onMessage = [](Probe& self) {
        // Once removed, the probe has no entity, so a further call must not go through the null
        // pointer.
        if (self.GetEntity() != nullptr)
            self.GetEntity()->RemoveComponentAtIndex(0);
    };
    MessageData data = Paused(false);
    entity->SendMessage(ApplicationPauseMessage, &data);
    // first handled it and left; second moved into slot 0 and was skipped; third was reached.
    // (The removal's own ComponentRemovedMessage went to second and third in between.)
    std::vector<NativeObject*> pauseReceivers;
    // Without the id filter, the removal messages would put second in the list as well.
    for (const HandlerCall& call : HandlerLog())
        if (call.messageId == ApplicationPauseMessage.id)
            pauseReceivers.push_back(call.receiver);
    EXPECT_EQ(pauseReceivers, (std::vector<NativeObject*>{first, third}));
    EXPECT_EQ(entity->GetComponentCount(), 2u);
    EXPECT_EQ(entity->GetComponentAtIndex(0), second);
}

TEST_F(EntityTest, AComponentAddedByAHandlerReceivesTheSameMessageLaterInTheSend)
{
    Entity* entity = MakeEntity("Growing");
    Probe* first = AddComponent(entity);
    Probe* added = nullptr;
    // Capturing by reference lets the test see the probe made during the send, and the null check
    // limits the handler to one addition however often it runs.
    first->onMessage = [&added](Probe& self) {
        if (added == nullptr)
            added = AddComponent(self.GetEntity());
    };
    MessageData data = Paused(true);
    // The send is at slot 0 when slot 1 is filled, so a walk that fixed its count at 1 beforehand
    // would miss the new probe.
    entity->SendMessage(ApplicationPauseMessage, &data);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(Receivers(), (std::vector<NativeObject*>{first, added}));
}

TEST_F(EntityTest, ComponentSendMessageGoesToTheWholeEntityAndNowhereWhenDetached)
{
    Scene scene = MakeScene();
    MessageData data = Paused(true);
    Component* quiet = scene.player->GetComponentAtIndex(1);
    quiet->SendMessage(ApplicationPauseMessage, &data);
    EXPECT_EQ(Receivers(), (std::vector<NativeObject*>{scene.player->GetComponentAtIndex(0)}));

    HandlerLog().clear();
    Probe* detached = MakeComponent();
    detached->SendMessage(ApplicationPauseMessage, &data);
    EXPECT_TRUE(HandlerLog().empty());
}

TEST_F(EntityTest, DeliverMessageToObjectReachesOneListeningObject)
{
    Scene scene = MakeScene();
    Component* probe = scene.enemyA->GetComponentAtIndex(0);
    Component* quiet = scene.player->GetComponentAtIndex(1);
    MessageData data = Paused(true);
    DeliverMessageToObject(probe, ApplicationPauseMessage, &data);
    // The player's own probe is absent from the expected list, so delivery to a quiet component
    // must not spread to its entity.
    DeliverMessageToObject(quiet, ApplicationPauseMessage, &data);
    DeliverMessageToObject(nullptr, ApplicationPauseMessage, &data);
    EXPECT_EQ(Receivers(), (std::vector<NativeObject*>{probe}));
}

TEST_F(EntityTest, SendMessageToAllEntitiesSkipsInactiveAndDestroyedEntities)
{
    Scene scene = MakeScene();
    Entity* sleeping = MakeEntity("Sleeping", false);
    // This probe would listen, so only the entity's inactive state can keep it out of the log.
    AddComponent(sleeping);
    // Whichever of the enemies hears the broadcast first destroys the other (the broadcast
    // walks the map's order).
    Probe* enemyAProbe = static_cast<Probe*>(scene.enemyA->GetComponentAtIndex(0));
    Probe* enemyBProbe = static_cast<Probe*>(scene.enemyB->GetComponentAtIndex(0));
    Entity* destroyed = nullptr;
    auto destroyOther = [&](Entity* other) {
        // The handler outlives this call, so other is copied, while destroyed is shared by both
        // handlers.
        return [&destroyed, other](Probe&) {
            if (destroyed != nullptr)
                return;
            // Set before the destruction starts, so any later handler call returns early instead
            // of destroying a second time.
            destroyed = other;
            // Components go before their entity because they are looked up through it.
            for (uint32_t index = 0; index < other->GetComponentCount(); ++index)
                NativeObject::Destroy(other->GetComponentAtIndex(index));
            NativeObject::Destroy(other);
        };
    };
    enemyAProbe->onMessage = destroyOther(scene.enemyB);
    enemyBProbe->onMessage = destroyOther(scene.enemyA);

    SendMessageToAllEntities(ApplicationPauseMessage, Paused(true));
    ASSERT_NE(destroyed, nullptr);
    // Only the address of the destroyed entity is compared; it must not be dereferenced from here
    // on.
    const Entity* survivor = destroyed == scene.enemyA ? scene.enemyB : scene.enemyA;
    // Player, camera and the surviving enemy each once (the survivor's probe child too), in
    // any order; nothing of the sleeping or the destroyed entity.
    std::vector<NativeObject*> expected{scene.player->GetComponentAtIndex(0), scene.camera->GetComponentAtIndex(0)};
    for (uint32_t index = 0; index < survivor->GetComponentCount(); ++index)
        expected.push_back(survivor->GetComponentAtIndex(index));
    std::vector<NativeObject*> received = Receivers();
    // Sorting removes the broadcast order but keeps duplicates, so a probe called twice would
    // still fail the comparison.
    std::sort(received.begin(), received.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(received, expected);
    for (const HandlerCall& call : HandlerLog()) {
        EXPECT_EQ(call.messageId, ApplicationPauseMessage.id);
        EXPECT_TRUE(call.data.AsBoolean());
    }
}
