// The transport's static calls: the global instance, hosts, connections, messages, statistics,
// discovery, the relay and the id counter.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

#include "modules/network/bindings/net_bind.h"
#include "modules/network/bindings/net_bind_records.h"
#include "modules/network/transport/net_host.h"
#include "modules/network/transport/net_transport.h"
#include "scripting/bindings/binding_glue.h"

namespace {

// Address texts of the transport's answers.
constexpr int32_t TextBufferSize = 255;

// Shared by NextId, ReserveId and the two accessors. NextId answers the value before raising it,
// so from 0 the first id is 0 and the counter then stands at 1. No lock guards it, which fits
// calls from the main thread only.
int32_t counter = 0;

// Fetched anew in each call and not kept between calls, since Shutdown and a later Init may change
// the instance. Before Init it raises, so no caller here tests for a missing transport.
NetTransport& Transport() { return NetTransport::Get(); }

// Makes a copy of the script string. Callers hold it in a local, because the pointer from c_str()
// must stay valid until the transport call has returned.
std::string TextOf(ScriptStringArg text) { return text.ToStdString(); }

ScriptStringPtr NewText(const char* text) { return ScriptString::NewFromUtf8(text); }

// The transport writes its error to a local NetError and this hands it on, so a script may pass
// null when it does not want the code. When a call raises before this step, the script's error
// byte stays as it was.
void Store(uint8_t* out, NetError error)
{
    if (out != nullptr)
        *out = static_cast<uint8_t>(error);
}

// The first byte of a script byte array after checking that the caller's length fits it.
void* CheckedBytes(ScriptArrayPtr array, int32_t length, const char* what)
{
    const uint32_t available = ScriptArray::Length(array);
    // The sign is tested first, because the cast would turn -1 into 4294967295. A length equal to
    // the array's passes: for 10 bytes, 0 to 10 are accepted and 11 raises.
    if (length < 0 || static_cast<uint32_t>(length) > available)
        ScriptException::ThrowC("The %s length %d is outside the array's length %u", what, length, available);
    // An array without elements has no first element to point at, so the answer is null. The
    // length is then 0, as the test above let nothing else through.
    return available > 0 ? ScriptArray::ElementAddress(array, 0, 1) : nullptr;
}

// ---- The global instance ----------------------------------------------------------------------

void Init() { NetTransport::Init(nullptr); }
void InitWithConfig(ScriptObjectPtr config)
{
    // A null object means no configuration, as in Init; an object whose record was destroyed still
    // raises.
    const NetGlobalConfig* record = config != nullptr ? &NetBindRecords::GlobalConfig(config) : nullptr;
    NetTransport::Init(record);
}
void Shutdown() { NetTransport::Shutdown(); }
bool IsStarted() { return NetTransport::IsStarted(); }

// ---- Hosts -------------------------------------------------------------------------------------

int32_t AddHost(ScriptObjectPtr topology, int32_t port, int32_t extraA, int32_t extraB)
{
    NetTransport& transport = Transport();
    // Null stands for no address given. The port keeps its low 16 bits, so 65616 would arrive as
    // 80; the other calls that cast a port do the same.
    return transport.AddHost(NetBindRecords::Topology(topology), nullptr, static_cast<uint16_t>(port), extraA, extraB);
}
int32_t AddHostAt(ScriptObjectPtr topology, ScriptStringArg address, int32_t port, int32_t extraA, int32_t extraB)
{
    NetTransport& transport = Transport();
    // The topology is resolved before the text is copied, so a missing one raises before the
    // string is made.
    const NetTopology& record = NetBindRecords::Topology(topology);
    const std::string text = TextOf(address);
    return transport.AddHost(record, text.c_str(), static_cast<uint16_t>(port), extraA, extraB);
}
int32_t AddWebSocketHost(ScriptObjectPtr topology, int32_t port)
{
    NetTransport& transport = Transport();
    return transport.AddWebSocketHost(NetBindRecords::Topology(topology), nullptr, static_cast<uint16_t>(port));
}
int32_t AddWebSocketHostAt(ScriptObjectPtr topology, ScriptStringArg address, int32_t port)
{
    NetTransport& transport = Transport();
    const NetTopology& record = NetBindRecords::Topology(topology);
    const std::string text = TextOf(address);
    return transport.AddWebSocketHost(record, text.c_str(), static_cast<uint16_t>(port));
}
bool RemoveHost(int32_t hostId) { return Transport().RemoveHost(hostId); }

// ---- Connections -------------------------------------------------------------------------------

int32_t Connect(int32_t hostId, ScriptStringArg address, int32_t port, int32_t slotId, uint8_t* error)
{
    NetTransport& transport = Transport();
    NetError result = NetError::Ok;
    const std::string text = TextOf(address);
    const int32_t id = transport.Connect(hostId, text.c_str(), static_cast<uint16_t>(port), slotId, &result);
    Store(error, result);
    return id;
}

// The script runtime's socket address: family (16 bits, little-endian: 2 IPv4, 23 IPv6), port
// (big-endian), then for IPv4 the address, for IPv6 the flow word, the address and the scope.
constexpr uint16_t ScriptFamilyIpv4 = 2;
// These are the runtime's own numbers and the system's can differ: AF_INET6 is 10 on Linux. The
// family is therefore translated below and not copied.
constexpr uint16_t ScriptFamilyIpv6 = 23;

int32_t ConnectEndPoint(int32_t hostId, ScriptArrayPtr address, int32_t length, int32_t slotId, uint8_t* error)
{
    // Checked before any byte is read: once this passes, the array has at least length bytes, so
    // the length tests below are enough to bound the reads.
    const auto* bytes = static_cast<const uint8_t*>(CheckedBytes(address, length, "socket address"));
    NetTransport& transport = Transport();
    // Starts as a failure: an unknown family, or an address too short for its family, reaches no
    // connect call, and the script gets WrongOperation with id 0.
    NetError result = NetError::WrongOperation;
    int32_t id = 0;
    // Put together low byte first, whatever the machine's own order: bytes 23, 0 give 23. Fewer
    // than two bytes give family 0, which matches neither branch, and the pointer, which may be
    // null then, is not read.
    const uint16_t family = length >= 2 ? static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)) : 0;
    // Eight bytes cover all that is read: family at 0 to 1, port at 2 to 3, address at 4 to 7.
    // Further bytes are ignored.
    if (family == ScriptFamilyIpv4 && length >= 8) {
        sockaddr_in system{};
        system.sin_family = AF_INET;
        // Port and address are in network order on both sides, so the bytes are copied without
        // swapping: 0x1F, 0x90 is port 8080 in either form.
        std::memcpy(&system.sin_port, bytes + 2, 2);
        std::memcpy(&system.sin_addr, bytes + 4, 4);
        id = transport.ConnectEndPoint(hostId, &system, sizeof(system), slotId, &result);
    } else if (family == ScriptFamilyIpv6 && length >= 24) {
        sockaddr_in6 system{};
        system.sin6_family = AF_INET6;
        std::memcpy(&system.sin6_port, bytes + 2, 2);
        std::memcpy(&system.sin6_flowinfo, bytes + 4, 4);
        std::memcpy(&system.sin6_addr, bytes + 8, 16);
        // The scope is optional: 24 to 27 bytes cover the address at 8 to 23 but not the whole
        // scope, and sin6_scope_id then keeps the zero it was initialised with.
        if (length >= 28)
            std::memcpy(&system.sin6_scope_id, bytes + 24, 4);
        id = transport.ConnectEndPoint(hostId, &system, sizeof(system), slotId, &result);
    }
    Store(error, result);
    return id;
}
int32_t ConnectNotSupported(int32_t hostId, ScriptStringArg address, int32_t port, int32_t extraA, int32_t extraB,
                            ScriptObjectPtr options)
{
    NetTransport& transport = Transport();
    // Options may be left out: null goes down as null, but a destroyed option record raises.
    const NetBind::OptionRecord* record = options != nullptr ? &NetBindRecords::Options(options) : nullptr;
    const std::string text = TextOf(address);
    return transport.NotSupported(hostId, text.c_str(), static_cast<uint16_t>(port), extraA, extraB, record);
}
bool Disconnect(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    NetError result = NetError::Ok;
    const bool done = Transport().Disconnect(hostId, connectionId, &result);
    Store(error, result);
    return done;
}

// ---- Messages ----------------------------------------------------------------------------------

bool Send(int32_t hostId, int32_t connectionId, int32_t channelId, ScriptArrayPtr data, int32_t length, uint8_t* error)
{
    // Runs before Transport(), so a bad length raises even when no transport was started. An array
    // without elements hands down a null pointer with length 0.
    const void* bytes = CheckedBytes(data, length, "message");
    NetError result = NetError::Ok;
    const bool sent = Transport().Send(hostId, connectionId, channelId, bytes, length, &result);
    Store(error, result);
    return sent;
}
int32_t Receive(int32_t* hostId, int32_t* connectionId, int32_t* channelId, ScriptArrayPtr buffer, int32_t size,
                int32_t* received, uint8_t* error)
{
    // The size is the room the transport may fill in the script's array, so it must not exceed the
    // array's length.
    void* bytes = CheckedBytes(buffer, size, "receive buffer");
    NetError result = NetError::Ok;
    const NetEventKind kind = Transport().Receive(hostId, connectionId, channelId, bytes, size, received, &result);
    Store(error, result);
    return static_cast<int32_t>(kind);
}
int32_t ReceiveFromHost(int32_t hostId, int32_t* connectionId, int32_t* channelId, ScriptArrayPtr buffer, int32_t size,
                        int32_t* received, uint8_t* error)
{
    void* bytes = CheckedBytes(buffer, size, "receive buffer");
    NetError result = NetError::Ok;
    // Same path as Receive, but the caller chooses the host, so hostId goes in by value and
    // nothing is written back to it.
    const NetEventKind kind = Transport().ReceiveFromHost(hostId, connectionId, channelId, bytes, size, received, &result);
    Store(error, result);
    return static_cast<int32_t>(kind);
}
bool PrepareSharedMessage(int32_t hostId, int32_t channelId, ScriptArrayPtr data, int32_t length, uint8_t* error)
{
    const void* bytes = CheckedBytes(data, length, "message");
    NetError result = NetError::Ok;
    // The bytes and the channel are given once here; SendSharedMessage then names only the host
    // and the connection. This layer keeps no state between the two calls.
    const bool prepared = Transport().PrepareSharedMessage(hostId, channelId, bytes, length, &result);
    Store(error, result);
    return prepared;
}
bool SendSharedMessage(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    NetError result = NetError::Ok;
    const bool sent = Transport().SendSharedMessage(hostId, connectionId, &result);
    Store(error, result);
    return sent;
}
bool ReleaseSharedMessage(int32_t hostId, uint8_t* error)
{
    NetError result = NetError::Ok;
    const bool released = Transport().ReleaseSharedMessage(hostId, &result);
    Store(error, result);
    return released;
}

// ---- Statistics --------------------------------------------------------------------------------

ScriptStringPtr GetConnectionInfo(int32_t hostId, int32_t connectionId, int32_t* port, uint64_t* networkId,
                                  int32_t* relaySlotId, uint8_t* error)
{
    NetTransport& transport = Transport();
    // Zeroed so that the text is terminated even if the transport writes nothing to it.
    char text[TextBufferSize] = {};
    NetError result = NetError::Ok;
    transport.GetConnectionInfo(hostId, connectionId, text, TextBufferSize, port, networkId, relaySlotId, &result);
    Store(error, result);
    return NewText(text);
}

using ConnectionStatistic = uint32_t (NetTransport::*)(int32_t, int32_t, NetError*);
// One function per statistic, made from a pointer to the NetTransport method that reads it. A new
// statistic with this signature needs only a table entry, not another wrapper.
template <ConnectionStatistic Read>
int32_t Statistic(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    NetError result = NetError::Ok;
    const uint32_t value = (Transport().*Read)(hostId, connectionId, &result);
    Store(error, result);
    // The bits are kept: a value above 2147483647 reaches the script as a negative number,
    // 4294967295 as -1.
    return static_cast<int32_t>(value);
}
int32_t GetRemoteDelay(int32_t hostId, int32_t connectionId, int32_t peerClock, uint8_t* error)
{
    NetError result = NetError::Ok;
    const uint32_t delay = Transport().GetRemoteDelay(hostId, connectionId, static_cast<uint32_t>(peerClock), &result);
    Store(error, result);
    return static_cast<int32_t>(delay);
}
// Reads the static clock and does not go through Transport(), so it does not raise before Init.
int32_t GetTime() { return static_cast<int32_t>(NetTransport::NowMs()); }
// Milliseconds times 1000 gives whole microseconds, the fraction cut off: an average of 1.2345 ms
// answers 1234.
int32_t GetWorkerTickTime() { return static_cast<int32_t>(Transport().Worker().AverageTickMs() * 1000.0); }
int32_t GetReceivedMessageCount()
{
    NetTransport& transport = Transport();
    uint32_t count = 0;
    // Host ids run from 0 to MaxHosts - 1 and may have gaps, so the loop tries each one and adds
    // up the hosts it finds. An id without a host adds nothing.
    for (int32_t id = 0; id < static_cast<int32_t>(NetTransport::MaxHosts); ++id) {
        if (const NetHost* host = transport.Host(id))
            count += host->ReceivedMessages();
    }
    return static_cast<int32_t>(count);
}
int32_t GetSentMessageCount() { return static_cast<int32_t>(Transport().SentMessages()); }
uint16_t GetMaxPacketSize() { return Transport().GlobalConfig().maxPacketSize; }
int32_t SetStatValue(int32_t table, int32_t index, int32_t value, int32_t)
{
    NetTransport& transport = Transport();
    // An index outside the table writes nothing, yet comes back as the answer just like a valid
    // one. Table 0 is the incoming one and any other number the outgoing: table 5, index 0 writes
    // outgoingStats[0].
    if (index >= 0 && index < static_cast<int32_t>(NetTransport::StatisticsCount))
        (table == 0 ? transport.incomingStats : transport.outgoingStats)[static_cast<size_t>(index)] = static_cast<uint32_t>(value);
    return index;
}

// ---- Discovery ---------------------------------------------------------------------------------

bool StartDiscovery(int32_t hostId, int32_t port, int32_t key, int32_t version, int32_t subversion, int32_t interval,
                    uint8_t* error)
{
    NetError result = NetError::Ok;
    // Null and 0 stand for no payload. The port goes down as int32, without the 16-bit cut that
    // the connect calls make.
    const bool started = Transport().StartDiscovery(hostId, port, key, version, subversion, nullptr, 0,
                                                    static_cast<uint32_t>(interval), &result);
    Store(error, result);
    return started;
}
bool StartDiscoveryWithPayload(int32_t hostId, int32_t port, int32_t key, int32_t version, int32_t subversion,
                               ScriptArrayPtr payload, int32_t length, int32_t interval, uint8_t* error)
{
    const void* bytes = CheckedBytes(payload, length, "discovery payload");
    NetError result = NetError::Ok;
    const bool started = Transport().StartDiscovery(hostId, port, key, version, subversion, bytes, length,
                                                    static_cast<uint32_t>(interval), &result);
    Store(error, result);
    return started;
}
void StopDiscovery() { Transport().StopDiscovery(); }
bool IsDiscoveryRunning() { return Transport().IsDiscoveryRunning(); }
void SetDiscoveryFilter(int32_t hostId, int32_t key, int32_t version, int32_t subversion, uint8_t* error)
{
    NetError result = NetError::Ok;
    // Nothing is returned, so the error byte is the script's only sign of a failure.
    Transport().SetDiscoveryFilter(hostId, key, version, subversion, &result);
    Store(error, result);
}
ScriptStringPtr GetDiscoverySender(int32_t hostId, int32_t* port, uint8_t* error)
{
    NetTransport& transport = Transport();
    // NewText makes the script string from this stack buffer before the function returns, so no
    // pointer into it leaves the call.
    char text[TextBufferSize] = {};
    NetError result = NetError::Ok;
    transport.GetDiscoverySender(hostId, text, TextBufferSize, port, &result);
    Store(error, result);
    return NewText(text);
}
void GetDiscoveryPayload(int32_t hostId, ScriptArrayPtr buffer, int32_t size, int32_t* received, uint8_t* error)
{
    void* bytes = CheckedBytes(buffer, size, "discovery buffer");
    NetError result = NetError::Ok;
    Transport().GetDiscoveryPayload(hostId, bytes, size, received, &result);
    Store(error, result);
}

// ---- Relay -------------------------------------------------------------------------------------

void ConnectRelayHost(int32_t hostId, ScriptStringArg address, int32_t port, uint32_t networkLow, uint32_t networkHigh,
                      uint32_t sourceLow, uint32_t sourceHigh, uint16_t nodeId, uint8_t* error)
{
    NetTransport& transport = Transport();
    const std::string text = TextOf(address);
    NetError result = NetError::Ok;
    // The network and the source arrive as two 32-bit halves each and go down unjoined, low before
    // high. Swapping a pair would still compile, as all four have the same type.
    transport.ConnectRelayHost(hostId, text.c_str(), static_cast<uint16_t>(port), networkLow, networkHigh, sourceLow,
                               sourceHigh, nodeId, &result);
    Store(error, result);
}
int32_t ConnectRelayPeer(int32_t hostId, ScriptStringArg address, int32_t port, int32_t slotId, uint16_t relaySlotId,
                         uint32_t networkLow, uint32_t networkHigh, uint32_t sourceLow, uint32_t sourceHigh,
                         uint16_t nodeId, uint32_t bandwidth, float bucketFactor, uint8_t* error)
{
    NetTransport& transport = Transport();
    const std::string text = TextOf(address);
    NetError result = NetError::Ok;
    const int32_t id = transport.ConnectRelayPeer(hostId, text.c_str(), static_cast<uint16_t>(port), slotId,
                                                  relaySlotId, networkLow, networkHigh, sourceLow, sourceHigh, nodeId,
                                                  bandwidth, bucketFactor, &result);
    Store(error, result);
    return id;
}
void DisconnectRelayHost(int32_t hostId, uint8_t* error)
{
    NetError result = NetError::Ok;
    Transport().DisconnectRelayHost(hostId, &result);
    Store(error, result);
}
int32_t PollRelayEvent(int32_t hostId, uint8_t* error)
{
    NetError result = NetError::Ok;
    const int32_t event = Transport().PollRelayEvent(hostId, &result);
    Store(error, result);
    return event;
}

// ---- Ids ---------------------------------------------------------------------------------------

int32_t NextId() { return counter++; }
int32_t ReserveId(int32_t value)
{
    if (counter < value) {
        counter = value + 1;
        return counter;
    }
    return value;
}

}  // namespace

// These two give code outside this file the same counter that scripts raise. Setting it lower
// makes NextId repeat ids it has already given.
int32_t NetBind::CounterValue() { return counter; }
void NetBind::SetCounterValue(int32_t value) { counter = value; }

namespace NetBindTables {

#define TRANSPORT_ENTRY(name) BindNativeCall<&name>("Engine.Networking.NetworkTransport::" #name)
// The message calls scripts make once per message: none of them waits.
#define QUICK_TRANSPORT_ENTRY(name) BindQuickNativeCall<&name>("Engine.Networking.NetworkTransport::" #name)
// Holds 45 entries and no end mark. GetOutgoingRateChecked is bound to the same function as
// GetOutgoingRate, so a change to one changes both.
const NativeCallBinding TransportEntries[] = {
    TRANSPORT_ENTRY(Init), TRANSPORT_ENTRY(InitWithConfig), TRANSPORT_ENTRY(Shutdown), TRANSPORT_ENTRY(IsStarted),
    TRANSPORT_ENTRY(AddHost), TRANSPORT_ENTRY(AddHostAt), TRANSPORT_ENTRY(AddWebSocketHost),
    TRANSPORT_ENTRY(AddWebSocketHostAt), TRANSPORT_ENTRY(RemoveHost), TRANSPORT_ENTRY(Connect),
    TRANSPORT_ENTRY(ConnectEndPoint), TRANSPORT_ENTRY(ConnectNotSupported), TRANSPORT_ENTRY(Disconnect),
    QUICK_TRANSPORT_ENTRY(Send), QUICK_TRANSPORT_ENTRY(Receive), QUICK_TRANSPORT_ENTRY(ReceiveFromHost),
    TRANSPORT_ENTRY(PrepareSharedMessage), TRANSPORT_ENTRY(SendSharedMessage), TRANSPORT_ENTRY(ReleaseSharedMessage),
    TRANSPORT_ENTRY(GetConnectionInfo),
    BindNativeCall<&Statistic<&NetTransport::GetRoundTrip>>("Engine.Networking.NetworkTransport::GetRoundTrip"),
    BindNativeCall<&Statistic<&NetTransport::GetLostPackets>>("Engine.Networking.NetworkTransport::GetLostPackets"),
    BindNativeCall<&Statistic<&NetTransport::GetOutgoingRate>>("Engine.Networking.NetworkTransport::GetOutgoingRate"),
    BindNativeCall<&Statistic<&NetTransport::GetIncomingRate>>("Engine.Networking.NetworkTransport::GetIncomingRate"),
    BindNativeCall<&Statistic<&NetTransport::GetOutgoingRate>>("Engine.Networking.NetworkTransport::GetOutgoingRateChecked"),
    TRANSPORT_ENTRY(GetRemoteDelay), TRANSPORT_ENTRY(GetTime), TRANSPORT_ENTRY(GetWorkerTickTime),
    TRANSPORT_ENTRY(GetReceivedMessageCount), TRANSPORT_ENTRY(GetSentMessageCount), TRANSPORT_ENTRY(GetMaxPacketSize),
    TRANSPORT_ENTRY(SetStatValue), TRANSPORT_ENTRY(StartDiscovery), TRANSPORT_ENTRY(StartDiscoveryWithPayload),
    TRANSPORT_ENTRY(StopDiscovery), TRANSPORT_ENTRY(IsDiscoveryRunning), TRANSPORT_ENTRY(SetDiscoveryFilter),
    TRANSPORT_ENTRY(GetDiscoverySender), TRANSPORT_ENTRY(GetDiscoveryPayload), TRANSPORT_ENTRY(ConnectRelayHost),
    TRANSPORT_ENTRY(ConnectRelayPeer), TRANSPORT_ENTRY(DisconnectRelayHost), TRANSPORT_ENTRY(PollRelayEvent),
    TRANSPORT_ENTRY(NextId), TRANSPORT_ENTRY(ReserveId),
};
#undef QUICK_TRANSPORT_ENTRY
#undef TRANSPORT_ENTRY
// Other source files see TransportEntries as an array of unknown size, so the count has to be
// taken here. The extern declarations in the header give both constants external linkage; without
// them each would be private to this file.
const size_t TransportEntryCount = std::size(TransportEntries);

}  // namespace NetBindTables
