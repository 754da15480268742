#pragma once
// The engine's own multiplayer messages beside the packet library's connection messages:
// their ids and layouts. Each Read takes a stream positioned after the id byte and checks
// every count and length from the peer against the bits left before reserving anything.

#include <cstdint>
#include <string>
#include <vector>

#include "modules/network/multiplayer/network_view_id.h"
#include "platform/packet/packet_bit_stream.h"
#include "platform/packet/peer_address.h"

namespace MultiplayerMessageId {
constexpr uint8_t StateUpdate = 127;
constexpr uint8_t InitialState = 128;
constexpr uint8_t Welcome = 129;
constexpr uint8_t RemoveBufferedCalls = 130;
constexpr uint8_t Hello = 131;
constexpr uint8_t RelayConnect = 132;
constexpr uint8_t RelayToServer = 133;
constexpr uint8_t RelayToClient = 134;
constexpr uint8_t FromRelayedClient = 135;
constexpr uint8_t RelayRegistration = 136;

// Byte offset of the wrapped message in a 135 packet: the id and the client's address.
constexpr uint32_t RelayedInnerOffset = 7;
}  // namespace MultiplayerMessageId

// 129, server to a new client.
struct WelcomeMessage {
    uint32_t version = 1;
    int32_t serverPlayerId = 0;
    int32_t newPlayerId = 0;
    int32_t batchSize = 0;
    std::vector<int32_t> batches;

    void Write(PacketBitStream& stream) const;
    bool Read(PacketBitStream& stream);
};

// 130, client to server.
struct RemoveBufferedCallsMessage {
    int32_t playerId = -1;
    NetworkViewId viewId;
    uint32_t groupMask = 0;

    // False, writing only the id byte's successors it managed, when the view id cannot be written.
    bool Write(PacketBitStream& stream) const;
    bool Read(PacketBitStream& stream);
};

// 131 (hello), and 136 server to relay (registration): one u32 of 1.
struct VersionMessage {
    uint8_t id = 0;
    uint32_t version = 1;

    void Write(PacketBitStream& stream) const;
    bool Read(PacketBitStream& stream);
};

// 132, client to relay.
struct RelayConnectMessage {
    uint32_t version = 1;
    PeerAddress serverAddress;
    bool hasPassword = false;
    std::vector<uint8_t> password;  // travels in clear: the relay protocol needs it
    bool natEnabled = false;
    uint32_t trailer = 1;

    void Write(PacketBitStream& stream) const;
    bool Read(PacketBitStream& stream);
};

// 133, 134 and 135: the id and the final (or original) address; the wrapped message follows.
struct RelayHeader {
    uint8_t id = 0;
    PeerAddress address;

    void Write(PacketBitStream& stream) const;
    bool Read(PacketBitStream& stream);
};

// 136, relay to server.
struct RelayAnswerMessage {
    uint32_t value = 0;
    uint16_t publicPort = 0;

    void Write(PacketBitStream& stream) const;
    bool Read(PacketBitStream& stream);
};

// The id of a received packet: byte 0, or byte 9 after a timestamp marker when the packet is
// long enough; a 135 packet's wrapped id is at byte 7 (16 after a marker). An out-of-range
// offset answers false.
bool InnerMessageId(const uint8_t* data, uint32_t length, uint32_t offset, uint8_t& id);
