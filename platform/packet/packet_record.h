#pragma once
// What the layer hands its callers: received packets and remote calls.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/packet/peer_address.h"

// One received packet. Byte 0 is the message id; after the timestamp marker (27) the id is
// byte 9 when the packet is longer than 9 bytes.
struct PacketRecord {
    PeerAddress sender;
    PeerId senderId;
    std::vector<uint8_t> data;

    uint32_t Length() const { return static_cast<uint32_t>(data.size()); }
    uint32_t BitCount() const { return Length() * 8; }
    uint8_t MessageId() const;
};

// One received call of a named procedure, its time already in the receiver's clock.
struct RemoteCallRecord {
    const uint8_t* data = nullptr;  // the argument bits; valid during the handler only
    uint32_t bitCount = 0;
    PeerAddress sender;
    uint64_t senderTime = 0;
    std::string procedureName;
};
