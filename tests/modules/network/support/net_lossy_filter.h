#pragma once
// A deterministic bad network for the transport's tests, put into UdpSocket's send path:
// every k-th datagram is dropped, every m-th sent twice, every n-th held back and sent after
// the one that follows it. A period of 0 turns that fault off. It can also drop everything sent
// to one port, and record what passes. Install it while no transport thread runs.

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "modules/network/transport/udp_socket.h"

class NetLossyFilter {
public:
    struct Periods {
        uint32_t drop = 0;
        uint32_t duplicate = 0;
        uint32_t holdBack = 0;
    };

    NetLossyFilter() : NetLossyFilter(Periods{0, 0, 0}) {}
    explicit NetLossyFilter(Periods periods) : periods(periods) { SetUdpSendFilter(&Filter, this); }
    ~NetLossyFilter() { SetUdpSendFilter(nullptr, nullptr); }
    NetLossyFilter(const NetLossyFilter&) = delete;
    NetLossyFilter& operator=(const NetLossyFilter&) = delete;

    void SetPeriods(Periods value) { periods = value; }
    // Everything sent to this port is dropped (0: nothing).
    void BlockPort(uint16_t port) { blockedPort = port; }
    // Sees every datagram that leaves (after the faults), with its destination port.
    std::function<void(const uint8_t* bytes, uint32_t length, uint16_t port)> onSent;

    uint32_t Seen() const { return seen; }
    uint32_t Dropped() const { return dropped; }

private:
    struct Held {
        UdpSocket* socket = nullptr;
        std::vector<uint8_t> bytes;
        sockaddr_storage address{};
        uint32_t addressLength = 0;
    };

    static uint16_t PortOf(const sockaddr* address)
    {
        if (address->sa_family == AF_INET)
            return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
        if (address->sa_family == AF_INET6)
            return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
        return 0;
    }

    int32_t Pass(UdpSocket& socket, const void* buffer, uint32_t length, const sockaddr* address, uint32_t addressLength)
    {
        if (onSent)
            onSent(static_cast<const uint8_t*>(buffer), length, PortOf(address));
        return socket.SendToSystem(buffer, length, address, addressLength);
    }

    static int32_t Filter(void* context, UdpSocket& socket, const void* buffer, uint32_t length, const sockaddr* address,
                          uint32_t addressLength)
    {
        NetLossyFilter& self = *static_cast<NetLossyFilter*>(context);
        const uint32_t index = ++self.seen;
        const auto hits = [index](uint32_t period) { return period != 0 && index % period == 0; };
        if ((self.blockedPort != 0 && PortOf(address) == self.blockedPort) || hits(self.periods.drop)) {
            ++self.dropped;
            return static_cast<int32_t>(length);
        }
        if (hits(self.periods.holdBack) && self.held.socket == nullptr) {
            self.held.socket = &socket;
            self.held.bytes.assign(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + length);
            std::memcpy(&self.held.address, address, addressLength);
            self.held.addressLength = addressLength;
            return static_cast<int32_t>(length);
        }
        const int32_t result = self.Pass(socket, buffer, length, address, addressLength);
        if (hits(self.periods.duplicate))
            self.Pass(socket, buffer, length, address, addressLength);
        if (self.held.socket != nullptr) {
            Held late = std::move(self.held);
            self.held = Held{};
            self.Pass(*late.socket, late.bytes.data(), static_cast<uint32_t>(late.bytes.size()),
                      reinterpret_cast<const sockaddr*>(&late.address), late.addressLength);
        }
        return result;
    }

    Periods periods;
    uint16_t blockedPort = 0;
    uint32_t seen = 0;
    uint32_t dropped = 0;
    Held held;
};
