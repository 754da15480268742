// State synchronisation of views that observe a transform: full states and deltas per player,
// the two modes, scope, and the values arriving on a second view.

#include <gtest/gtest.h>

#include <vector>

#include "tests/modules/network/multiplayer/remote_call_fixture.h"

namespace {

using namespace MultiplayerEncoding;

// Byte 9 of a state message is its id, after the timestamp marker and the time.
constexpr size_t IdByte = 9;

class NetworkViewStateTest : public RemoteCallTest {
protected:
    NetworkView* ObservingView(NetworkViewId id, int32_t mode)
    {
        NetworkView* view = MakeViewEntity(id, {});
        view->SetStateSynchronization(mode);
        view->SetObserved(ObjectRef{view->GetEntity()->GetTransform()->GetInstanceId()});
        return view;
    }
    static Transform& TransformOf(NetworkView& view) { return *view.GetEntity()->GetTransform(); }
    void Send(NetworkView& view) { view.SendState(view.GetOwnerAddress(), true); }
    // Reads a sent message into the view as the manager's dispatch would.
    static void Receive(NetworkView& view, const std::vector<uint8_t>& message)
    {
        PacketBitStream stream(message.data(), message.size());
        stream.SkipBits(8 * IdByte);
        uint8_t id = 0;
        ReadU8(stream, id);
        NetworkViewId viewId;
        ASSERT_TRUE(viewId.Read(stream));
        view.UnpackState(stream, id, NetworkView::MessageInfo{});
    }
};

TEST_F(NetworkViewStateTest, AJoiningPlayerGetsOneFullStateThenOnlyChanges)
{
    StartServerWithPlayers(1);
    NetworkView* sender = ObservingView({0, 1, 1}, 1);
    NetworkView* receiver = ObservingView({0, 2, 1}, 1);
    TransformOf(*sender).SetLocalPosition(Vector3f{1, 2, 3});
    Send(*sender);
    ASSERT_EQ(peer->sent.size(), 1u);
    EXPECT_EQ(peer->sent[0].data[IdByte], MultiplayerMessageId::InitialState);
    EXPECT_EQ(peer->sent[0].reliability, PacketReliability::ReliableOrdered);
    EXPECT_EQ(peer->sent[0].target, ClientAt);
    Receive(*receiver, peer->sent[0].data);
    EXPECT_EQ(TransformOf(*receiver).GetLocalPosition().z, 3.0f);

    for (float x : {5.0f, 7.5f}) {
        peer->sent.clear();
        TransformOf(*sender).SetLocalPosition(Vector3f{x, 2, 3});
        Send(*sender);
        ASSERT_EQ(peer->sent.size(), 1u);
        EXPECT_EQ(peer->sent[0].data[IdByte], MultiplayerMessageId::StateUpdate);
        EXPECT_EQ(peer->sent[0].reliability, PacketReliability::ReliableOrdered);
        Receive(*receiver, peer->sent[0].data);
        EXPECT_EQ(TransformOf(*receiver).GetLocalPosition().x, x);
        EXPECT_EQ(TransformOf(*receiver).GetLocalPosition().y, 2.0f);
    }

    // Nothing changed: no packet at all.
    peer->sent.clear();
    Send(*sender);
    EXPECT_TRUE(peer->sent.empty());
}

// Views sending in turn, with a player joining between: each delta is measured against its own
// view's last sent state, and a send that gives one player a delta and another the full state
// writes each message on its own.
TEST_F(NetworkViewStateTest, ViewsSendingInTurnMeasureTheirDeltasAgainstTheirOwnLastState)
{
    StartServerWithPlayers(1);
    NetworkView* first = ObservingView({0, 1, 1}, 1);
    NetworkView* second = ObservingView({0, 2, 1}, 1);
    NetworkView* firstCopy = ObservingView({0, 3, 1}, 1);
    NetworkView* secondCopy = ObservingView({0, 4, 1}, 1);
    TransformOf(*first).SetLocalPosition(Vector3f{1, 2, 3});
    TransformOf(*second).SetLocalPosition(Vector3f{10, 20, 30});
    Send(*first);
    Send(*second);
    ASSERT_EQ(peer->sent.size(), 2u);
    Receive(*firstCopy, peer->sent[0].data);
    Receive(*secondCopy, peer->sent[1].data);

    const PeerAddress joinerAt = PeerAddress::FromHostOrder(0x7F000001, 30002);
    peer->Queue(joinerAt, HelloPacket());
    manager->Update();
    peer->sent.clear();
    TransformOf(*first).SetLocalPosition(Vector3f{5, 2, 3});
    Send(*first);
    ASSERT_EQ(peer->sent.size(), 2u);
    EXPECT_EQ(peer->sent[0].target, ClientAt);
    EXPECT_EQ(peer->sent[0].data[IdByte], MultiplayerMessageId::StateUpdate);
    EXPECT_EQ(peer->sent[1].target, joinerAt);
    EXPECT_EQ(peer->sent[1].data[IdByte], MultiplayerMessageId::InitialState);
    Receive(*firstCopy, peer->sent[0].data);
    EXPECT_EQ(TransformOf(*firstCopy).GetLocalPosition().x, 5.0f);
    peer->sent.clear();
    Send(*second);
    ASSERT_EQ(peer->sent.size(), 1u) << "unchanged: only the joiner, with the full state";
    EXPECT_EQ(peer->sent[0].target, joinerAt);
    EXPECT_EQ(peer->sent[0].data[IdByte], MultiplayerMessageId::InitialState);

    // The second view's y takes the first view's y, 2: against the first's state it would look
    // unchanged and the copy would keep 20.
    for (const float y : {2.0f, 4.0f}) {
        peer->sent.clear();
        TransformOf(*first).SetLocalPosition(Vector3f{y + 10, 2, 3});
        TransformOf(*second).SetLocalPosition(Vector3f{10, y, 30});
        Send(*first);
        Send(*second);
        ASSERT_EQ(peer->sent.size(), 4u);
        for (const auto& message : peer->sent)
            EXPECT_EQ(message.data[IdByte], MultiplayerMessageId::StateUpdate);
        EXPECT_EQ(peer->sent[0].data, peer->sent[1].data);
        EXPECT_EQ(peer->sent[2].data, peer->sent[3].data);
        Receive(*firstCopy, peer->sent[0].data);
        Receive(*secondCopy, peer->sent[2].data);
        EXPECT_EQ(TransformOf(*firstCopy).GetLocalPosition(), (Vector3f{y + 10, 2, 3}));
        EXPECT_EQ(TransformOf(*secondCopy).GetLocalPosition(), (Vector3f{10, y, 30}));
    }
    peer->sent.clear();
    Send(*first);
    Send(*second);
    EXPECT_TRUE(peer->sent.empty());
}

TEST_F(NetworkViewStateTest, ModeTwoSendsWholeValuesUnreliablyEveryTime)
{
    StartServerWithPlayers(1);
    NetworkView* sender = ObservingView({0, 1, 1}, 2);
    NetworkView* receiver = ObservingView({0, 2, 1}, 2);
    Send(*sender);
    ASSERT_EQ(peer->sent.size(), 1u);
    const size_t fullSize = peer->sent[0].data.size();
    for (int i = 0; i < 2; ++i) {
        peer->sent.clear();
        TransformOf(*sender).SetLocalScale(Vector3f{2, 2, 2});
        Send(*sender);
        ASSERT_EQ(peer->sent.size(), 1u);
        EXPECT_EQ(peer->sent[0].data[IdByte], MultiplayerMessageId::StateUpdate);
        EXPECT_EQ(peer->sent[0].reliability, PacketReliability::UnreliableSequenced);
        EXPECT_EQ(peer->sent[0].data.size(), fullSize);
        Receive(*receiver, peer->sent[0].data);
        EXPECT_EQ(TransformOf(*receiver).GetLocalScale().y, 2.0f);
    }
}

TEST_F(NetworkViewStateTest, PlayersOutOfScopeGetNothingAndANewSlotIsPutInScope)
{
    // A view whose scope bits predate every player: the first player's slot lies beyond them.
    ASSERT_EQ(manager->StartServer(8, 25000, false), ConnectResult::Success);
    NetworkView* view = ObservingView({0, 1, 1}, 1);
    manager->ForgetView(view);
    manager->ListView(view, true);
    peer->Queue(ClientAt, HelloPacket());
    manager->Update();
    peer->sent.clear();
    ASSERT_EQ(view->ScopeSlotCount(), 0u);
    Send(*view);
    EXPECT_EQ(view->ScopeSlotCount(), 1u);
    EXPECT_TRUE(view->IsInScope(0));
    ASSERT_EQ(peer->sent.size(), 1u);

    ASSERT_TRUE(view->SetScope(1, false));
    peer->sent.clear();
    TransformOf(*view).SetLocalPosition(Vector3f{4, 4, 4});
    Send(*view);
    EXPECT_TRUE(peer->sent.empty());
}

// The manager's update sends states through the views at the send rate, on a clock the test
// moves; both go back to none when it ends.
struct RateSending {
    RateSending()
    {
        NetworkManager::SetStateSender(&NetworkView::SendStateAtRate);
        NetworkManager::SetRealTimeSource([] { return now; });
    }
    ~RateSending()
    {
        NetworkManager::SetStateSender(nullptr);
        NetworkManager::SetRealTimeSource(nullptr);
    }
    static inline double now = 100.0;
};

// At the send rate a client sends the states of the views it owns to the server, and nothing
// of a scene view or of another player's allocated view.
TEST_F(NetworkViewStateTest, AClientSendsTheStateOfItsOwnViewsOnly)
{
    RateSending sending;
    // The welcome gives this client the batches 4 and 5 of 50 ids: 200 is its own, 10 is not.
    ConnectAsClient(1);
    const NetworkViewId own{0, 200, 0};
    ObservingView({0, 1, 1}, 1);
    ObservingView({0, 10, 0}, 1);
    ObservingView(own, 1);
    RateSending::now += 1.0;
    manager->Update();
    ASSERT_EQ(peer->sent.size(), 1u);
    EXPECT_EQ(peer->sent[0].target, ServerAt);
    PacketBitStream stream(peer->sent[0].data.data(), peer->sent[0].data.size());
    stream.SkipBits(8 * IdByte);
    uint8_t id = 0;
    ASSERT_TRUE(ReadU8(stream, id));
    EXPECT_EQ(id, MultiplayerMessageId::InitialState);
    NetworkViewId sent;
    ASSERT_TRUE(sent.Read(stream));
    EXPECT_EQ(sent, own);
}

}  // namespace
