#pragma once
// A plug-in of the packet library: a component attached to one peer that speaks a small
// protocol of its own with the same plug-in on other peers. Its frames travel inside the
// connection as a frame kind of their own (and its datagrams outside ENet behind the layer's
// datagram magic), so a plug-in's traffic never reaches the peer's
// caller as data; what the plug-in has to tell the caller it queues as a packet of one of the
// layer's own ids (the table results, the NAT results), which no remote peer can forge.

#include <cstddef>
#include <cstdint>

#include "platform/packet/peer_address.h"

class PacketPeer;

// The plug-in kinds, one byte on the wire.
enum class PacketPluginKind : uint8_t {
    TableDatabase = 1,
    NatPunchthrough = 2,
    NatTypeDetection = 3,
};

class PacketPlugin {
public:
    explicit PacketPlugin(PacketPluginKind pluginKind) : kind(pluginKind) {}
    // Detaches itself, so that no peer keeps a plug-in that is gone.
    virtual ~PacketPlugin();
    PacketPlugin(const PacketPlugin&) = delete;
    PacketPlugin& operator=(const PacketPlugin&) = delete;

    PacketPluginKind Kind() const { return kind; }
    // The peer it is attached to, or null.
    PacketPeer* Peer() const { return peer; }

    // One frame of this plug-in's kind from a connected peer; the bytes are the frame's
    // payload and are outside data.
    virtual void OnFrame(const PeerAddress& sender, const uint8_t* bytes, size_t length) = 0;
    // One datagram of this plug-in's kind from any address, outside ENet; outside data.
    virtual void OnDatagram(const PeerAddress& sender, const uint8_t* bytes, size_t length)
    {
        (void)sender;
        (void)bytes;
        (void)length;
    }
    // Each time the peer is serviced, with the peer's clock.
    virtual void OnService(uint64_t now) { (void)now; }
    // A connection of the peer closed or was lost.
    virtual void OnConnectionClosed(const PeerAddress& address) { (void)address; }

private:
    friend class PacketPluginAttachment;
    PacketPluginKind kind;
    PacketPeer* peer = nullptr;
};

// Sets and clears the plug-in's peer; the peers' attach and detach calls use it.
class PacketPluginAttachment {
public:
    static void Set(PacketPlugin& plugin, PacketPeer* peer) { plugin.peer = peer; }
};
