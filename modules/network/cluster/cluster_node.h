#pragma once
// The transport side of multi-instance frame synchronisation: one NetTransport and one host
// per instance. The master's host listens for its slaves; a slave's host makes one connection
// to its master. Channels: 0 the start byte (master to slave, once), 1 the acknowledgement
// (slave to master, each frame), 2 the frame packet (master to slave, each frame).
//
// The feature trusts its network: any host that reaches the master's port may join as a slave,
// and a slave takes its input, time and random state from its master. A slave takes data only
// from its own master connection; run clusters on a private network.
//
// Main thread; the transport's worker does the socket input and output.

#include <cstdint>
#include <string>
#include <vector>

class NetTransport;

class ClusterNode {
public:
    static constexpr uint32_t WakePeriodMs = 1;
    static constexpr uint32_t DisconnectTimeoutMs = 100000;
    static constexpr uint32_t MinUpdateIntervalMs = 1;
    static constexpr uint8_t StartChannel = 0;
    static constexpr uint8_t AckChannel = 1;
    static constexpr uint8_t FrameChannel = 2;
    static constexpr uint8_t StartByte = 0x53;
    static constexpr uint8_t AckByte = 0x01;
    static constexpr uint32_t MaxHostCharacters = 15;
    static constexpr uint32_t MaxPortCharacters = 7;

    struct Address {
        std::string host;  // digits and '.'; "*..." for any local address
        uint16_t port = 0;  // 0: any port
        bool AnyHost() const { return !host.empty() && host[0] == '*'; }
    };

    explicit ClusterNode(uint16_t packetSize);
    virtual ~ClusterNode();
    ClusterNode(const ClusterNode&) = delete;
    ClusterNode& operator=(const ClusterNode&) = delete;

    // The text after the last '/'; host and port around the last ':'. False with a report for a
    // text without ':', characters other than digits, '.' and '*', a host above 15 or a port
    // text above 7 characters, or a port above 65535.
    static bool ParseAddress(const std::string& text, Address& out);

    // The host id, or -1 (reported) when the address does not parse or the host is refused.
    int32_t OpenHost(const std::string& address, uint16_t connections, uint16_t packetSize, uint16_t fragmentSize);

    NetTransport& Transport() { return *transport; }

protected:
    NetTransport* transport;
};

class ClusterMasterNode : public ClusterNode {
public:
    using ClusterNode::ClusterNode;
    int32_t hostId = -1;
    // The slaves in the order they connected.
    std::vector<int32_t> connections;
};

class ClusterSlaveNode : public ClusterNode {
public:
    static constexpr uint32_t InitialReceiveCapacity = 64;
    static constexpr uint32_t MaxAddressBytes = 127;

    using ClusterNode::ClusterNode;
    std::string masterAddress;
    uint32_t receiveCapacity = InitialReceiveCapacity;
    int32_t connectionId = 0;
    int32_t hostId = -1;
};
