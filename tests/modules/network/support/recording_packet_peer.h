/*
 * Stands in for a live packet peer by keeping its state and its records in public members, so a
 * test steers it by setting fields and checks it by reading them back. Inbound packets wait in one
 * queue that Receive drains from the front. Outbound traffic, from plain sends to plug-in
 * datagrams, lands in one list in call order. Start and Shutdown switch the active flag, which
 * decides what the sending calls return but not whether they are recorded. Plug-ins are linked
 * both ways, in the peer's list and in the plug-in itself, and attaching, detaching and
 * destruction keep the two sides in step.
 */
#pragma once
// Test helper: a packet peer without a socket. It hands out the packets a test queues, keeps
// every send and call, and runs remote calls through the procedures registered on it.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/packet/packet_frames.h"
#include "platform/packet/packet_peer.h"

class RecordingPacketPeer : public PacketPeer {
public:
    // One shape serves every outgoing path, and the procedure text tells them apart: empty, a
    // procedure name, "plugin:<kind>" or "datagram:<kind>". The sending methods fill it by
    // position with short brace lists, so the member order matters and members left out take the
    // defaults given here.
    struct Sent {
        std::vector<uint8_t> data;
        PeerAddress target;
        PacketReliability reliability = PacketReliability::ReliableOrdered;
        std::string procedure;  // empty for a plain send
        uint64_t time = 0;      // a call's time
        uint8_t relayId = 0;    // a relayed call's wrapper id, else 0
        PeerAddress finalAddress;
    };
    struct Connection {
        PeerAddress address;
        std::string password;
    };

    // Has to be paired with Destroy, which deletes what was allocated here. The settings are
    // ignored, so each peer starts from the same field defaults.
    static PacketPeer* Make(const PacketPeerSettings&) { return new RecordingPacketPeer(); }
    static void Destroy(PacketPeer* peer) { delete peer; }

    // Adds at the back without looking at the active flag, so a test may queue packets before
    // Start or after Shutdown.
    void Queue(const PeerAddress& sender, std::vector<uint8_t> data, uint64_t senderId = 7)
    {
        PacketRecord record;
        record.sender = sender;
        record.senderId.value = senderId;
        record.data = std::move(data);
        incoming.push_back(std::move(record));
    }

    bool Start(uint32_t connections, int32_t, uint16_t localPort, int32_t) override
    {
        // Leaves before any state changes, so a refused start keeps the old slots and address, and
        // starts counts successful calls alone.
        if (failStart)
            return false;
        active = true;
        slots = connections;
        bound = PeerAddress::FromHostOrder(0x7F000001, localPort == 0 ? 40000 : localPort);
        ++starts;
        return true;
    }
    void EnableSecurity(const char*, const char*, const char*, const char*) override { security = true; }
    void DisableSecurity() override { security = false; }
    bool IsSecurityEnabled() const override { return security; }
    void SetMaxIncomingConnections(uint32_t count) override { maxIncoming = count; }
    uint32_t MaxIncomingConnections() const override { return maxIncoming; }
    void SetIncomingPassword(const uint8_t* bytes, uint32_t length) override
    {
        // A null pointer clears the password whatever length says.
        password.assign(reinterpret_cast<const char*>(bytes), bytes != nullptr ? length : 0);
    }
    // Returns the full password size even if fewer bytes were copied. With an 8-byte password and
    // a length of 4, four bytes are written and 8 is returned; a null buffer just asks for the
    // size. No terminator is written.
    uint32_t GetIncomingPassword(uint8_t* bytes, uint32_t length) const override
    {
        for (uint32_t i = 0; bytes != nullptr && i < length && i < password.size(); ++i)
            bytes[i] = static_cast<uint8_t>(password[i]);
        return static_cast<uint32_t>(password.size());
    }
    // Records the request without making a connection: IsConnected stays false for the address
    // until a test adds it to connectedAddresses. An inactive peer or a host text that doesn't
    // parse gives false and leaves no record.
    bool Connect(const char* host, uint16_t port, const uint8_t* bytes, uint32_t length, uint32_t, uint32_t,
                 uint32_t) override
    {
        PeerAddress address;
        if (!active || !address.SetFromHostText(host, port))
            return false;
        connects.push_back(Connection{address, std::string(reinterpret_cast<const char*>(bytes), bytes != nullptr ? length : 0)});
        return true;
    }
    void Shutdown(uint32_t, uint8_t, int32_t) override
    {
        // A repeated shutdown isn't counted. Queued packets and the recorded sends survive it, so
        // a test can still inspect them afterwards.
        if (active)
            ++shutdowns;
        active = false;
    }
    // Notes the address and nothing more; connectedAddresses keeps its entry, so IsConnected
    // doesn't change by itself.
    void CloseConnection(const PeerAddress& address, bool, uint8_t, int32_t) override { closed.push_back(address); }
    bool IsActive() const override { return active; }
    bool IsConnected(const PeerAddress& address) const override
    {
        for (const PeerAddress& connected : connectedAddresses) {
            if (connected == address)
                return true;
        }
        return false;
    }
    uint32_t MaximumConnections() const override { return slots; }

    bool Send(const PacketBitStream& stream, int32_t, PacketReliability reliability, uint8_t,
              const PacketTarget& target, bool) override
    {
        // The bytes are copied, so the caller may reuse its stream. The record is made even on an
        // inactive peer, where the call then returns false.
        sent.push_back(Sent{std::vector<uint8_t>(stream.Data(), stream.Data() + stream.BytesUsed()), target.address,
                            reliability, std::string()});
        return active;
    }
    PacketRecord* Receive() override
    {
        if (incoming.empty())
            return nullptr;
        // The record moves to the heap and belongs to the caller, who has to hand it back through
        // FreePacket. The queue entry can be popped at once because its contents have been moved
        // out.
        PacketRecord* record = new PacketRecord(std::move(incoming.front()));
        incoming.pop_front();
        return record;
    }
    void FreePacket(PacketRecord* packet) override { delete packet; }

    // Registering a name again replaces the earlier handler.
    void RegisterProcedure(const std::string& name, RemoteProcedure handler) override { procedures[name] = std::move(handler); }
    // Runs the handler before returning and reports the outcome as text: an empty string means the
    // handler ran, anything else is the reason it didn't. The record passed to the handler is a
    // local that ends with this call.
    std::string RunRemoteCall(const uint8_t* data, uint32_t length, const PeerAddress& sender) override
    {
        PacketFrames::RemoteCallView call;
        if (!PacketFrames::DecodeRemoteCall(data, length, call))
            return "Malformed remote call packet";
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
    bool CallProcedure(const std::string& name, const PacketBitStream& arguments, int32_t, PacketReliability reliability,
                       uint8_t, const PacketTarget& target, bool, uint64_t time) override
    {
        sent.push_back(Sent{std::vector<uint8_t>(arguments.Data(), arguments.Data() + arguments.BytesUsed()),
                            target.address, reliability, name, time});
        return active;
    }
    bool CallProcedureRelayed(const std::string& name, const PacketBitStream& arguments, int32_t priority,
                              PacketReliability reliability, uint8_t channel, const PacketTarget& target, bool broadcast,
                              uint64_t time, uint8_t relayId, const PeerAddress& finalAddress) override
    {
        const bool result = CallProcedure(name, arguments, priority, reliability, channel, target, broadcast, time);
        // Completing the last entry works because CallProcedure appends exactly one record on
        // every call, active or not. If it skipped the record for an inactive peer, these lines
        // would alter an older entry or read an empty list.
        sent.back().relayId = relayId;
        sent.back().finalAddress = finalAddress;
        return result;
    }
    // Unlike Connect, this works on a peer that hasn't been started.
    bool Ping(const char* host, uint16_t port) override
    {
        PeerAddress address;
        if (!address.SetFromHostText(host, port))
            return false;
        pings.push_back(address);
        return true;
    }
    int32_t PingTime(const PacketTarget&) const override { return 5; }
    PeerAddress BoundAddress() const override { return bound; }
    PeerAddress ExternalAddress() const override { return bound; }
    PeerId OwnId() const override { return PeerId{99}; }
    PeerId IdOf(const PeerAddress&) const override { return PeerId{}; }
    uint64_t Time() const override { return clock; }
    void EndFrame(int32_t) override { ++frames; }

    ~RecordingPacketPeer() override
    {
        // DetachPlugin erases the entry it is given, so the list shrinks until the loop ends. It
        // also clears each plug-in's link, which would otherwise point at a destroyed peer.
        // Plug-ins still attached must be alive at this moment.
        while (!plugins.empty())
            DetachPlugin(*plugins.back());
    }
    void AttachPlugin(PacketPlugin& plugin) override
    {
        // Attaching twice to the same peer is a no-op, which keeps duplicates out of the list.
        if (plugin.Peer() == this)
            return;
        // Leaves the former peer first, so a plug-in sits in one peer's list at a time and its
        // link agrees with that list.
        if (plugin.Peer() != nullptr)
            plugin.Peer()->DetachPlugin(plugin);
        plugins.push_back(&plugin);
        PacketPluginAttachment::Set(plugin, this);
    }
    void DetachPlugin(PacketPlugin& plugin) override
    {
        for (auto it = plugins.begin(); it != plugins.end(); ++it) {
            if (*it == &plugin) {
                plugins.erase(it);
                PacketPluginAttachment::Set(plugin, nullptr);
                // Must leave the loop here, since the erase has invalidated the iterator. A
                // plug-in that isn't in the list is left untouched, including its link to another
                // peer.
                return;
            }
        }
    }
    bool IsAttached(const PacketPlugin& plugin) const override { return plugin.Peer() == this; }
    // Plug-in frames are kept as sends whose procedure is "plugin:<kind>".
    bool SendPluginFrame(PacketPluginKind kind, const uint8_t* bytes, size_t length, const PeerAddress& target,
                         bool) override
    {
        // The kind is written as its number, so kind value 3 is recorded as "plugin:3".
        sent.push_back(Sent{std::vector<uint8_t>(bytes, bytes + length), target, PacketReliability::ReliableOrdered,
                            "plugin:" + std::to_string(static_cast<int>(kind))});
        return active;
    }
    // Plug-in datagrams are kept as sends whose procedure is "datagram:<kind>".
    bool SendPluginDatagram(PacketPluginKind kind, const PeerAddress& target, const uint8_t* bytes,
                            size_t length) override
    {
        // Recorded as Unreliable, whereas plug-in frames are recorded as ReliableOrdered.
        sent.push_back(Sent{std::vector<uint8_t>(bytes, bytes + length), target, PacketReliability::Unreliable,
                            "datagram:" + std::to_string(static_cast<int>(kind))});
        return active;
    }
    void QueueLocalPacket(const PeerAddress& sender, const uint8_t* bytes, size_t length) override
    {
        // Joins the back of the same queue as test packets and carries Queue's default sender id,
        // 7.
        Queue(sender, std::vector<uint8_t>(bytes, bytes + length));
    }

    // Not owned: the peer unlinks these plug-ins but doesn't delete them.
    std::vector<PacketPlugin*> plugins;
    std::deque<PacketRecord> incoming;
    std::vector<Sent> sent;
    std::vector<Connection> connects;
    std::vector<PeerAddress> pings;
    std::vector<PeerAddress> closed;
    // Filled by tests; no method of this class adds or removes an entry.
    std::vector<PeerAddress> connectedAddresses;
    std::map<std::string, RemoteProcedure> procedures;
    std::string password;
    PeerAddress bound;
    // What Time returns. It stands still until a test changes it.
    uint64_t clock = 1000;
    uint32_t slots = 0;
    uint32_t maxIncoming = 0;
    uint32_t starts = 0;
    uint32_t shutdowns = 0;
    uint32_t frames = 0;
    bool active = false;
    bool security = false;
    bool failStart = false;
};
