/*
 * Passes messages between one registered server and its clients, wrapping what goes to the server
 * and unwrapping what goes to a client. Messages are handled inside Pump, on the caller's thread,
 * so a test has to keep calling it for traffic to move. The server must register before a client
 * connects, because everything meant for the server goes to the address stored at registration.
 */
#pragma once
// Test helper: a relay server on 127.0.0.1 built on the packet library. A server registers
// with 136 and gets a public port back; a client's 132 becomes a relayed hello (135) to the
// server it names; 133 from a client goes on to its server as 135, 134 from the server goes on
// to the client it names; a client that leaves is announced to its server as a relayed 19.

#include <cstdint>
#include <map>
#include <vector>

#include "modules/network/multiplayer/multiplayer_encoding.h"
#include "modules/network/multiplayer/multiplayer_messages.h"
#include "platform/packet/packet_message_ids.h"
#include "platform/packet/packet_peer.h"

class FakeRelay {
public:
    // Just a value reported in the registration answer; nothing here binds it. The relay's own
    // port comes from Port().
    static constexpr uint16_t PublicPort = 41000;

    FakeRelay()
    {
        PacketPeerSettings settings;
        settings.bindAddress = "127.0.0.1";
        peer = CreatePacketPeer(settings);
        peer->Start(8, 1, 0, -99999);
        peer->SetMaxIncomingConnections(8);
    }
    ~FakeRelay() { DestroyPacketPeer(peer); }
    FakeRelay(const FakeRelay&) = delete;
    FakeRelay& operator=(const FakeRelay&) = delete;

    uint16_t Port() const { return peer->BoundAddress().port; }

    void Pump()
    {
        while (PacketRecord* packet = peer->Receive()) {
            Handle(*packet);
            peer->FreePacket(packet);
        }
        peer->EndFrame(0);
    }

    // The password of the latest client connect that could be read, kept for the test to compare.
    std::vector<uint8_t> lastPassword;
    // Set by the first registration and never cleared, even when the server disconnects.
    bool registered = false;

private:
    void Send(const PacketBitStream& stream, const PeerAddress& to)
    {
        PacketTarget target;
        target.address = to;
        peer->Send(stream, 1, PacketReliability::ReliableOrdered, 0, target, false);
    }

    // The wrapped message, from the given byte on, behind [135][client address].
    void ToServer(const PeerAddress& client, const uint8_t* inner, size_t length)
    {
        PacketBitStream stream;
        RelayHeader{MultiplayerMessageId::FromRelayedClient, client}.Write(stream);
        stream.WriteBytes(inner, length);
        Send(stream, server);
    }

    void Handle(const PacketRecord& packet)
    {
        if (packet.data.empty())
            return;
        PacketBitStream stream(packet.data.data(), packet.data.size());
        // Skips the message id, which the switch takes from data[0], so that the Read calls start
        // at the fields behind it.
        stream.SkipBits(8);
        switch (packet.data[0]) {
        case MultiplayerMessageId::RelayRegistration: {
            // A later registration replaces the server, and traffic from clients already connected
            // then goes to the new one.
            server = packet.sender;
            registered = true;
            PacketBitStream answer;
            RelayAnswerMessage{1, PublicPort}.Write(answer);
            Send(answer, server);
            break;
        }
        case MultiplayerMessageId::RelayConnect: {
            RelayConnectMessage connect;
            // A connect that cannot be read changes nothing: no password is stored, no client is
            // added and no hello is sent.
            if (!connect.Read(stream))
                return;
            lastPassword = connect.password;
            clients[packet.sender] = true;
            const uint8_t hello[5] = {MultiplayerMessageId::Hello, 0, 0, 0, 1};
            ToServer(packet.sender, hello, sizeof(hello));
            break;
        }
        case MultiplayerMessageId::RelayToServer:
            // Requires at least one inner byte. The address in the client's own header is not
            // read; ToServer writes the packet's real sender instead.
            if (packet.Length() > MultiplayerMessageId::RelayedInnerOffset)
                ToServer(packet.sender, packet.data.data() + MultiplayerMessageId::RelayedInnerOffset,
                         packet.Length() - MultiplayerMessageId::RelayedInnerOffset);
            break;
        case MultiplayerMessageId::RelayToClient: {
            RelayHeader header;
            if (!header.Read(stream) || packet.Length() <= MultiplayerMessageId::RelayedInnerOffset)
                return;
            PacketBitStream inner(packet.data.data() + MultiplayerMessageId::RelayedInnerOffset,
                                  packet.Length() - MultiplayerMessageId::RelayedInnerOffset);
            // The client gets the inner message without a relay header, as if its server had sent
            // it directly.
            Send(inner, header.address);
            break;
        }
        case PacketMessageId::DisconnectionNotification:
        case PacketMessageId::ConnectionLost:
            // erase returns 0 for an address that never connected as a client or has already been
            // removed, so a departure is announced once. A lost connection is reported with the
            // same id as an orderly leave.
            if (clients.erase(packet.sender) > 0) {
                const uint8_t left[1] = {PacketMessageId::DisconnectionNotification};
                ToServer(packet.sender, left, sizeof(left));
            }
            break;
        default: break;
        }
    }

    struct AddressLess {
        bool operator()(const PeerAddress& a, const PeerAddress& b) const
        {
            return a.HostOrderIp() != b.HostOrderIp() ? a.HostOrderIp() < b.HostOrderIp() : a.port < b.port;
        }
    };

    PacketPeer* peer = nullptr;
    PeerAddress server;
    // Used as a set: the presence of the key counts, and the stored value is always true.
    std::map<PeerAddress, bool, AddressLess> clients;
};
