/*
 * Introduces two connected peers to each other. Pump notes the address of each new connection, and
 * a route request arriving through the plugin is matched against that list by peer id. On a match
 * both sides get a message with the other's address and id; otherwise the asker alone gets a
 * refusal. A target has to be connected and seen by a Pump before a request can find it.
 */
#pragma once
// Test helper: a NAT facilitator on 127.0.0.1 built on the packet library. Peers connect to
// it; a route request names a peer id, and the facilitator tells both sides the address it
// sees for the other (or the asker that no connection has that id).

#include <vector>

#include "platform/packet/nat_punchthrough_plugin.h"
#include "platform/packet/packet_message_ids.h"
#include "platform/packet/packet_peer.h"

class FakeFacilitator {
public:
    FakeFacilitator() : plugin(*this)
    {
        PacketPeerSettings settings;
        settings.bindAddress = "127.0.0.1";
        peer = CreatePacketPeer(settings);
        peer->Start(8, 1, 0, -99999);
        peer->SetMaxIncomingConnections(8);
        peer->AttachPlugin(plugin);
    }
    ~FakeFacilitator() { DestroyPacketPeer(peer); }
    // The plugin refers back to this object and the peer is a raw pointer, so a copy would destroy
    // the peer twice.
    FakeFacilitator(const FakeFacilitator&) = delete;
    FakeFacilitator& operator=(const FakeFacilitator&) = delete;

    uint16_t Port() const { return peer->BoundAddress().port; }

    void Pump()
    {
        while (PacketRecord* packet = peer->Receive()) {
            if (packet->MessageId() == PacketMessageId::NewIncomingConnection)
                connected.push_back(packet->sender);
            peer->FreePacket(packet);
        }
        peer->EndFrame(0);
    }

    // Addresses are appended and not removed when a connection closes, which is why Handle checks
    // each one again.
    std::vector<PeerAddress> connected;
    // Counts every route request that decodes, including those whose target is not found.
    size_t requests = 0;

private:
    class ServerPlugin final : public PacketPlugin {
    public:
        explicit ServerPlugin(FakeFacilitator& owner) : PacketPlugin(PacketPluginKind::NatPunchthrough), server(owner)
        {
        }
        void OnFrame(const PeerAddress& sender, const uint8_t* bytes, size_t length) override
        {
            server.Handle(sender, bytes, length);
        }

    private:
        FakeFacilitator& server;
    };

    void SendTo(const PeerAddress& to, const std::vector<uint8_t>& frame)
    {
        peer->SendPluginFrame(PacketPluginKind::NatPunchthrough, frame.data(), frame.size(), to, false);
    }

    void Handle(const PeerAddress& sender, const uint8_t* bytes, size_t length)
    {
        NatPunchthrough::Operation operation;
        PeerId target;
        // Other operations and frames that do not decode are dropped without a reply or a count.
        if (!NatPunchthrough::DecodeIdOperation(bytes, length, operation, target) ||
            operation != NatPunchthrough::Operation::RouteRequest)
            return;
        ++requests;
        for (const PeerAddress& address : connected) {
            // The list may hold closed connections, so the address must still be connected before
            // its id is compared.
            if (peer->IsConnected(address) && peer->IdOf(address) == target) {
                // Each side is sent the other's address and id. Both must be told, as punching a
                // hole needs packets from both directions.
                SendTo(sender, NatPunchthrough::EncodePunchTo({address, target}));
                SendTo(address, NatPunchthrough::EncodePunchTo({sender, peer->IdOf(sender)}));
                return;
            }
        }
        // Reached only when no live connection matched. The requested id is sent back so the asker
        // can tell which request failed.
        SendTo(sender, NatPunchthrough::EncodeIdOperation(NatPunchthrough::Operation::TargetNotConnected, target));
    }

    PacketPeer* peer = nullptr;
    // Outlives the peer it is attached to, because the peer is destroyed in the destructor's body.
    ServerPlugin plugin;
};
