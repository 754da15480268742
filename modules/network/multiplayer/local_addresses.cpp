#include "modules/network/multiplayer/local_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/log/report.h"

namespace LocalAddresses {

namespace {
std::string DottedText(uint32_t hostOrderIp)
{
    in_addr address{};
    address.s_addr = htonl(hostOrderIp);
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &address, text, sizeof(text));
    return text;
}

bool ParseDotted(const char* text, uint32_t& hostOrderIp)
{
    in_addr address{};
    if (inet_pton(AF_INET, text, &address) != 1)
        return false;
    hostOrderIp = ntohl(address.s_addr);
    return true;
}
}  // namespace

uint32_t FillSlots(const std::vector<uint32_t>& table, Slots& slots)
{
    std::memset(slots, 0, sizeof(Slots));
    uint32_t count = 0;
    for (uint32_t ip : table) {
        if (count == SlotCount)
            break;
        const std::string text = DottedText(ip);
        if (text == ExcludedLoopbackText)
            continue;
        std::strncpy(slots[count], text.c_str(), SlotBytes - 1);
        ++count;
    }
    return count;
}

std::vector<uint32_t> SystemAddressTable()
{
    std::vector<uint32_t> table;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        LogInfo("Listing the network interfaces failed (%d: %s)", errno, std::strerror(errno));
        return table;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        sockaddr_in address{};
        std::memcpy(&address, entry->ifa_addr, sizeof(address));
        table.push_back(ntohl(address.sin_addr.s_addr));
    }
    freeifaddrs(list);
    return table;
}

uint32_t ListLocalAddresses(Slots& slots) { return FillSlots(SystemAddressTable(), slots); }

bool IsPrivateAddress(uint32_t ip)
{
    // The bounds themselves count as public, as the ranges are compared strictly.
    const auto inside = [ip](uint32_t low, uint32_t high) { return ip > low && ip < high; };
    return inside(0x0A000000u, 0x0AFFFFFFu) || inside(0xA9FE0000u, 0xA9FEFFFFu) || inside(0xAC100000u, 0xAC1FFFFFu) ||
           inside(0xC0A80000u, 0xC0A8FFFFu) || ip == 0x7F000001u;
}

bool HasPublicAddressIn(const Slots& slots, uint32_t count)
{
    for (uint32_t i = 0; i < count && i < SlotCount; ++i) {
        uint32_t ip = 0;
        if (ParseDotted(slots[i], ip) && !IsPrivateAddress(ip))
            return true;
    }
    return false;
}

bool HasPublicAddress()
{
    Slots slots;
    const uint32_t count = ListLocalAddresses(slots);
    return HasPublicAddressIn(slots, count);
}

std::string& OutboundProbeTarget()
{
    static std::string target;
    return target;
}

std::string GetOutboundAddressText()
{
    uint32_t targetIp = 0;
    if (!ParseDotted(OutboundProbeTarget().c_str(), targetIp)) {
        LogInfo("No outbound probe target is set");
        return NoAddressText;
    }
    const int socketFd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (socketFd < 0) {
        LogInfo("Making the outbound probe's socket failed (%d)", errno);
        return NoAddressText;
    }
    std::string result = NoAddressText;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(80);
    target.sin_addr.s_addr = htonl(targetIp);
    if (connect(socketFd, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0) {
        LogInfo("The outbound probe's connect failed (%d)", errno);
    } else {
        sockaddr_in own{};
        socklen_t length = sizeof(own);
        if (getsockname(socketFd, reinterpret_cast<sockaddr*>(&own), &length) != 0)
            LogInfo("Reading the outbound probe's address failed (%d)", errno);
        else
            result = DottedText(ntohl(own.sin_addr.s_addr));
    }
    close(socketFd);
    return result;
}

}  // namespace LocalAddresses
