// Remote calls of network views on the fake script runtime: the signature checks and the
// marshalling of every argument type, the routing between server and clients, and the
// buffered calls that later players get.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/modules/network/multiplayer/remote_call_fixture.h"

namespace {

using namespace MultiplayerEncoding;

// This id is shared by most tests as the view a call is addressed to. Expected packets begin with
// it, so the view made for a test and the bytes written by hand must use the same value.
const NetworkViewId SceneView{0, 1, 1};

// The call header and what follows it, read from a sent call.
struct SentHeader {
    NetworkViewId viewId;
    uint64_t mode = 0;
    bool forward = false;
    uint32_t player = 0;
    uint32_t argumentsAt = 0;
};

// Decodes in the order the header is sent: view id, three bits of mode and, for a call to one
// player, the forward bit and perhaps a player number. The stream is left at the first argument,
// so the caller can go on reading values. A failed read is reported by EXPECT and does not stop
// the function.
SentHeader ReadHeader(PacketBitStream& stream)
{
    SentHeader header;
    EXPECT_TRUE(header.viewId.Read(stream));
    EXPECT_TRUE(stream.ReadUnsigned(header.mode, 3));
    // The low two bits hold the target and the third is a separate flag, so the mask drops that
    // flag: modes 3 and 7 would both carry a forward bit.
    if ((header.mode & 3) == 3) {
        EXPECT_TRUE(stream.ReadBit(header.forward));
        // The player number is present only when the forward bit is set. With a clear bit the
        // arguments start right after it, and reading a number here would swallow the first
        // argument.
        if (header.forward) {
            EXPECT_TRUE(ReadU32(stream, header.player));
        }
    }
    header.argumentsAt = stream.ReadOffset();
    return header;
}

TEST_F(RemoteCallTest, SignaturesAreCheckedBeforeAnythingIsSent)
{
    // With one player connected, a call to Others makes exactly one packet, which is what the size
    // check in the loop counts.
    StartServerWithPlayers(1);
    const ScriptClassPtr caller = ScriptClassNamed("Caller");
    const ScriptClassPtr byteClass = fake.CoreClass("Byte");
    CallMethod(caller, "IntInfo", {fake.CoreClass("Int32"), infoStruct});
    CallMethod(caller, "Int", {fake.CoreClass("Int32")});
    CallMethod(caller, "Byte", {byteClass});
    CallMethod(caller, "Other", {otherStruct});
    CallMethod(caller, "Texts", {ArrayOf(fake.CoreClass("String"))});
    CallMethod(caller, "Text", {fake.CoreClass("String")});
    CallMethod(caller, "Vector", {vectorStruct});
    CallMethod(caller, "Numbers", {ArrayOf(fake.CoreClass("Int32"))});
    // Registered through AddMethod and not CallMethod, so the method exists on the class but lacks
    // the remote-call attribute that its case expects to be reported.
    AddMethod(caller, "Plain", {fake.CoreClass("Int32")});
    NetworkView* view = MakeViewEntity(SceneView, {caller});

    // Int32 and Single elements are both four bytes wide, so the two arrays built here have the
    // same length and element size and differ in their class alone.
    const auto twoOf = [](ScriptClassPtr element) {
        return reinterpret_cast<ScriptObjectPtr>(ScriptArray::New(element, 4, 2));
    };
    ScriptArrayPtr texts = ScriptArray::New(fake.CoreClass("String"), 8, 1);
    ScriptArray::SetRef(texts, 0, Text("a"));
    // One send and its outcome. A null report means that the reports are not checked for that
    // case.
    struct Case {
        const char* method;
        std::vector<ScriptObjectPtr> arguments;
        bool sent;
        const char* report;
    };
    // The rows run in order on one view, and the later ones depend on calls sent before them. A
    // trailing info parameter is filled in by the receiver, so IntInfo is sent with one argument,
    // and a second one is refused as the wrong class. Int without arguments is refused because its
    // missing parameter is an ordinary number. For texts the limit lies between 4095 characters,
    // which are sent, and 4096, which are not.
    const std::vector<Case> cases = {
        {"IntInfo", {Int(1)}, true, nullptr},
        {"IntInfo", {Int(1), Int(2)}, false, "argument 1 is a"},
        {"Int", {nullptr}, false, "argument 0 is null"},
        {"Int", {Float(1.0f)}, false, "argument 0 is a"},
        {"Int", {}, false, "the last parameter is not the call's info"},
        {"Int", {Int(1), Int(2), Int(3)}, false, "takes 1 parameters, but 3"},
        {"Byte", {Box(byteClass, uint8_t{3})}, false, "cannot be sent"},
        {"Other", {Box(otherStruct, std::array<float, 4>{})}, false, "cannot be sent"},
        {"Texts", {reinterpret_cast<ScriptObjectPtr>(texts)}, false, "array of a type that cannot be sent"},
        {"Text", {Text(std::string(4096, 'a'))}, false, "more than 4095"},
        {"Text", {Text(std::string(4095, 'a'))}, true, nullptr},
        {"Plain", {Int(1)}, false, "does not carry the remote-call attribute"},
        {"Missing", {Int(1)}, false, "No script behaviour of Networked defines the remote call Missing"},
        // A sent call's argument classes let no other class through on the next call.
        {"Int", {Int(1)}, true, nullptr},
        {"Int", {Float(1.0f)}, false, "argument 0 is a"},
        {"Text", {Int(7)}, false, "argument 0 is a"},
        // Another struct or array class has the same type code as the one sent before.
        {"Vector", {Box(vectorStruct, std::array<float, 3>{})}, true, nullptr},
        {"Vector", {Box(quaternionStruct, std::array<float, 4>{})}, false, "argument 0 is a"},
        {"Numbers", {twoOf(fake.CoreClass("Int32"))}, true, nullptr},
        {"Numbers", {twoOf(fake.CoreClass("Single"))}, false, "array of a type that cannot be sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // Both records are emptied per row, since the counts below must belong to this send alone.
        // What the view itself remembers from earlier sends is kept on purpose.
        peer->sent.clear();
        reports.Clear();
        EXPECT_EQ(view->SendCall(c.method, CallTarget::Others, Arguments(c.arguments)), c.sent);
        // A refused call must leave nothing behind on the wire, so the packet count is checked as
        // well as the return value.
        EXPECT_EQ(peer->sent.size(), c.sent ? 1u : 0u);
        if (c.report != nullptr) {
            EXPECT_EQ(reports.CountContaining({c.report}), 1u);
        }
    }
}

TEST_F(RemoteCallTest, EveryTypeTravelsAndAByteArrayCostsItsCountAndBytes)
{
    StartServerWithPlayers(1);
    const ScriptClassPtr caller = ScriptClassNamed("Caller");
    const auto type = [this](const char* name) { return fake.CoreClass(name); };
    // Filled by the script callback below and compared after the send. The defaults differ from
    // most of the values sent, so an argument that never arrives shows up.
    struct Received {
        bool flag = false;
        int32_t number = 0;
        float real = 0;
        std::string text;
        int32_t player = 0;
        NetworkViewId viewId;
        float vector[3] = {};
        float rotation[4] = {};
        std::vector<int32_t> numbers;
        RemoteCallInfo info;
    } got;
    int32_t runs = 0;
    // The callback gets its arguments as an array of pointers. For value types such as the number
    // or the vector an entry points at the data, which is copied out; for the string and the array
    // the entry is the object reference itself, which is why those are cast and not dereferenced.
    const ScriptMethodPtr every = CallMethod(
        caller, "Every",
        {type("Boolean"), type("Int32"), type("Single"), type("String"), playerStruct, viewIdStruct, vectorStruct,
         quaternionStruct, ArrayOf(type("Int32")), infoStruct},
        [&](void*, void** arguments, ScriptObjectPtr*) -> ScriptObjectPtr {
            ++runs;
            got.flag = *static_cast<uint8_t*>(arguments[0]) != 0;
            got.number = IntAt(arguments, 1);
            std::memcpy(&got.real, arguments[2], 4);
            got.text = ScriptString::ToStdString(static_cast<ScriptStringPtr>(arguments[3]));
            got.player = IntAt(arguments, 4);
            // A view id is copied as 12 bytes, the same size as the three floats of a vector; a
            // different layout of the id would break this copy.
            std::memcpy(&got.viewId, arguments[5], 12);
            std::memcpy(got.vector, arguments[6], 12);
            std::memcpy(got.rotation, arguments[7], 16);
            auto* array = static_cast<ScriptArrayPtr>(arguments[8]);
            for (uint32_t i = 0; i < ScriptArray::Length(array); ++i) {
                int32_t value = 0;
                std::memcpy(&value, ScriptArray::ElementAddress(array, i, 4), 4);
                got.numbers.push_back(value);
            }
            // Parameter 9 is the info. The send below passes nine arguments for ten parameters, so
            // this value comes from the call machinery and not from the caller.
            got.info = InfoAt(arguments, 9);
            return nullptr;
        });
    CallMethod(caller, "Bytes", {ArrayOf(type("Byte"))});
    NetworkView* view = MakeViewEntity(SceneView, {caller});

    ScriptArrayPtr numbers = ScriptArray::New(type("Int32"), 4, 3);
    // Gives the elements 1, 11 and 21, distinct values that would reveal a wrong order or a wrong
    // element stride.
    for (int32_t i = 0; i < 3; ++i)
        std::memcpy(ScriptArray::ElementAddress(numbers, i, 4), &(const int32_t&)(i * 10 + 1), 4);
    const std::array<float, 3> vector{1.5f, -2.0f, 3.25f};
    const std::array<float, 4> rotation{0.0f, 0.5f, 0.5f, 0.7f};
    const NetworkViewId viewArgument{3, 7, 1};
    // The clock counts milliseconds while the script's timestamp is in seconds, so 2500 must
    // arrive as 2.5.
    peer->clock = 2500;
    // Target All runs the method in this process too, so the values can be checked without a
    // second peer. The text has letters outside ASCII, which take more than one byte in UTF-8, so
    // length in characters and length in bytes differ.
    ASSERT_TRUE(view->SendCall("Every", CallTarget::All,
                               Arguments({Box(type("Boolean"), uint8_t{1}), Int(-42), Float(0.25f), Text("grüße"),
                                          Box(playerStruct, int32_t{5}), Box(viewIdStruct, viewArgument),
                                          Box(vectorStruct, vector), Box(quaternionStruct, rotation),
                                          reinterpret_cast<ScriptObjectPtr>(numbers)})));
    // Asserted and not merely expected, because the fields of the record mean nothing if the
    // callback did not run.
    ASSERT_EQ(runs, 1);
    EXPECT_TRUE(got.flag);
    EXPECT_EQ(got.number, -42);
    EXPECT_EQ(got.real, 0.25f);
    EXPECT_EQ(got.text, "grüße");
    EXPECT_EQ(got.player, 5);
    EXPECT_EQ(got.viewId, viewArgument);
    EXPECT_EQ(std::memcmp(got.vector, vector.data(), 12), 0);
    EXPECT_EQ(std::memcmp(got.rotation, rotation.data(), 16), 0);
    EXPECT_EQ(got.numbers, (std::vector<int32_t>{1, 11, 21}));
    // Sender 0 is the server itself; connected players are numbered from 1.
    EXPECT_EQ(got.info.sender, 0);
    EXPECT_EQ(got.info.timestamp, 2.5);
    EXPECT_EQ(got.info.viewId, SceneView);
    (void)every;

    // A byte can be sent as an array element although a lone Byte parameter is refused.
    ScriptArrayPtr bytes = ScriptArray::New(type("Byte"), 1, 10);
    PacketBitStream stream;
    // The behaviour is fetched by its position among the entity's components, so a change in what
    // is attached before it moves the index; the cast and the assertion after it catch that.
    Behaviour* behaviour = Behaviour::Cast(view->GetEntity()->GetComponentAtIndex(2));
    ASSERT_NE(behaviour, nullptr);
    ScriptMethodHandle method;
    ASSERT_EQ(RemoteCallArguments::FindCallMethod("Bytes", *behaviour, method), 1);
    ASSERT_TRUE(RemoteCallArguments::WriteCallArguments(method.method, stream,
                                                        Arguments({reinterpret_cast<ScriptObjectPtr>(bytes)}),
                                                        *behaviour, true));
    // The count takes 32 bits and ten elements of 8 bits take 80, so 112 in all. Nothing is added
    // per element or for the element type.
    EXPECT_EQ(stream.BitsUsed(), 32u + 80u);
}

TEST_F(RemoteCallTest, TwoBehavioursShareOneWritingAndBothRunOnTheReceiver)
{
    StartServerWithPlayers(2);
    const auto type = [this](const char* name) { return fake.CoreClass(name); };
    std::vector<std::string> heard;
    // Makes a callback that notes who ran and with which values, such as "first:7:hi". The name is
    // captured by value because it is a parameter of this outer lambda and is gone once that
    // returns; the list is shared by reference.
    const auto keeper = [&](const char* who) {
        return [&heard, who](void*, void** arguments, ScriptObjectPtr*) -> ScriptObjectPtr {
            heard.push_back(std::string(who) + ":" + std::to_string(IntAt(arguments, 0)) + ":" +
                            ScriptString::ToStdString(static_cast<ScriptStringPtr>(arguments[1])));
            return nullptr;
        };
    };
    const ScriptClassPtr first = ScriptClassNamed("First");
    const ScriptClassPtr second = ScriptClassNamed("Second");
    const ScriptClassPtr mismatched = ScriptClassNamed("Mismatched");
    CallMethod(first, "Hit", {type("Int32"), type("String")}, keeper("first"));
    // The extra info parameter does not clash with the first behaviour's shorter signature,
    // because the info is not among the arguments written. Both methods can therefore read the
    // same bytes.
    CallMethod(second, "Hit", {type("Int32"), type("String"), infoStruct}, keeper("second"));
    CallMethod(mismatched, "Hit", {type("Single"), type("String")}, keeper("mismatched"));
    NetworkView* view = MakeViewEntity(SceneView, {first, second});

    ASSERT_TRUE(view->SendCall("Hit", CallTarget::Others, Arguments({Int(7), Text("hi")})));
    // Two packets for two players, one each, and not one per behaviour.
    ASSERT_EQ(peer->sent.size(), 2u);
    // The expected bytes are built by hand: id, mode, one number and one text. A second copy of
    // the arguments for the second behaviour, or an info on the wire, would make the comparison
    // fail.
    PacketBitStream once;
    SceneView.Write(once);
    once.WriteUnsigned(CallTarget::Others, 3);
    WriteI32(once, 7);
    PacketStringCodec::Encode("hi", once);
    EXPECT_EQ(peer->sent[0].data, Bytes(once));
    // Others leaves out the sender, so the server must not have run its own behaviours.
    EXPECT_TRUE(heard.empty());

    // A player's call of target Others runs here on both behaviours with the same arguments.
    QueueCall(ClientAt, "Hit", peer->sent[0].data, 900);
    peer->sent.clear();
    manager->Update();
    // The order follows the order in which the behaviours were put on the entity.
    EXPECT_EQ(heard, (std::vector<std::string>{"first:7:hi", "second:7:hi"}));

    // The first behaviour accepts an Int32 and the other wants a Single. One mismatch refuses the
    // whole call, so that no receiver could run one behaviour and misread the bytes for the other.
    NetworkView* refused = MakeViewEntity({0, 2, 1}, {first, mismatched});
    peer->sent.clear();
    reports.Clear();
    EXPECT_FALSE(refused->SendCall("Hit", CallTarget::Others, Arguments({Int(7), Text("hi")})));
    EXPECT_TRUE(peer->sent.empty());
    EXPECT_EQ(reports.CountContaining({"argument 0 is a"}), 1u);
}

TEST_F(RemoteCallTest, TargetAllRunsHereBeforeItIsSent)
{
    StartServerWithPlayers(1);
    const ScriptClassPtr caller = ScriptClassNamed("Caller");
    // 99 stands for "did not run", a number no packet count in this test reaches.
    size_t sentWhenRun = 99;
    CallMethod(caller, "Hit", {fake.CoreClass("Int32")}, [&](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
        // Taking the count inside the callback is what shows the order: 0 here and 1 after the
        // send means that the method ran first.
        sentWhenRun = peer->sent.size();
        return nullptr;
    });
    NetworkView* view = MakeViewEntity(SceneView, {caller});
    ASSERT_TRUE(view->SendCall("Hit", CallTarget::All, Arguments({Int(1)})));
    EXPECT_EQ(sentWhenRun, 0u);
    EXPECT_EQ(peer->sent.size(), 1u);

    // Not connected: nothing runs and nothing is sent.
    manager->Disconnect(0, true);
    // Reset to the marker, because the earlier run left 0 there and a second run would otherwise
    // go unnoticed.
    sentWhenRun = 99;
    peer->sent.clear();
    EXPECT_FALSE(view->SendCall("Hit", CallTarget::All, Arguments({Int(1)})));
    EXPECT_EQ(sentWhenRun, 99u);
    EXPECT_TRUE(peer->sent.empty());
}

// Sends write into a stream kept between them: a call sent while another is being run here
// must not write over it, and a later call must not keep anything of either.
TEST_F(RemoteCallTest, ACallSentWhileAnotherRunsHereLeavesBothCallsWhole)
{
    StartServerWithPlayers(1);
    const ScriptClassPtr caller = ScriptClassNamed("Caller");
    // Captured by reference and filled in later: the callback has to exist before the entity is
    // made, but it needs the entity's view when it runs.
    NetworkView* view = nullptr;
    bool echoed = false;
    // Sends a second call from inside the first. Its 3000 letters are far longer than the outer
    // call's single number, so writing into the same stream would destroy the outer call's bytes.
    CallMethod(caller, "Hit", {fake.CoreClass("Int32")}, [&](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
        if (!echoed)
            echoed = view->SendCall("Echo", CallTarget::Others, Arguments({Int(99), Text(std::string(3000, 'e'))}));
        return nullptr;
    });
    CallMethod(caller, "Echo", {fake.CoreClass("Int32"), fake.CoreClass("String")});
    view = MakeViewEntity(SceneView, {caller});
    // Builds the bytes a lone call would have. An empty text stands for a method without a text
    // parameter, as for Hit, and adds nothing to the stream.
    const auto expected = [](int32_t mode, int32_t number, const std::string& text) {
        PacketBitStream stream;
        SceneView.Write(stream);
        stream.WriteUnsigned(static_cast<uint64_t>(mode), 3);
        WriteI32(stream, number);
        if (!text.empty())
            PacketStringCodec::Encode(text, stream);
        return Bytes(stream);
    };

    ASSERT_TRUE(view->SendCall("Hit", CallTarget::All, Arguments({Int(1)})));
    ASSERT_TRUE(echoed);
    ASSERT_EQ(peer->sent.size(), 2u);
    // Echo goes out first although Hit was called first, since target All runs the method here
    // before sending and Echo is sent during that run.
    EXPECT_EQ(peer->sent[0].procedure, "Echo");
    EXPECT_EQ(peer->sent[0].data, expected(CallTarget::Others, 99, std::string(3000, 'e')));
    EXPECT_EQ(peer->sent[1].procedure, "Hit");
    EXPECT_EQ(peer->sent[1].data, expected(CallTarget::All, 1, ""));

    // The longest text grows the kept stream past what it keeps; the short call after it is whole.
    const std::string texts[] = {std::string(4095, 'b'), "x", "yz"};
    // The lengths go from 4095 letters down to one and up to two, so bits left over from a longer
    // call, or a write position not set back, would spoil the next comparison.
    for (int32_t number = 0; number < 3; ++number) {
        SCOPED_TRACE(number);
        peer->sent.clear();
        ASSERT_TRUE(view->SendCall("Echo", CallTarget::Others, Arguments({Int(number), Text(texts[number])})));
        ASSERT_EQ(peer->sent.size(), 1u);
        EXPECT_EQ(peer->sent[0].data, expected(CallTarget::Others, number, texts[number]));
    }
}

TEST_F(RemoteCallTest, AClientsCallToAPlayerGoesThroughTheServerWithTheForwardBit)
{
    ConnectAsClient(3);
    const ScriptClassPtr caller = ScriptClassNamed("Caller");
    CallMethod(caller, "Hit", {fake.CoreClass("Int32")});
    NetworkView* view = MakeViewEntity(SceneView, {caller});
    // The client has no direct way to another player, so the packet goes to the server and must
    // name the receiver, here player 5.
    ASSERT_TRUE(view->SendCallToPlayer("Hit", 5, Arguments({Int(77)})));
    ASSERT_EQ(peer->sent.size(), 1u);
    EXPECT_EQ(peer->sent[0].target, ServerAt);
    EXPECT_EQ(peer->sent[0].procedure, "Hit");
    PacketBitStream call(peer->sent[0].data.data(), peer->sent[0].data.size());
    const SentHeader header = ReadHeader(call);
    EXPECT_EQ(header.viewId, SceneView);
    EXPECT_EQ(header.mode, 3u);
    EXPECT_TRUE(header.forward);
    EXPECT_EQ(header.player, 5u);
    int32_t value = 0;
    // Reading the value straight after the header proves that the arguments begin right behind the
    // player number.
    EXPECT_TRUE(ReadI32(call, value));
    EXPECT_EQ(value, 77);
}

TEST_F(RemoteCallTest, TheServerPassesAForwardedCallOnWithTheForwardBitClear)
{
    StartServerWithPlayers(5);
    // The server knows the call's name from the scripts it loaded; none of this test's declares it.
    NetworkView::RegisterCallName("Hit");
    PacketBitStream forwarded;
    SceneView.Write(forwarded);
    // Mode 3 is a call to one player. The set bit and the number 5 after it ask the server to pass
    // the call on.
    forwarded.WriteUnsigned(3, 3);
    forwarded.Write1();
    WriteU32(forwarded, 5);
    WriteI32(forwarded, 77);
    // The length in bits is given along with the bytes, because a call need not end on a byte
    // boundary and padding is not part of it.
    QueueCall(ClientAt, "Hit", Bytes(forwarded), 1234, forwarded.BitsUsed());
    manager->Update();
    ASSERT_EQ(peer->sent.size(), 1u);
    // Player 5 is at port 30005; the other four players must get nothing, as the single packet
    // above shows.
    EXPECT_EQ(peer->sent[0].target, PeerAddress::FromHostOrder(0x7F000001, 30005));
    PacketBitStream passed(peer->sent[0].data.data(), peer->sent[0].data.size());
    const SentHeader header = ReadHeader(passed);
    EXPECT_EQ(header.mode, 3u);
    // With the bit clear the player number is gone as well, so the passed call is 32 bits shorter
    // and its argument moves up. Reading 77 below confirms that the server copied the argument
    // from the right position.
    EXPECT_FALSE(header.forward);
    int32_t value = 0;
    EXPECT_TRUE(ReadI32(passed, value));
    EXPECT_EQ(value, 77);
}

TEST_F(RemoteCallTest, TheServerRelaysCallsToTheOthersKeepingTheSendersTimeAndHonoursGroups)
{
    StartServerWithPlayers(3);
    const ScriptClassPtr caller = ScriptClassNamed("Caller");
    std::vector<RemoteCallInfo> infos;
    CallMethod(caller, "Hit", {fake.CoreClass("Int32"), infoStruct},
               [&](void*, void** arguments, ScriptObjectPtr*) -> ScriptObjectPtr {
                   infos.push_back(InfoAt(arguments, 1));
                   return nullptr;
               });
    MakeViewEntity(SceneView, {caller});
    // Coming from a player, both targets have the same effect on the server: it runs the method
    // once and relays the call to players 2 and 3, but not back to player 1.
    for (int32_t target : {CallTarget::Others, CallTarget::All}) {
        SCOPED_TRACE(target);
        PacketBitStream call;
        SceneView.Write(call);
        call.WriteUnsigned(static_cast<uint32_t>(target), 3);
        WriteI32(call, 1);
        infos.clear();
        QueueCall(ClientAt, "Hit", Bytes(call), 4321);
        manager->Update();
        ASSERT_EQ(peer->sent.size(), 2u);
        EXPECT_EQ(peer->sent[0].target, SecondAt);
        EXPECT_EQ(peer->sent[1].target, PeerAddress::FromHostOrder(0x7F000001, 30003));
        // The relay keeps the time the sender's packet carried. The same 4321 reaches the server's
        // own script as 4.321 seconds.
        EXPECT_EQ(peer->sent[0].time, 4321u);
        EXPECT_EQ(peer->sent[1].time, 4321u);
        ASSERT_EQ(infos.size(), 1u);
        EXPECT_EQ(infos[0].timestamp, 4.321);
        EXPECT_EQ(infos[0].sender, 1);
        EXPECT_EQ(infos[0].viewId, SceneView);
        // Emptied at the end of the pass, so the check on the server-only call after the loop
        // starts from nothing too.
        peer->sent.clear();
    }

    // A call to the server alone is not relayed.
    PacketBitStream toServer;
    SceneView.Write(toServer);
    toServer.WriteUnsigned(CallTarget::Server, 3);
    WriteI32(toServer, 1);
    QueueCall(ClientAt, "Hit", Bytes(toServer), 10);
    manager->Update();
    EXPECT_TRUE(peer->sent.empty());

    // Player 3 gets no group 0, and group 0 from player 1 is not received.
    manager->SetPlayerGroupSend(3, 0, false);
    PacketBitStream others;
    SceneView.Write(others);
    others.WriteUnsigned(CallTarget::Others, 3);
    WriteI32(others, 1);
    QueueCall(PeerAddress::FromHostOrder(0x7F000001, 30002), "Hit", Bytes(others), 10);
    manager->Update();
    ASSERT_EQ(peer->sent.size(), 1u);
    EXPECT_EQ(peer->sent[0].target, ClientAt);
    // Refusing a group on receipt acts before both effects: the call is neither run here nor
    // relayed, although player 2 could still be sent group 0.
    manager->SetPlayerGroupReceive(1, 0, false);
    peer->sent.clear();
    infos.clear();
    QueueCall(ClientAt, "Hit", Bytes(others), 10);
    manager->Update();
    EXPECT_TRUE(peer->sent.empty());
    EXPECT_TRUE(infos.empty());
}

// A player that left is no longer among the others a call is relayed to.
TEST_F(RemoteCallTest, TheServerRelaysNothingToAPlayerThatLeft)
{
    StartServerWithPlayers(3);
    const ScriptClassPtr caller = ScriptClassNamed("Caller");
    CallMethod(caller, "Hit", {fake.CoreClass("Int32")});
    MakeViewEntity(SceneView, {caller});
    // The departure is handled in an update of its own, and the packets recorded up to then are
    // dropped, so the count below covers the relay alone.
    peer->Queue(SecondAt, {PacketMessageId::DisconnectionNotification});
    manager->Update();
    peer->sent.clear();

    PacketBitStream call;
    SceneView.Write(call);
    call.WriteUnsigned(CallTarget::Others, 3);
    WriteI32(call, 1);
    QueueCall(ClientAt, "Hit", Bytes(call), 10);
    manager->Update();
    ASSERT_EQ(peer->sent.size(), 1u);
    EXPECT_EQ(peer->sent[0].target, PeerAddress::FromHostOrder(0x7F000001, 30003));
    // The server still runs the call itself, once; the departure changes the list of receivers and
    // nothing else.
    EXPECT_EQ(calls, (std::vector<std::string>{"Caller.Hit"}));
}

TEST_F(RemoteCallTest, BufferedCallsReachNewPlayersInOrderUntilRemoved)
{
    StartServerWithPlayers(1);
    const ScriptClassPtr caller = ScriptClassNamed("Caller");
    CallMethod(caller, "First", {fake.CoreClass("Int32")});
    CallMethod(caller, "Second", {fake.CoreClass("Int32")});
    NetworkView* view = MakeViewEntity(SceneView, {caller});
    // The buffered flag is combined with the target and travels in the same three bits of mode.
    ASSERT_TRUE(view->SendCall("First", CallTarget::Others | CallTarget::Buffered, Arguments({Int(1)})));
    PacketBitStream fromPlayer;
    SceneView.Write(fromPlayer);
    fromPlayer.WriteUnsigned(CallTarget::All | CallTarget::Buffered, 3);
    WriteI32(fromPlayer, 2);
    QueueCall(ClientAt, "Second", Bytes(fromPlayer), 10);
    manager->Update();
    ASSERT_EQ(manager->BufferedCalls().size(), 2u);
    // A buffered call remembers who made it: 0 for the server's own call, 1 for the one received
    // from the player. Removal by player relies on this number.
    EXPECT_EQ(manager->BufferedCalls()[0].playerId, 0);
    EXPECT_EQ(manager->BufferedCalls()[1].playerId, 1);

    // Player 1 leaves; the next player still gets both calls, in order, after the welcome.
    peer->Queue(ClientAt, {PacketMessageId::DisconnectionNotification});
    // Queued after the departure, so a single update handles both in that order and the buffer is
    // read when its maker is already gone.
    peer->Queue(SecondAt, HelloPacket());
    peer->sent.clear();
    manager->Update();
    ASSERT_EQ(peer->sent.size(), 3u);
    EXPECT_EQ(peer->sent[0].data[0], MultiplayerMessageId::Welcome);
    EXPECT_EQ(peer->sent[1].procedure, "First");
    EXPECT_EQ(peer->sent[2].procedure, "Second");
    EXPECT_EQ(peer->sent[2].target, SecondAt);
    // The stored call is replayed with the bytes it was received with, mode included; it is not
    // written anew.
    EXPECT_EQ(peer->sent[2].data, Bytes(fromPlayer));

    // Group 1 is not in the mask; player -1 and the zero id match everything else.
    ASSERT_TRUE(view->SendCall("First", CallTarget::Others | CallTarget::Buffered, Arguments({Int(3)})));
    // The group is recorded when a call is buffered. The calls made before this line stay in group
    // 0 and the next one goes into group 1.
    view->SetGroup(1);
    ASSERT_TRUE(view->SendCall("First", CallTarget::Others | CallTarget::Buffered, Arguments({Int(4)})));
    ASSERT_EQ(manager->BufferedCalls().size(), 4u);
    // The mask has one bit per group, so 1 selects group 0. Of the four calls, in groups 0, 0, 0
    // and 1, three go and the last stays.
    manager->RemoveBufferedCalls(-1, NetworkViewId{}, 1u << 0);
    ASSERT_EQ(manager->BufferedCalls().size(), 1u);
    EXPECT_EQ(manager->BufferedCalls()[0].group, 1);
}

TEST_F(RemoteCallTest, AClientRemovesOnlyItsOwnBufferedCalls)
{
    StartServerWithPlayers(2);
    const ScriptClassPtr caller = ScriptClassNamed("Caller");
    CallMethod(caller, "Hit", {});
    MakeViewEntity(SceneView, {caller});
    for (const PeerAddress& from : {ClientAt, SecondAt}) {
        PacketBitStream call;
        SceneView.Write(call);
        call.WriteUnsigned(CallTarget::Others | CallTarget::Buffered, 3);
        QueueCall(from, "Hit", Bytes(call), 10);
    }
    manager->Update();
    ASSERT_EQ(manager->BufferedCalls().size(), 2u);
    // Leaves the view id at its default and sets the full group mask, so the player number alone
    // decides what the request asks for.
    const auto removal = [](int32_t player) {
        PacketBitStream stream;
        RemoveBufferedCallsMessage message;
        message.playerId = player;
        message.groupMask = ~0u;
        message.Write(stream);
        return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.BytesUsed());
    };
    reports.Clear();
    // Player 1 asks for the removal of player 2's calls, which must be refused, reported, and
    // leave the buffer as it was.
    peer->Queue(ClientAt, removal(2));
    manager->Update();
    EXPECT_EQ(manager->BufferedCalls().size(), 2u);
    EXPECT_EQ(reports.CountContaining({"Refused a request", "player 2"}), 1u);
    // From a client, -1 covers the calls of that client and not those of everyone, unlike the same
    // number given by the server itself. Player 2's call therefore stays.
    peer->Queue(ClientAt, removal(-1));
    manager->Update();
    ASSERT_EQ(manager->BufferedCalls().size(), 1u);
    EXPECT_EQ(manager->BufferedCalls()[0].playerId, 2);
}

TEST_F(RemoteCallTest, AClientsRemovalTravelsAsItsMessage)
{
    ConnectAsClient(3);
    // Mask 5 is binary 101, groups 0 and 2. The -1 must go out unchanged, not replaced by the
    // client's own number 3.
    manager->RemoveBufferedCalls(-1, NetworkViewId{0, 60, 0}, 5u);
    ASSERT_EQ(peer->sent.size(), 1u);
    EXPECT_EQ(peer->sent[0].target, ServerAt);
    PacketBitStream stream(peer->sent[0].data.data(), peer->sent[0].data.size());
    uint8_t id = 0;
    // The message id is taken off first, because Read begins with the fields after it.
    ASSERT_TRUE(ReadU8(stream, id));
    EXPECT_EQ(id, MultiplayerMessageId::RemoveBufferedCalls);
    RemoveBufferedCallsMessage message;
    ASSERT_TRUE(message.Read(stream));
    EXPECT_EQ(message.playerId, -1);
    EXPECT_EQ(message.viewId, (NetworkViewId{0, 60, 0}));
    EXPECT_EQ(message.groupMask, 5u);
}

TEST_F(RemoteCallTest, AReceivedArrayCountBeyondTheBitsLeftIsRefusedBeforeAnyArrayIsMade)
{
    StartServerWithPlayers(1);
    const ScriptClassPtr caller = ScriptClassNamed("Caller");
    CallMethod(caller, "Vectors", {ArrayOf(vectorStruct)});
    MakeViewEntity(SceneView, {caller});
    struct Case {
        uint32_t count;
        uint32_t bytesSent;
        bool runs;
    };
    // A vector takes 12 bytes, so a count of 3 needs 36: 35 are refused and 36 run. A count of
    // 1000000 claims 12 million bytes with 24 present. A count of 0 needs none and still runs,
    // with an empty array.
    for (const Case& c : std::vector<Case>{{1000000, 24, false}, {3, 35, false}, {3, 36, true}, {0, 0, true}}) {
        SCOPED_TRACE(c.count);
        PacketBitStream call;
        SceneView.Write(call);
        call.WriteUnsigned(CallTarget::Server, 3);
        WriteU32(call, c.count);
        for (uint32_t i = 0; i < c.bytesSent; ++i)
            WriteU8(call, 0);
        calls.clear();
        reports.Clear();
        // Marks how many script objects exist before the call. An unchanged mark afterwards shows
        // that the count was rejected before an array was allocated for it.
        const size_t mark = fake.ObjectMark();
        // The exact bit length is passed on, so the bits left after the count are just those of
        // the case.
        QueueCall(ClientAt, "Vectors", Bytes(call), 10, call.BitsUsed());
        manager->Update();
        EXPECT_EQ(calls.size(), c.runs ? 1u : 0u);
        if (!c.runs) {
            EXPECT_EQ(fake.ObjectMark(), mark);
            EXPECT_EQ(reports.CountContaining({"could not be read"}), 1u);
        }
    }
}

}  // namespace
