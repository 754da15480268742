// The network view's and the bit stream's script calls on the fake runtime, through their
// registered addresses: the four tables, the manager entries, the integer settings of the
// manager and a view, the connection test's cached result, a ping's time, every value kind
// through a written and a read stream, the bool byte, a bit stream kept past the serialize
// callback, and the view's group, observed object, view id and null receivers.

#include "modules/network/bindings/multiplayer_bindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "math/quaternion.h"
#include "math/vector3.h"
#include "modules/network/bindings/network_int_field.h"
#include "modules/network/multiplayer/connection_tester.h"
#include "modules/network/multiplayer/network_bit_stream_object.h"
#include "modules/network/multiplayer/ping_request.h"
#include "modules/network/multiplayer/state_sync_serializer.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/modules/network/multiplayer/remote_call_fixture.h"

namespace {

// Calls native functions the way scripts do: by registered name, through a raw address cast to a
// typed function pointer. The fixture declares the script classes the bindings need on a fake
// runtime, registers the bindings, and offers Call to invoke one and Raised to fetch and clear the
// exception it left. Tests call through these and then check the native side: the manager, the
// view or the packets recorded by the peer. A pending exception stays until it is taken, so Raised
// follows the calls whose outcome matters. The prefixes here are joined to a call's name by Name.
constexpr const char* Stream = "Engine.Core.NetworkBitStream::";
constexpr const char* View = "Engine.Core.NetworkView::";

// Gives the full name a call is registered under, for example "Engine.Core.NetworkView::SetGroup".
std::string Name(const char* group, const char* call) { return std::string(group) + call; }

class MultiplayerBindingsTest : public RemoteCallTest {
protected:
    void SetUp() override
    {
        RemoteCallTest::SetUp();
        // A fatal assertion in the base's SetUp returns only from that function, so this one has
        // to stop by itself before using a half-built runtime.
        if (HasFatalFailure())
            return;
        bitStreamClass = EngineClass("NetworkBitStream", engineObject);
        viewClass = EngineClass("NetworkView", behaviour);
        EngineClass("Entity", engineObject);
        hostDataClass = EngineClass("HostData", root);
        const ScriptTypePtr text = ScriptFakeRuntime::TypeOf(fake.CoreClass("String"));
        const ScriptTypePtr number = ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"));
        const ScriptTypePtr flag = ScriptFakeRuntime::TypeOf(fake.CoreClass("Boolean"));
        // The fields of the host-data class, under the names the host list test reads back. "ip"
        // is an array of strings, since a host can have several addresses.
        for (const auto& [name, type] : std::vector<std::pair<const char*, ScriptTypePtr>>{
                 {"useNat", flag}, {"gameType", text}, {"gameName", text}, {"connectedPlayers", number},
                 {"playerLimit", number}, {"ip", ScriptFakeRuntime::TypeOf(ArrayOf(fake.CoreClass("String")))},
                 {"port", number}, {"passwordProtected", flag}, {"comment", text}, {"guid", text}})
            fake.AddField(hostDataClass, name, type);
        // The classes and fields are declared above, before the lookups are built, so that the
        // lookups can include them.
        CoreScriptClasses::Build();
        core->RebuildNativeClassIndex();
        registered = MultiplayerBindings::RegisterAll();
        // Reports made during set-up are dropped, so a test that counts reports sees only its own.
        reports.Clear();
    }

    // Calls a registered function by name. The signature is deduced from the arguments as written,
    // and the compiler cannot check it against the real function, so each argument needs the exact
    // type: 0.0f and not 0 for a float, an int32_t pointer for a player. An unregistered name
    // fails the test and gives an empty result instead of a jump through null.
    template <class Result, class... Arguments>
    Result Call(const std::string& name, Arguments... arguments)
    {
        const void* address = fake.FindInternalCall(name.c_str());
        EXPECT_NE(address, nullptr) << name << " is not registered";
        if (address == nullptr) {
            if constexpr (std::is_void_v<Result>)
                return;
            else
                return Result{};
        }
        using Function = Result (*)(Arguments...);
        // The lookup returns a const pointer, and reinterpret_cast may not remove const, hence the
        // second cast.
        return reinterpret_cast<Function>(const_cast<void*>(address))(arguments...);
    }
    static ScriptObjectPtr WrapperOf(NativeObject* object) { return ScriptObject::GetOrCreateWrapper(object); }
    // "Class: message" of the pending exception, "" when none; clears it.
    std::string Raised()
    {
        // Taking the exception also clears it, so a second call gives "" unless something raised
        // again in between.
        ScriptExceptionPtr exception = fake.TakePendingException();
        if (exception == nullptr)
            return "";
        return fake.ClassNameOf(exception) + ": " + fake.ExceptionMessage(exception);
    }

    // Every kind of value, written by the script calls.
    struct Values {
        // A byte rather than a bool, so that a test can pass values other than 0 and 1.
        uint8_t flag = 1;
        uint8_t byte = 0;
        int16_t shortValue = 0;
        int32_t integer = 0;
        float number = 0.0f;
        Vector3f vector{0, 0, 0};
        Quaternionf rotation{0, 0, 0, 1};
        NetworkViewId id;
        std::string text;
    };
    // Runs the serialize calls in one fixed order. The same function writes and reads, so both
    // sides agree on the order of the values; a reader that took them in another order would get
    // the wrong ones.
    void SerializeAll(ScriptObjectPtr stream, Values& values)
    {
        Call<void>(Name(Stream, "SerializeBool"), stream, &values.flag);
        Call<void>(Name(Stream, "SerializeByte"), stream, &values.byte);
        Call<void>(Name(Stream, "SerializeShort"), stream, &values.shortValue);
        Call<void>(Name(Stream, "SerializeInt"), stream, &values.integer);
        Call<void>(Name(Stream, "SerializeFloat"), stream, &values.number, 0.0f);
        Call<void>(Name(Stream, "SerializeVector3"), stream, &values.vector, 0.0f);
        Call<void>(Name(Stream, "SerializeQuaternion"), stream, &values.rotation, 0.0f);
        Call<void>(Name(Stream, "SerializeViewId"), stream, &values.id);
        // Text is the exception among the values: it is passed in as a string and the result is
        // returned, where the others are changed through their pointer.
        ScriptStringArg text;
        text.Set(ScriptString::NewFromUtf8Len(values.text.data(), static_cast<int32_t>(values.text.size())));
        values.text = ScriptString::ToStdString(Call<ScriptStringPtr>(Name(Stream, "SerializeString"), stream, text));
    }

    // Copies a field's bytes out of a script object, at the offset the runtime gives. T must have
    // the field's size, which is why script booleans are read as uint8_t. An unknown field fails
    // the test and gives a zero value.
    template <class T>
    static T FieldOf(ScriptObjectPtr object, const char* name)
    {
        T value{};
        const ScriptFieldPtr field = ScriptClass::FieldByName(ScriptObject::Class(object), name);
        EXPECT_NE(field, nullptr) << name;
        if (field != nullptr)
            std::memcpy(&value, reinterpret_cast<const char*>(object) + ScriptField::Offset(field), sizeof(T));
        return value;
    }
    static std::string TextOf(ScriptObjectPtr object, const char* name)
    {
        return ScriptString::ToStdString(FieldOf<ScriptStringPtr>(object, name));
    }

    ScriptClassPtr bitStreamClass = nullptr;
    ScriptClassPtr viewClass = nullptr;
    ScriptClassPtr hostDataClass = nullptr;
    uint32_t registered = 0;
};

}  // namespace

TEST_F(MultiplayerBindingsTest, TheFourTablesRegisterEachOfTheirEntriesOnce)
{
    std::set<std::string> names;
    uint32_t count = 0;
    // Each table ends at an entry with a null name. The set catches a name used twice, within one
    // table or across the four, and the lookup shows that the runtime holds the very function the
    // entry names.
    for (auto table : {MultiplayerBindings::ManagerEntries(), MultiplayerBindings::PingEntries(),
                       MultiplayerBindings::ViewEntries(), MultiplayerBindings::BitStreamEntries()}) {
        for (const NativeCallBinding& entry : table) {
            if (entry.Name() == nullptr)
                break;
            EXPECT_TRUE(names.insert(entry.Name()).second) << entry.Name();
            EXPECT_EQ(fake.FindInternalCall(entry.Name()), entry.Function()) << entry.Name();
            ++count;
        }
    }
    // 109 entries in all, the same number RegisterAll returned in SetUp.
    EXPECT_EQ(count, 85u + 5u + 8u + 11u);
    EXPECT_EQ(registered, count);
}

TEST_F(MultiplayerBindingsTest, EveryValueKindComesBackFromTheStreamItWasWrittenTo)
{
    PacketBitStream written;
    // The second argument is the direction: false writes, true reads.
    StateSyncSerializer writer(written, false);
    ScriptObjectPtr writing = NetworkBitStreamObject::New(writer);
    ASSERT_NE(writing, nullptr);
    EXPECT_TRUE(Call<bool>(Name(Stream, "IsWriting"), writing));
    EXPECT_FALSE(Call<bool>(Name(Stream, "IsReading"), writing));
    Values sent;
    sent.flag = 2;  // any non-zero byte is true
    sent.byte = 200;
    sent.shortValue = -12345;
    sent.integer = -7;
    sent.number = 2.5f;
    sent.vector = Vector3f(1, -2, 3);
    sent.rotation = Quaternionf(0, 0.6f, 0, 0.8f);
    sent.id = NetworkViewId{3, 40, 1};
    sent.text = "the state's name";
    SerializeAll(writing, sent);
    EXPECT_EQ(Raised(), "");
    // Written, the bool is left as 1 and the text as it was.
    EXPECT_EQ(sent.flag, 1);
    EXPECT_EQ(sent.text, "the state's name");

    // The reader gets just the bytes that were used, so reading more than was written would run
    // past the end.
    PacketBitStream read(written.Data(), written.BytesUsed());
    StateSyncSerializer reader(read, true);
    ScriptObjectPtr reading = NetworkBitStreamObject::New(reader);
    EXPECT_TRUE(Call<bool>(Name(Stream, "IsReading"), reading));
    EXPECT_FALSE(Call<bool>(Name(Stream, "IsWriting"), reading));
    Values got;
    // Starts at 0, against the default of 1, so the 1 expected below can only come from the
    // stream.
    got.flag = 0;
    SerializeAll(reading, got);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(got.flag, 1);
    EXPECT_EQ(got.byte, 200);
    EXPECT_EQ(got.shortValue, -12345);
    EXPECT_EQ(got.integer, -7);
    // Compared exactly: the floats come back without rounding, even 0.6, which has no exact binary
    // form.
    EXPECT_EQ(got.number, 2.5f);
    EXPECT_EQ(got.vector.y, -2.0f);
    EXPECT_EQ(got.vector.z, 3.0f);
    EXPECT_EQ(got.rotation.y, 0.6f);
    EXPECT_EQ(got.rotation.w, 0.8f);
    EXPECT_EQ(got.id.prefix, 3);
    EXPECT_EQ(got.id.number, 40);
    EXPECT_EQ(got.id.sceneFlag, 1);
    EXPECT_EQ(got.text, "the state's name");
    EXPECT_TRUE(reader.IsOk());
}

TEST_F(MultiplayerBindingsTest, AStreamKeptPastTheSerializeCallbackRaisesNullReference)
{
    ScriptClassPtr syncClass = ScriptClassNamed("Synced");
    ScriptObjectPtr kept = nullptr;
    int32_t score = 42;
    // The callback keeps the stream object it is handed and also writes through it, which shows
    // that the same object works during the callback and fails only afterwards.
    AddMethod(syncClass, NetworkView::SerializeCallbackName, {bitStreamClass, infoStruct}, nullptr, false,
              [&](void*, void** arguments, ScriptObjectPtr*) -> ScriptObjectPtr {
                  kept = static_cast<ScriptObjectPtr>(arguments[0]);
                  Call<void>(Name(Stream, "SerializeInt"), kept, &score);
                  return nullptr;
              });
    StartServerWithPlayers(1);
    NetworkView* view = MakeViewEntity({0, 1, 1}, {});
    view->SetStateSynchronization(2);
    Behaviour* synced = AddBehaviour(view->GetEntity(), syncClass);
    // The view refers to the observed object by instance id, not by pointer.
    view->SetObserved(ObjectRef{synced->GetInstanceId()});
    // Sending the state runs the callback above, which sets kept, and puts one packet on the peer.
    view->SendState(view->GetOwnerAddress(), true);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(peer->sent.size(), 1u);
    EXPECT_EQ(Raised(), "");

    // A stream whose serializer is gone and a null stream raise the same exception with the same
    // message.
    const std::string missing = std::string("NullReferenceException: ") + HandleStyle::MissingRecordMessage;
    Call<void>(Name(Stream, "SerializeInt"), kept, &score);
    EXPECT_EQ(Raised(), missing);
    EXPECT_FALSE(Call<bool>(Name(Stream, "IsReading"), kept));
    EXPECT_EQ(Raised(), missing);
    Call<void>(Name(Stream, "SerializeInt"), ScriptObjectPtr{nullptr}, &score);
    EXPECT_EQ(Raised(), missing);
    // The refused calls sent nothing more.
    EXPECT_EQ(peer->sent.size(), 1u);
}

TEST_F(MultiplayerBindingsTest, TheViewsGroupObservedObjectAndIdGoThroughTheView)
{
    NetworkView* view = MakeViewEntity({0, 7, 1}, {});
    ScriptObjectPtr self = WrapperOf(view);
    ASSERT_NE(self, nullptr);

    Call<void>(Name(View, "SetGroup"), self, 31);
    EXPECT_EQ(view->GetGroup(), 31);
    // 31 is the highest group. 32 is reported as out of range, raises nothing and leaves the old
    // group in place.
    Call<void>(Name(View, "SetGroup"), self, 32);
    EXPECT_EQ(view->GetGroup(), 31);
    EXPECT_EQ(reports.CountContaining({"out of range"}), 1u);

    // The view stores the object's instance id, and null is stored as 0.
    Call<void>(Name(View, "SetObserved"), self, WrapperOf(view->GetEntity()));
    EXPECT_EQ(view->GetObserved().instanceId, view->GetEntity()->GetInstanceId());
    Call<void>(Name(View, "SetObserved"), self, ScriptObjectPtr{nullptr});
    EXPECT_EQ(view->GetObserved().instanceId, 0);

    Call<void>(Name(View, "SetSynchronization"), self, 2);
    EXPECT_EQ(view->GetStateSynchronization(), 2);
    // View ids cross the call by pointer in both directions: the getter fills the caller's id and
    // the setter reads from it.
    NetworkViewId id;
    Call<void>(Name(View, "GetViewId"), self, &id);
    EXPECT_EQ(id.number, 7);
    const NetworkViewId other{0, 9, 1};
    Call<void>(Name(View, "SetViewId"), self, &other);
    EXPECT_EQ(view->GetViewId().number, 9);
    // Not connected, the scope of player 1 cannot change.
    const int32_t player = 1;
    EXPECT_FALSE(Call<bool>(Name(View, "SetScope"), self, &player, 1));
    EXPECT_EQ(Raised(), "");
}

// The manager's level prefix and a live view's mode: the mode moves the view between the
// manager's synchronised and unsynchronised lists, whichever entry writes it.
TEST_F(MultiplayerBindingsTest, TheIntegerSettingsOfTheManagerAndAViewAreStoredAndAnswered)
{
    // This entry sets the level prefix. The plain function below writes the same setting and
    // returns the value it was given; negative values are accepted.
    Call<void>(Name("Engine.Core.Network::", "SetManagerWord"), 7);
    EXPECT_EQ(manager->LevelPrefix(), 7);
    EXPECT_EQ(SetNetworkIntField(*manager, -3), -3);
    EXPECT_EQ(manager->LevelPrefix(), -3);

    // The entity is made inactive and activated only after the view is attached; the view must
    // then have joined the manager, or the lists below would have nothing to move.
    Entity* entity = MakeEntity("Viewed", false);
    auto* view = static_cast<NetworkView*>(ProduceObject(&NetworkView::typeRecord, 0, Label50, CreateMode::Normal));
    entity->AddComponentInternal(view);
    entity->Activate();
    ASSERT_TRUE(view->IsAddedToManager());
    const auto listed = [&](const std::vector<NetworkView*>& list) {
        return std::find(list.begin(), list.end(), view) != list.end();
    };
    // A new view starts in the synchronised list before any mode is set.
    ASSERT_TRUE(listed(manager->SynchronisedViews()));
    ScriptObjectPtr self = WrapperOf(view);
    // Mode 0 is unsynchronised, 1 and 2 are synchronised. Each way of writing the mode moves the
    // view once out of the synchronised list and once back into it.
    const struct {
        int32_t mode;
        bool throughBinding;
        bool synchronised;
    } cases[] = {{0, true, false}, {1, true, true}, {0, false, false}, {2, false, true}};
    for (const auto& step : cases) {
        if (step.throughBinding)
            Call<void>(Name(View, "SetSynchronization"), self, step.mode);
        else
            EXPECT_EQ(SetNetworkIntField(*view, step.mode), step.mode);
        EXPECT_EQ(view->GetStateSynchronization(), step.mode);
        // After every step the view must be in exactly one of the two lists; a change that added
        // it to one without removing it from the other would fail here.
        EXPECT_EQ(listed(manager->SynchronisedViews()), step.synchronised) << step.mode;
        EXPECT_EQ(listed(manager->UnsynchronisedViews()), !step.synchronised) << step.mode;
    }
    EXPECT_EQ(Raised(), "");
}

TEST_F(MultiplayerBindingsTest, ANullOrDestroyedViewRaisesBeforeAnythingIsSent)
{
    StartServerWithPlayers(1);
    const int32_t player = 1;
    const NetworkViewId id{0, 1, 1};
    ScriptStringArg name;
    name.Set(ScriptString::NewFromUtf8("Hit"));
    // Two bad receivers: no object at all, and a script object with no native view behind it,
    // which is how a destroyed view looks to a script.
    for (ScriptObjectPtr self : {ScriptObjectPtr{nullptr}, fake.NewObject(viewClass)}) {
        Call<void>(Name(View, "SendRpc"), self, name, 2, Arguments({}));
        // The message part is empty for views, unlike the one for streams and pings.
        EXPECT_EQ(Raised(), "NullReferenceException: ");
        Call<void>(Name(View, "SendRpcToPlayer"), self, name, &player, Arguments({}));
        EXPECT_EQ(Raised(), "NullReferenceException: ");
        Call<void>(Name(View, "SetViewId"), self, &id);
        EXPECT_EQ(Raised(), "NullReferenceException: ");
        Call<void>(Name(View, "SetGroup"), self, 1);
        EXPECT_EQ(Raised(), "NullReferenceException: ");
    }
    // The server has a player to send to, so an empty list shows that the receiver is checked
    // before any sending.
    EXPECT_TRUE(peer->sent.empty());
}

TEST_F(MultiplayerBindingsTest, ARemoteCallThroughTheViewReachesThePlayers)
{
    StartServerWithPlayers(1);
    ScriptClassPtr shooter = ScriptClassNamed("Shooter");
    // The receiving method takes one Int32, matching the single argument passed below.
    CallMethod(shooter, "Hit", {fake.CoreClass("Int32")});
    NetworkView* view = MakeViewEntity({0, 1, 1}, {shooter});
    ScriptStringArg name;
    name.Set(ScriptString::NewFromUtf8("Hit"));
    Call<void>(Name(View, "SendRpc"), WrapperOf(view), name, 1, Arguments({Int(5)}));
    EXPECT_EQ(Raised(), "");
    // One player is connected, so the call becomes one packet.
    ASSERT_EQ(peer->sent.size(), 1u);
    EXPECT_EQ(peer->sent[0].procedure, "Hit");
}

namespace {

constexpr const char* Net = "Engine.Core.Network::";

// Replaces the machine's own address table with one private address, so the connection test does
// not depend on the network of the host it runs on.
std::vector<uint32_t> PrivateAddresses() { return {0x0A000005}; }

}  // namespace

TEST_F(MultiplayerBindingsTest, TheManagerEntriesForwardToTheManager)
{
    StartServerWithPlayers(3);
    // With three players connected, -1 gives a limit of 3.
    Call<void>(Name(Net, "SetMaxConnections"), -1);
    EXPECT_EQ(Call<int32_t>(Name(Net, "GetMaxConnections")), 3);
    // An id no player has gives port 0 and no exception.
    const int32_t unknown = 77;
    EXPECT_EQ(Call<int32_t>(Name(Net, "GetPlayerPort"), &unknown), 0);
    const int32_t first = manager->PlayerIds().front();
    EXPECT_EQ(Call<int32_t>(Name(Net, "GetPlayerPort"), &first), 30001);
    ScriptArrayPtr players = Call<ScriptArrayPtr>(Name(Net, "GetConnections"));
    ASSERT_EQ(ScriptArray::Length(players), 3u);
    int32_t id = 0;
    // The array holds plain 32-bit ids side by side, so the element size is passed to find the
    // third one. The order is that of the manager's own list.
    std::memcpy(&id, ScriptArray::ElementAddress(players, 2, sizeof(int32_t)), sizeof(id));
    EXPECT_EQ(id, manager->PlayerIds()[2]);
    EXPECT_TRUE(Call<bool>(Name(Net, "IsServer")));
    EXPECT_EQ(Call<int32_t>(Name(Net, "GetPeerType")), 1);
    EXPECT_EQ(Raised(), "");
}

TEST_F(MultiplayerBindingsTest, WithoutAConnectionThePlayerListIsEmptyAndViewIdsCompareEveryWord)
{
    ScriptArrayPtr players = Call<ScriptArrayPtr>(Name(Net, "GetConnections"));
    ASSERT_NE(players, nullptr);
    EXPECT_EQ(ScriptArray::Length(players), 0u);
    const NetworkViewId a{1, 5, 1};
    // Differs from a only in the last word, so a comparison of prefix and number alone would call
    // them equal.
    const NetworkViewId sameNumbers{1, 5, 0};
    const NetworkViewId same{1, 5, 1};
    EXPECT_TRUE(Call<bool>(Name(Net, "ViewIdEquals"), &a, &same));
    EXPECT_FALSE(Call<bool>(Name(Net, "ViewIdEquals"), &a, &sameNumbers));
    // Filled with non-zero words first, so the zeros can only come from the call.
    NetworkViewId unassigned{3, 3, 3};
    Call<void>(Name(Net, "GetUnassignedViewId"), &unassigned);
    EXPECT_TRUE(unassigned.IsZero());
    // Not connected: starting nothing, instantiating nothing.
    const Vector3f at(0, 0, 0);
    const Quaternionf turned(0, 0, 0, 1);
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(Net, "Instantiate"), ScriptObjectPtr{nullptr}, &at, &turned, 0), nullptr);
    EXPECT_EQ(Raised(), "");
}

// Without a host-list client the poll is an empty array; each record becomes one host-data
// object with its texts, numbers and every address.
TEST_F(MultiplayerBindingsTest, APolledHostListGivesOneHostDataObjectPerRecord)
{
    ScriptArrayPtr none = Call<ScriptArrayPtr>(Name(Net, "PollHostList"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(ScriptArray::Length(none), 0u);

    // The records go straight to the conversion, so no host-list client is needed. Two names
    // change on the way: category becomes gameType and serverText becomes guid.
    HostRecord first;
    first.usesNat = 1;
    first.category = "racing";
    first.name = "night run";
    first.connectedPlayers = 3;
    first.playerLimit = 8;
    first.addresses = {"192.168.1.4", "10.0.0.2"};
    first.port = 25001;
    first.passwordProtected = 1;
    first.comment = "no cheats";
    first.serverText = "1234567";
    // Only the name is set, to show that the defaults come through as zeros and an empty address
    // list and that nothing carries over from the first record.
    HostRecord second;
    second.name = "empty";
    ScriptArrayPtr hosts = MultiplayerBindings::HostDataArray({first, second});
    ASSERT_NE(hosts, nullptr);
    ASSERT_EQ(ScriptArray::Length(hosts), 2u);
    ScriptObjectPtr host = ScriptArray::GetRef(hosts, 0);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(ScriptObject::Class(host), hostDataClass);
    EXPECT_EQ(FieldOf<uint8_t>(host, "useNat"), 1);
    EXPECT_EQ(TextOf(host, "gameType"), "racing");
    EXPECT_EQ(TextOf(host, "gameName"), "night run");
    EXPECT_EQ(FieldOf<int32_t>(host, "connectedPlayers"), 3);
    EXPECT_EQ(FieldOf<int32_t>(host, "playerLimit"), 8);
    EXPECT_EQ(FieldOf<int32_t>(host, "port"), 25001);
    EXPECT_EQ(FieldOf<uint8_t>(host, "passwordProtected"), 1);
    EXPECT_EQ(TextOf(host, "comment"), "no cheats");
    EXPECT_EQ(TextOf(host, "guid"), "1234567");
    // The field holds a reference to a string array, so it is read as a pointer and its elements
    // are fetched through the runtime.
    const auto addresses = FieldOf<ScriptArrayPtr>(host, "ip");
    ASSERT_NE(addresses, nullptr);
    ASSERT_EQ(ScriptArray::Length(addresses), 2u);
    EXPECT_EQ(ScriptString::ToStdString(reinterpret_cast<ScriptStringPtr>(ScriptArray::GetRef(addresses, 1))), "10.0.0.2");
    ScriptObjectPtr other = ScriptArray::GetRef(hosts, 1);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(TextOf(other, "gameName"), "empty");
    EXPECT_EQ(FieldOf<uint8_t>(other, "useNat"), 0);
    EXPECT_EQ(ScriptArray::Length(FieldOf<ScriptArrayPtr>(other, "ip")), 0u);
}

TEST_F(MultiplayerBindingsTest, TestConnectionKeepsItsResultUnlessForced)
{
    ConnectionTester::SetAddressTableSource(&PrivateAddresses);
    manager->SetTesterAddress("127.0.0.1", 10737);
    auto* tester = static_cast<RecordingPacketPeer*>(&manager->Tester()->Peer());
    // The first call starts the test and cannot know the answer yet; the one recorded connect
    // shows that it went out.
    EXPECT_EQ(Call<int32_t>(Name(Net, "TestConnection"), 0), ConnectionTester::Undetermined);
    ASSERT_EQ(tester->connects.size(), 1u);
    // The reply comes from the address the tester was given, and its second byte is the detected
    // type: 1 is reported as full cone. It has no effect until Update reads it.
    tester->Queue(PeerAddress::FromHostOrder(0x7F000001, 10737), {PacketMessageId::NatTypeDetectionResult, 1});
    manager->Update();
    EXPECT_EQ(Call<int32_t>(Name(Net, "TestConnection"), 0), ConnectionTester::NatFullCone);
    // Both calls share one stored result, so neither connects again.
    EXPECT_EQ(Call<int32_t>(Name(Net, "TestConnectionNat"), 0), ConnectionTester::NatFullCone);
    EXPECT_EQ(tester->connects.size(), 1u);
    // A non-zero argument discards the result and starts over, hence Undetermined again and a
    // second connect.
    EXPECT_EQ(Call<int32_t>(Name(Net, "TestConnection"), 1), ConnectionTester::Undetermined);
    EXPECT_EQ(tester->connects.size(), 2u);
    // The source is static and would otherwise carry over into later tests.
    ConnectionTester::SetAddressTableSource(nullptr);
}

TEST_F(MultiplayerBindingsTest, APingAnswersMinusOneUntilDoneAndRaisesOnceReleased)
{
    const ScriptClassPtr pingClass = EngineClass("Ping", engineObject);
    // Without a manager the request is not sent, so nothing answers it meanwhile.
    SetGlobalManager(NetworkManager::GlobalManagerSlot, nullptr);
    ScriptObjectPtr ping = fake.NewObject(pingClass);
    ScriptStringArg address;
    address.Set(ScriptString::NewFromUtf8("127.0.0.1"));
    Call<void>(Name("Engine.Core.Ping::", "Init"), ping, address);
    EXPECT_EQ(Call<int32_t>(Name("Engine.Core.Ping::", "GetTime"), ping), -1);
    EXPECT_FALSE(Call<bool>(Name("Engine.Core.Ping::", "IsDone"), ping));
    // Stands in for the network's answer: the native request is taken from the script object and
    // given a time of 12.
    static_cast<PingRequest*>(HandleStyle::RecordWord(ping))->SetReply(12);
    EXPECT_EQ(Call<int32_t>(Name("Engine.Core.Ping::", "GetTime"), ping), 12);
    EXPECT_TRUE(Call<bool>(Name("Engine.Core.Ping::", "IsDone"), ping));
    EXPECT_EQ(ScriptString::ToStdString(Call<ScriptStringPtr>(Name("Engine.Core.Ping::", "GetAddress"), ping)), "127.0.0.1");
    EXPECT_EQ(Raised(), "");
    Call<void>(Name("Engine.Core.Ping::", "Release"), ping);
    // The first release detaches the native request, so the second finds nothing to free and
    // passes quietly. Reading the time afterwards does raise.
    Call<void>(Name("Engine.Core.Ping::", "Release"), ping);
    EXPECT_EQ(Raised(), "");
    Call<int32_t>(Name("Engine.Core.Ping::", "GetTime"), ping);
    EXPECT_EQ(Raised(), std::string("NullReferenceException: ") + HandleStyle::MissingRecordMessage);
    // Puts the manager back in the global slot that was emptied above.
    SetGlobalManager(NetworkManager::GlobalManagerSlot, manager);
}
