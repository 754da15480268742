#pragma once
// The machine's own IPv4 addresses: the list of up to ten (loopback left out), whether one is
// public, and the address outside traffic leaves from. The list is built by pure functions
// over an address table, which the system's interface list (getifaddrs) feeds.

#include <cstdint>
#include <string>
#include <vector>

namespace LocalAddresses {

constexpr uint32_t SlotCount = 10;
constexpr uint32_t SlotBytes = 16;
// The loopback text the list leaves out, and the text that stands for no address.
constexpr const char* ExcludedLoopbackText = "127.0.0.1";
constexpr const char* NoAddressText = "0.0.0.0";

using Slots = char[SlotCount][SlotBytes];

// Fills the slots from host-order addresses in table order; answers how many were filled.
uint32_t FillSlots(const std::vector<uint32_t>& table, Slots& slots);
// The system's IPv4 interface addresses, in host order.
std::vector<uint32_t> SystemAddressTable();
uint32_t ListLocalAddresses(Slots& slots);

bool IsPrivateAddress(uint32_t hostOrderIp);
// True when any listed address is public.
bool HasPublicAddressIn(const Slots& slots, uint32_t count);
bool HasPublicAddress();

// The outbound probe's target (a dotted IPv4 text, port 80), empty by default: a datagram
// connect sends nothing and names the local address the route leaves from.
std::string& OutboundProbeTarget();
std::string GetOutboundAddressText();

}  // namespace LocalAddresses
