#pragma once
// Test helper: services peers on 127.0.0.1 until a packet arrives or the wait ends.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <thread>
#include <vector>

#include "platform/packet/packet_peer.h"

struct ReceivedPacket {
    PacketPeer* receiver = nullptr;
    PacketRecord record;
};

// Services every peer until one of them yields a packet; that packet is returned, the others
// stay queued for the next call. The receiver is null when none came in time.
inline ReceivedPacket PumpUntilPacket(std::initializer_list<PacketPeer*> peers, uint32_t waitMs = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < end) {
        for (PacketPeer* peer : peers) {
            if (!peer->IsActive())
                continue;
            if (PacketRecord* record = peer->Receive()) {
                ReceivedPacket received{peer, *record};
                peer->FreePacket(record);
                return received;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ReceivedPacket{};
}

// The first packet of one peer, servicing the others meanwhile (their packets are dropped).
inline ReceivedPacket PumpUntilPacketOn(PacketPeer* wanted, std::initializer_list<PacketPeer*> others,
                                        uint32_t waitMs = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < end) {
        for (PacketPeer* peer : others) {
            if (peer->IsActive()) {
                if (PacketRecord* record = peer->Receive())
                    peer->FreePacket(record);
            }
        }
        if (PacketRecord* record = wanted->Receive()) {
            ReceivedPacket received{wanted, *record};
            wanted->FreePacket(record);
            return received;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ReceivedPacket{};
}
