// Instantiation of registered prefabs: the checks before anything is sent, the call and its
// arguments, the copy's view ids in depth-first order on both peers, and the behaviours that
// hear who made the copy.

#include <gtest/gtest.h>

#include <vector>

#include "core/startup/global_run_flag.h"
#include "tests/modules/network/multiplayer/remote_call_fixture.h"

namespace {

using namespace MultiplayerEncoding;

// Adds to the remote call fixture a way to build registered prefabs and a list of the instantiate
// callbacks their behaviours received.
class NetworkInstantiateTest : public RemoteCallTest {
protected:
    // While the engine plays, waking a view keeps the id it was given.
    void SetUp() override
    {
        RemoteCallTest::SetUp();
        // The flag is global and outlives the test, so its old value is kept here and put back in
        // TearDown before the base fixture is taken down.
        wasPlaying = GetGlobalFlag();
        SetGlobalFlag(true);
    }
    void TearDown() override
    {
        SetGlobalFlag(wasPlaying);
        RemoteCallTest::TearDown();
    }
    // A prefab: a root with a view and a behaviour that notes the instantiate callback, and a
    // child with a view; neither view is listed with the manager.
    Entity* MakePrefab(bool withViews)
    {
        const ScriptClassPtr klass = ScriptClassNamed("Spawned");
        if (spawned == nullptr) {
            // The callback is added to the class once, and later prefabs reuse that class. Adding
            // it again would register the method a second time.
            spawned = klass;
            AddMethod(klass, NetworkManager::InstantiateCallbackName, {infoStruct}, nullptr, false,
                      [this](void*, void** arguments, ScriptObjectPtr*) -> ScriptObjectPtr {
                          heard.push_back(InfoAt(arguments, 0));
                          return nullptr;
                      });
        }
        Entity* root = MakeEntity("Cube");
        Entity* child = MakeEntity("Part");
        Parent(child, root);
        if (withViews) {
            for (Entity* entity : {root, child})
                entity->AddComponentInternal(static_cast<Component*>(
                    ProduceObject(&NetworkView::typeRecord, 0, Label50, CreateMode::Normal)));
        }
        AddBehaviour(root, spawned);
        Hash128 key;
        // Counting up gives each prefab in a test a key of its own, starting with 1 in the first
        // byte.
        key.bytes[0] = static_cast<uint8_t>(++keys);
        manager->AddPrefabKey(key, ObjectRef{root->GetInstanceId()});
        manager->OnLoaded(LoadMode::MadeByCode);
        return root;
    }
    // Collects an entity's own views first and then those of each child in turn, the order in
    // which the copies must receive their ids. The lambda is handed to itself as an argument
    // because a lambda has no name to call itself by.
    static std::vector<NetworkViewId> ViewIdsOf(Entity& entity)
    {
        std::vector<NetworkViewId> ids;
        const auto walk = [&](Entity& at, const auto& self) -> void {
            for (uint32_t i = 0; i < at.GetComponentCount(); ++i) {
                if (at.GetComponentAtIndex(i)->IsDerivedFrom(NetworkView::typeRecord))
                    ids.push_back(static_cast<NetworkView*>(at.GetComponentAtIndex(i))->GetViewId());
            }
            for (uint32_t i = 0; i < at.GetTransform()->GetChildCount(); ++i)
                self(*at.GetTransform()->GetChild(i)->GetEntity(), self);
        };
        walk(entity, walk);
        return ids;
    }

    ScriptClassPtr spawned = nullptr;
    std::vector<RemoteCallInfo> heard;
    int32_t keys = 0;
    bool wasPlaying = false;
};

TEST_F(NetworkInstantiateTest, NothingIsMadeWithoutAConnectionOrARegisteredPrefab)
{
    // This prefab is registered, so only the missing connection can stop the first call. The
    // second call has a connection but an unregistered entity, which leaves only the prefab check
    // to fail.
    Entity* prefab = MakePrefab(true);
    EXPECT_EQ(manager->Instantiate(prefab, Vector3f{}, Quaternionf{0, 0, 0, 1}, 0), nullptr);
    EXPECT_EQ(reports.CountContaining({"Instantiate needs a connection"}), 1u);
    StartServerWithPlayers(1);
    Entity* unregistered = MakeEntity("Loose");
    EXPECT_EQ(manager->Instantiate(unregistered, Vector3f{}, Quaternionf{0, 0, 0, 1}, 0), nullptr);
    EXPECT_EQ(reports.CountContaining({"Loose is not among the network manager's prefabs"}), 1u);
    EXPECT_TRUE(peer->sent.empty());
}

TEST_F(NetworkInstantiateTest, BothPeersGiveTheCopyTheSameViewIdsDepthFirst)
{
    StartServerWithPlayers(1);
    Entity* prefab = MakePrefab(true);
    peer->clock = 3000;
    NativeObject* made = manager->Instantiate(prefab, Vector3f{1, 2, 3}, Quaternionf{0, 0, 0, 1}, 0);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made, prefab);
    auto* copy = static_cast<Entity*>(made);
    const std::vector<NetworkViewId> ids = ViewIdsOf(*copy);
    ASSERT_EQ(ids.size(), 2u);
    // The server's own ids start at 1, so the root takes 1 and the child 2.
    EXPECT_EQ(ids[0], (NetworkViewId{0, 1, 0}));
    EXPECT_EQ(ids[1], (NetworkViewId{0, 2, 0}));
    EXPECT_EQ(copy->GetTransform()->GetPosition().y, 2.0f);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].sender, 0);
    // The peer's clock counts milliseconds and the callback gets seconds: 3000 becomes 3.0, and
    // 4500 further down becomes 4.5.
    EXPECT_EQ(heard[0].timestamp, 3.0);

    ASSERT_EQ(peer->sent.size(), 1u);
    EXPECT_EQ(peer->sent[0].procedure, NetworkManager::InstantiateProcedure);
    ASSERT_EQ(manager->BufferedCalls().size(), 1u);
    // The buffered call is filed under the id of the copy's first view.
    EXPECT_EQ(manager->BufferedCalls()[0].viewId, ids[0]);

    // The same call from player 1 makes a copy with the ids it carries and names the sender.
    const std::vector<uint8_t> call = peer->sent[0].data;
    // The first copy's callback is dropped so that the list holds only what the received call
    // causes. That copy takes its ids from the call instead of drawing new ones, so its first id
    // is again 1.
    heard.clear();
    QueueCall(ClientAt, NetworkManager::InstantiateProcedure, call, 4500);
    manager->Update();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].sender, 1);
    EXPECT_EQ(heard[0].timestamp, 4.5);
    EXPECT_EQ(heard[0].viewId, ids[0]);
}

TEST_F(NetworkInstantiateTest, APrefabWithoutViewsSendsTheZeroIdAndCountZero)
{
    StartServerWithPlayers(1);
    Entity* prefab = MakePrefab(false);
    ASSERT_NE(manager->Instantiate(prefab, Vector3f{}, Quaternionf{0, 0, 0, 1}, 0), nullptr);
    ASSERT_EQ(peer->sent.size(), 1u);
    ASSERT_EQ(manager->BufferedCalls().size(), 1u);
    EXPECT_TRUE(manager->BufferedCalls()[0].viewId.IsZero());
    PacketBitStream stream(peer->sent[0].data.data(), peer->sent[0].data.size());
    // Skips the group (32 bits), the prefab key (128), the component index (8) and seven floats
    // for position and rotation (224). That is 392 bits or 49 bytes, and the view count comes
    // next.
    stream.SkipBits(32 + 128 + 8 + 7 * 32);
    // Starts at 99 so that a count that was never read cannot pass for the expected zero.
    uint32_t count = 99;
    ASSERT_TRUE(ReadU32(stream, count));
    EXPECT_EQ(count, 0u);
}

TEST_F(NetworkInstantiateTest, AComponentIndexBeyondThePrefabsComponentsMakesNothing)
{
    StartServerWithPlayers(1);
    Entity* prefab = MakePrefab(false);
    // A component can be given in place of the entity; the call then carries its index along with
    // the prefab's key.
    ASSERT_NE(manager->Instantiate(prefab->GetComponentAtIndex(1), Vector3f{}, Quaternionf{0, 0, 0, 1}, 0), nullptr);
    ASSERT_EQ(peer->sent.size(), 1u);
    std::vector<uint8_t> call = peer->sent[0].data;
    // The index byte follows the group and the key.
    call[20] = static_cast<uint8_t>(prefab->GetComponentCount());
    // The local copy has already run the callback, so the list is emptied; if it is still empty at
    // the end, the received call made nothing.
    heard.clear();
    reports.Clear();
    QueueCall(ClientAt, NetworkManager::InstantiateProcedure, call, 10);
    manager->Update();
    EXPECT_EQ(reports.CountContaining({"is beyond its"}), 1u);
    EXPECT_TRUE(heard.empty());
}

}  // namespace
