#pragma once
// A host's registration with a relay server: the relay connect packet and its retries, the
// relay's answer, keep-alives while registered, and the leave notice. The relay is an outside
// party: its answers and notices are taken only from the address the registration resolved,
// so a stranger cannot end a registration or hand out a node id.
//
// Threads: the caller resets and fills the record while it is idle (or ended) and publishes
// state 4 with a full barrier; the worker runs the upkeep and the relay's packets; the caller
// reads state 8 and 3 to report them. A connection slot's relay connect is answered here too,
// taken only from the relay address that slot resolved.

#include <sys/socket.h>

#include <atomic>
#include <cstdint>

class NetHost;
struct NetPacketBuffer;

enum class NetRelayState : int32_t {
    Idle = 1,
    Leaving = 2,
    Ended = 3,
    Connecting = 4,
    Connected = 8,          // event pending
    ConnectedReported = 12,
};

struct NetRelayRecord {
    uint32_t networkId[2] = {0, 0};  // low word first
    uint32_t sourceId[2] = {0, 0};
    uint16_t nodeId = 0;
    uint16_t relaySlotId = 0;
    std::atomic<int32_t> state{static_cast<int32_t>(NetRelayState::Idle)};
    uint32_t attemptsLeft = 0;
    uint16_t assignedNodeId = 0;
    uint32_t lastAttempt = 0;  // ms: the last relay connect or keep-alive sent
    sockaddr_storage address{};
    uint32_t addressLength = 0;

    NetRelayState State() const { return static_cast<NetRelayState>(state.load()); }
    void SetState(NetRelayState value) { state.store(static_cast<int32_t>(value)); }
};

namespace NetRelay {

constexpr uint32_t ConnectLength = 27;
constexpr uint32_t NoticeLength = 5;  // leave and keep-alive

// Worker, each update: connect attempts, keep-alives and the leave notice.
void Upkeep(NetHost& host, uint32_t now);
// Worker: a 10-byte relay answer and an 11-byte relay notice from the system dispatch.
void ReceiveAnswer(NetHost& host, const NetPacketBuffer& packet);
void ReceiveNotice(NetHost& host, const NetPacketBuffer& packet);
// Whether the datagram came from the relay the record resolved.
bool FromRelay(const NetRelayRecord& record, const NetPacketBuffer& packet);
// A relay connect packet (ConnectLength bytes): the identity words, the node id and the local
// connection id (0 for the host itself).
void WriteConnect(uint8_t* bytes, const uint32_t* networkId, const uint32_t* sourceId, uint16_t nodeId,
                  uint16_t connectionId);
// A relay network id, 8 bytes little-endian, low word first.
void WriteNetworkId(uint8_t* bytes, const uint32_t* networkId);
void ReadNetworkId(const uint8_t* bytes, uint32_t* networkId);

}  // namespace NetRelay
