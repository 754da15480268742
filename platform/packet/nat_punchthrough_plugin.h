#pragma once
// The NAT punch-through plug-in. A peer that wants to reach another behind a NAT asks the
// facilitator both are connected to for a route to the other's peer id. The facilitator tells
// each side the address it sees for the other; both then send punch datagrams to that address
// outside ENet, which opens the NAT mappings on the way, and answer the other's punches. The
// asking side learns the result as the layer's own packets:
//   74 [1]             from the target's address: a punch or its answer came through;
//   69 [u64 target id] the facilitator has no connection of that id;
//   71 [u64 target id] no punch came back in time;
//   73 [1 bit: 1]      the connection to the facilitator was lost while asking.
//
// Frames (with the facilitator), payload [operation][fields]:
//   RouteRequest [u64 target id]; PunchTo [4 address bytes][u16 port][u64 peer id];
//   TargetNotConnected [u64 target id].
// Datagrams (between the two sides): Punch or PunchAnswer [u64 sender's peer id].
// Frames are taken only from the facilitator this side asked or was told to use, punches
// only from an address the facilitator named.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/packet/packet_plugin.h"

namespace NatPunchthrough {

enum class Operation : uint8_t {
    RouteRequest = 1,
    PunchTo = 2,
    TargetNotConnected = 3,
    Punch = 10,
    PunchAnswer = 11,
};

constexpr uint32_t PunchIntervalMs = 100;
constexpr uint32_t PunchAttempts = 20;
// How long the asking side waits for a punch to come through.
constexpr uint32_t RouteTimeoutMs = 5000;

struct PunchTo {
    PeerAddress address;
    PeerId id;
};

std::vector<uint8_t> EncodeIdOperation(Operation operation, PeerId id);
std::vector<uint8_t> EncodePunchTo(const PunchTo& punch);
// Each answers false for another operation or a payload of the wrong length.
bool DecodeIdOperation(const uint8_t* bytes, size_t length, Operation& operation, PeerId& id);
bool DecodePunchTo(const uint8_t* bytes, size_t length, PunchTo& punch);

}  // namespace NatPunchthrough

class NatPunchthroughPlugin final : public PacketPlugin {
public:
    NatPunchthroughPlugin() : PacketPlugin(PacketPluginKind::NatPunchthrough) {}

    // The facilitator whose frames this side accepts (a server names the one it connects to).
    void SetFacilitator(const PeerAddress& address) { facilitator = address; }
    // Asks the facilitator, which must be connected, for a route to the peer of the id.
    bool OpenRoute(PeerId target, const PeerAddress& facilitatorAddress);
    bool RouteRequested() const { return requesting; }

    void OnFrame(const PeerAddress& sender, const uint8_t* bytes, size_t length) override;
    void OnDatagram(const PeerAddress& sender, const uint8_t* bytes, size_t length) override;
    void OnService(uint64_t now) override;
    void OnConnectionClosed(const PeerAddress& address) override;

private:
    struct Session {
        PeerAddress address;
        PeerId id;
        uint32_t punchesLeft = 0;
        uint64_t nextPunch = 0;
    };

    void Punch(Session& session, uint64_t now);
    void Answer(const PeerAddress& to);
    void Finish(uint8_t id, const PeerAddress& from, const std::vector<uint8_t>& tail);
    Session* SessionOf(const PeerAddress& address);

    PeerAddress facilitator;
    bool requesting = false;
    PeerId requestedTarget;
    uint64_t requestDeadline = 0;
    std::vector<Session> sessions;
};
