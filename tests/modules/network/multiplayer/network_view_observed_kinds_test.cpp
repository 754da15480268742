// State synchronisation of views that observe a rigid body, a legacy animation or a script
// behaviour: the values in stream order, bit for bit, through the modules' interfaces (stand-ins
// here), their arrival on a second view, and the behaviour's bit-stream object.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/network/multiplayer/network_bit_stream_object.h"
#include "modules/network/multiplayer/state_sync_serializer.h"
#include "tests/modules/network/multiplayer/remote_call_fixture.h"
#include "tests/modules/network/support/fake_network_state_interfaces.h"

namespace {

using namespace MultiplayerEncoding;

// Byte 9 of a state message is its id, after the timestamp marker and the time.
constexpr size_t IdByte = 9;

// A sent state message, read up to the observed component's values.
struct SentState {
    // Reads the envelope and leaves the stream at the first observed value. A message too short
    // for its view id shows as ok being false, which callers check before they trust the values.
    explicit SentState(const std::vector<uint8_t>& message) : bytes(message), stream(bytes.data(), bytes.size())
    {
        stream.SkipBits(8 * IdByte);
        ReadU8(stream, id);
        ok = viewId.Read(stream);
    }
    float Float()
    {
        // NaN equals nothing, so a failed read also fails the caller's comparison with an expected
        // value.
        float value = NAN;
        EXPECT_TRUE(ReadF32(stream, value));
        return value;
    }
    bool Bit()
    {
        bool bit = false;
        EXPECT_TRUE(stream.ReadBit(bit));
        return bit;
    }
    // Only the padding of the last byte is left.
    bool AtEnd() const { return stream.BitsLeft() < 8; }

    // Must stay declared before stream: members are initialised in declaration order, and stream
    // is built from this copy's data and size.
    std::vector<uint8_t> bytes;
    PacketBitStream stream;
    uint8_t id = 0;
    NetworkViewId viewId;
    bool ok = false;
};

// Sends from one view and applies the captured packet to a second view in the same process. Both
// views live on the server, so a test can compare the two ends directly.
class NetworkViewObservedKindsTest : public RemoteCallTest {
protected:
    // The stand-in modules claim the view component itself as the observed body or animation:
    // their real components are not part of this executable.
    NetworkView* SelfObservingView(NetworkViewId id, int32_t mode)
    {
        NetworkView* view = MakeViewEntity(id, {});
        // Mode 1 sends a full state and then deltas, reliably. Mode 2 sends whole values every
        // time.
        view->SetStateSynchronization(mode);
        view->SetObserved(ObjectRef{view->GetInstanceId()});
        return view;
    }
    void Send(NetworkView& view) { view.SendState(view.GetOwnerAddress(), true); }
    // Parses the message afresh, so values a test has already read from its own SentState do not
    // matter. The target is the view passed in, not the id in the message, which is how a packet
    // of view 1 can land on view 2. A failed assertion leaves only this helper, not the calling
    // test.
    static void Receive(NetworkView& view, const std::vector<uint8_t>& message,
                        const NetworkView::MessageInfo& info = NetworkView::MessageInfo{})
    {
        SentState sent(message);
        ASSERT_TRUE(sent.ok);
        view.UnpackState(sent.stream, sent.id, info);
    }
    static RigidBodyNetworkState MovingBody()
    {
        RigidBodyNetworkState state;
        // In the order of the struct and of the stream: the position first, the angular velocity
        // last. The four values after the position have length 1, as 0.36 + 0.64 = 1.
        const float values[13] = {1, 2, 3, 0, 0.6f, 0, 0.8f, 4, 5, 6, 0.1f, 0.2f, 0.3f};
        std::memcpy(&state, values, sizeof(values));
        return state;
    }
    static std::vector<float> Floats(const RigidBodyNetworkState& state)
    {
        std::vector<float> values(13);
        // Relies on RigidBodyNetworkState being exactly 13 packed floats, 52 bytes. A field added
        // there needs the 13 changed here, in MovingBody and in the tests that count values.
        std::memcpy(values.data(), &state, sizeof(state));
        return values;
    }
};

TEST_F(NetworkViewObservedKindsTest, ARigidBodyTravelsAsThirteenFloatsInOrderAndIsAppliedOnArrival)
{
    FakePhysicsNetwork physics;
    StartServerWithPlayers(1);
    NetworkView* sender = SelfObservingView({0, 1, 1}, 2);
    NetworkView* receiver = SelfObservingView({0, 2, 1}, 2);
    physics.bodies[sender] = MovingBody();
    physics.bodies[receiver] = RigidBodyNetworkState{};

    Send(*sender);
    ASSERT_EQ(peer->sent.size(), 1u);
    SentState sent(peer->sent[0].data);
    ASSERT_TRUE(sent.ok);
    EXPECT_EQ(sent.id, MultiplayerMessageId::InitialState);
    // A full state has no change bits: the floats follow the view id directly.
    for (float expected : Floats(MovingBody()))
        EXPECT_EQ(sent.Float(), expected);
    EXPECT_TRUE(sent.AtEnd());

    Receive(*receiver, peer->sent[0].data);
    EXPECT_EQ(physics.applied, 1);
    EXPECT_EQ(Floats(physics.bodies[receiver]), Floats(MovingBody()));

    // A message cut inside the values applies nothing.
    std::vector<uint8_t> cut = peer->sent[0].data;
    // Eight bytes are two floats, more than the padding, so the stream ends before the last
    // values. The applied count staying at 1 shows that a state is applied whole or not at all.
    cut.resize(cut.size() - 8);
    Receive(*receiver, cut);
    EXPECT_EQ(physics.applied, 1);
}

TEST_F(NetworkViewObservedKindsTest, ARigidBodyDeltaCostsOneBitPerUnchangedValue)
{
    FakePhysicsNetwork physics;
    StartServerWithPlayers(1);
    NetworkView* sender = SelfObservingView({0, 1, 1}, 1);
    NetworkView* receiver = SelfObservingView({0, 2, 1}, 1);
    physics.bodies[sender] = MovingBody();
    physics.bodies[receiver] = RigidBodyNetworkState{};
    // The first send in mode 1 is the full state. Once received, it is the common base that the
    // delta below builds on.
    Send(*sender);
    ASSERT_EQ(peer->sent.size(), 1u);
    Receive(*receiver, peer->sent[0].data);

    // Only the angular velocity's y changes; a position step within the linear tolerance
    // counts as unchanged.
    peer->sent.clear();
    physics.bodies[sender].angularVelocity[1] = 9.0f;
    physics.bodies[sender].position[0] += NetworkView::LinearTolerance / 2;
    Send(*sender);
    ASSERT_EQ(peer->sent.size(), 1u);
    SentState delta(peer->sent[0].data);
    EXPECT_EQ(delta.id, MultiplayerMessageId::StateUpdate);
    EXPECT_EQ(peer->sent[0].reliability, PacketReliability::ReliableOrdered);
    // Values 0 to 10 are the position, the seven values after it and the angular velocity's x.
    // Then come a set bit with its float for y and a clear bit for z: 13 + 32 = 45 bits.
    for (int value = 0; value < 11; ++value)
        EXPECT_FALSE(delta.Bit()) << value;
    EXPECT_TRUE(delta.Bit());
    EXPECT_EQ(delta.Float(), 9.0f);
    EXPECT_FALSE(delta.Bit());
    EXPECT_TRUE(delta.AtEnd());

    Receive(*receiver, peer->sent[0].data);
    EXPECT_EQ(physics.bodies[receiver].angularVelocity[1], 9.0f);
    // The receiver keeps the 1.0 of the full state, as the small step was never sent.
    EXPECT_EQ(physics.bodies[receiver].position[0], 1.0f);

    peer->sent.clear();
    // The receiver's position still lags by half a tolerance, but that alone makes no packet.
    Send(*sender);
    EXPECT_TRUE(peer->sent.empty());
}

TEST_F(NetworkViewObservedKindsTest, AnimationStatesTravelAsABitAndTwoFloatsEach)
{
    FakeAnimationNetwork animation;
    StartServerWithPlayers(1);
    NetworkView* sender = SelfObservingView({0, 1, 1}, 2);
    NetworkView* receiver = SelfObservingView({0, 2, 1}, 2);
    animation.animations[sender] = {{1, 0.25f, 1.0f}, {0, 2.0f, 0.5f}};
    // The message carries no count of states, so the receiver needs as many as the sender. Its
    // enabled values are the opposite of the sender's, so both must be overwritten to pass.
    animation.animations[receiver] = {{0, 0, 0}, {1, 0, 0}};

    Send(*sender);
    ASSERT_EQ(peer->sent.size(), 1u);
    SentState sent(peer->sent[0].data);
    ASSERT_TRUE(sent.ok);
    EXPECT_TRUE(sent.Bit());
    EXPECT_EQ(sent.Float(), 0.25f);
    EXPECT_EQ(sent.Float(), 1.0f);
    EXPECT_FALSE(sent.Bit());
    EXPECT_EQ(sent.Float(), 2.0f);
    EXPECT_EQ(sent.Float(), 0.5f);
    EXPECT_TRUE(sent.AtEnd());

    Receive(*receiver, peer->sent[0].data);
    const std::vector<AnimationNetworkState>& arrived = animation.animations[receiver];
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_EQ(arrived[0].enabled, 1);
    EXPECT_EQ(arrived[0].first, 0.25f);
    EXPECT_EQ(arrived[1].enabled, 0);
    EXPECT_EQ(arrived[1].second, 0.5f);
}

TEST_F(NetworkViewObservedKindsTest, ManyAnimationStatesRoundTripThroughDeltas)
{
    // More states than the records kept on the stack.
    FakeAnimationNetwork animation;
    StartServerWithPlayers(1);
    NetworkView* sender = SelfObservingView({0, 1, 1}, 1);
    NetworkView* receiver = SelfObservingView({0, 2, 1}, 1);
    std::vector<AnimationNetworkState> states(300);
    // Each state gets its own index as its first float and alternates enabled, so a value that
    // lands in the wrong state shows up in the checks at the end.
    for (size_t i = 0; i < states.size(); ++i)
        states[i] = {static_cast<uint8_t>(i % 2), static_cast<float>(i), 1.0f};
    animation.animations[sender] = states;
    animation.animations[receiver] = std::vector<AnimationNetworkState>(300);
    Send(*sender);
    ASSERT_EQ(peer->sent.size(), 1u);
    Receive(*receiver, peer->sent[0].data);

    peer->sent.clear();
    // The last state changes, so its float is found only if the change bits of all the states
    // before it are read correctly.
    animation.animations[sender][299].first = 1000.0f;
    animation.animations[sender][7].second += NetworkView::AnimationTolerance / 2;
    Send(*sender);
    ASSERT_EQ(peer->sent.size(), 1u);
    // 900 change bits, one of them followed by its float.
    const SentState delta(peer->sent[0].data);
    // 900 + 32 = 932 bits, plus at most 7 bits of padding in the last byte.
    EXPECT_GE(delta.stream.BitsLeft(), 900u + 32u);
    EXPECT_LT(delta.stream.BitsLeft(), 900u + 32u + 8u);
    Receive(*receiver, peer->sent[0].data);
    const std::vector<AnimationNetworkState>& arrived = animation.animations[receiver];
    ASSERT_EQ(arrived.size(), 300u);
    EXPECT_EQ(arrived[299].first, 1000.0f);
    // The half-tolerance step was not sent, so the value of the full state remains. The checks
    // below likewise show that unchanged states survive a delta.
    EXPECT_EQ(arrived[7].second, 1.0f);
    EXPECT_EQ(arrived[8].enabled, 0);
    EXPECT_EQ(arrived[9].enabled, 1);
    EXPECT_EQ(arrived[150].first, 150.0f);
}

TEST_F(NetworkViewObservedKindsTest, WithoutTheModulesTheirComponentsAreNotSynchronised)
{
    StartServerWithPlayers(1);
    NetworkView* sender = SelfObservingView({0, 1, 1}, 2);
    reports.Clear();
    Send(*sender);
    EXPECT_TRUE(peer->sent.empty());
    EXPECT_GT(reports.CountContaining({"cannot be synchronised"}), 0u);
}

// Adds a script class whose serialize callback records what it was given and passes score through
// the serializer. The same callback serves both directions: on sending score is written to the
// stream, on receiving it is overwritten from it.
class NetworkViewScriptStateTest : public NetworkViewObservedKindsTest {
protected:
    void SetUp() override
    {
        NetworkViewObservedKindsTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the setup would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        // A handle-style class: its native word is the engine object's.
        bitStreamClass = EngineClass("NetworkBitStream", engineObject);
        CoreScriptClasses::Build();
        syncClass = ScriptClassNamed("Synced");
        AddMethod(syncClass, NetworkView::SerializeCallbackName, {bitStreamClass, infoStruct}, nullptr, false,
                  [this](void*, void** arguments, ScriptObjectPtr*) -> ScriptObjectPtr {
                      // The stream argument is the object itself, while the info argument points
                      // to the struct's bytes, which are copied because they are needed after the
                      // call. Keeping the object lets a test ask about it once the callback is
                      // over.
                      kept = static_cast<ScriptObjectPtr>(arguments[0]);
                      std::memcpy(&info, arguments[1], sizeof(info));
                      StateSyncSerializer* serializer = NetworkBitStreamObject::SerializerOf(kept);
                      if (serializer != nullptr)
                          serializer->Serialize(score);
                      ++callbacks;
                      return nullptr;
                  });
    }
    NetworkView* ScriptObservingView(NetworkViewId id, int32_t mode)
    {
        NetworkView* view = MakeViewEntity(id, {});
        view->SetStateSynchronization(mode);
        Behaviour* behaviour = AddBehaviour(view->GetEntity(), syncClass);
        view->SetObserved(ObjectRef{behaviour->GetInstanceId()});
        return view;
    }

    ScriptClassPtr bitStreamClass = nullptr;
    ScriptClassPtr syncClass = nullptr;
    ScriptObjectPtr kept = nullptr;
    RemoteCallInfo info;
    int32_t score = 0;
    int callbacks = 0;
};

TEST_F(NetworkViewScriptStateTest, TheCallbackWritesAndReadsThroughABitStreamThatIsClearedAfterwards)
{
    StartServerWithPlayers(1);
    NetworkView* sender = ScriptObservingView({0, 1, 1}, 2);
    NetworkView* receiver = ScriptObservingView({0, 2, 1}, 2);
    score = 42;
    Send(*sender);
    ASSERT_EQ(callbacks, 1);
    ASSERT_EQ(peer->sent.size(), 1u);
    SentState sent(peer->sent[0].data);
    int32_t written = 0;
    // The script's integer comes right after the view id, with nothing but padding behind it.
    ASSERT_TRUE(ReadI32(sent.stream, written));
    EXPECT_EQ(written, 42);
    EXPECT_TRUE(sent.AtEnd());
    // A sent state's info: no time, no sender, the view's id.
    EXPECT_EQ(info.timestamp, NetworkView::NoTimestamp);
    EXPECT_EQ(info.sender, -1);
    EXPECT_EQ(info.viewId.number, 1);
    // The object the script kept no longer reaches the serializer.
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(NetworkBitStreamObject::SerializerOf(kept), nullptr);

    // Cleared so that the 42 below can only have come out of the message.
    score = 0;
    // This info is handed to the callback as it is, unlike on sending, where the view fills in its
    // own.
    Receive(*receiver, peer->sent[0].data, NetworkView::MessageInfo{2.5, 7, NetworkViewId{0, 1, 1}});
    EXPECT_EQ(callbacks, 2);
    EXPECT_EQ(score, 42);
    EXPECT_EQ(info.timestamp, 2.5);
    EXPECT_EQ(info.sender, 7);
    // The second call replaced kept, so this checks the clearing after a read as the earlier one
    // did after a write.
    EXPECT_EQ(NetworkBitStreamObject::SerializerOf(kept), nullptr);
}

TEST_F(NetworkViewScriptStateTest, AnInactiveBehaviourIsNotAskedAndSendsNothing)
{
    StartServerWithPlayers(1);
    NetworkView* sender = ScriptObservingView({0, 1, 1}, 2);
    // Only the entity is switched off. The view is still told to send, yet the callback count
    // stays at 0 and no empty state goes out.
    EntityTestAccess::SetActiveSelf(*sender->GetEntity(), false);
    Send(*sender);
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(peer->sent.empty());
}

}  // namespace
