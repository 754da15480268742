#pragma once
// A relay server for the transport's tests: a UDP socket on 127.0.0.1 that keeps what hosts
// send it (relay connect, leave and keep-alive packets) and answers as the test tells it.
// Routed packets (first 16 bits nonzero: the destination relay slot) go on, without their
// 4-byte prefix, to the port the test gave that relay slot.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <vector>

#include "modules/network/transport/udp_socket.h"

class NetFakeRelay {
public:
    struct Packet {
        std::vector<uint8_t> bytes;
        uint32_t at;  // the test's clock when it was read
        sockaddr_in from;
    };

    NetFakeRelay()
    {
        handle = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        port = GetSocketLocalPort(handle);
    }
    ~NetFakeRelay() { close(handle); }
    NetFakeRelay(const NetFakeRelay&) = delete;
    NetFakeRelay& operator=(const NetFakeRelay&) = delete;

    void Drain(uint32_t now)
    {
        uint8_t bytes[2048];
        while (true) {
            Packet packet{};
            socklen_t length = sizeof(packet.from);
            const ssize_t got =
                recvfrom(handle, bytes, sizeof(bytes), 0, reinterpret_cast<sockaddr*>(&packet.from), &length);
            if (got <= 0)
                return;
            packet.bytes.assign(bytes, bytes + got);
            packet.at = now;
            received.push_back(std::move(packet));
        }
    }
    void Route(uint16_t relaySlot, uint16_t toPort) { routes[relaySlot] = toPort; }
    // Reads what arrived and forwards the routed packets among it.
    void Pump(uint32_t now)
    {
        Drain(now);
        for (; forwarded < received.size(); ++forwarded) {
            const std::vector<uint8_t>& bytes = received[forwarded].bytes;
            if (bytes.size() <= 4 || DestinationOf(bytes) == 0)
                continue;
            const auto route = routes.find(DestinationOf(bytes));
            if (route != routes.end())
                SendTo(route->second, std::vector<uint8_t>(bytes.begin() + 4, bytes.end()));
        }
    }
    static uint16_t DestinationOf(const std::vector<uint8_t>& bytes)
    {
        return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    }
    static uint16_t SenderOf(const std::vector<uint8_t>& bytes)
    {
        return static_cast<uint16_t>(bytes[2] << 8 | bytes[3]);
    }
    // Routed packets that came from the given port.
    std::vector<const Packet*> RoutedFrom(uint16_t fromPort) const
    {
        std::vector<const Packet*> found;
        for (const Packet& packet : received) {
            if (packet.bytes.size() > 4 && DestinationOf(packet.bytes) != 0 && ntohs(packet.from.sin_port) == fromPort)
                found.push_back(&packet);
        }
        return found;
    }
    std::vector<const Packet*> OfKind(uint8_t kind) const
    {
        std::vector<const Packet*> found;
        for (const Packet& packet : received) {
            if (packet.bytes.size() >= 3 && DestinationOf(packet.bytes) == 0 && packet.bytes[2] == kind)
                found.push_back(&packet);
        }
        return found;
    }
    void SendTo(uint16_t toPort, const std::vector<uint8_t>& bytes) const
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(toPort);
        sendto(handle, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    }
    // Kind 5 from the relay: status, connection id, slot A, slot B.
    static std::vector<uint8_t> Answer(uint8_t status, uint16_t connection, uint16_t slotA, uint16_t slotB)
    {
        return {0, 0, 5, status, static_cast<uint8_t>(connection >> 8), static_cast<uint8_t>(connection),
                static_cast<uint8_t>(slotA >> 8), static_cast<uint8_t>(slotA), static_cast<uint8_t>(slotB >> 8),
                static_cast<uint8_t>(slotB)};
    }
    // Kind 6 from the relay: the network closed, its id little-endian.
    static std::vector<uint8_t> NetworkClosed(uint32_t low, uint32_t high)
    {
        std::vector<uint8_t> bytes = {0, 0, 6};
        for (uint32_t word : {low, high})
            for (uint32_t i = 0; i < 4; ++i)
                bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
        return bytes;
    }

    int handle;
    uint16_t port;
    std::vector<Packet> received;
    size_t forwarded = 0;
    std::map<uint16_t, uint16_t> routes;
};
