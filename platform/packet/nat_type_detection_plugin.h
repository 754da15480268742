#pragma once
// The NAT-type detection plug-in: tells what kind of NAT, if any, stands between this peer and
// a connected test server. The result reaches the caller as the layer's own packet 108
// [108][type] from the server: 0 no NAT, 1 full cone, 2 address-restricted, 3 port-restricted,
// 4 symmetric, 255 the test failed (no answer in time, or the connection went).
//
// The test: this side sends a request with a fresh nonce. The server answers with the address
// it sees for this side and a second port of its own (the echo port), and sends two probes
// outside ENet: one from the echo port and one from another address. This side sends an echo
// datagram to the echo port; the server reports the address the echo came from. The mapped
// address tells whether there is a NAT at all, the two mapped ports whether it is symmetric,
// and the probes that got through how restricted it is.
//
// Frames, payload [operation][fields]: Request [u64 nonce]; Mapped [u64 nonce][4 address
// bytes][u16 port][u16 echo port]; EchoSeen [u64 nonce][4 address bytes][u16 port].
// Datagrams: Echo, FromEchoPort, FromOtherAddress, each [u64 nonce]. Frames are taken only
// from the server under test and datagrams only with the nonce of the running test.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/packet/packet_plugin.h"

namespace NatTypeDetection {

enum class NatType : uint8_t {
    None = 0,
    FullCone = 1,
    AddressRestricted = 2,
    PortRestricted = 3,
    Symmetric = 4,
    Failed = 255,
};

enum class Operation : uint8_t {
    Request = 1,
    Mapped = 2,
    EchoSeen = 3,
    Echo = 10,
    FromEchoPort = 11,
    FromOtherAddress = 12,
};

// How long probes may still arrive once the echo was seen, and the whole test's limit.
constexpr uint32_t ProbeWaitMs = 300;
constexpr uint32_t TestTimeoutMs = 5000;

struct Message {
    Operation operation = Operation::Request;
    uint64_t nonce = 0;
    PeerAddress address;      // Mapped, EchoSeen
    uint16_t echoPort = 0;    // Mapped
};

std::vector<uint8_t> Encode(const Message& message);
// False for an unknown operation or a payload of the wrong length for its operation.
bool Decode(const uint8_t* bytes, size_t length, Message& message);

// The classification, from what the test saw.
struct Observations {
    PeerAddress bound;        // this side's bound address (address 0 = every interface)
    bool boundIsLocal = false;  // with address 0: the mapped address is one of this machine's
    PeerAddress mapped;
    PeerAddress echoSeen;
    bool fromEchoPort = false;
    bool fromOtherAddress = false;
};
NatType Classify(const Observations& seen);

}  // namespace NatTypeDetection

class NatTypeDetectionPlugin final : public PacketPlugin {
public:
    NatTypeDetectionPlugin() : PacketPlugin(PacketPluginKind::NatTypeDetection) {}

    // Starts a test against a connected server; false when not attached or not connected.
    bool DetectNatType(const PeerAddress& server);
    bool Running() const { return running; }

    void OnFrame(const PeerAddress& sender, const uint8_t* bytes, size_t length) override;
    void OnDatagram(const PeerAddress& sender, const uint8_t* bytes, size_t length) override;
    void OnService(uint64_t now) override;
    void OnConnectionClosed(const PeerAddress& address) override;

private:
    void Finish(NatTypeDetection::NatType type);

    bool running = false;
    PeerAddress server;
    uint64_t nonce = 0;
    uint64_t deadline = 0;
    uint64_t decideAt = 0;  // set once the echo was seen
    NatTypeDetection::Observations seen;
};
