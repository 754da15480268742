// The packet library over ENet. ENet carries connections, delivery, fragmentation, round
// trips and time-outs; this file adds the hello exchange (ids, password, seen address,
// clocks), refusals in ENet's disconnect data, named procedures and the unconnected pings.
//
// Reliabilities map onto ENet as: reliable ordered on channel 0, reliable on channel 1 (its
// own ordering, so it never waits behind channel 0), unreliable sequenced on channel 0 and
// unreliable as unsequenced. The caller's channel number is always 0.

#include <enet/enet.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <vector>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "platform/packet/packet_frames.h"
#include "platform/packet/packet_message_ids.h"
#include "platform/packet/packet_peer.h"
#include "platform/packet/packet_string_codec.h"

namespace {

// Start and Connect both pass this count, so channels 0 and 1 exist on either side;
// ReliableChannel has to stay below it.
constexpr size_t EnetChannelCount = 2;
constexpr uint8_t ReliableChannel = 1;
// Upper bound on records kept for reuse: with 64 in the spare list, the next one handed to
// FreePacket is deleted instead.
constexpr size_t MaxSpareRecords = 64;

// Ties ENet's process-wide set-up and tear-down to one object. The destructor undoes the set-up
// only if it succeeded.
struct EnetLibrary {
    EnetLibrary() { ready = enet_initialize() == 0; }
    ~EnetLibrary()
    {
        if (ready)
            enet_deinitialize();
    }
    bool ready = false;
};

// The function-local static runs the set-up once, on the first call, and keeps it until the
// process exits. A failed set-up is remembered too: later calls return false without trying again.
bool EnsureEnet()
{
    static EnetLibrary library;
    return library.ready;
}

PeerAddress FromEnet(const ENetAddress& address)
{
    PeerAddress result;
    std::memcpy(result.ip, &address.host, 4);
    result.port = address.port;
    return result;
}

ENetAddress ToEnet(const PeerAddress& address)
{
    ENetAddress result{};
    std::memcpy(&result.host, address.ip, 4);
    result.port = address.port;
    return result;
}

// Tells whether a message opens with an id reserved for the layer. An empty message does not.
// OnReceive uses this to keep remote peers from imitating events that Emit and Intercept produce
// locally.
bool CarriesLayerId(const uint8_t* bytes, size_t length)
{
    if (length == 0)
        return false;
    uint8_t id = bytes[0];
    // A leading time stamp hides the real id behind it, so the test moves on to the byte after the
    // stamp. A message too short to have such a byte is judged by the Timestamp id itself.
    if (id == PacketMessageId::Timestamp && length > PacketMessageId::TimestampBytes)
        id = bytes[PacketMessageId::TimestampBytes];
    return PacketMessageId::IsLayerOwn(id);
}

uint64_t MonotonicMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// State kept for one ENet peer, from the moment an attempt starts or an incoming connect is
// accepted until its entry is erased. An outgoing entry has incoming false and sends the hello; an
// incoming one waits for it.
struct Connection {
    ENetPeer* peer = nullptr;
    bool incoming = false;
    bool established = false;  // the hello exchange finished
    bool closing = false;      // closed by this side: its own disconnect event says nothing
    PeerAddress address;
    // Unassigned until the hello exchange delivers the other side's id, so events about failed
    // attempts carry no id.
    PeerId id;
    int64_t clockOffset = 0;  // the other side's clock minus this side's
    // In the units of Time(), not of MonotonicMs(): with a clock in the settings the two may
    // differ. ExpireAttempts compares it for outgoing entries.
    uint64_t attemptDeadline = 0;
    std::vector<uint8_t> password;
};

class EnetPacketPeer;
// ENet's intercept callback receives no user pointer, so the peer being serviced is left here
// around enet_host_service. Being thread-local, it keeps peers serviced on different threads
// apart.
thread_local EnetPacketPeer* servicingPeer = nullptr;

// One ENet host with its connections, finished packets and plug-ins. Work happens when the caller
// polls: Receive runs Service, which turns ENet events into records in the ready queue. The
// sending methods hand packets to ENet, which transmits them at the next service or flush. Start
// must succeed before anything can be sent or received.
class EnetPacketPeer final : public PacketPeer {
public:
    explicit EnetPacketPeer(const PacketPeerSettings& peerSettings) : settings(peerSettings)
    {
        std::random_device device;
        // Joins two 32-bit draws into a 64-bit id, the first one forming the high half. The id
        // identifies this peer in the hello exchange, so the value that means "unassigned" is
        // replaced by 1.
        ownId.value = (uint64_t{device()} << 32) | device();
        if (ownId.IsUnassigned())
            ownId.value = 1;
    }
    // Detaches the plug-ins first, so that none keeps a pointer to a dead peer; the loop ends
    // because DetachPlugin removes the entry it is given. Destroying the host sends no farewell to
    // the other sides; Shutdown is the call that does.
    ~EnetPacketPeer() override
    {
        while (!plugins.empty())
            DetachPlugin(*plugins.back());
        DestroyHost();
        for (PacketRecord* record : spare)
            delete record;
    }

    // Opens the socket and creates the ENet host. A second call while the host runs returns true
    // and ignores its arguments. Incoming and outgoing connections share the maxConnections slots,
    // and the two zero bandwidths mean no limit.
    bool Start(uint32_t maxConnections, int32_t, uint16_t localPort, int32_t) override
    {
        if (host != nullptr)
            return true;
        if (!EnsureEnet() || maxConnections == 0)
            return false;
        ENetAddress address{};
        address.host = ENET_HOST_ANY;
        if (!settings.bindAddress.empty()) {
            uint32_t hostOrderIp = 0;
            if (!LookUpHostIpv4(settings.bindAddress.c_str(), hostOrderIp))
                return false;
            const PeerAddress bound = PeerAddress::FromHostOrder(hostOrderIp, localPort);
            address = ToEnet(bound);
        }
        address.port = localPort;
        host = enet_host_create(&address, maxConnections, EnetChannelCount, 0, 0);
        if (host == nullptr)
            return false;
        // From here on ENet offers incoming datagrams to Intercept first, which is how pings and
        // plug-in datagrams share the socket with the connections.
        host->intercept = &Intercept;
        slots = maxConnections;
        ENetAddress bound{};
        // Asks the socket for its address instead of trusting the request: with localPort 0 the
        // system picks the port, and only the socket knows which one.
        enet_socket_get_address(host->socket, &bound);
        boundAddress = FromEnet(bound);
        return true;
    }

    void EnableSecurity(const char*, const char*, const char*, const char*) override { security = true; }
    void DisableSecurity() override { security = false; }
    bool IsSecurityEnabled() const override { return security; }
    void SetMaxIncomingConnections(uint32_t count) override { maxIncoming = count; }
    uint32_t MaxIncomingConnections() const override { return maxIncoming; }
    // A null pointer clears the password whatever the length says, because the range is then
    // empty.
    void SetIncomingPassword(const uint8_t* bytes, uint32_t length) override
    {
        incomingPassword.assign(bytes, bytes + (bytes != nullptr ? length : 0));
    }
    // Returns the full size of the password even when fewer bytes were copied. With an 8-byte
    // password and room for 5, it copies 5 and returns 8; a null buffer just asks for the size.
    uint32_t GetIncomingPassword(uint8_t* bytes, uint32_t length) const override
    {
        const uint32_t size = static_cast<uint32_t>(incomingPassword.size());
        if (bytes != nullptr && length > 0)
            std::memcpy(bytes, incomingPassword.data(), length < size ? length : size);
        return size;
    }

    // Starts an attempt and returns at once; true means that it is under way, not that it
    // succeeded. The outcome arrives later through Receive as ConnectionAccepted, a refusal id or
    // ConnectionAttemptFailed.
    bool Connect(const char* hostText, uint16_t port, const uint8_t* password, uint32_t passwordLength, uint32_t,
                 uint32_t attempts, uint32_t attemptIntervalMs) override
    {
        if (host == nullptr)
            return false;
        PeerAddress target;
        if (!target.SetFromHostText(hostText, port))
            return false;
        ENetAddress address = ToEnet(target);
        // The layer version travels as ENet's connect data; the accepting side compares it in
        // OnConnect before any hello is read. Null comes back when no peer slot is free.
        ENetPeer* peer = enet_host_connect(host, &address, EnetChannelCount, PacketFrames::LayerVersion);
        if (peer == nullptr)
            return false;
        // ENet does its own resending, so the attempt count and interval merge into one time
        // limit: 6 attempts of 500 ms give 3000 ms, and 0 attempts count as one.
        const uint32_t attemptTime = (attempts == 0 ? 1 : attempts) * attemptIntervalMs;
        enet_peer_timeout(peer, 0, attemptTime, attemptTime);
        Connection& connection = connections[peer];
        connection.peer = peer;
        connection.address = target;
        // A deadline of its own is needed because OnConnect replaces the ENet time-out once the
        // transport connects, while the hello reply may still never come.
        connection.attemptDeadline = Time() + attemptTime;
        if (password != nullptr)
            connection.password.assign(password, password + passwordLength);
        CountAttempts();
        enet_host_flush(host);
        return true;
    }

    // Asks the connected sides to part, services ENet for up to waitMs while they confirm, then
    // drops what remains and destroys the host. Nothing is reported to the caller, and packets
    // still waiting in the ready queue are deleted with the host.
    void Shutdown(uint32_t waitMs, uint8_t, int32_t) override
    {
        if (host == nullptr)
            return;
        for (auto& [peer, connection] : connections) {
            connection.closing = true;
            enet_peer_disconnect(peer, PacketMessageId::DisconnectionNotification);
        }
        // Measured on the steady clock and not on Time(), so a settings clock that stands still
        // cannot stretch the wait.
        const uint64_t end = MonotonicMs() + waitMs;
        ENetEvent event;
        while (!connections.empty() && MonotonicMs() < end) {
            servicingPeer = this;
            const int result = enet_host_service(host, &event, 1);
            servicingPeer = nullptr;
            if (result > 0 && event.type == ENET_EVENT_TYPE_DISCONNECT)
                connections.erase(event.peer);
            else if (result > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
            else if (result < 0)
                break;
        }
        for (auto& [peer, connection] : connections)
            enet_peer_disconnect_now(peer, PacketMessageId::DisconnectionNotification);
        connections.clear();
        DestroyHost();
    }

    // With notify, the entry stays in the map marked as closing until ENet's disconnect event
    // removes it. Without notify, it vanishes at once and the other side hears nothing until its
    // own time-out.
    void CloseConnection(const PeerAddress& address, bool notify, uint8_t, int32_t) override
    {
        Connection* connection = Find(address);
        if (connection == nullptr)
            return;
        connection->closing = true;
        if (notify) {
            enet_peer_disconnect(connection->peer, PacketMessageId::DisconnectionNotification);
            enet_host_flush(host);
        } else {
            // The pointer is copied first because erasing the entry destroys the Connection it is
            // read from. enet_peer_reset raises no event, so the entry has to be removed here.
            ENetPeer* peer = connection->peer;
            connections.erase(peer);
            enet_peer_reset(peer);
            CountAttempts();
        }
    }

    bool IsActive() const override { return host != nullptr; }
    bool IsConnected(const PeerAddress& address) const override
    {
        const Connection* connection = Find(address);
        return connection != nullptr && connection->established && !connection->closing;
    }
    uint32_t MaximumConnections() const override { return slots; }

    bool Send(const PacketBitStream& stream, int32_t, PacketReliability reliability, uint8_t,
              const PacketTarget& target, bool broadcast) override
    {
        if (host == nullptr)
            return false;
        return SendData(stream.Data(), stream.BytesUsed(), reliability, target.address, broadcast);
    }

    // Hands out one finished record, or null when there is none. The caller owns it until it gives
    // it back through FreePacket.
    PacketRecord* Receive() override
    {
        if (host == nullptr)
            return nullptr;
        // The network is serviced only when nothing is waiting. Callers should therefore keep
        // calling until they get null; otherwise time-outs, plug-in service and ENet's own traffic
        // wait behind the queue.
        if (ready.empty())
            Service();
        if (ready.empty())
            return nullptr;
        PacketRecord* record = ready.front();
        ready.pop_front();
        return record;
    }
    void FreePacket(PacketRecord* packet) override
    {
        // Records are kept for reuse, so their buffers stop being allocated once traffic flows.
        if (packet != nullptr && spare.size() < MaxSpareRecords)
            spare.push_back(packet);
        else
            delete packet;
    }

    // Registering a name again replaces its handler.
    void RegisterProcedure(const std::string& name, RemoteProcedure handler) override
    {
        procedures[name] = std::move(handler);
    }

    // Decodes a call and runs its handler before returning. An empty string means that the handler
    // ran; any other result is the error text.
    std::string RunRemoteCall(const uint8_t* data, uint32_t length, const PeerAddress& sender) override
    {
        PacketFrames::RemoteCallView call;
        if (data == nullptr || !PacketFrames::DecodeRemoteCall(data, length, call))
            return "Malformed remote call packet from " + sender.ToText(true);
        auto found = procedures.find(call.name);
        if (found == procedures.end())
            return "No remote procedure named '" + call.name + "' is registered";
        RemoteCallRecord record;
        record.data = call.arguments;
        record.bitCount = call.bitCount;
        record.sender = sender;
        record.senderTime = call.time;
        record.procedureName = call.name;
        found->second(record);
        return std::string();
    }

    bool CallProcedure(const std::string& name, const PacketBitStream& arguments, int32_t,
                       PacketReliability reliability, uint8_t, const PacketTarget& target, bool broadcast,
                       uint64_t time) override
    {
        if (host == nullptr)
            return false;
        const std::vector<uint8_t> call =
            PacketFrames::EncodeRemoteCall(name, time, arguments.Data(), arguments.BitsUsed());
        return SendData(call.data(), call.size(), reliability, target.address, broadcast);
    }

    // Wraps an encoded call in a header for a relay: one byte of relay id, then the final address
    // in 6 bytes. The call starts at byte 7, on a byte boundary. The packet itself goes to target,
    // not to finalAddress.
    bool CallProcedureRelayed(const std::string& name, const PacketBitStream& arguments, int32_t,
                              PacketReliability reliability, uint8_t, const PacketTarget& target, bool broadcast,
                              uint64_t time, uint8_t relayId, const PeerAddress& finalAddress) override
    {
        if (host == nullptr)
            return false;
        PacketBitStream wrapped;
        wrapped.WriteUnsigned(relayId, 8);
        WriteComplementedAddress(wrapped, finalAddress);
        const std::vector<uint8_t> call =
            PacketFrames::EncodeRemoteCall(name, time, arguments.Data(), arguments.BitsUsed());
        wrapped.WriteBytes(call.data(), call.size());
        return SendData(wrapped.Data(), wrapped.BytesUsed(), reliability, target.address, broadcast);
    }

    // Sends a datagram outside any connection. It carries this side's Time(), which the other side
    // echoes in its pong, so the round trip can be worked out from the pong alone.
    bool Ping(const char* hostText, uint16_t port) override
    {
        if (host == nullptr)
            return false;
        PeerAddress target;
        if (!target.SetFromHostText(hostText, port))
            return false;
        return SendDatagram(target, PacketFrames::EncodeDatagram(PacketFrames::DatagramKind::Ping, Time()));
    }

    // ENet's smoothed round trip in milliseconds, or -1 without a connection. Before ENet has
    // measured anything, this is its starting estimate.
    int32_t PingTime(const PacketTarget& target) const override
    {
        const Connection* connection = Find(target.address);
        return connection != nullptr ? static_cast<int32_t>(connection->peer->roundTripTime) : -1;
    }

    PeerAddress BoundAddress() const override { return host != nullptr ? boundAddress : PeerAddress::Unassigned(); }
    PeerAddress ExternalAddress() const override { return externalAddress; }
    PeerId OwnId() const override { return ownId; }
    PeerId IdOf(const PeerAddress& address) const override
    {
        const Connection* connection = Find(address);
        return connection != nullptr ? connection->id : PeerId{};
    }

    // Keeps two rules: a plug-in belongs to one peer at a time, and a peer has one plug-in of a
    // kind. A plug-in attached elsewhere is taken from that peer, and one of the same kind here is
    // detached first.
    void AttachPlugin(PacketPlugin& plugin) override
    {
        if (plugin.Peer() == this)
            return;
        if (plugin.Peer() != nullptr)
            plugin.Peer()->DetachPlugin(plugin);
        for (PacketPlugin* other : plugins) {
            if (other->Kind() == plugin.Kind()) {
                DetachPlugin(*other);
                // DetachPlugin has just erased from the vector being walked, so the loop must stop
                // here; by the rule above there is no second match.
                break;
            }
        }
        plugins.push_back(&plugin);
        PacketPluginAttachment::Set(plugin, this);
    }
    // Does nothing for a plug-in that is not in the list. The plug-in itself is not deleted, as
    // the peer does not own it.
    void DetachPlugin(PacketPlugin& plugin) override
    {
        for (auto it = plugins.begin(); it != plugins.end(); ++it) {
            if (*it == &plugin) {
                plugins.erase(it);
                PacketPluginAttachment::Set(plugin, nullptr);
                return;
            }
        }
    }
    bool IsAttached(const PacketPlugin& plugin) const override { return plugin.Peer() == this; }

    // With broadcast, target is the one address to leave out; without it, target is the receiver.
    // The result is true when at least one send was accepted by ENet.
    bool SendPluginFrame(PacketPluginKind kind, const uint8_t* bytes, size_t length, const PeerAddress& target,
                         bool broadcast) override
    {
        if (host == nullptr)
            return false;
        const std::vector<uint8_t> frame = PacketFrames::EncodePluginFrame(static_cast<uint8_t>(kind), bytes, length);
        if (!broadcast) {
            Connection* connection = Find(target);
            return connection != nullptr && connection->established &&
                   SendOn(connection->peer, frame, PacketReliability::ReliableOrdered);
        }
        bool any = false;
        for (auto& [peer, connection] : connections) {
            if (connection.established && !connection.closing && connection.address != target)
                any = SendOn(peer, frame, PacketReliability::ReliableOrdered) || any;
        }
        return any;
    }

    bool SendPluginDatagram(PacketPluginKind kind, const PeerAddress& target, const uint8_t* bytes,
                            size_t length) override
    {
        return host != nullptr &&
               SendDatagram(target, PacketFrames::EncodePluginDatagram(static_cast<uint8_t>(kind), bytes, length));
    }

    // Puts a packet made on this side into the queue that Receive reads, behind whatever already
    // waits there.
    void QueueLocalPacket(const PeerAddress& sender, const uint8_t* bytes, size_t length) override
    {
        PacketRecord* record = NewRecord();
        record->sender = sender;
        record->senderId = IdOf(sender);
        record->data.assign(bytes, bytes + length);
        ready.push_back(record);
    }

    uint64_t Time() const override { return settings.clock ? settings.clock() : MonotonicMs(); }

    // ENet holds outgoing packets until it is serviced or flushed. Flushing here sends the frame's
    // packets now instead of at the next Receive that finds the queue empty.
    void EndFrame(int32_t) override
    {
        if (host != nullptr)
            enet_host_flush(host);
    }

    // Called by ENet for every datagram before it parses it: the layer's own are taken here.
    static int Intercept(ENetHost* enetHost, ENetEvent*)
    {
        EnetPacketPeer* self = servicingPeer;
        // Datagrams can be claimed only while this host is being serviced through Service or
        // Shutdown; otherwise 0 lets ENet parse them as usual.
        if (self == nullptr || self->host != enetHost)
            return 0;
        const PeerAddress sender = FromEnet(enetHost->receivedAddress);
        uint8_t pluginKind = 0;
        const uint8_t* payload = nullptr;
        size_t payloadLength = 0;
        if (PacketFrames::DecodePluginDatagram(enetHost->receivedData, enetHost->receivedDataLength, pluginKind, payload,
                                               payloadLength)) {
            if (PacketPlugin* plugin = self->PluginOf(pluginKind))
                plugin->OnDatagram(sender, payload, payloadLength);
            // Returning 1 tells ENet that the datagram is dealt with. That holds even when no
            // plug-in of the kind is attached: it is dropped, not parsed as ENet traffic.
            return 1;
        }
        PacketFrames::DatagramKind kind;
        uint64_t time = 0;
        if (!PacketFrames::DecodeDatagram(enetHost->receivedData, enetHost->receivedDataLength, kind, time))
            return 0;
        if (kind == PacketFrames::DatagramKind::Ping) {
            // Answered on the spot with the sender's own time unchanged, so the two clocks need
            // not agree. The local caller sees no record of the ping.
            self->SendDatagram(sender, PacketFrames::EncodeDatagram(PacketFrames::DatagramKind::Pong, time));
        } else {
            PacketRecord* pong = self->NewRecord();
            pong->sender = sender;
            pong->data.push_back(PacketMessageId::UnconnectedPong);
            // The record is 9 bytes long: the pong id, then the echoed time in 8 bytes.
            PacketFrames::PutUnsigned(pong->data, time, 8);
            self->ready.push_back(pong);
        }
        return 1;
    }

private:
    // Does nothing without a host, so the destructor may call it after Shutdown. The connection
    // map must be emptied with the host because its keys point into the host's memory. The
    // external address is forgotten so that the next host learns it anew.
    void DestroyHost()
    {
        if (host == nullptr)
            return;
        enet_host_destroy(host);
        host = nullptr;
        connections.clear();
        attempting = 0;
        for (PacketRecord* record : ready)
            delete record;
        ready.clear();
        externalAddress = PeerAddress::Unassigned();
    }

    // A linear search by address that skips closing entries, so to callers a connection is gone as
    // soon as this side closes it. The result points into the map and dies with its entry.
    Connection* Find(const PeerAddress& address)
    {
        for (auto& [peer, connection] : connections) {
            if (connection.address == address && !connection.closing)
                return &connection;
        }
        return nullptr;
    }
    const Connection* Find(const PeerAddress& address) const
    {
        return const_cast<EnetPacketPeer*>(this)->Find(address);
    }

    // Writes straight to the host's socket, past ENet's protocol, so the target need not be
    // connected. Callers must have checked host. A partial or refused send gives false.
    bool SendDatagram(const PeerAddress& target, const std::vector<uint8_t>& bytes)
    {
        ENetAddress address = ToEnet(target);
        ENetBuffer buffer;
        buffer.data = const_cast<uint8_t*>(bytes.data());
        buffer.dataLength = bytes.size();
        return enet_socket_send(host->socket, &address, &buffer, 1) == static_cast<int>(bytes.size());
    }

    static uint32_t FlagsOf(PacketReliability reliability)
    {
        switch (reliability) {
        case PacketReliability::ReliableOrdered:
        case PacketReliability::Reliable: return ENET_PACKET_FLAG_RELIABLE;
        case PacketReliability::UnreliableSequenced: return 0;
        case PacketReliability::Unreliable: return ENET_PACKET_FLAG_UNSEQUENCED;
        }
        // Reached for a value outside the enumeration, which is then sent reliably.
        return ENET_PACKET_FLAG_RELIABLE;
    }
    static uint8_t ChannelOf(PacketReliability reliability)
    {
        return reliability == PacketReliability::Reliable ? ReliableChannel : 0;
    }

    static bool SendPacket(ENetPeer* peer, ENetPacket* packet, PacketReliability reliability)
    {
        if (packet == nullptr)
            return false;
        if (enet_peer_send(peer, ChannelOf(reliability), packet) != 0) {
            // enet_peer_send takes ownership only on success; after a failure the packet still
            // belongs to this side and would leak.
            enet_packet_destroy(packet);
            return false;
        }
        return true;
    }

    static bool SendOn(ENetPeer* peer, const std::vector<uint8_t>& frame, PacketReliability reliability)
    {
        return SendPacket(peer, enet_packet_create(frame.data(), frame.size(), FlagsOf(reliability)), reliability);
    }

    // The caller's bytes behind the data frame kind, written straight into ENet's packet.
    static ENetPacket* DataPacket(const uint8_t* bytes, size_t length, PacketReliability reliability)
    {
        // Passing no source makes ENet allocate the buffer without filling it. The extra byte
        // holds the frame kind: 100 bytes from the caller make a packet of 101. This saves
        // building the frame in a vector first.
        ENetPacket* packet = enet_packet_create(nullptr, length + 1, FlagsOf(reliability));
        if (packet == nullptr)
            return nullptr;
        packet->data[0] = static_cast<uint8_t>(PacketFrames::FrameKind::Data);
        if (length > 0)
            std::memcpy(packet->data + 1, bytes, length);
        return packet;
    }

    // Sends to one established connection, or with broadcast to all of them except target. Each
    // receiver gets a packet of its own, so a failed send can destroy its packet without touching
    // the others.
    bool SendData(const uint8_t* bytes, size_t length, PacketReliability reliability, const PeerAddress& target,
                  bool broadcast)
    {
        if (!broadcast) {
            Connection* connection = Find(target);
            return connection != nullptr && connection->established &&
                   SendPacket(connection->peer, DataPacket(bytes, length, reliability), reliability);
        }
        bool any = false;
        for (auto& [peer, connection] : connections) {
            if (connection.established && !connection.closing && connection.address != target)
                any = SendPacket(peer, DataPacket(bytes, length, reliability), reliability) || any;
        }
        return any;
    }

    // Takes the most recently freed record if there is one. Clearing its data keeps the capacity,
    // which is what makes the reuse worthwhile.
    PacketRecord* NewRecord()
    {
        if (spare.empty())
            return new PacketRecord();
        PacketRecord* record = spare.back();
        spare.pop_back();
        record->data.clear();
        return record;
    }

    // Queues a one-byte event about a connection. Address and id are copied, so the entry may be
    // erased right afterwards.
    void Emit(uint8_t id, const Connection& connection)
    {
        PacketRecord* record = NewRecord();
        record->sender = connection.address;
        record->senderId = connection.id;
        record->data.push_back(id);
        ready.push_back(record);
    }

    // Erasing the entry first means that frames still arriving from this peer are ignored and its
    // disconnect event finds nothing to report. The reason travels as disconnect data, which
    // OnDisconnect on the other side turns into an event.
    void Refuse(ENetPeer* peer, uint8_t reason)
    {
        connections.erase(peer);
        enet_peer_disconnect_later(peer, reason);
    }

    uint32_t IncomingCount() const
    {
        uint32_t count = 0;
        for (const auto& [peer, connection] : connections)
            count += connection.incoming && connection.established && !connection.closing ? 1u : 0u;
        return count;
    }

    // Outgoing connections still waiting for the hello reply.
    void CountAttempts()
    {
        attempting = 0;
        for (const auto& [peer, connection] : connections)
            attempting += !connection.incoming && !connection.established && !connection.closing ? 1u : 0u;
    }

    void ExpireAttempts()
    {
        const uint64_t now = Time();
        for (auto it = connections.begin(); it != connections.end();) {
            Connection& connection = it->second;
            if (!connection.incoming && !connection.established && !connection.closing &&
                now >= connection.attemptDeadline) {
                // The event is queued while the entry still exists. The reset raises no ENet
                // event, so the failure is reported once.
                Emit(PacketMessageId::ConnectionAttemptFailed, connection);
                enet_peer_reset(it->first);
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
        CountAttempts();
    }

    // One polling step: network events, then expired attempts, then the plug-ins' regular service.
    // Plug-ins may queue packets of their own here, which is why Receive looks at the queue again
    // afterwards.
    void Service()
    {
        ENetEvent event;
        servicingPeer = this;
        // Stops as soon as a record is ready and leaves further events inside ENet for later
        // calls. The zero time-out keeps the call from blocking.
        while (ready.empty() && enet_host_service(host, &event, 0) > 0)
            Handle(event);
        servicingPeer = nullptr;
        if (attempting > 0)
            ExpireAttempts();
        if (!plugins.empty()) {
            const uint64_t now = Time();
            ForEachPlugin([now](PacketPlugin& plugin) { plugin.OnService(now); });
        }
    }

    void Handle(const ENetEvent& event)
    {
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: OnConnect(event); break;
        case ENET_EVENT_TYPE_RECEIVE:
            OnReceive(event.peer, event.packet->data, event.packet->dataLength);
            // The packet is freed once OnReceive returns, so whatever must outlive the call has to
            // be copied out of it.
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT: OnDisconnect(event); break;
        case ENET_EVENT_TYPE_NONE: break;
        }
    }

    // A peer already in the map is an attempt made by Connect; an unknown one is somebody
    // connecting to this side. In both cases the connection is not yet established: that takes the
    // hello exchange.
    void OnConnect(const ENetEvent& event)
    {
        auto found = connections.find(event.peer);
        if (found != connections.end()) {
            // Our own attempt reached its server: introduce ourselves.
            Connection& connection = found->second;
            // The short limit for the attempt gives way to the normal time-out of a running
            // connection.
            enet_peer_timeout(event.peer, 0, settings.timeoutMs, settings.timeoutMs);
            PacketFrames::Hello hello;
            hello.id = ownId;
            hello.clock = Time();
            hello.password = connection.password;
            SendOn(event.peer, PacketFrames::EncodeHello(hello), PacketReliability::ReliableOrdered);
            return;
        }
        // For an incoming connect, event.data is the version that the other side passed to
        // enet_host_connect. A mismatch is refused before an entry is made, so nothing about it
        // reaches the caller.
        if (event.data != PacketFrames::LayerVersion) {
            enet_peer_disconnect_later(event.peer, PacketMessageId::IncompatibleVersion);
            return;
        }
        enet_peer_timeout(event.peer, 0, settings.timeoutMs, settings.timeoutMs);
        Connection& connection = connections[event.peer];
        connection.peer = event.peer;
        connection.incoming = true;
        connection.address = FromEnet(event.peer->address);
    }

    // Sorts frames by kind and by the state of the connection. A hello counts only from an
    // incoming peer and a reply only on an outgoing one, both only before establishment; plug-in
    // and data frames count only after it. Anything else is dropped.
    void OnReceive(ENetPeer* peer, const uint8_t* bytes, size_t length)
    {
        auto found = connections.find(peer);
        PacketFrames::FrameKind kind;
        if (found == connections.end() || found->second.closing || !PacketFrames::ReadFrameKind(bytes, length, kind))
            return;
        Connection& connection = found->second;
        if (kind == PacketFrames::FrameKind::Hello && connection.incoming && !connection.established) {
            OnHello(connection, bytes, length);
        } else if (kind == PacketFrames::FrameKind::HelloReply && !connection.incoming && !connection.established) {
            PacketFrames::HelloReply reply;
            if (!PacketFrames::DecodeHelloReply(bytes, length, reply)) {
                connections.erase(peer);
                enet_peer_disconnect(peer, PacketMessageId::ConnectionRefused);
                return;
            }
            connection.established = true;
            CountAttempts();
            connection.id = reply.id;
            // Subtracted as unsigned and then read as signed, so a slower clock comes out
            // negative: their 5000 against our 7000 gives -2000.
            connection.clockOffset = static_cast<int64_t>(reply.clock - Time());
            // The first server to answer decides the external address; later replies leave it
            // alone until the host is destroyed.
            if (externalAddress.IsUnassigned())
                externalAddress = reply.seenAddress;
            Emit(PacketMessageId::ConnectionAccepted, connection);
        } else if (kind == PacketFrames::FrameKind::Plugin && connection.established) {
            OnPluginFrame(connection.address, bytes, length);
        } else if (kind == PacketFrames::FrameKind::Data && connection.established) {
            if (CarriesLayerId(bytes + 1, length - 1)) {
                // Only the layer speaks of connections, pongs and NAT results: a peer that
                // sends one is forging it.
                ReportAt(FormatString("Dropped a packet from %s that carries the layer's own id",
                                      connection.address.ToText(true).c_str())
                             .c_str(),
                         ReportMode::Log);
                return;
            }
            PacketRecord* record = NewRecord();
            record->sender = connection.address;
            record->senderId = connection.id;
            record->data.assign(bytes + 1, bytes + length);
            // The sender stamped its times on its own clock; the offset brings them over to this
            // side's clock before the caller sees the message.
            PacketFrames::RebaseTimes(record->data, connection.clockOffset);
            ready.push_back(record);
        }
    }

    // A frame for a plug-in that is not attached here is dropped: nothing else reads it.
    void OnPluginFrame(const PeerAddress& sender, const uint8_t* bytes, size_t length)
    {
        uint8_t pluginKind = 0;
        const uint8_t* payload = nullptr;
        size_t payloadLength = 0;
        if (!PacketFrames::DecodePluginFrame(bytes, length, pluginKind, payload, payloadLength))
            return;
        if (PacketPlugin* plugin = PluginOf(pluginKind))
            plugin->OnFrame(sender, payload, payloadLength);
    }

    PacketPlugin* PluginOf(uint8_t pluginKind) const
    {
        for (PacketPlugin* plugin : plugins) {
            if (static_cast<uint8_t>(plugin->Kind()) == pluginKind)
                return plugin;
        }
        return nullptr;
    }

    // A copy, so that a plug-in may detach itself from inside the call.
    template <class Call>
    void ForEachPlugin(Call call)
    {
        const std::vector<PacketPlugin*> current = plugins;
        for (PacketPlugin* plugin : current) {
            // Skips a plug-in that an earlier one in the same round has detached from this peer.
            if (plugin->Peer() == this)
                call(*plugin);
        }
    }

    // Decides on an incoming hello. The password is checked before duplicates and free places, so
    // a caller with a wrong one learns nothing about either. After a refusal the connection
    // reference is dead, hence the immediate returns.
    void OnHello(Connection& connection, const uint8_t* bytes, size_t length)
    {
        PacketFrames::Hello hello;
        if (!PacketFrames::DecodeHello(bytes, length, hello)) {
            Refuse(connection.peer, PacketMessageId::ConnectionRefused);
            return;
        }
        if (!PacketFrames::PasswordsMatch(incomingPassword, hello.password)) {
            Refuse(connection.peer, PacketMessageId::InvalidPassword);
            return;
        }
        for (const auto& [peer, other] : connections) {
            // This connection is not established yet, so it cannot match itself. Outgoing
            // connections are compared as well: two peers keep one connection between them,
            // whichever side opened it.
            if (other.established && !other.closing && other.id == hello.id) {
                Refuse(connection.peer, PacketMessageId::AlreadyConnected);
                return;
            }
        }
        // The count leaves out the connection being judged. With a limit of 2, the third is
        // refused; with the initial limit of 0, all are.
        if (IncomingCount() >= maxIncoming) {
            Refuse(connection.peer, PacketMessageId::NoFreeIncomingConnections);
            return;
        }
        connection.established = true;
        connection.id = hello.id;
        connection.clockOffset = static_cast<int64_t>(hello.clock - Time());
        PacketFrames::HelloReply reply;
        reply.id = ownId;
        reply.seenAddress = connection.address;
        reply.clock = Time();
        // The reply is queued before the local event, so reliable ordered data that the caller
        // sends in response arrives behind it, when the other side is already established.
        SendOn(connection.peer, PacketFrames::EncodeHelloReply(reply), PacketReliability::ReliableOrdered);
        Emit(PacketMessageId::NewIncomingConnection, connection);
    }

    void OnDisconnect(const ENetEvent& event)
    {
        auto found = connections.find(event.peer);
        if (found == connections.end())
            return;
        // Copied because the entry is erased before the events that describe it are built.
        // Plug-ins called below therefore no longer find the connection.
        Connection connection = found->second;
        connections.erase(found);
        CountAttempts();
        if (connection.closing)
            return;
        if (!connection.established) {
            // An incoming peer that left before finishing its hello was never announced, so its
            // departure is not reported either.
            if (connection.incoming)
                return;
            const uint32_t reason = event.data;
            // Only the known refusal reasons are passed on as event ids. Any other value, such as
            // the 0 of an ENet time-out, becomes ConnectionAttemptFailed.
            const bool refusal = reason == PacketMessageId::AlreadyConnected ||
                                 reason == PacketMessageId::NoFreeIncomingConnections ||
                                 reason == PacketMessageId::IncompatibleVersion ||
                                 reason == PacketMessageId::ConnectionRefused ||
                                 reason == PacketMessageId::InvalidPassword;
            Emit(refusal ? static_cast<uint8_t>(reason) : PacketMessageId::ConnectionAttemptFailed, connection);
            return;
        }
        // A deliberate farewell carries the notification id as disconnect data; everything else
        // counts as a lost connection. Plug-ins hear of both, but not of connections that this
        // side closed.
        Emit(event.data == PacketMessageId::DisconnectionNotification ? PacketMessageId::DisconnectionNotification
                                                                      : PacketMessageId::ConnectionLost,
             connection);
        ForEachPlugin([&connection](PacketPlugin& plugin) { plugin.OnConnectionClosed(connection.address); });
    }

    PacketPeerSettings settings;
    ENetHost* host = nullptr;
    uint32_t slots = 0;
    // Starts at 0, so incoming connections are refused until SetMaxIncomingConnections raises it.
    uint32_t maxIncoming = 0;
    bool security = false;
    std::vector<uint8_t> incomingPassword;
    PeerAddress boundAddress;
    PeerAddress externalAddress;
    PeerId ownId;
    // Holds half-open and closing connections too, so users of the map must check established and
    // closing themselves.
    std::map<ENetPeer*, Connection> connections;
    uint32_t attempting = 0;
    // Records waiting for Receive, in order of arrival. The peer owns them until they are handed
    // out.
    std::deque<PacketRecord*> ready;
    std::vector<PacketRecord*> spare;
    std::map<std::string, RemoteProcedure> procedures;
    // Not owned: whoever attached a plug-in keeps it alive while it is in this list.
    std::vector<PacketPlugin*> plugins;
};

}  // namespace

PacketPeer* CreatePacketPeer(const PacketPeerSettings& settings)
{
    return new EnetPacketPeer(settings);
}

void DestroyPacketPeer(PacketPeer* peer)
{
    delete peer;
}

void WriteComplementedAddress(PacketBitStream& stream, const PeerAddress& address)
{
    const uint8_t inverted[4] = {static_cast<uint8_t>(~address.ip[0]), static_cast<uint8_t>(~address.ip[1]),
                                 static_cast<uint8_t>(~address.ip[2]), static_cast<uint8_t>(~address.ip[3])};
    stream.WriteBits(inverted, 32);
    stream.WriteUnsigned(address.port, 16);
}

bool ReadComplementedAddress(PacketBitStream& stream, PeerAddress& address)
{
    // Checked before anything is read, so a short stream leaves both the address and the read
    // position unchanged.
    if (stream.BitsLeft() < 48)
        return false;
    uint8_t inverted[4];
    uint64_t port = 0;
    stream.ReadBits(inverted, 32);
    stream.ReadUnsigned(port, 16);
    // Inverting a second time restores the byte: 128 becomes 127 again.
    for (int i = 0; i < 4; ++i)
        address.ip[i] = static_cast<uint8_t>(~inverted[i]);
    address.port = static_cast<uint16_t>(port);
    return true;
}
