#include "modules/network/multiplayer/host_name_lookup.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <atomic>
#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"

namespace HostNameLookup {

namespace {

constexpr int32_t AnswerCapacity = 4096;

int32_t SystemQuery(const char* host, uint8_t* answer, int32_t capacity)
{
    return res_query(host, ns_c_in, ns_t_a, answer, capacity);
}

std::atomic<DnsQuery> query{&SystemQuery};

}  // namespace

void SetDnsQuery(DnsQuery replacement) { query.store(replacement != nullptr ? replacement : &SystemQuery); }

bool ParseDnsAnswer(const uint8_t* reply, int32_t length, DnsAnswer& answer)
{
    if (reply == nullptr || length <= 0)
        return false;
    ns_msg message;
    if (ns_initparse(reply, length, &message) != 0 || ns_msg_count(message, ns_s_an) == 0)
        return false;
    ns_rr record;
    if (ns_parserr(&message, ns_s_an, 0, &record) != 0)
        return false;
    if (ns_rr_type(record) == ns_t_a && ns_rr_rdlen(record) == 4) {
        const uint8_t* data = ns_rr_rdata(record);
        answer.isCname = false;
        answer.ipv4 = (uint32_t{data[0]} << 24) | (uint32_t{data[1]} << 16) | (uint32_t{data[2]} << 8) | data[3];
        return true;
    }
    if (ns_rr_type(record) == ns_t_cname) {
        char name[NS_MAXDNAME];
        if (ns_name_uncompress(ns_msg_base(message), ns_msg_end(message), ns_rr_rdata(record), name, sizeof(name)) < 0)
            return false;
        answer.isCname = true;
        answer.cnameTarget = name;
        return true;
    }
    return false;
}

bool LookupHostAddress(const char* host, std::string& dottedText)
{
    if (host == nullptr || host[0] == '\0')
        return false;
    std::string name = host;
    uint8_t reply[AnswerCapacity];
    // A chain of aliases is followed a bounded number of steps, so a loop ends.
    for (uint32_t depth = 0; depth <= MaxCnameDepth; ++depth) {
        const int32_t length = query.load()(name.c_str(), reply, AnswerCapacity);
        DnsAnswer answer;
        if (length < 0 || length > AnswerCapacity || !ParseDnsAnswer(reply, length, answer)) {
            LogInfo("DNS lookup of '%s' failed (%d)", name.c_str(), length);
            return false;
        }
        if (!answer.isCname) {
            in_addr address{};
            address.s_addr = htonl(answer.ipv4);
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &address, text, sizeof(text));
            dottedText = text;
            return true;
        }
        name = answer.cnameTarget;
    }
    LogInfo("DNS lookup of '%s' followed more than %u aliases", host, MaxCnameDepth);
    return false;
}

bool ResolveHostName(PeerAddress& address, const char* host, const char* errorMessage)
{
    if (address.HostOrderIp() != 0 && !address.IsUnassigned())
        return true;
    std::string dotted;
    uint32_t ip = 0;
    if ((LookupHostAddress(host, dotted) && LookUpHostIpv4(dotted.c_str(), ip)) || LookUpHostIpv4(host, ip)) {
        address = PeerAddress::FromHostOrder(ip, address.port);
        return true;
    }
    ReportAt(errorMessage != nullptr ? errorMessage : "Failed to resolve a host name", ReportMode::Error);
    address = PeerAddress::FromHostOrder(0, address.port);
    return false;
}

}  // namespace HostNameLookup
