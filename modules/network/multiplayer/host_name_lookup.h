#pragma once
// Host names to IPv4 addresses for the multiplayer services: the DNS resolver first (A
// records, CNAMEs followed at most MaxCnameDepth deep), then the packet library's own lookup.
// The DNS query goes through a slot so that tests answer from canned replies.

#include <cstdint>
#include <string>

#include "platform/packet/peer_address.h"

namespace HostNameLookup {

constexpr uint32_t MaxCnameDepth = 8;

// Fills the answer buffer for an A query of the host; answers its length, or -1 on failure.
using DnsQuery = int32_t (*)(const char* host, uint8_t* answer, int32_t capacity);
// The slot's query; null restores glibc's res_query.
void SetDnsQuery(DnsQuery query);

// The first answer record of a DNS reply: an IPv4 address (host order) or a CNAME target.
struct DnsAnswer {
    bool isCname = false;
    uint32_t ipv4 = 0;
    std::string cnameTarget;
};
// False for a reply that does not parse, has no answer, or whose first answer is neither an
// A record of 4 bytes nor a CNAME. The reply is outside data.
bool ParseDnsAnswer(const uint8_t* reply, int32_t length, DnsAnswer& answer);

// The dotted text of the host's address through DNS, or false with a line.
bool LookupHostAddress(const char* host, std::string& dottedText);

// Leaves a non-zero address alone; otherwise resolves the host (DNS, then the packet
// library) and keeps the address's port. Failure reports the given error and leaves the
// address 0.
bool ResolveHostName(PeerAddress& address, const char* host, const char* errorMessage);

}  // namespace HostNameLookup
