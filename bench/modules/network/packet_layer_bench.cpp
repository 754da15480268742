// The packet layer's overhead: 100,000 64-byte reliable ordered messages from a server to a
// client on 127.0.0.1 through PacketPeer Send and Receive. Baseline: a bare ENet loop
// (enet_peer_send, enet_host_service) moving the same messages. Target: at most 1.1 times its
// time.

#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <cstring>

#include "platform/packet/packet_message_ids.h"
#include "platform/packet/packet_peer.h"

namespace {

// Measures reliable message delivery within one thread, which plays both server and client by
// pumping them in turn. Each benchmark first connects the two ends outside the timed loop and
// learns how the server addresses the client. An iteration then queues the whole batch on the
// server and alternates between the two ends until the client has counted it all.
constexpr uint32_t Messages = 100000;
constexpr uint32_t MessageBytes = 64;

PacketPeer* MakePeer(uint32_t slots)
{
    PacketPeerSettings settings;
    settings.bindAddress = "127.0.0.1";
    PacketPeer* peer = CreatePacketPeer(settings);
    peer->Start(slots, 1, 0, -99999);
    peer->SetMaxIncomingConnections(slots);
    return peer;
}

void BM_PacketPeerReliableOrdered(benchmark::State& state)
{
    PacketPeer* server = MakePeer(4);
    PacketPeer* client = MakePeer(2);
    // The port is read back from the server rather than fixed here, so the server must be started
    // first.
    client->Connect("127.0.0.1", server->BoundAddress().port, nullptr, 0, 0, 12, 500);
    PacketTarget toClient;
    // Either side may report the connection first, so both are polled until both have. Each flag
    // stays set once raised, and the server's record also supplies the address that later sends
    // are aimed at.
    for (bool accepted = false, incoming = false; !accepted || !incoming;) {
        if (PacketRecord* record = client->Receive()) {
            accepted = accepted || record->data[0] == PacketMessageId::ConnectionAccepted;
            client->FreePacket(record);
        }
        if (PacketRecord* record = server->Receive()) {
            if (record->data[0] == PacketMessageId::NewIncomingConnection) {
                incoming = true;
                toClient.address = record->sender;
            }
            server->FreePacket(record);
        }
    }
    PacketBitStream message;
    uint8_t bytes[MessageBytes];
    std::memset(bytes, 0x5A, sizeof(bytes));
    // The first byte is where the loop above looks for a message id, so it is set apart from the
    // fill.
    bytes[0] = 200;
    message.WriteBytes(bytes, sizeof(bytes));
    for (auto _ : state) {
        for (uint32_t i = 0; i < Messages; ++i)
            server->Send(message, 1, PacketReliability::ReliableOrdered, 0, toClient, false);
        uint32_t received = 0;
        while (received < Messages) {
            // The server is pumped inside the receive loop as well, since reliable delivery needs
            // it to keep sending and to take in what the client returns.
            server->EndFrame(0);
            if (PacketRecord* record = server->Receive())
                server->FreePacket(record);
            while (PacketRecord* record = client->Receive()) {
                // Only records of the full 64 bytes count, so a record of another length cannot
                // end the iteration early.
                received += record->Length() == MessageBytes ? 1 : 0;
                client->FreePacket(record);
            }
            client->EndFrame(0);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * Messages));
    DestroyPacketPeer(client);
    DestroyPacketPeer(server);
}
BENCHMARK(BM_PacketPeerReliableOrdered)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareEnetReliableOrdered(benchmark::State& state)
{
    enet_initialize();
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    // Port 0 lets the system choose, which also allows the client host to reuse this address
    // without a clash.
    address.port = 0;
    ENetHost* server = enet_host_create(&address, 4, 2, 0, 0);
    ENetHost* client = enet_host_create(&address, 2, 2, 0, 0);
    ENetAddress serverAddress{};
    // Reads the port the system chose; the address passed to enet_host_create still holds 0.
    enet_socket_get_address(server->socket, &serverAddress);
    ENetPeer* toServer = enet_host_connect(client, &serverAddress, 2, 0);
    (void)toServer;
    ENetPeer* toClient = nullptr;
    ENetEvent event;
    bool connected = false;
    // Nothing else drives the hosts, so both are serviced in turn with a zero timeout until each
    // has seen its own connect event.
    while (toClient == nullptr || !connected) {
        if (enet_host_service(server, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
            toClient = event.peer;
        if (enet_host_service(client, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
            connected = true;
    }
    uint8_t bytes[MessageBytes];
    std::memset(bytes, 0x5A, sizeof(bytes));
    for (auto _ : state) {
        // enet_packet_create copies the bytes, so one buffer serves the whole batch.
        for (uint32_t i = 0; i < Messages; ++i)
            enet_peer_send(toClient, 0, enet_packet_create(bytes, sizeof(bytes), ENET_PACKET_FLAG_RELIABLE));
        uint32_t received = 0;
        while (received < Messages) {
            enet_host_flush(server);
            if (enet_host_service(server, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
            // Drains the client's pending events on each pass; a received packet belongs to the
            // caller and must be destroyed here.
            while (enet_host_service(client, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    received += event.packet->dataLength == MessageBytes ? 1 : 0;
                    enet_packet_destroy(event.packet);
                }
            }
            // Sends the client's acknowledgements at once, which the server needs before its
            // reliable window can move on.
            enet_host_flush(client);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * Messages));
    enet_host_destroy(client);
    enet_host_destroy(server);
}
BENCHMARK(BM_BareEnetReliableOrdered)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
