#pragma once
// Addresses of the packet library: an IPv4 address and port (ENet speaks IPv4 only) and the
// 64-bit id each peer picks for itself.

#include <cstdint>
#include <string>

struct PeerAddress {
    // The four address bytes in network order, as they travel; 0xFFFFFFFF with port 0xFFFF is
    // the unassigned value.
    uint8_t ip[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    uint16_t port = 0xFFFF;

    static PeerAddress Unassigned() { return PeerAddress{}; }
    static PeerAddress FromHostOrder(uint32_t hostOrderIp, uint16_t port);

    bool IsUnassigned() const { return *this == Unassigned(); }
    // The address as one host-order integer (127.0.0.1 is 0x7F000001).
    uint32_t HostOrderIp() const;
    // "a.b.c.d" or "a.b.c.d:port"; the unassigned address prints as "UNASSIGNED".
    std::string ToText(bool withPort) const;
    // Resolves a dotted or host-name text (IPv4 only) and keeps the port; false, address
    // unchanged, when it does not resolve.
    bool SetFromHostText(const char* host, uint16_t newPort);

    friend bool operator==(const PeerAddress& a, const PeerAddress& b)
    {
        return a.ip[0] == b.ip[0] && a.ip[1] == b.ip[1] && a.ip[2] == b.ip[2] && a.ip[3] == b.ip[3] && a.port == b.port;
    }
    friend bool operator!=(const PeerAddress& a, const PeerAddress& b) { return !(a == b); }
};

// The host-name lookup of the layer (getaddrinfo, IPv4): the first address, in host order.
bool LookUpHostIpv4(const char* host, uint32_t& hostOrderIp);

struct PeerId {
    static constexpr uint64_t UnassignedValue = ~uint64_t{0};
    uint64_t value = UnassignedValue;

    bool IsUnassigned() const { return value == UnassignedValue; }
    // Decimal digits, the form the peer id texts of the players use.
    std::string ToText() const { return std::to_string(value); }
    friend bool operator==(PeerId a, PeerId b) { return a.value == b.value; }
    friend bool operator!=(PeerId a, PeerId b) { return a.value != b.value; }
};

// Where a send goes: the callers leave the id unassigned and name the address.
struct PacketTarget {
    PeerId id;
    uint16_t index = 0xFFFF;
    PeerAddress address;
};
