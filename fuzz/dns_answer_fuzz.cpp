// Fuzz target of the DNS answer parser that the host-name lookup reads resolver replies with.
//
// The input is one reply. Checked: an answer that parses is an A record or a CNAME whose
// target fits a domain name; parsing the same bytes again gives the same answer.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/network/multiplayer/host_name_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65535)
        return 0;
    const std::vector<uint8_t> exact(data, data + size);
    HostNameLookup::DnsAnswer answer;
    if (!HostNameLookup::ParseDnsAnswer(exact.data(), static_cast<int32_t>(exact.size()), answer))
        return 0;
    if (answer.isCname && answer.cnameTarget.size() > 1025)
        __builtin_trap();
    HostNameLookup::DnsAnswer again;
    if (!HostNameLookup::ParseDnsAnswer(exact.data(), static_cast<int32_t>(exact.size()), again) ||
        again.isCname != answer.isCname || again.ipv4 != answer.ipv4 || again.cnameTarget != answer.cnameTarget)
        __builtin_trap();
    return 0;
}
