#pragma once
// The packet library: one PacketPeer is one UDP endpoint that serves, connects, or both.
// It has no thread of its own: ENet is serviced inside Receive, Connect, Shutdown and
// EndFrame, on the caller's thread. Connection events arrive as packets whose byte 0 is one of
// the layer's ids (packet_message_ids.h). The clock counts 1000 units per second.
//
// The layer encrypts nothing: security only sets a flag.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/packet/packet_bit_stream.h"
#include "platform/packet/packet_plugin.h"
#include "platform/packet/packet_record.h"
#include "platform/packet/peer_address.h"

enum class PacketReliability : int32_t {
    Unreliable = 0,
    UnreliableSequenced = 1,
    Reliable = 2,
    ReliableOrdered = 3,
};

struct PacketPeerSettings {
    // The local address the socket binds; empty binds every interface.
    std::string bindAddress;
    // Silence after which a connection counts as lost, in ms.
    uint32_t timeoutMs = 10000;
    // The layer's clock in ms; the monotonic clock when empty.
    std::function<uint64_t()> clock;
};

using RemoteProcedure = std::function<void(const RemoteCallRecord&)>;

class PacketPeer {
public:
    virtual ~PacketPeer() = default;

    // Sleep and priority are accepted and ignored: the layer runs on its caller's thread.
    virtual bool Start(uint32_t maxConnections, int32_t sleepMs, uint16_t localPort, int32_t threadPriority) = 0;
    virtual void EnableSecurity(const char* publicKeyE, const char* publicKeyN, const char* privateKeyP,
                                const char* privateKeyQ) = 0;
    virtual void DisableSecurity() = 0;
    virtual bool IsSecurityEnabled() const = 0;
    virtual void SetMaxIncomingConnections(uint32_t count) = 0;
    virtual uint32_t MaxIncomingConnections() const = 0;
    virtual void SetIncomingPassword(const uint8_t* bytes, uint32_t length) = 0;
    // Copies at most the given length and answers the password's whole length.
    virtual uint32_t GetIncomingPassword(uint8_t* bytes, uint32_t length) const = 0;
    virtual bool Connect(const char* host, uint16_t port, const uint8_t* password, uint32_t passwordLength,
                         uint32_t socketIndex, uint32_t attempts, uint32_t attemptIntervalMs) = 0;
    virtual void Shutdown(uint32_t waitMs, uint8_t channel, int32_t priority) = 0;
    virtual void CloseConnection(const PeerAddress& address, bool notify, uint8_t channel, int32_t priority) = 0;
    virtual bool IsActive() const = 0;
    virtual bool IsConnected(const PeerAddress& address) const = 0;
    virtual uint32_t MaximumConnections() const = 0;

    virtual bool Send(const PacketBitStream& stream, int32_t priority, PacketReliability reliability, uint8_t channel,
                      const PacketTarget& target, bool broadcast) = 0;
    // The next packet, or null; the caller gives it back with FreePacket.
    virtual PacketRecord* Receive() = 0;
    virtual void FreePacket(PacketRecord* packet) = 0;

    virtual void RegisterProcedure(const std::string& name, RemoteProcedure handler) = 0;
    // Runs a received remote-call packet (id 11); answers an error text, empty when it ran.
    virtual std::string RunRemoteCall(const uint8_t* data, uint32_t length, const PeerAddress& sender) = 0;
    virtual bool CallProcedure(const std::string& name, const PacketBitStream& arguments, int32_t priority,
                               PacketReliability reliability, uint8_t channel, const PacketTarget& target,
                               bool broadcast, uint64_t time) = 0;
    // Wraps the call as [relay id][final address, complemented][the call] and sends it to the
    // target (the relay).
    virtual bool CallProcedureRelayed(const std::string& name, const PacketBitStream& arguments, int32_t priority,
                                      PacketReliability reliability, uint8_t channel, const PacketTarget& target,
                                      bool broadcast, uint64_t time, uint8_t relayId,
                                      const PeerAddress& finalAddress) = 0;

    // An unconnected ping; a pong (28) arrives as a packet from the host.
    virtual bool Ping(const char* host, uint16_t port) = 0;
    virtual int32_t PingTime(const PacketTarget& target) const = 0;

    virtual PeerAddress BoundAddress() const = 0;
    // The address the first server reached reported for this peer; unassigned before.
    virtual PeerAddress ExternalAddress() const = 0;
    virtual PeerId OwnId() const = 0;
    // The peer id of a connected address; unassigned when none.
    virtual PeerId IdOf(const PeerAddress& address) const = 0;

    // ---- Plug-ins (packet_plugin.h) ------------------------------------------------------
    // One plug-in per kind: attaching a second of a kind detaches the first. A plug-in is
    // attached to one peer at a time.
    virtual void AttachPlugin(PacketPlugin& plugin) = 0;
    virtual void DetachPlugin(PacketPlugin& plugin) = 0;
    virtual bool IsAttached(const PacketPlugin& plugin) const = 0;
    // A frame of the plug-in's kind, reliable ordered, to a connected peer or (broadcast) to
    // every connected peer but the target.
    virtual bool SendPluginFrame(PacketPluginKind kind, const uint8_t* bytes, size_t length, const PeerAddress& target,
                                 bool broadcast) = 0;
    // A datagram of the plug-in's kind outside ENet, to any address.
    virtual bool SendPluginDatagram(PacketPluginKind kind, const PeerAddress& target, const uint8_t* bytes,
                                    size_t length) = 0;
    // Queues a packet a plug-in produced, as from the given sender, for Receive.
    virtual void QueueLocalPacket(const PeerAddress& sender, const uint8_t* bytes, size_t length) = 0;

    virtual uint64_t Time() const = 0;
    // Flushes what the frame queued.
    virtual void EndFrame(int32_t argument) = 0;
};

// The layer's factory. A peer is destroyed by the same library that made it.
PacketPeer* CreatePacketPeer(const PacketPeerSettings& settings = PacketPeerSettings{});
void DestroyPacketPeer(PacketPeer* peer);

// The complemented address form of the relay wrappers: the four address bytes inverted, then
// the port most significant byte first.
void WriteComplementedAddress(PacketBitStream& stream, const PeerAddress& address);
bool ReadComplementedAddress(PacketBitStream& stream, PeerAddress& address);
