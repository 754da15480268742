// Destroying networked objects, and the owner checks of what peers change: a destroy call and
// a view's state are taken only from the view's owner (on a client only from the server).

#include <gtest/gtest.h>

#include <vector>

#include "tests/modules/network/multiplayer/remote_call_fixture.h"

namespace {

using namespace MultiplayerEncoding;

// Player 1's first view-id batch starts at 50, the server's own at 1, a client's (batches 4
// and 5 in its welcome) at 200.
const NetworkViewId OfServer{0, 3, 0};
// The middle number decides the owner. With batches of 50, id 60 falls in batch 1 (50 to 99) and
// id 210 in batch 4 (200 to 249).
const NetworkViewId OfPlayerOne{0, 60, 0};
const NetworkViewId OfClient{0, 210, 0};

using NetworkDestroyTest = RemoteCallTest;

// The view id is the only argument of a destroy call, so its bytes alone make up the call's data.
std::vector<uint8_t> DestroyArguments(const NetworkViewId& id)
{
    PacketBitStream stream;
    id.Write(stream);
    return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.BytesUsed());
}

NetworkViewId SentViewId(const RecordingPacketPeer::Sent& sent)
{
    PacketBitStream stream(sent.data.data(), sent.data.size());
    NetworkViewId id;
    EXPECT_TRUE(id.Read(stream));
    return id;
}

TEST_F(NetworkDestroyTest, TheServerDestroysHereAndEverywhereAndAnUnknownIdSendsNothing)
{
    StartServerWithPlayers(2);
    MakeViewEntity(OfServer, {});
    // No view has id 99. The call must end before anything is sent, or the players would be told
    // to destroy something that does not exist.
    manager->Destroy({0, 99, 0});
    EXPECT_TRUE(peer->sent.empty());

    manager->Destroy(OfServer);
    // One call for each of the two connected players.
    ASSERT_EQ(peer->sent.size(), 2u);
    for (const RecordingPacketPeer::Sent& sent : peer->sent) {
        EXPECT_EQ(sent.procedure, NetworkManager::DestroyProcedure);
        EXPECT_EQ(SentViewId(sent), OfServer);
        EXPECT_EQ(sent.time, 0u);
    }
    reports.Clear();
    EXPECT_EQ(manager->FindView(OfServer), nullptr);
}

TEST_F(NetworkDestroyTest, AServerTakesADestroyCallOnlyFromTheViewsOwner)
{
    StartServerWithPlayers(2);
    MakeViewEntity(OfPlayerOne, {});
    // Player 2 asks for the destruction of a view that belongs to player 1. The refusal keeps the
    // view and also keeps the call from being passed on.
    QueueCall(SecondAt, NetworkManager::DestroyProcedure, DestroyArguments(OfPlayerOne), 0);
    manager->Update();
    EXPECT_EQ(reports.CountContaining({"Refused to destroy view", "30002"}), 1u);
    EXPECT_NE(manager->FindView(OfPlayerOne), nullptr);
    EXPECT_TRUE(peer->sent.empty());

    QueueCall(ClientAt, NetworkManager::DestroyProcedure, DestroyArguments(OfPlayerOne), 0);
    manager->Update();
    reports.Clear();
    EXPECT_EQ(manager->FindView(OfPlayerOne), nullptr);
    // The sender has already destroyed its copy, so of the two players only the other one gets the
    // call.
    ASSERT_EQ(peer->sent.size(), 1u) << "relayed to the others only";
    EXPECT_EQ(peer->sent[0].target, SecondAt);
}

TEST_F(NetworkDestroyTest, AClientTakesADestroyCallOnlyFromTheServerAndDestroysOnlyItsOwnObjects)
{
    ConnectAsClient(3);
    MakeViewEntity(OfPlayerOne, {});
    // On a client it is the sender that counts. This call comes from a peer that is not the
    // server, so it is refused.
    QueueCall(SecondAt, NetworkManager::DestroyProcedure, DestroyArguments(OfPlayerOne), 0);
    manager->Update();
    EXPECT_EQ(reports.CountContaining({"Refused to destroy view"}), 1u);
    EXPECT_NE(manager->FindView(OfPlayerOne), nullptr);

    reports.Clear();
    manager->DestroyObjectsOfPlayer(1);
    EXPECT_EQ(reports.CountContaining({"destroys only its own objects"}), 1u);
    EXPECT_NE(manager->FindView(OfPlayerOne), nullptr);

    MakeViewEntity(OfClient, {});
    // This peer is player 3, so now its own view goes. The call is sent once, to the server, and
    // player 1's view stays.
    manager->DestroyObjectsOfPlayer(3);
    ASSERT_EQ(peer->sent.size(), 1u);
    EXPECT_EQ(peer->sent[0].target, ServerAt);
    EXPECT_EQ(SentViewId(peer->sent[0]), OfClient);
    reports.Clear();
    EXPECT_EQ(manager->FindView(OfClient), nullptr);
    EXPECT_NE(manager->FindView(OfPlayerOne), nullptr);

    // The same arguments as in the refused call; only the sender differs, and from the server they
    // are obeyed.
    QueueCall(ServerAt, NetworkManager::DestroyProcedure, DestroyArguments(OfPlayerOne), 0);
    manager->Update();
    reports.Clear();
    EXPECT_EQ(manager->FindView(OfPlayerOne), nullptr);
}

TEST_F(NetworkDestroyTest, DestroyingAPlayersObjectsSurvivesViewsThatGoWithAnother)
{
    StartServerWithPlayers(1);
    NetworkView* parent = MakeViewEntity(OfPlayerOne, {});
    NetworkView* child = MakeViewEntity({0, 61, 0}, {});
    NetworkView* other = MakeViewEntity({0, 62, 0}, {});
    Parent(child->GetEntity(), parent->GetEntity());
    // The child's view goes with its parent's entity before the walk reaches it.
    manager->ListView(child, true);
    manager->ListView(other, false);
    // Destroying view 60 takes its child's view 61 along in the middle of the walk. The walk may
    // not touch 61 after that, and it still has to reach 62.
    manager->DestroyObjectsOfPlayer(1);
    reports.Clear();
    EXPECT_EQ(manager->FindView(OfPlayerOne), nullptr);
    EXPECT_EQ(manager->FindView({0, 62, 0}), nullptr);
    for (const RecordingPacketPeer::Sent& sent : peer->sent)
        EXPECT_EQ(sent.procedure, NetworkManager::DestroyProcedure);

    peer->sent.clear();
    manager->SetDebugLogLevel(1);
    // The player's views are gone by now, so a second call sends nothing and only leaves a note in
    // the log.
    manager->DestroyObjectsOfPlayer(1);
    EXPECT_TRUE(peer->sent.empty());
    EXPECT_EQ(reports.CountContaining({"No object belonged to player 1"}), 1u);
}

TEST_F(NetworkDestroyTest, AServerTakesAViewsStateOnlyFromItsOwner)
{
    StartServerWithPlayers(2);
    MakeViewEntity(OfPlayerOne, {});
    // The message is built by hand as an id byte and a view id with no state behind them, which is
    // enough to reach the owner check.
    PacketBitStream state;
    WriteU8(state, MultiplayerMessageId::InitialState);
    OfPlayerOne.Write(state);
    const std::vector<uint8_t> bytes(state.Data(), state.Data() + state.BytesUsed());
    peer->Queue(SecondAt, bytes);
    manager->Update();
    EXPECT_EQ(reports.CountContaining({"Refused state for view", "does not own it"}), 1u);
    reports.Clear();
    peer->Queue(ClientAt, bytes);
    manager->Update();
    // The same bytes from the owner pass that check. Only the absence of a refusal is tested,
    // since the message carries no state to apply.
    EXPECT_EQ(reports.CountContaining({"Refused state"}), 0u);
}

}  // namespace
