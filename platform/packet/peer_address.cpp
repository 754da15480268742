#include "platform/packet/peer_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

PeerAddress PeerAddress::FromHostOrder(uint32_t hostOrderIp, uint16_t port)
{
    PeerAddress address;
    address.ip[0] = static_cast<uint8_t>(hostOrderIp >> 24);
    address.ip[1] = static_cast<uint8_t>(hostOrderIp >> 16);
    address.ip[2] = static_cast<uint8_t>(hostOrderIp >> 8);
    address.ip[3] = static_cast<uint8_t>(hostOrderIp);
    address.port = port;
    return address;
}

uint32_t PeerAddress::HostOrderIp() const
{
    return (uint32_t{ip[0]} << 24) | (uint32_t{ip[1]} << 16) | (uint32_t{ip[2]} << 8) | uint32_t{ip[3]};
}

std::string PeerAddress::ToText(bool withPort) const
{
    if (IsUnassigned())
        return "UNASSIGNED";
    char text[32];
    if (withPort)
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u:%u", ip[0], ip[1], ip[2], ip[3], port);
    else
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
    return text;
}

bool PeerAddress::SetFromHostText(const char* host, uint16_t newPort)
{
    uint32_t hostOrderIp = 0;
    if (!LookUpHostIpv4(host, hostOrderIp))
        return false;
    *this = FromHostOrder(hostOrderIp, newPort);
    return true;
}

bool LookUpHostIpv4(const char* host, uint32_t& hostOrderIp)
{
    if (host == nullptr || host[0] == '\0')
        return false;
    in_addr dotted{};
    if (inet_pton(AF_INET, host, &dotted) == 1) {
        hostOrderIp = ntohl(dotted.s_addr);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &results) != 0 || results == nullptr)
        return false;
    bool found = false;
    for (const addrinfo* entry = results; entry != nullptr && !found; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addr == nullptr)
            continue;
        sockaddr_in ipv4{};
        std::memcpy(&ipv4, entry->ai_addr, sizeof(ipv4));
        hostOrderIp = ntohl(ipv4.sin_addr.s_addr);
        found = true;
    }
    freeaddrinfo(results);
    return found;
}
