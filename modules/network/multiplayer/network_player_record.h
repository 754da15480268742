#pragma once
// One connected player in the network manager's table, copied by value.

#include <cstdint>
#include <string>

#include "platform/packet/peer_address.h"

struct NetworkPlayerRecord {
    int32_t playerId = -1;   // 0 is the server; a server numbers clients 1, 2, 3 ...
    int32_t scopeSlot = -1;  // bit index in every view's per-player scope bits
    PeerAddress address;     // where this player's traffic goes
    uint32_t receiveMask = ~0u;
    uint32_t sendMask = ~0u;
    uint8_t leaving = 0;  // set while its disconnection is broadcast
    uint8_t relayed = 0;  // reaches this server through the relay
    std::string peerIdText;
};

// ConnectResult codes of the connection operations.
namespace ConnectResult {
constexpr int32_t Success = 0;
constexpr int32_t StartOrRelayFailed = -2;
constexpr int32_t DirectConnectFailed = -3;
constexpr int32_t EmptyHostList = -4;
constexpr int32_t NoHostAnswered = -5;
}  // namespace ConnectResult

// The peer type of the manager.
enum class NetworkPeerType : int32_t {
    NotConnected = 0,
    Server = 1,
    Client = 2,
};
