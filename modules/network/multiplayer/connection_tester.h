#pragma once
// ConnectionTester: whether this machine can be reached from the internet and, when it cannot,
// what kind of NAT stands in front of it. It runs a packet peer of its own against the
// connection-test server and keeps one status:
//
//   -2 error (a failed start or connect, a refused or lost connection, a time-out, an unknown
//      NAT-type answer); a failed test is not started again for RetrySeconds
//   -1 undetermined (running, or not run yet)
//    2 public address, reachable: the test server connected back, or no NAT at all
//    3 public address, the test server could not reach this server's port
//    4 public address, but this peer runs no server
//    5, 6, 7, 8 behind a port-restricted, symmetric, full-cone or address-restricted NAT
//
// Two tests: a machine without a public IPv4 address (or a forced test) asks the NAT-type
// detection plug-in; one with a public address asks the server to connect back to the port of
// the manager's peer ([253][u32 port]; the server answers [254] when it cannot).
//
// Only the test server's packets change the status. Main thread, polled by the manager's
// update.

#include <cstdint>
#include <vector>

#include "platform/packet/nat_type_detection_plugin.h"
#include "platform/packet/peer_address.h"

class NetworkManager;
class PacketPeer;
struct PacketRecord;

class ConnectionTester {
public:
    enum Status : int32_t {
        Error = -2,
        Undetermined = -1,
        PublicReachable = 2,
        PublicPortNotReached = 3,
        PublicNoServer = 4,
        NatPortRestricted = 5,
        NatSymmetric = 6,
        NatFullCone = 7,
        NatAddressRestricted = 8,
    };
    enum class Phase : int32_t { Idle = 0, NatTypeTest = 1, PublicPortTest = 2 };

    static constexpr uint8_t PublicPortRequest = 253;
    static constexpr uint8_t PortNotReachedAnswer = 254;
    // A failed test answers -2 until this many whole seconds have passed.
    static constexpr int64_t RetrySeconds = 61;
    // A phase that runs longer than this many seconds ends in an error.
    static constexpr int64_t PhaseTimeoutSeconds = 60;

    // The machine's IPv4 addresses in host order; the system's interface list unless a test
    // installs a table of its own (null restores the system's).
    using AddressTableSource = std::vector<uint32_t> (*)();
    static void SetAddressTableSource(AddressTableSource source);
    static bool MachineHasPublicAddress();

    // The NAT-type answer's status; Error for an answer outside 0..4.
    static int32_t StatusOfNatType(uint8_t natType);

    // Resolves the server address (the default tester host when its address is 0) and makes
    // the peer through the manager's peer maker.
    ConnectionTester(NetworkManager& manager, const PeerAddress& server);
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    // Starts a test unless one is running or a failed one waits; answers the status.
    int32_t RunTest(bool force);
    // Handles the tester peer's packets; answers the status (-2 once for a timed-out phase).
    int32_t Poll();
    // A new server address: undetermined, idle, the peer shut down.
    void SetServerAddress(const PeerAddress& server);
    // Ends the test with the value and shuts the peer down.
    void SetResult(int32_t value);

    int32_t GetStatus() const { return status; }
    Phase GetPhase() const { return phase; }
    const PeerAddress& ServerAddress() const { return serverAddress; }
    PacketPeer& Peer() { return *peer; }

private:
    void ResolveServer();
    bool ConnectToServer();
    void Handle(const PacketRecord& packet);
    void OnConnected();
    void Finish();
    int64_t NowSeconds() const;

    int32_t status = Undetermined;
    Phase phase = Phase::Idle;
    NetworkManager& manager;
    PacketPeer* peer = nullptr;
    NatTypeDetectionPlugin natTypePlugin;
    PeerAddress serverAddress;
    int64_t startTime = 0;
};
