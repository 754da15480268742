// The network transport's script calls on the fake runtime, through their registered
// addresses: the one table, host calls before the transport starts, the configuration objects'
// errors, the id counter, array lengths the arrays do not have, and socket addresses in the
// script runtime's form.

#include "modules/network/bindings/net_bind.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/memory/memory_manager.h"
#include "modules/network/bindings/net_bind_records.h"
#include "modules/network/transport/net_transport.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/scripting/script_behaviour_fixture.h"

namespace {

// Each prefix ends in "::", so Name(Transport, "Send") gives
// "Engine.Networking.NetworkTransport::Send", the full string under which the fake runtime looks
// the call up.
constexpr const char* Transport = "Engine.Networking.NetworkTransport::";
constexpr const char* Config = "Engine.Networking.NetConnectionConfig::";
constexpr const char* Topology = "Engine.Networking.NetTopology::";
constexpr const char* Global = "Engine.Networking.NetGlobalConfig::";

std::string Name(const char* group, const char* call) { return std::string(group) + call; }

class NetBindTest : public ScriptBehaviourTest {
protected:
    // Leaves the transport stopped: a test that needs it running starts it itself, so the calls
    // before Init can be tested with the same fixture.
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // A fatal assertion leaves only the function it stands in, so a failed base set-up would
        // otherwise run on into the class look-ups below.
        if (HasFatalFailure())
            return;
        configClass = EngineClass("NetConnectionConfig", engineObject);
        topologyClass = EngineClass("NetTopology", engineObject);
        globalClass = EngineClass("NetGlobalConfig", engineObject);
        // The counter outlives a single test. It is saved here and put back in TearDown, so the
        // test that sets it to 10 and counts up to 42 does not disturb others.
        savedCounter = NetBind::CounterValue();
        registered = NetBind::RegisterAll();
        reports.Clear();
    }
    // The script-side records go first, topologies before the configurations they were made from,
    // and the transport after them. The base comes last because Call still needs the fake runtime.
    // A test may already have destroyed a listed configuration, so ConnectionConfigDestroy has to
    // accept the same object twice.
    void TearDown() override
    {
        for (ScriptObjectPtr topology : topologies)
            Call<void>(Name(Topology, "TopologyDestroy"), topology);
        for (ScriptObjectPtr config : configs)
            Call<void>(Name(Config, "ConnectionConfigDestroy"), config);
        NetTransport::Shutdown();
        NetBind::SetCounterValue(savedCounter);
        ScriptBehaviourTest::TearDown();
    }

    // Result and the deduced argument types form the function type that the address is cast to,
    // and the compiler cannot check it against the native function. Literals must therefore have
    // the exact parameter type: uint16_t{4} and uint8_t{2} are spelled out because a plain 4 would
    // deduce int and call through the wrong signature.
    template <class Result, class... Arguments>
    Result Call(const std::string& name, Arguments... arguments)
    {
        const void* address = fake.FindInternalCall(name.c_str());
        // ASSERT_NE cannot be used here, since its bare return does not compile in a function that
        // returns a value. The failure is recorded and the null address is then handled by hand.
        EXPECT_NE(address, nullptr) << name << " is not registered";
        if (address == nullptr) {
            if constexpr (std::is_void_v<Result>)
                return;
            else
                return Result{};
        }
        using Function = Result (*)(Arguments...);
        return reinterpret_cast<Function>(const_cast<void*>(address))(arguments...);
    }
    // Taking the exception also clears it, so each expected raise needs its own check right after
    // the call. An empty string means that nothing was raised since the last check.
    std::string RaisedKind()
    {
        ScriptExceptionPtr exception = fake.TakePendingException();
        return exception != nullptr ? fake.ClassNameOf(exception) : "";
    }
    // Every configuration made here is listed for TearDown, so a test need not destroy it.
    ScriptObjectPtr NewConfig()
    {
        ScriptObjectPtr config = fake.NewObject(configClass);
        Call<void>(Name(Config, "ConnectionConfigCreate"), config);
        configs.push_back(config);
        return config;
    }
    // The topology is listed for TearDown too. A creation that is expected to fail is better done
    // by hand, as there is then no record to destroy.
    ScriptObjectPtr NewTopology(ScriptObjectPtr config)
    {
        ScriptObjectPtr topology = fake.NewObject(topologyClass);
        Call<void>(Name(Topology, "TopologyCreate"), topology, config, uint16_t{4});
        topologies.push_back(topology);
        return topology;
    }
    // The socket address test relies on the elements starting at zero: it writes only the bytes
    // that differ from zero.
    ScriptArrayPtr Bytes(uint32_t length) { return ScriptArray::New(fake.CoreClass("Byte"), 1, length); }
    ScriptStringArg Text(const char* text)
    {
        ScriptStringArg arg;
        arg.Set(ScriptString::NewFromUtf8(text));
        return arg;
    }

    ScriptClassPtr configClass = nullptr;
    ScriptClassPtr topologyClass = nullptr;
    ScriptClassPtr globalClass = nullptr;
    std::vector<ScriptObjectPtr> configs;
    std::vector<ScriptObjectPtr> topologies;
    int32_t savedCounter = 0;
    uint32_t registered = 0;
};

}  // namespace

TEST_F(NetBindTest, EveryCallIsRegisteredOnceFromOneTableOfEightySixPlaces)
{
    // The span covers the whole fixed-size table, unused places included, so its size is the
    // capacity and not the number of calls.
    const std::span<const NativeCallBinding> table = NetBind::Entries();
    EXPECT_EQ(table.size(), NetBind::TableCapacity);
    std::set<std::string> names;
    std::set<std::string> quick;
    for (const NativeCallBinding& entry : table) {
        // The first entry without a name ends the list, and nothing behind it is looked at.
        if (entry.Name() == nullptr)
            break;
        // insert reports false for a name already in the set, so a call listed twice fails here
        // with its name.
        EXPECT_TRUE(names.insert(entry.Name()).second) << entry.Name();
        EXPECT_EQ(fake.FindInternalCall(entry.Name()), entry.Function()) << entry.Name();
        if (entry.Quick())
            quick.insert(entry.Name());
    }
    // RegisterAll has to count exactly the named entries. A duplicate would also show here,
    // because the set holds it once.
    EXPECT_EQ(registered, names.size());
    // Only the per-message calls, which never wait, skip the runtime's thread-state switch.
    EXPECT_EQ(quick, (std::set<std::string>{Name(Transport, "Receive"), Name(Transport, "ReceiveFromHost"),
                                            Name(Transport, "Send")}));
    // Compares the flags in the table with what was done: the quick entry of the runtime must have
    // been used exactly once for each flagged call.
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::RegisterQuickInternalCall), quick.size());
    EXPECT_LT(names.size(), NetBind::TableCapacity) << "the end mark has its place";
    EXPECT_EQ(table.back().Name(), nullptr);
}

TEST_F(NetBindTest, HostCallsBeforeInitRaiseNullReference)
{
    // Configuration and topology objects work without a started transport, so the null reference
    // below comes from the transport and not from a bad argument.
    ScriptObjectPtr topology = NewTopology(NewConfig());
    uint8_t error = 0;
    int32_t out = 0;
    ScriptArrayPtr buffer = Bytes(8);
    // The returned value does not matter here, only the exception, which must be taken before the
    // next call so that each check speaks for one call.
    Call<int32_t>(Name(Transport, "AddHost"), topology, 0, 0, 0);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    Call<bool>(Name(Transport, "RemoveHost"), 0);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    Call<int32_t>(Name(Transport, "Connect"), 0, Text("127.0.0.1"), 9000, 0, &error);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    Call<bool>(Name(Transport, "Send"), 0, 1, 0, buffer, 8, &error);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    Call<int32_t>(Name(Transport, "Receive"), &out, &out, &out, buffer, 8, &out, &error);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    Call<int32_t>(Name(Transport, "GetRoundTrip"), 0, 1, &error);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    // IsStarted is the exception to the rule: it must answer false without raising, so that a
    // script can ask before it starts the transport.
    EXPECT_FALSE(Call<bool>(Name(Transport, "IsStarted")));
    EXPECT_EQ(RaisedKind(), "");
}

TEST_F(NetBindTest, AConfigurationRefusesAnEmptyChannelListAndASmallPacketAndRaisesOnceDestroyed)
{
    ScriptObjectPtr config = NewConfig();
    // The list is still empty, so even index 0 is out of range.
    Call<uint8_t>(Name(Config, "GetChannel"), config, 0);
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    // AddChannel answers the index of the new channel. The value 2 goes to index 0 and 5 to index
    // 1, so GetChannel(1) gives 5 and the count is 2.
    EXPECT_EQ(Call<uint8_t>(Name(Config, "AddChannel"), config, uint8_t{2}), 0);
    EXPECT_EQ(Call<uint8_t>(Name(Config, "AddChannel"), config, uint8_t{5}), 1);
    EXPECT_EQ(Call<uint8_t>(Name(Config, "GetChannel"), config, 1), 5);
    EXPECT_EQ(Call<uint8_t>(Name(Config, "ChannelCount"), config), 2);
    EXPECT_EQ(RaisedKind(), "");

    // The smallest accepted packet size is 28. 27 raises and leaves the default of 1500 in the
    // record, which shows that the check comes before the write.
    Call<void>(Name(Config, "SetPacketSize"), config, uint16_t{27});
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    EXPECT_EQ(NetBindRecords::ConnectionConfig(config).packetSize, 1500);
    Call<void>(Name(Config, "SetPacketSize"), config, uint16_t{28});
    EXPECT_EQ(NetBindRecords::ConnectionConfig(config).packetSize, 28);
    Call<void>(Name(Config, "SetDisconnectTimeout"), config, uint32_t{777});
    EXPECT_EQ(NetBindRecords::ConnectionConfig(config).disconnectTimeout, 777u);

    Call<void>(Name(Config, "ConnectionConfigDestroy"), config);
    Call<void>(Name(Config, "SetDisconnectTimeout"), config, uint32_t{1});
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    // A null object raises the same kind as an object whose record is gone, so a script sees one
    // error for both.
    Call<void>(Name(Config, "SetPacketSize"), ScriptObjectPtr{nullptr}, uint16_t{100});
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    // A topology of a destroyed configuration is refused too.
    ScriptObjectPtr topology = fake.NewObject(topologyClass);
    Call<void>(Name(Topology, "TopologyCreate"), topology, config, uint16_t{4});
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    // A refused creation must leave the object without a record, so there is nothing to destroy
    // later.
    EXPECT_EQ(HandleStyle::RecordWord(topology), nullptr);
}

TEST_F(NetBindTest, AGlobalConfigurationIsFreedOnceAndRaisesAfterwardsWhileTheTransportKeepsItsCopy)
{
    // Records are counted by allocations under this label, which makes a leak or a second free
    // visible as a wrong count.
    AllocatorBase* records = MemoryManager::Get().AllocatorForLabel(Label80);
    ASSERT_NE(records, nullptr);
    ScriptObjectPtr global = fake.NewObject(globalClass);
    // Taken after the script object exists, so the difference of one belongs to the native record
    // alone.
    const size_t before = records->GetAllocationCount();
    Call<void>(Name(Global, "GlobalConfigCreate"), global);
    EXPECT_EQ(records->GetAllocationCount(), before + 1);
    // Paced stepping starts no worker thread, so nothing else allocates under the label meanwhile.
    Call<void>(Name(Global, "SetReactorMode"), global, uint8_t{2});
    Call<void>(Name(Global, "SetMaxPacketSize"), global, uint16_t{1234});
    Call<void>(Name(Transport, "InitWithConfig"), global);
    ASSERT_EQ(RaisedKind(), "");
    ASSERT_TRUE(NetTransport::IsStarted());

    // Starting the transport may allocate under the same label, so the count is taken afresh
    // before the destroy is measured.
    const size_t inUse = records->GetAllocationCount();
    Call<void>(Name(Global, "GlobalConfigDestroy"), global);
    EXPECT_EQ(HandleStyle::RecordWord(global), nullptr);
    EXPECT_EQ(records->GetAllocationCount(), inUse - 1);
    // A second destroy (a second Dispose) finds the word cleared and frees nothing.
    Call<void>(Name(Global, "GlobalConfigDestroy"), global);
    EXPECT_EQ(RaisedKind(), "");
    EXPECT_EQ(records->GetAllocationCount(), inUse - 1);

    Call<void>(Name(Global, "SetMaxSendPool"), global, uint16_t{8});
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    // The script's record is already freed, yet 1234 and 2 can still be read: the transport works
    // on its own copy, and a script may drop its configuration after the start.
    EXPECT_EQ(NetTransport::Get().GlobalConfig().maxPacketSize, 1234);
    EXPECT_EQ(NetTransport::Get().GlobalConfig().reactorMode, 2);
    // Without this shutdown IsStarted would still be true from the first start, and the last check
    // could not show that the refused configuration started nothing.
    NetTransport::Shutdown();
    Call<void>(Name(Transport, "InitWithConfig"), global);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    EXPECT_FALSE(NetTransport::IsStarted());
}

TEST_F(NetBindTest, TheIdCounterCountsOnAndMovesPastAReservedValue)
{
    // From 10, NextId hands out the current value and then steps, giving 10 and 11 and leaving 12.
    // Reserving 5, which is below 12, returns it unchanged. Reserving 40 moves the counter past it
    // to 41, which is returned but not used up, so NextId gives 41 and then 42.
    NetBind::SetCounterValue(10);
    EXPECT_EQ(Call<int32_t>(Name(Transport, "NextId")), 10);
    EXPECT_EQ(Call<int32_t>(Name(Transport, "NextId")), 11);
    EXPECT_EQ(Call<int32_t>(Name(Transport, "ReserveId"), 5), 5) << "below the counter: kept";
    EXPECT_EQ(Call<int32_t>(Name(Transport, "ReserveId"), 40), 41);
    EXPECT_EQ(Call<int32_t>(Name(Transport, "NextId")), 41);
    EXPECT_EQ(Call<int32_t>(Name(Transport, "NextId")), 42);
}

TEST_F(NetBindTest, LengthsBeyondTheArrayRaiseBeforeTheTransportSeesThem)
{
    NetTransport::Init();
    ScriptObjectPtr config = NewConfig();
    Call<uint8_t>(Name(Config, "AddChannel"), config, uint8_t{0});
    const int32_t host = Call<int32_t>(Name(Transport, "AddHostAt"), NewTopology(config), Text("127.0.0.1"), 0, 0, 0);
    // 0 is a valid host id, so only a negative answer means failure. The test stops there because
    // the calls below need a real host.
    ASSERT_GE(host, 0);
    ScriptArrayPtr buffer = Bytes(64);
    uint8_t error = 0;
    int32_t out = 0;
    // The buffer has 64 elements: 65 is the first length too many, 1000 is far beyond, and -1
    // would become a huge size if it were read as unsigned.
    for (int32_t length : {65, -1, 1000}) {
        Call<bool>(Name(Transport, "Send"), host, 1, 0, buffer, length, &error);
        EXPECT_EQ(RaisedKind(), "ArgumentException") << length;
        Call<int32_t>(Name(Transport, "ReceiveFromHost"), host, &out, &out, buffer, length, &out, &error);
        EXPECT_EQ(RaisedKind(), "ArgumentException") << length;
        Call<bool>(Name(Transport, "PrepareSharedMessage"), host, 0, buffer, length, &error);
        EXPECT_EQ(RaisedKind(), "ArgumentException") << length;
        Call<bool>(Name(Transport, "StartDiscoveryWithPayload"), host, 47777, 1, 1, 1, buffer, length, 1000, &error);
        EXPECT_EQ(RaisedKind(), "ArgumentException") << length;
        Call<void>(Name(Transport, "GetDiscoveryPayload"), host, buffer, length, &out, &error);
        EXPECT_EQ(RaisedKind(), "ArgumentException") << length;
        // This array has only 16 bytes, and the same three lengths lie outside it as well.
        Call<int32_t>(Name(Transport, "ConnectEndPoint"), host, Bytes(16), length, 0, &error);
        EXPECT_EQ(RaisedKind(), "ArgumentException") << length;
    }
    // The refused payloads must not have started a discovery before the length was checked.
    EXPECT_FALSE(Call<bool>(Name(Transport, "IsDiscoveryRunning")));
    // The whole array is fine: a send on a slot that is not connected answers its error.
    EXPECT_FALSE(Call<bool>(Name(Transport, "Send"), host, 1, 0, buffer, 64, &error));
    EXPECT_EQ(RaisedKind(), "");
    EXPECT_NE(error, 0);
}

TEST_F(NetBindTest, ScriptSocketAddressesReachTheTransportInTheSystemsFamilies)
{
    NetTransport::Init();
    ScriptObjectPtr config = NewConfig();
    Call<uint8_t>(Name(Config, "AddChannel"), config, uint8_t{0});
    uint8_t error = 0;
    // The script runtime's form: family 23 (IPv6), port 9000 big-endian, flow 0, ::1, scope 0.
    ScriptArrayPtr v6 = Bytes(28);
    // Points straight into the array's elements, so the writes below change what the call
    // receives.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(ScriptArray::ElementAddress(v6, 0, 1));
    bytes[0] = 23;
    // The port is stored high byte first: 9000 is 35 * 256 + 40, so the bytes are 35 and 40. The
    // address takes bytes 8 to 23, which puts the final 1 of ::1 at index 23, and the scope fills
    // 24 to 27.
    bytes[2] = 9000 >> 8;
    bytes[3] = 9000 & 0xFF;
    bytes[23] = 1;
    const int32_t v6Host = Call<int32_t>(Name(Transport, "AddHostAt"), NewTopology(config), Text("::1"), 0, 0, 0);
    // A machine without IPv6 skips the rest of the test, the IPv4 part included.
    if (v6Host < 0)
        GTEST_SKIP() << "no IPv6 loopback here";
    // The test starts no peer on port 9000. A positive id with error 0 shows only that the address
    // was understood and an attempt began.
    EXPECT_GT(Call<int32_t>(Name(Transport, "ConnectEndPoint"), v6Host, v6, 28, 0, &error), 0);
    EXPECT_EQ(error, 0);

    // Family 2 with 127.0.0.1 on an IPv4 host; an unknown family answers error 8.
    const int32_t v4Host = Call<int32_t>(Name(Transport, "AddHostAt"), NewTopology(config), Text("127.0.0.1"), 0, 0, 0);
    ASSERT_GE(v4Host, 0);
    ScriptArrayPtr v4 = Bytes(16);
    bytes = reinterpret_cast<uint8_t*>(ScriptArray::ElementAddress(v4, 0, 1));
    // The IPv4 form has the family first, the port in bytes 2 and 3 and the address in bytes 4 to
    // 7. The other 8 of its 16 bytes stay zero.
    bytes[0] = 2;
    bytes[2] = 9000 >> 8;
    bytes[3] = 9000 & 0xFF;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    std::memcpy(bytes + 4, loopback, 4);
    EXPECT_GT(Call<int32_t>(Name(Transport, "ConnectEndPoint"), v4Host, v4, 16, 0, &error), 0);
    EXPECT_EQ(error, 0);
    bytes[0] = 10;  // the system's own IPv6 number is no script family
    // Only the family byte differs from the call that worked, so it alone causes the refusal. It
    // is reported by id 0 and the error byte, not by an exception.
    EXPECT_EQ(Call<int32_t>(Name(Transport, "ConnectEndPoint"), v4Host, v4, 16, 0, &error), 0);
    EXPECT_EQ(error, 8);
    EXPECT_EQ(RaisedKind(), "");
}
